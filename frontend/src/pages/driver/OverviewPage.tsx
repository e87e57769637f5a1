import { useMemo } from "react";
import { useNavigate } from "react-router";
import {
  computeDayStats,
  deriveShifts,
  formatDuration,
  formatShiftTime,
  rollupDays,
  vehicleForShift,
  type DayStats,
} from "@/analysis";
import { Badge as UiBadge } from "@/components/ui/badge";
import { AuthBadge, LoadTypeBadge, OperationBadge } from "@/components/AuthBadge";
import { DriverImports } from "@/components/DriverImports";
import { ActivityChart } from "@/components/driver/ActivityChart";
import { BorderCrossingsCard } from "@/components/driver/BorderCrossingsCard";
import { DrivingMapCard } from "@/components/driver/DrivingMapCard";
import { MiniBar } from "@/components/driver/MiniBar";
import {
  displayName,
  eventDurationMin,
  groupNumber,
  kmText,
  personName,
  plural,
  positionText,
  timestampText,
} from "@/components/driver/format";
import { TriangleAlert } from "@/components/driver/icons";
import { Badge, Card, SectionLabel } from "@/components/driver/ui";
import { useDriverData } from "@/components/driver/useDriver";
import { EVENT_CATEGORY_VARIANT, eventCategory, eventTypeName } from "@/lib/events";
import type { DriverData } from "@/lib/data";
import { nationCode, nationName } from "@/lib/nations";
import { usePageTitle } from "@/lib/title";

function useRowLink() {
  const navigate = useNavigate();
  return (to: string) => ({
    className: "kd-click",
    tabIndex: 0,
    role: "link",
    onClick: () => navigate(to),
    onKeyDown: (e: React.KeyboardEvent) => {
      if (e.key === "Enter") navigate(to);
    },
  });
}

