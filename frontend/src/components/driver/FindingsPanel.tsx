import { CircleCheck, Info, ShieldAlert, TriangleAlert } from "lucide-react";
import { Link, useParams } from "react-router";
import { countFindings, type Finding } from "@/analysis";
import { Alert, AlertDescription, AlertTitle } from "@/components/ui/alert";
import { Badge } from "@/components/ui/badge";
import { SectionHeading } from "@/components/ui/page";
import { cn } from "@/lib/utils";

const VARIANT = { breach: "destructive", warning: "warning", info: "default" } as const;
const ICON = { breach: ShieldAlert, warning: TriangleAlert, info: Info } as const;

function FindingDate({ date, cardNumber, link }: { date: string; cardNumber: string | undefined; link: boolean }) {
  const className = "shrink-0 font-mono text-xs font-normal text-muted-foreground";
  if (!link || !cardNumber) return <span className={className}>{date}</span>;
  return (
    <Link className={cn(className, "text-primary hover:underline")} to={`/driver/${encodeURIComponent(cardNumber)}/day/${date}`}>
      {`${date} →`}
    </Link>
  );
}

/** A list of findings (already sorted) with their counts. */
export function FindingsPanel({
  findings,
  heading = "Infringements",
  hideWhenEmpty = false,
  linkDates = true,
}: {
  findings: readonly Finding[];
  heading?: string;
  hideWhenEmpty?: boolean;
  linkDates?: boolean;
}) {
  const { cardNumber } = useParams();
  const c = countFindings(findings);
  if (findings.length === 0) {
    if (hideWhenEmpty) return null;
    return (
      <div data-slot="findings" className="flex flex-col gap-2">
        <SectionHeading>{heading}</SectionHeading>
        <Alert variant="success">
          <CircleCheck />
          <AlertTitle>Nothing flagged in this period</AlertTitle>
          <AlertDescription>
            No EU 561/2006 patterns matched. Confirm against the raw activity before relying on this result.
          </AlertDescription>
        </Alert>
      </div>
    );
  }
  return (
    <div data-slot="findings" className="flex flex-col gap-2">
      <div className="flex items-center justify-between gap-3">
        <SectionHeading>{heading}</SectionHeading>
        <span className="flex items-center gap-2">
          {c.breach > 0 && <Badge variant="destructive">{`${c.breach} breach${c.breach === 1 ? "" : "es"}`}</Badge>}
          {c.warning > 0 && <Badge variant="outline">{`${c.warning} warning${c.warning === 1 ? "" : "s"}`}</Badge>}
          {c.info > 0 && <Badge variant="secondary">{`${c.info} info`}</Badge>}
        </span>
      </div>
      {findings.map((f, i) => {
        const Icon = ICON[f.severity];
        return (
          <Alert key={`${f.code}-${f.date ?? ""}-${i}`} variant={VARIANT[f.severity]}>
            <Icon />
            <AlertTitle className="flex items-baseline justify-between gap-3">
              {f.title}
              {f.date && <FindingDate date={f.date} cardNumber={cardNumber} link={linkDates} />}
            </AlertTitle>
            <AlertDescription>
              <div>{f.description}</div>
              {f.ruleRef && <div className="mt-1 text-[10.5px] tracking-[0.08em] uppercase">{f.ruleRef}</div>}
            </AlertDescription>
          </Alert>
        );
      })}
    </div>
  );
}
