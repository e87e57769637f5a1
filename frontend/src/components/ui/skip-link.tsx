import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

/**
 * The first stop of the keyboard: hidden until focused, it moves the focus
 * to the element `target` names (which needs tabIndex -1). The page's
 * addresses live in the fragment, so the link focuses instead of following
 * its href.
 */
export function SkipLink({ target, className, children = "Skip to content", ...props }: ComponentProps<"a"> & { target: string }) {
  return (
    <a
      data-slot="skip-link"
      href={`#${target}`}
      onClick={(e) => {
        e.preventDefault();
        const el = document.getElementById(target);
        el?.focus();
        el?.scrollIntoView({ block: "start" });
      }}
      className={cn(
        "sr-only rounded-md bg-primary px-3 py-2 text-sm font-medium text-primary-foreground shadow focus:not-sr-only focus:fixed focus:top-2 focus:left-2 focus:z-[80] focus:outline-none focus-visible:ring-2 focus-visible:ring-ring",
        className,
      )}
      {...props}
    >
      {children}
    </a>
  );
}
