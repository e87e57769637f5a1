import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

/** The column a page's cards stack in; its width, not the window's, sets the grids inside (@container). */
export function Page({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="page"
      className={cn("@container mx-auto flex w-full max-w-[1200px] flex-col gap-4 px-6 pt-5 pb-8 text-sm", className)}
      {...props}
    />
  );
}

export function PageHeader({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="page-header" className={cn("flex items-center justify-between gap-3", className)} {...props} />;
}

export function PageTitle({ className, ...props }: ComponentProps<"h1">) {
  return <h1 data-slot="page-title" className={cn("font-heading text-xl font-semibold", className)} {...props} />;
}

/** A small upper-case heading over a group of blocks. */
export function SectionHeading({ className, ...props }: ComponentProps<"h3">) {
  return (
    <h3
      data-slot="section-heading"
      className={cn("mt-1.5 text-[11px] font-semibold tracking-[0.08em] text-muted-foreground uppercase", className)}
      {...props}
    />
  );
}
