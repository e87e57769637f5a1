import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

/** The centred block a page shows when it has nothing to show. */
export function Empty({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="empty" className={cn("flex flex-col items-center px-4 py-12 text-center", className)} {...props} />;
}

export function EmptyTitle({ className, ...props }: ComponentProps<"h2">) {
  return <h2 data-slot="empty-title" className={cn("mb-1.5 font-heading text-lg font-semibold", className)} {...props} />;
}

export function EmptyDescription({ className, ...props }: ComponentProps<"p">) {
  return <p data-slot="empty-description" className={cn("mb-4 text-muted-foreground", className)} {...props} />;
}
