import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

/** A section that opens and closes, closed at first (native disclosure: keyboard and screen readers for free). */
export function Collapsible({ className, ...props }: ComponentProps<"details">) {
  return <details data-slot="collapsible" className={cn("group", className)} {...props} />;
}

export function CollapsibleTrigger({ className, ...props }: ComponentProps<"summary">) {
  return (
    <summary
      data-slot="collapsible-trigger"
      className={cn("cursor-pointer py-1 text-[13px] text-muted-foreground hover:text-foreground", className)}
      {...props}
    />
  );
}

export function CollapsibleContent({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="collapsible-content" className={className} {...props} />;
}
