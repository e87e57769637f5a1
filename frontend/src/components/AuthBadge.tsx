import { Badge } from "@/components/ui/badge";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { cn } from "@/lib/utils";

/** Whether a position's authentication is worth a badge: known and not "unknown". */
export function authBadgeKind(status: string | null | undefined): "auth" | "unauth" | null {
  if (!status || status === "unknown") return null;
  return status === "authenticated" ? "auth" : "unauth";
}

/** The authentication status of a recorded position, as a small badge with a tooltip. */
export function AuthBadge({ status }: { status?: string | null }) {
  const kind = authBadgeKind(status);
  if (kind === null) return null;
  const auth = kind === "auth";
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Badge
          variant={auth ? "secondary" : "outline"}
          className={cn("px-1.5 py-0 font-mono text-[10px]", !auth && "border-warning/50 text-warning")}
        >
          {auth ? "✓ auth" : "⚠ unauth"}
        </Badge>
      </TooltipTrigger>
      <TooltipContent>{auth ? "GNSS position authenticated by the VU" : "GNSS position NOT authenticated"}</TooltipContent>
    </Tooltip>
  );
}

const OPERATION_VARIANT: Record<string, "secondary" | "outline" | "destructive"> = {
  load: "secondary",
  unload: "outline",
  simultaneous: "destructive",
};

/** A cargo operation type ("load", "unload", "simultaneous", …) as a badge. */
export function OperationBadge({ type }: { type: string }) {
  return (
    <Badge variant={OPERATION_VARIANT[type] ?? "outline"}>
      {type}
    </Badge>
  );
}

/** A load type ("goods", "passengers", …) as an outlined monospace badge. */
export function LoadTypeBadge({ type }: { type: string }) {
  return (
    <Badge variant="outline" className="font-mono">
      {type}
    </Badge>
  );
}
