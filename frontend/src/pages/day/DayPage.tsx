import { ChevronLeft, ChevronRight, TriangleAlert } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { Link, Navigate, useParams } from "react-router";
import {
  computeDayDetail,
  computeDayStats,
  CONTINUOUS_DRIVING_MAX_MIN,
  dailyFindings,
  deriveShifts,
  formatClock,
  formatDuration,
  shiftForDay,
  type DayDetail,
  type DrivingSession,
} from "@/analysis";
import { DayTimeline, segmentColour, segmentLabel, Swatch } from "@/components/driver/DayTimeline";
import { DrivingMapCard } from "@/components/driver/DrivingMapCard";
import { FindingsPanel } from "@/components/driver/FindingsPanel";
import { FirstLookNotice } from "@/components/driver/FirstLookNotice";
import { SourceNotice } from "@/components/SourceAuthenticity";
import { useDriverData } from "@/components/driver/useDriver";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "@/components/ui/collapsible";
import { Empty, EmptyDescription, EmptyTitle } from "@/components/ui/empty";
import { Page, SectionHeading } from "@/components/ui/page";
import { Stat, StatLabel, StatValue } from "@/components/ui/stat";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/components/ui/table";
import type { DriverData } from "@/lib/data";
import { driverDisplayName, formatKm, formatLongDate } from "@/lib/format";
import { usePageTitle } from "@/lib/title";
import { cn } from "@/lib/utils";

function DayNavButton({ to, dir }: { to: string | null; dir: "prev" | "next" }) {
  const content =
    dir === "prev" ? (
      <>
        <ChevronLeft />
        Previous day
      </>
    ) : (
      <>
        Next day
        <ChevronRight />
      </>
    );
  if (to === null) {
    return (
      <Button variant="ghost" size="sm" disabled>
        {content}
      </Button>
    );
  }
  return (
    <Button variant="outline" size="sm" asChild>
      <Link to={to}>{content}</Link>
    </Button>
  );
}

function BreakAfter({ s }: { s: DrivingSession }) {
  if (s.followingBreakMin <= 0) return <>—</>;
  if (s.firstBreakMin !== null && s.secondBreakMin !== null) {
    return <span title={`${s.firstBreakMin}m + ${s.secondBreakMin}m split`}>{`${s.firstBreakMin}+${s.secondBreakMin}m`}</span>;
  }
  return <>{formatDuration(s.followingBreakMin)}</>;
}

function Compliance({ s }: { s: DrivingSession }) {
  if (s.breachedContinuous) {
    return (
      <span className="flex items-center gap-1 text-destructive">
        <TriangleAlert className="size-3.5" />
        Over 4h 30m driving before a qualifying break
      </span>
    );
  }
  const split = s.firstBreakMin !== null && s.secondBreakMin !== null;
  const text = split ? "OK (split break)" : s.drivingMin >= CONTINUOUS_DRIVING_MAX_MIN ? "At limit, break observed" : "OK";
  return <span className="text-muted-foreground">{text}</span>;
}

function DayTile({ label, children, className }: { label: string; children: ReactNode; className?: string }) {
  return (
    <Stat className="rounded-lg bg-muted/40 px-3 py-2.5">
      <StatLabel>{label}</StatLabel>
      <StatValue className={className}>{children}</StatValue>
    </Stat>
  );
}

function SessionsTable({ sessions }: { sessions: readonly DrivingSession[] }) {
  return (
    <div className="mt-2 overflow-hidden rounded-lg border">
      {sessions.length === 0 ? (
        <p className="p-3 text-muted-foreground">No driving recorded for this day.</p>
      ) : (
        <Table>
          <TableHeader>
            <TableRow className="hover:bg-transparent">
              <TableHead>When (UTC)</TableHead>
              <TableHead className="text-right">Driving</TableHead>
              <TableHead className="text-right">Break after</TableHead>
              <TableHead>Compliance</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {sessions.map((s, i) => (
              <TableRow key={i}>
                <TableCell className="font-mono">{`${formatClock(s.startMin)}–${formatClock(s.endMin)}`}</TableCell>
                <TableCell className="text-right font-mono">{formatDuration(s.drivingMin)}</TableCell>
                <TableCell className="text-right font-mono">
                  <BreakAfter s={s} />
                </TableCell>
                <TableCell className="whitespace-normal">
                  <Compliance s={s} />
                </TableCell>
              </TableRow>
            ))}
          </TableBody>
        </Table>
      )}
    </div>
  );
}

