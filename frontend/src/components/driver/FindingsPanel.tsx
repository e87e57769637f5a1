import { Link, useParams } from "react-router";
import { countFindings, type Finding } from "@/analysis";
import { CircleCheck, InfoCircle, ShieldAlert, TriangleAlert } from "./icons";
import { Badge, Notice, SectionLabel } from "./ui";

const TONE = { breach: "destructive", warning: "warning", info: "default" } as const;

function SeverityIcon({ severity }: { severity: Finding["severity"] }) {
  if (severity === "breach") return <ShieldAlert />;
  if (severity === "warning") return <TriangleAlert />;
  return <InfoCircle />;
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
      <div className="kd-findings">
        <SectionLabel>{heading}</SectionLabel>
        <div style={{ marginTop: "0.5rem" }}>
          <Notice tone="success" icon={<CircleCheck />} title="Nothing flagged in this period">
            No EU 561/2006 patterns matched. Confirm against the raw activity before relying on this result.
          </Notice>
        </div>
      </div>
    );
  }
  return (
    <div className="kd-findings" style={{ display: "flex", flexDirection: "column", gap: "0.5rem" }}>
      <div className="kd-between">
        <SectionLabel>{heading}</SectionLabel>
        <span className="kd-row">
          {c.breach > 0 && <Badge tone="destructive">{`${c.breach} breach${c.breach === 1 ? "" : "es"}`}</Badge>}
          {c.warning > 0 && <Badge tone="outline">{`${c.warning} warning${c.warning === 1 ? "" : "s"}`}</Badge>}
          {c.info > 0 && <Badge tone="secondary">{`${c.info} info`}</Badge>}
        </span>
      </div>
      {findings.map((f, i) => (
        <Notice
          key={`${f.code}-${f.date ?? ""}-${i}`}
          tone={TONE[f.severity]}
          icon={<SeverityIcon severity={f.severity} />}
          title={f.title}
          aside={
            f.date ? (
              linkDates && cardNumber ? (
                <Link className="kd-mono kd-small kd-muted kd-link" to={`/driver/${encodeURIComponent(cardNumber)}/day/${f.date}`}>
                  {`${f.date} →`}
                </Link>
              ) : (
                <span className="kd-mono kd-small kd-muted">{f.date}</span>
              )
            ) : undefined
          }
        >
          <div>{f.description}</div>
          {f.ruleRef && (
            <div className="kd-tiny" style={{ textTransform: "uppercase", letterSpacing: "0.08em", marginTop: "0.3rem" }}>
              {f.ruleRef}
            </div>
          )}
        </Notice>
      ))}
    </div>
  );
}