function DriverProfileCard({ data }: { data: DriverData }) {
  const p = data.profile;
  const rows: [string, string][] = [];
  const name = personName(p);
  if (name) rows.push(["Driver", name]);
  rows.push(["Card number", data.cardNumber]);
  if (p.issuingState) rows.push(["Issuing member state", nationName(p.issuingState)]);
  if (p.cardIssueDate) rows.push(["Issued", p.cardIssueDate]);
  if (p.cardExpiryDate) rows.push(["Expires", p.cardExpiryDate]);
  if (p.birthDate) rows.push(["Date of birth", p.birthDate]);
  if (p.firstDate && p.lastDate) rows.push(["Data range", `${p.firstDate} → ${p.lastDate}`]);
  rows.push(["Imports", `${p.importCount} (${p.dailyRecordCount} days)`]);
  return (
    <Card title="Driver" flush>
      <hr className="kd-rule" />
      <table className="kd-table kd-profile">
        <tbody>
          {rows.map(([label, value]) => (
            <tr key={label}>
              <td>{label}</td>
              <td>{value}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <DriverImports cardNumber={data.cardNumber} />
    </Card>
  );
}

function Stat({ label, value, footer }: { label: string; value: React.ReactNode; footer?: string }) {
  return (
    <div className="kd-stat">
      <div className="kd-stat-label">{label}</div>
      <div className="kd-stat-value">{value}</div>
      {footer && <div className="kd-stat-footer">{footer}</div>}
    </div>
  );
}

function DrivingWarning({ day }: { day: DayStats }) {
  if (day.wayOverDailyLimit) return <TriangleAlert size={14} className="kd-destructive" aria-label="Over 10h driving" />;
  if (day.overDailyLimit) return <TriangleAlert size={14} className="kd-amber" aria-label="Over 9h driving" />;
  return null;
}

function ActivitySection({ days, cardNumber }: { days: DayStats[]; cardNumber: string }) {
  const rowLink = useRowLink();
  const last7 = useMemo(() => rollupDays(days.slice(0, 7)), [days]);
  const last28 = useMemo(() => rollupDays(days.slice(0, 28)), [days]);
  const all = useMemo(() => rollupDays(days), [days]);
  if (days.length === 0) {
    return (
      <Card title="Driver activity">
        <p className="kd-muted" style={{ margin: 0 }}>No driver activity records found on this card.</p>
      </Card>
    );
  }
  const recent = days.slice(0, 28);
  const activeFooter = (r: typeof last7) =>
    `${plural(r.daysWithDriving, "active day")} · ${groupNumber(r.totalDistanceKm)} km`;
  return (
    <>
      <SectionLabel>Driver activity</SectionLabel>
      <div className="kd-grid4">
        <Stat label="Last 7 days driving" value={formatDuration(last7.totalDrivingMin)} footer={activeFooter(last7)} />
        <Stat label="Last 28 days driving" value={formatDuration(last28.totalDrivingMin)} footer={activeFooter(last28)} />
        <Stat
          label="Last 28 days rest"
          value={formatDuration(last28.totalRestMin)}
          footer={`Work (non-driving): ${formatDuration(last28.totalWorkMin)}`}
        />
        <Stat
          label="Days over 9h driving"
          value={last28.daysOverLimit}
          footer={`In last 28 days · ${all.daysOverLimit} ever`}
        />
      </div>
      <Card
        title="Daily activity · last 28 days"
        description="Periods with the card inserted only. Dashed line marks the EU 9h daily limit."
        action={
          <div className="kd-legend">
            <span><i className="kd-swatch" style={{ background: "var(--color-driving)" }} />Driving</span>
            <span><i className="kd-swatch" style={{ background: "var(--color-work)" }} />Work</span>
            <span><i className="kd-swatch" style={{ background: "var(--color-available)" }} />Available</span>
          </div>
        }
      >
        <ActivityChart days={recent} />
      </Card>
      <Card flush footer="Click a day for a 24-hour timeline, GNSS map, and break-compliance breakdown.">
        <table className="kd-table">
          <thead>
            <tr>
              <th>Date</th>
              <th style={{ minWidth: 140, width: "40%" }}>Activity</th>
              <th className="kd-right">Driving</th>
              <th className="kd-right">Work</th>
              <th className="kd-right">Rest</th>
              <th className="kd-right">Km</th>
            </tr>
          </thead>
          <tbody>
            {recent.map((d, i) => (
              <tr key={`${d.date}-${i}`} {...rowLink(`/driver/${encodeURIComponent(cardNumber)}/day/${d.date}`)}>
                <td className="kd-mono">{d.date}</td>
                <td>
                  <MiniBar drivingMin={d.drivingMin} workMin={d.workMin} availableMin={d.availableMin} />
                </td>
                <td className="kd-right kd-mono">
                  <span className="kd-row" style={{ justifyContent: "flex-end", gap: "0.3rem" }}>
                    {formatDuration(d.drivingMin)}
                    <DrivingWarning day={d} />
                  </span>
                </td>
                <td className="kd-right kd-mono">{formatDuration(d.workMin)}</td>
                <td className="kd-right kd-mono">{formatDuration(d.restMin)}</td>
                <td className="kd-right kd-mono">{groupNumber(d.distanceKm)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </Card>
    </>
  );
}

function RecentShiftsCard({ data }: { data: DriverData }) {
  const rowLink = useRowLink();
  const shifts = useMemo(() => [...deriveShifts(data.placeRecords)].reverse().slice(0, 20), [data.placeRecords]);
  if (shifts.length === 0) return null;
  return (
    <Card
      title="Recent shifts"
      description="Rest before is the gap between the previous shift’s end and this shift’s start. A warning marks gaps under the EU 11h daily-rest threshold."
      flush
    >
      <table className="kd-table">
        <thead>
          <tr>
            <th>Date</th>
            <th>Vehicle</th>
            <th>Start</th>
            <th>End</th>
            <th className="kd-right">Rest before</th>
            <th className="kd-right">Distance</th>
          </tr>
        </thead>
        <tbody>
          {shifts.map((s, i) => {
            const v = vehicleForShift(data.vehicles, s.startTime, s.endTime);
            return (
              <tr key={`${s.startTime}-${i}`} {...rowLink(`/driver/${encodeURIComponent(data.cardNumber)}/day/${s.date}`)}>
                <td className="kd-mono">{s.date}</td>
                <td className="kd-mono">{v ? v.registration : <span className="kd-muted">—</span>}</td>
                <td>
                  <span className="kd-row">
                    <Badge tone="outline"><span className="kd-mono">{nationCode(s.startCountry)}</span></Badge>
                    <span className="kd-muted kd-mono">{formatShiftTime(s.startTime)}</span>
                  </span>
                </td>
                <td>
                  {s.endTime ? (
                    <span className="kd-row">
                      <Badge tone="outline"><span className="kd-mono">{nationCode(s.endCountry ?? 0)}</span></Badge>
                      <span className="kd-muted kd-mono">{formatShiftTime(s.endTime)}</span>
                    </span>
                  ) : (
                    <span className="kd-muted">open</span>
                  )}
                </td>
                <td className={`kd-right kd-mono ${s.shortRest ? "kd-destructive" : ""}`}>
                  <span className="kd-row" style={{ justifyContent: "flex-end", gap: "0.3rem" }}>
                    {s.restBeforeMin === null ? "—" : formatDuration(s.restBeforeMin)}
                    {s.shortRest && <TriangleAlert size={14} aria-label="Under 11h rest" />}
                  </span>
                </td>
                <td className="kd-right kd-mono">{s.distanceKm === null ? "—" : kmText(s.distanceKm)}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </Card>
  );
}

function CargoEventsCard({ data }: { data: DriverData }) {
  const ops = data.loadUnloadOps.slice(-50).reverse();
  const types = data.loadTypeEntries.slice(-50).reverse();
  if (ops.length === 0 && types.length === 0) return null;
  return (
    <Card
      title="Cargo events"
      description={`Load/unload presses and load-type entries from the vehicle unit (Gen2v2 only). ${ops.length} operations, ${types.length} type changes on this card.`}
      flush
    >
      {ops.length > 0 && (
        <table className="kd-table">
          <thead>
            <tr>
              <th>When</th>
              <th>Operation</th>
              <th>Location</th>
              <th className="kd-right">Odometer</th>
            </tr>
          </thead>
          <tbody>
            {ops.map((o, i) => (
              <tr key={`${o.operationAt}-${i}`}>
                <td className="kd-mono">{timestampText(o.operationAt)}</td>
                <td><OperationBadge type={o.operationType} /></td>
                <td>
                  <span className="kd-row">
                    <span className="kd-mono">{positionText(o.latitude, o.longitude)}</span>
                    <AuthBadge status={o.authenticationStatus} />
                  </span>
                </td>
                <td className="kd-right kd-mono">{kmText(o.odometer)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {types.length > 0 && (
        <>
          <hr className="kd-rule" />
          <div style={{ padding: "0.6rem 0.75rem 0" }}>
            <SectionLabel>Load type changes</SectionLabel>
          </div>
          <table className="kd-table">
            <tbody>
              {types.map((t, i) => (
                <tr key={`${t.enteredAt}-${i}`}>
                  <td className="kd-mono" style={{ width: 220 }}>{timestampText(t.enteredAt)}</td>
                  <td><LoadTypeBadge type={t.loadType} /></td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </Card>
  );
}

function EventsCard({ data }: { data: DriverData }) {
  const shown = data.events.slice(0, 30);
  if (shown.length === 0) return null;
  return (
    <Card
      title="Events & faults"
      description={`Newest ${shown.length} entries from the card (events + faults arrays).`}
      flush
    >
      <table className="kd-table">
        <thead>
          <tr>
            <th>When</th>
            <th>Kind</th>
            <th>Type</th>
            <th className="kd-right">Duration</th>
            <th>Vehicle</th>
          </tr>
        </thead>
        <tbody>
          {shown.map((e, i) => {
            const m = eventDurationMin(e.begin, e.end);
            return (
              <tr key={`${e.begin}-${i}`}>
                <td className="kd-mono">{timestampText(e.begin)}</td>
                <td><UiBadge variant={EVENT_CATEGORY_VARIANT[eventCategory(e.type)]}>{e.kind}</UiBadge></td>
                <td>{eventTypeName(e.type)}</td>
                <td className="kd-right kd-muted kd-mono">{m === null ? "—" : formatDuration(m)}</td>
                <td className="kd-mono">{e.vehicleRegistration || <span className="kd-muted">—</span>}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </Card>
  );
}

export default function OverviewPage() {
  const data = useDriverData();
  usePageTitle(displayName(data.profile, data.cardNumber));
  const days = useMemo(() => data.dailyRecords.map(computeDayStats), [data.dailyRecords]);
  return (
    <div className="kd-page">
      <DriverProfileCard data={data} />
      <ActivitySection days={days} cardNumber={data.cardNumber} />
      <DrivingMapCard points={data.gnssPoints} />
      <RecentShiftsCard data={data} />
      <BorderCrossingsCard crossings={data.borderCrossings} />
      <CargoEventsCard data={data} />
      <EventsCard data={data} />
    </div>
  );
}