function SegmentList({ detail }: { detail: DayDetail }) {
  // The rows are drawn only while the section is open.
  const [open, setOpen] = useState(false);
  if (detail.segments.length === 0) return null;
  return (
    <Collapsible className="mt-3" open={open} onToggle={(e) => setOpen(e.currentTarget.open)}>
      <CollapsibleTrigger>{`All segments (${detail.segments.length})`}</CollapsibleTrigger>
      {open && (
        <CollapsibleContent className="h-56 overflow-y-auto rounded-lg border">
          <Table>
            <TableHeader>
              <TableRow className="hover:bg-transparent">
                <TableHead>When (UTC)</TableHead>
                <TableHead className="text-right">Duration</TableHead>
                <TableHead>Activity</TableHead>
                <TableHead />
              </TableRow>
            </TableHeader>
            <TableBody>
              {detail.segments.map((s, i) => (
                <TableRow key={i}>
                  <TableCell className="font-mono">{`${formatClock(s.startMin)}–${formatClock(s.endMin)}`}</TableCell>
                  <TableCell className="text-right font-mono">{formatDuration(s.durationMin)}</TableCell>
                  <TableCell>
                    <span className="flex items-center gap-2">
                      <Swatch colour={segmentColour(s)} />
                      {segmentLabel(s)}
                    </span>
                  </TableCell>
                  <TableCell className="text-muted-foreground">{s.cardPresent ? "" : "card not inserted"}</TableCell>
                </TableRow>
              ))}
            </TableBody>
          </Table>
        </CollapsibleContent>
      )}
    </Collapsible>
  );
}

function DayContent({ data, date, cardNumber }: { data: DriverData; date: string; cardNumber: string }) {
  const dayList = useMemo(() => data.dayDates.map((d) => d.slice(0, 10)).sort(), [data.dayDates]);
  const shifts = useMemo(() => deriveShifts(data.placeRecords), [data.placeRecords]);
  const record = useMemo(
    () => data.dailyRecords.find((r) => r.activity_record_date.slice(0, 10) === date) ?? null,
    [data.dailyRecords, date],
  );
  const derived = useMemo(() => {
    if (!record) return null;
    const stats = computeDayStats(record);
    const detail = computeDayDetail(record);
    const shift = shiftForDay(shifts, date);
    return { stats, detail, findings: dailyFindings(stats, detail, shift) };
  }, [record, shifts, date]);
  const base = `/driver/${encodeURIComponent(cardNumber)}`;

  const index = dayList.indexOf(date);
  if (index < 0 || !derived) {
    return (
      <Page>
        <Card>
          <Empty>
            <EmptyTitle>{`No activity for ${date}`}</EmptyTitle>
            <EmptyDescription>There’s no record for this date on this card.</EmptyDescription>
            <Button variant="outline" size="sm" asChild>
              <Link to={base}>Back to driver overview</Link>
            </Button>
          </Empty>
        </Card>
      </Page>
    );
  }
  // Neighbours among distinct dates, so a repeated date never points to itself.
  let prev: string | null = null;
  for (let i = index - 1; i >= 0; i--) if (dayList[i] !== date) { prev = dayList[i]!; break; }
  let next: string | null = null;
  for (let i = index + 1; i < dayList.length; i++) if (dayList[i] !== date) { next = dayList[i]!; break; }
  const { stats, detail, findings } = derived;

  return (
    <Page>
      <SourceNotice data={data} />
      <FirstLookNotice />
      <Card>
        <CardContent className="flex flex-col gap-4">
          <div className="flex items-center justify-between gap-3">
            <DayNavButton dir="prev" to={prev ? `${base}/day/${prev}` : null} />
            <div className="text-center">
              <div className="font-mono text-xs text-muted-foreground">{date}</div>
              <h1 className="my-0.5 font-heading text-lg font-semibold">{formatLongDate(date)}</h1>
              <div className="text-xs text-muted-foreground">{`Day ${index + 1} of ${dayList.length}`}</div>
            </div>
            <DayNavButton dir="next" to={next ? `${base}/day/${next}` : null} />
          </div>
          <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
            <DayTile label="Driving" className={cn(stats.overDailyLimit && "text-destructive")}>
              {stats.overDailyLimit && <TriangleAlert className="size-[18px]" />}
              {formatDuration(stats.drivingMin)}
            </DayTile>
            <DayTile label="Work">{formatDuration(stats.workMin)}</DayTile>
            <DayTile label="Rest">{formatDuration(stats.restMin)}</DayTile>
            <DayTile label="Distance">{formatKm(stats.distanceKm)}</DayTile>
          </div>
        </CardContent>
      </Card>
      <FindingsPanel findings={findings} linkDates={false} />
      <Card>
        <CardHeader>
          <CardTitle className="flex items-center gap-2">
            {`Detail · ${date}`}
            {detail.hasBreakBreach && <Badge variant="destructive">Break breach</Badge>}
          </CardTitle>
        </CardHeader>
        <CardContent>
          <DayTimeline segments={detail.segments} />
          <SectionHeading>Driving sessions</SectionHeading>
          <SessionsTable sessions={detail.drivingSessions} />
          <SegmentList detail={detail} />
        </CardContent>
      </Card>
      <DrivingMapCard date={date} title={`Driving map · ${date}`} />
    </Page>
  );
}

export default function DayPage() {
  const { cardNumber, date } = useParams();
  const data = useDriverData();
  const name = driverDisplayName({ ...data.profile, cardNumber: data.cardNumber });
  usePageTitle(`${date ?? ""} — ${name}`);
  if (!cardNumber || !date) return <Navigate to="/" replace />;
  return <DayContent data={data} date={date} cardNumber={cardNumber} />;
}
