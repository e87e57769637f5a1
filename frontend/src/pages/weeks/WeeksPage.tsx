import { CircleCheck, Printer, ShieldAlert } from "lucide-react";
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
import { SourceNotice } from "@/components/SourceAuthenticity";
import { MiniBar } from "@/components/driver/MiniBar";
import { useDriverData } from "@/components/driver/useDriver";
import { Alert, AlertDescription, AlertTitle } from "@/components/ui/alert";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardAction, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Empty, EmptyDescription, EmptyTitle } from "@/components/ui/empty";
import { Page, PageHeader, PageTitle } from "@/components/ui/page";
import { Stat, StatLabel, StatValue } from "@/components/ui/stat";
import { driverDisplayName, formatKm, formatNumber, plural, summaryTitle, verdictBadge, weeklyRestFlagged, withUTC } from "@/lib/format";
import { useIncrementalCount } from "@/lib/incremental";
import { usePageTitle } from "@/lib/title";
import { cn } from "@/lib/utils";

function weeklyRestText(v: WeeklyRestVerdict | undefined): { value: string; tooltip?: string } {
  if (!v) return { value: "—" };
  if (v.longestRest) {
    return {
      value: formatDuration(v.longestRest.durationMin),
      tooltip: withUTC(`${formatRestTime(v.longestRest.start)} → ${formatRestTime(v.longestRest.end)}`),
    };
  }
  if (v.inconclusive) return { value: "?", tooltip: "Week extends past recorded data — verdict deferred" };
  if (v.missing) return { value: "None", tooltip: "No qualifying ≥24h rest overlaps this week" };
  return { value: "—" };
}

function Figure({ label, value, flagged, title }: { label: string; value: string; flagged?: boolean; title?: string }) {
  return (
    <Stat title={title}>
      <StatLabel className="text-[10px]">{label}</StatLabel>
      <StatValue className={cn("mt-0 font-sans text-[15px] font-bold", flagged && "text-destructive")}>{value}</StatValue>
    </Stat>
  );
}

const tile = "flex min-w-0 flex-col gap-1.5 rounded-lg border px-2 py-1.5";

function DayTile({ day, index, base }: { day: DayStats | null; index: number; base: string }) {
  const abbrev = dayAbbrev(index).toUpperCase();
  if (!day) {
    return (
      <div className={cn(tile, "border-dashed text-muted-foreground opacity-70")}>
        <span className="text-[10.5px] font-bold">{abbrev}</span>
        <span className="text-xs">—</span>
      </div>
    );
  }
  const over = day.overDailyLimit || day.wayOverDailyLimit;
  return (
    <Link
      className={cn(tile, "text-inherit hover:border-primary hover:bg-muted focus-visible:border-primary focus-visible:bg-muted focus-visible:outline-none")}
      to={`${base}/day/${day.date}`}
      title={day.date}
    >
      <span className="flex items-center justify-between gap-2">
        <span className="text-[10.5px] font-bold">{abbrev}</span>
        <span className="font-mono text-[10.5px] text-muted-foreground">{day.date.slice(-2)}</span>
      </span>
      <MiniBar className="h-1.5 min-w-0" drivingMin={day.drivingMin} workMin={day.workMin} availableMin={day.availableMin} />
      {/* On a narrow tile the distance moves under the duration rather than a figure breaking. */}
      <span className="flex flex-wrap items-baseline justify-between gap-x-2 text-xs whitespace-nowrap">
        <span className={cn("font-mono", over && "font-bold text-destructive")}>{formatDuration(day.drivingMin)}</span>
        <span className="text-[10.5px] text-muted-foreground">{`${formatNumber(day.distanceKm)}km`}</span>
      </span>
    </Link>
  );
}

const BADGE_VARIANT = { ok: "success", breach: "destructive", note: "outline" } as const;

