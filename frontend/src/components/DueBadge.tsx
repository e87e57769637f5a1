import { CalendarClock, CalendarX2, CreditCard } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import { cardExpiryStatus, dueStatus } from "@/lib/due";
import { cn } from "@/lib/utils";

/** "overdue N days" or "due in N days" (from 7 days before); nothing while the next download is further off. */
export function DueBadge({ nextDue, today, className }: { nextDue?: string; today: string; className?: string }) {
  const s = dueStatus(nextDue, today);
  if (s.kind !== "overdue" && s.kind !== "soon") return null;
  const overdue = s.kind === "overdue";
  return (
    <Badge
      data-slot="due-badge"
      data-due={s.kind}
      variant={overdue ? "destructive" : "outline"}
      className={cn(!overdue && "border-transparent bg-warning/15 text-warning", className)}
    >
      {overdue ? <CalendarX2 aria-hidden /> : <CalendarClock aria-hidden />}
      {s.text}
    </Badge>
  );
}

/** The next due date with its badge, "—" when there is none. */
export function DueDate({ nextDue, today }: { nextDue?: string; today: string }) {
  return (
    <span data-slot="due-date" className="inline-flex items-center gap-2">
      <span className="font-mono">{nextDue || "—"}</span>
      <DueBadge nextDue={nextDue} today={today} />
    </span>
  );
}

/** "card expired" once the card's expiry date has passed, "card expires in N days" within 30 days of it; else nothing. */
export function CardExpiryBadge({ expiry, today, className }: { expiry?: string; today: string; className?: string }) {
  const s = cardExpiryStatus(expiry, today);
  if (s.kind !== "expired" && s.kind !== "soon") return null;
  const expired = s.kind === "expired";
  return (
    <Badge
      data-slot="expiry-badge"
      data-expiry={s.kind}
      variant={expired ? "destructive" : "outline"}
      className={cn(!expired && "border-transparent bg-warning/15 text-warning", className)}
    >
      <CreditCard aria-hidden />
      {s.text}
    </Badge>
  );
}
