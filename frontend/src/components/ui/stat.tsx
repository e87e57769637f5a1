import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

/** A figure with a small label above it; the frame around it is the caller's. */
export function Stat({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="stat" className={cn("min-w-0", className)} {...props} />;
}

export function StatLabel({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="stat-label"
      className={cn("text-[11px] tracking-wider text-muted-foreground uppercase", className)}
      {...props}
    />
  );
}

export function StatValue({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="stat-value"
      className={cn("mt-1 flex items-center gap-1.5 font-heading text-2xl font-semibold whitespace-nowrap tabular-nums", className)}
      {...props}
    />
  );
}

export function StatFooter({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="stat-footer" className={cn("mt-1 text-xs whitespace-nowrap text-muted-foreground", className)} {...props} />;
}