function WeekCard({ week, findings, verdict, base }: { week: WeekBucket; findings: Finding[]; verdict: WeeklyRestVerdict | undefined; base: string }) {
  const counts = countFindings(findings);
  const badge = verdictBadge(counts);
  const rest = weeklyRestText(verdict);
  const r = week.rollup;
  return (
    <Card
      className={cn(
        // Cards far off screen skip layout and paint until scrolled near.
        "[contain-intrinsic-size:auto_420px] [content-visibility:auto]",
        counts.breach > 0 && "ring-2 ring-destructive/40",
      )}
      data-week={week.weekStart}
    >
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          {formatWeekRange(week.weekStart, week.weekEnd)}
          <Badge variant={BADGE_VARIANT[badge.tone]}>{badge.text}</Badge>
        </CardTitle>
        <CardDescription className="font-mono">{`${week.weekStart} → ${week.weekEnd}`}</CardDescription>
        <CardAction>
          <Button variant="outline" size="sm" asChild>
            <Link to={`${base}/print/week/${week.weekStart}`} title="Open a printable spreadsheet view of this week">
              <Printer />
              Print
            </Link>
          </Button>
        </CardAction>
      </CardHeader>
      <CardContent className="flex flex-col gap-3.5">
        <div className="flex flex-wrap gap-x-6 gap-y-2">
          <Figure label="Driving" value={formatDuration(r.totalDrivingMin)} />
          <Figure label="Work" value={formatDuration(r.totalWorkMin)} />
          <Figure label="Rest" value={formatDuration(r.totalRestMin)} />
          <Figure label="Distance" value={formatKm(r.totalDistanceKm)} />
          <Figure label="Days driven" value={`${r.daysWithDriving}/7`} />
          <Figure label="Over 9h" value={String(r.daysOverLimit)} flagged={r.daysOverLimit > 0} />
          <Figure label="Weekly rest" value={rest.value} title={rest.tooltip} flagged={weeklyRestFlagged(verdict)} />
        </div>
        <div className="grid grid-cols-7 gap-2">
          {week.days.map((d, i) => (
            <DayTile key={i} day={d} index={i} base={base} />
          ))}
        </div>
        {findings.length > 0 && <FindingsPanel findings={findings} heading="Infringements this week" hideWhenEmpty />}
      </CardContent>
    </Card>
  );
}

export default function WeeksPage() {
  const data = useDriverData();
  usePageTitle(`Weekly summary — ${driverDisplayName({ ...data.profile, cardNumber: data.cardNumber })}`);
  const analysis = useMemo(() => analyzeDriverWeeks(data.dailyRecords, data.placeRecords), [data.dailyRecords, data.placeRecords]);
  const base = `/driver/${encodeURIComponent(data.cardNumber)}`;
  const weeks = analysis.weeks;
  // The newest weeks first, as many as a first screen shows, and more as the
  // user scrolls (from just after the first frame on a tall window): years of
  // weeks at once take seconds to lay out.
  const { count: shown, sentinel } = useIncrementalCount(weeks.length, 3, 12);
  if (weeks.length === 0) {
    return (
      <Page>
        <Card>
          <Empty>
            <EmptyTitle>No driver activity</EmptyTitle>
            <EmptyDescription>No driver activity records found on this card.</EmptyDescription>
          </Empty>
        </Card>
      </Page>
    );
  }
  const counts = analysis.counts;
  return (
    <Page>
      <PageHeader>
        <PageTitle>Weekly summary</PageTitle>
        <span className="text-xs text-muted-foreground">{`${plural(weeks.length, "week")} · Sunday as day 1`}</span>
      </PageHeader>
      <SourceNotice data={data} />
      <FirstLookNotice />
      {counts.total === 0 ? (
        <Alert variant="success">
          <CircleCheck />
          <AlertTitle>{summaryTitle(counts, weeks.length)}</AlertTitle>
          <AlertDescription>
            No EU 561/2006 patterns flagged on the card. Confirm against the raw activity before relying on this summary.
          </AlertDescription>
        </Alert>
      ) : (
        <Alert variant="destructive">
          <ShieldAlert />
          <AlertTitle>{summaryTitle(counts, weeks.length)}</AlertTitle>
          <AlertDescription>
            Pattern matches for your review — see per-week breakdowns below. Verify each item against the raw activity
            and the regulation before acting.
          </AlertDescription>
        </Alert>
      )}
      {weeks.slice(0, shown).map((w) => (
        <WeekCard
          key={w.weekStart}
          week={w}
          findings={analysis.findings.get(w.weekStart) ?? []}
          verdict={analysis.verdicts.get(w.weekStart)}
          base={base}
        />
      ))}
      {shown < weeks.length && <div ref={sentinel} className="h-px" aria-hidden />}
      <p className="text-xs text-muted-foreground">
        Weekly limits are computed against the displayed Sunday–Saturday bucket. The EU regulatory "fixed week" runs
        Monday 00:00 → Sunday 24:00 — totals near a Sun/Mon boundary may differ from a strict compliance calculation.
        Weekly rest is detected only across periods where the card was inserted; long card-not-inserted gaps may surface
        as "could not be confirmed".
      </p>
    </Page>
  );
}
