import { useMemo } from "react";
import { Link } from "react-router";
import {
  analyzeDriverWeeks,
  countFindings,
  dayAbbrev,
  formatDuration,
  formatRestTime,
  formatWeekRange,
  type DayStats,
  type Finding,
  type WeekBucket,
  type WeeklyRestVerdict,
} from "@/analysis";
import { FindingsPanel } from "@/components/driver/FindingsPanel";
import { FirstLookNotice } from "@/components/driver/FirstLookNotice";
import { MiniBar } from "@/components/driver/MiniBar";
import { displayName, groupNumber, plural, summaryTitle, verdictBadge, weeklyRestFlagged } from "@/components/driver/format";
import { CircleCheck, Printer, ShieldAlert } from "@/components/driver/icons";
import { Badge, Card, Notice } from "@/components/driver/ui";
import { useDriverData } from "@/components/driver/useDriver";
import { usePageTitle } from "@/lib/title";

function weeklyRestText(v: WeeklyRestVerdict | undefined): { value: string; tooltip?: string } {
  if (!v) return { value: "—" };
  if (v.longestRest) {
    return {
      value: formatDuration(v.longestRest.durationMin),
      tooltip: `${formatRestTime(v.longestRest.start)} → ${formatRestTime(v.longestRest.end)}`,
    };
  }
  if (v.inconclusive) return { value: "?", tooltip: "Week extends past recorded data — verdict deferred" };
  if (v.missing) return { value: "None", tooltip: "No qualifying ≥24h rest overlaps this week" };
  return { value: "—" };
}

function Figure({ label, value, flagged, title }: { label: string; value: string; flagged?: boolean; title?: string }) {
  return (
    <div title={title}>
      <div className="kd-figure-label">{label}</div>
      <div className={`kd-figure-value ${flagged ? "kd-destructive" : ""}`}>{value}</div>
    </div>
  );
}

function DayTile({ day, index, base }: { day: DayStats | null; index: number; base: string }) {
  const abbrev = dayAbbrev(index).toUpperCase();
  if (!day) {
    return (
      <div className="kd-daytile kd-daytile-empty">
        <span className="kd-tiny" style={{ fontWeight: 700 }}>{abbrev}</span>
        <span className="kd-small">—</span>
      </div>
    );
  }
  const over = day.overDailyLimit || day.wayOverDailyLimit;
  return (
    <Link className="kd-daytile" to={`${base}/day/${day.date}`} title={day.date}>
      <span className="kd-between">
        <span className="kd-tiny" style={{ fontWeight: 700 }}>{abbrev}</span>
        <span className="kd-tiny kd-mono kd-muted">{day.date.slice(-2)}</span>
      </span>
      <MiniBar drivingMin={day.drivingMin} workMin={day.workMin} availableMin={day.availableMin} height={6} />
      <span className="kd-between kd-small">
        <span className={`kd-mono ${over ? "kd-destructive" : ""}`} style={over ? { fontWeight: 700 } : undefined}>
          {formatDuration(day.drivingMin)}
        </span>
        <span className="kd-muted kd-tiny kd-nowrap">{`${groupNumber(day.distanceKm)}km`}</span>
      </span>
    </Link>
  );
}

function WeekCard({ week, findings, verdict, base }: { week: WeekBucket; findings: Finding[]; verdict: WeeklyRestVerdict | undefined; base: string }) {
  const counts = countFindings(findings);
  const badge = verdictBadge(counts);
  const rest = weeklyRestText(verdict);
  const r = week.rollup;
  return (
    <Card
      className={counts.breach > 0 ? "kd-week-ring" : undefined}
      title={
        <span className="kd-row">
          {formatWeekRange(week.weekStart, week.weekEnd)}
          <Badge tone={badge.tone === "ok" ? "success" : badge.tone === "breach" ? "destructive" : "outline"}>{badge.text}</Badge>
        </span>
      }
      description={<span className="kd-mono">{`${week.weekStart} → ${week.weekEnd}`}</span>}
      action={
        <Link className="kd-btn" to={`${base}/print/week/${week.weekStart}`} title="Open a printable spreadsheet view of this week">
          <Printer size={14} />
          Print
        </Link>
      }
    >
      <div style={{ display: "flex", flexDirection: "column", gap: "0.9rem" }}>
        <div className="kd-figures">
          <Figure label="Driving" value={formatDuration(r.totalDrivingMin)} />
          <Figure label="Work" value={formatDuration(r.totalWorkMin)} />
          <Figure label="Rest" value={formatDuration(r.totalRestMin)} />
          <Figure label="Distance" value={`${groupNumber(r.totalDistanceKm)} km`} />
          <Figure label="Days driven" value={`${r.daysWithDriving}/7`} />
          <Figure label="Over 9h" value={String(r.daysOverLimit)} flagged={r.daysOverLimit > 0} />
          <Figure label="Weekly rest" value={rest.value} title={rest.tooltip} flagged={weeklyRestFlagged(verdict)} />
        </div>
        <div className="kd-days">
          {week.days.map((d, i) => (
            <DayTile key={i} day={d} index={i} base={base} />
          ))}
        </div>
        {findings.length > 0 && <FindingsPanel findings={findings} heading="Infringements this week" hideWhenEmpty />}
      </div>
    </Card>
  );
}

export default function WeeksPage() {
  const data = useDriverData();
  usePageTitle(`Weekly summary — ${displayName(data.profile, data.cardNumber)}`);
  const analysis = useMemo(() => analyzeDriverWeeks(data.dailyRecords, data.placeRecords), [data.dailyRecords, data.placeRecords]);
  const base = `/driver/${encodeURIComponent(data.cardNumber)}`;
  const weeks = analysis.weeks;
  if (weeks.length === 0) {
    return (
      <div className="kd-page">
        <Card>
          <div className="kd-empty">
            <h2>No driver activity</h2>
            <p>No driver activity records found on this card.</p>
          </div>
        </Card>
      </div>
    );
  }
  const counts = analysis.counts;
  return (
    <div className="kd-page">
      <div className="kd-between">
        <h1 className="kd-card-title" style={{ fontSize: 20 }}>Weekly summary</h1>
        <span className="kd-muted kd-small">{`${plural(weeks.length, "week")} · Sunday as day 1`}</span>
      </div>
      <FirstLookNotice />
      {counts.total === 0 ? (
        <Notice tone="success" icon={<CircleCheck />} title={summaryTitle(counts, weeks.length)}>
          No EU 561/2006 patterns flagged on the card. Confirm against the raw activity before relying on this summary.
        </Notice>
      ) : (
        <Notice tone="destructive" icon={<ShieldAlert />} title={summaryTitle(counts, weeks.length)}>
          Pattern matches for your review — see per-week breakdowns below. Verify each item against the raw activity and
          the regulation before acting.
        </Notice>
      )}
      {weeks.map((w) => (
        <WeekCard
          key={w.weekStart}
          week={w}
          findings={analysis.findings.get(w.weekStart) ?? []}
          verdict={analysis.verdicts.get(w.weekStart)}
          base={base}
        />
      ))}
      <p className="kd-muted kd-small" style={{ margin: 0 }}>
        Weekly limits are computed against the displayed Sunday–Saturday bucket. The EU regulatory "fixed week" runs
        Monday 00:00 → Sunday 24:00 — totals near a Sun/Mon boundary may differ from a strict compliance calculation.
        Weekly rest is detected only across periods where the card was inserted; long card-not-inserted gaps may surface
        as "could not be confirmed".
      </p>
    </div>
  );
}
