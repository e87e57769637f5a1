import { cva, type VariantProps } from "class-variance-authority";
import type { ComponentProps } from "react";
import { cn } from "@/lib/utils";

export const alertVariants = cva(
  "grid grid-cols-[0_1fr] items-start gap-y-0.5 rounded-xl border bg-card px-4 py-3 text-sm has-[>svg]:grid-cols-[1rem_1fr] has-[>svg]:gap-x-3 [&>svg]:size-4 [&>svg]:translate-y-0.5 [&>svg]:text-muted-foreground",
  {
    variants: {
      variant: {
        default: "",
        success:
          "border-success/40 bg-[color-mix(in_oklch,var(--success)_6%,var(--card))] [&>svg]:text-success *:data-[slot=alert-title]:text-success",
        destructive:
          "border-destructive/40 bg-[color-mix(in_oklch,var(--destructive)_5%,var(--card))] [&>svg]:text-destructive *:data-[slot=alert-title]:text-destructive",
        warning: "border-warning/40 bg-[color-mix(in_oklch,var(--warning)_5%,var(--card))] [&>svg]:text-warning",
      },
    },
    defaultVariants: { variant: "default" },
  },
);

/** A notice: an optional icon, a title and a description. Destructive notices are announced as alerts. */
export function Alert({ className, variant, ...props }: ComponentProps<"div"> & VariantProps<typeof alertVariants>) {
  return (
    <div
      data-slot="alert"
      role={variant === "destructive" ? "alert" : "status"}
      className={cn(alertVariants({ variant }), className)}
      {...props}
    />
  );
}

export function AlertTitle({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="alert-title" className={cn("col-start-2 min-w-0 text-[13.5px] font-semibold", className)} {...props} />;
}

export function AlertDescription({ className, ...props }: ComponentProps<"div">) {
  return (
    <div
      data-slot="alert-description"
      className={cn("col-start-2 text-[12.5px] leading-normal text-muted-foreground", className)}
      {...props}
    />
  );
}
