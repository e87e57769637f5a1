import { useMemo } from "react";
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
  type DrivingSession,
} from "@/analysis";
import { DayTimeline, segmentColour, segmentLabel } from "@/components/driver/DayTimeline";
import { DrivingMapCard } from "@/components/driver/DrivingMapCard";
import { FindingsPanel } from "@/components/driver/FindingsPanel";
import { FirstLookNotice } from "@/components/driver/FirstLookNotice";
import { displayName, formatLongDate, groupNumber } from "@/components/driver/format";
import { ChevronLeft, ChevronRight, TriangleAlert } from "@/components/driver/icons";
import { Badge, Card, SectionLabel } from "@/components/driver/ui";
import { useDriverData } from "@/components/driver/useDriver";
import type { DriverData } from "@/lib/data";
import { usePageTitle } from "@/lib/title";

function DayNavButton({ to, dir }: { to: string | null; dir: "prev" | "next" }) {
  const content =
    dir === "prev" ? (
      <>
        <ChevronLeft size={14} />
        Previous day
      </>
    ) : (
      <>
        Next day
        <ChevronRight size={14} />
      </>
    );
  if (to === null) {
    return (
      <button type="button" className="kd-btn" disabled>
        {content}
      </button>
    );
  }
  return (
    <Link className="kd-btn" to={to}>
      {content}
    </Link>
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
      <span className="kd-row kd-destructive" style={{ gap: "0.3rem" }}>
        <TriangleAlert size={14} />
        Over 4h 30m driving before a qualifying break
      </span>
    );
  }
  const split = s.firstBreakMin !== null && s.secondBreakMin !== null;
  const text = split ? "OK (split break)" : s.drivingMin >= CONTINUOUS_DRIVING_MAX_MIN ? "At limit, break observed" : "OK";
  return <span className="kd-muted">{text}</span>;
}

function DayContent({ data, date, cardNumber }: { data: DriverData; date: string; cardNumber: string }) {
  const dayList = useMemo(
    () => data.dailyRecords.map((r) => r.activity_record_date.slice(0, 10)).sort(),
    [data.dailyRecords],
  );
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
      <div className="kd-page">
        <Card>
          <div className="kd-empty">
            <h2>{`No activity for ${date}`}</h2>
            <p>There’s no record for this date on this card.</p>
            <Link className="kd-btn" to={base}>
              Back to driver overview
            </Link>
          </div>
        </Card>
      </div>
    );
  }
  // Neighbours among distinct dates, so a repeated date never points to itself.
  let prev: string | null = null;
  for (let i = index - 1; i >= 0; i--) if (dayList[i] !== date) { prev = dayList[i]!; break; }
  let next: string | null = null;
  for (let i = index + 1; i < dayList.length; i++) if (dayList[i] !== date) { next = dayList[i]!; break; }
  const { stats, detail, findings } = derived;

  return (
    <div className="kd-page">
      <FirstLookNotice />
      <Card>
        <div className="kd-between" style={{ alignItems: "center" }}>
          <DayNavButton dir="prev" to={prev ? `${base}/day/${prev}` : null} />
          <div style={{ textAlign: "center" }}>
            <div className="kd-mono kd-muted kd-small">{date}</div>
            <h1 className="kd-card-title" style={{ fontSize: 19, margin: "0.1rem 0" }}>{formatLongDate(date)}</h1>
            <div className="kd-muted kd-small">{`Day ${index + 1} of ${dayList.length}`}</div>
          </div>
          <DayNavButton dir="next" to={next ? `${base}/day/${next}` : null} />
        </div>
        <div className="kd-tiles" style={{ marginTop: "1rem" }}>
          <div className="kd-tile">
            <div className="kd-stat-label">Driving</div>
            <div className={`kd-stat-value ${stats.overDailyLimit ? "kd-destructive" : ""}`}>
              {stats.overDailyLimit && <TriangleAlert size={18} />}
              {formatDuration(stats.drivingMin)}
            </div>
          </div>
          <div className="kd-tile">
            <div className="kd-stat-label">Work</div>
            <div className="kd-stat-value">{formatDuration(stats.workMin)}</div>
          </div>
          <div className="kd-tile">
            <div className="kd-stat-label">Rest</div>
            <div className="kd-stat-value">{formatDuration(stats.restMin)}</div>
          </div>
          <div className="kd-tile">
            <div className="kd-stat-label">Distance</div>
            <div className="kd-stat-value">{`${groupNumber(stats.distanceKm)} km`}</div>
          </div>
        </div>
      </Card>
      <FindingsPanel findings={findings} linkDates={false} />
      <Card
        title={
          <span className="kd-row">
            {`Detail · ${date}`}
            {detail.hasBreakBreach && <Badge tone="destructive">Break breach</Badge>}
          </span>
        }
      >
        <DayTimeline segments={detail.segments} />
        <SectionLabel>Driving sessions</SectionLabel>
        <div className="kd-box" style={{ marginTop: "0.5rem" }}>
          {detail.drivingSessions.length === 0 ? (
            <p className="kd-muted" style={{ margin: 0, padding: "0.75rem" }}>No driving recorded for this day.</p>
          ) : (
            <table className="kd-table">
              <thead>
                <tr>
                  <th>When</th>
                  <th className="kd-right">Driving</th>
                  <th className="kd-right">Break after</th>
                  <th>Compliance</th>
                </tr>
              </thead>
              <tbody>
                {detail.drivingSessions.map((s, i) => (
                  <tr key={i}>
                    <td className="kd-mono">{`${formatClock(s.startMin)}–${formatClock(s.endMin)}`}</td>
                    <td className="kd-right kd-mono">{formatDuration(s.drivingMin)}</td>
                    <td className="kd-right kd-mono"><BreakAfter s={s} /></td>
                    <td><Compliance s={s} /></td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
        {detail.segments.length > 0 && (
          <details className="kd-details" style={{ marginTop: "0.75rem" }}>
            <summary>{`All segments (${detail.segments.length})`}</summary>
            <div className="kd-box kd-scroll" style={{ height: "14rem" }}>
              <table className="kd-table">
                <tbody>
                  {detail.segments.map((s, i) => (
                    <tr key={i}>
                      <td className="kd-mono">{`${formatClock(s.startMin)}–${formatClock(s.endMin)}`}</td>
                      <td className="kd-right kd-mono">{formatDuration(s.durationMin)}</td>
                      <td>
                        <span className="kd-row">
                          <i className="kd-swatch" style={{ background: segmentColour(s) }} />
                          {segmentLabel(s)}
                        </span>
                      </td>
                      <td className="kd-muted">{s.cardPresent ? "" : "card not inserted"}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          </details>
        )}
      </Card>
      <DrivingMapCard points={data.gnssPoints} date={date} title={`Driving map · ${date}`} />
    </div>
  );
}

export default function DayPage() {
  const { cardNumber, date } = useParams();
  const data = useDriverData();
  const name = displayName(data.profile, data.cardNumber);
  usePageTitle(`${date ?? ""} — ${name}`);
  if (!cardNumber || !date) return <Navigate to="/" replace />;
  return <DayContent data={data} date={date} cardNumber={cardNumber} />;
}
