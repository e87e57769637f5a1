import { ShieldAlert, ShieldCheck, ShieldQuestion } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import { verdictText } from "@/lib/authenticity";
import { cn } from "@/lib/utils";

/** One import's signature verdict as a badge; no verdict reads "Not checked". */
export function ImportVerdictBadge({ verdict, className }: { verdict?: string | null; className?: string }) {
  const text = verdictText(verdict);
  const Icon = text.tone === "good" ? ShieldCheck : text.tone === "bad" ? ShieldAlert : ShieldQuestion;
  return (
    <Badge
      data-slot="import-verdict"
      data-verdict={verdict || "not-checked"}
      title={text.description}
      variant={text.tone === "bad" ? "destructive" : "outline"}
      className={cn(
        text.tone === "good" && "border-transparent bg-emerald-500/15 text-emerald-700 dark:text-emerald-400",
        text.tone === "unknown" && "text-muted-foreground",
        className,
      )}
    >
      <Icon aria-hidden />
      {text.label}
    </Badge>
  );
}
