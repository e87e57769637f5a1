import { Fragment, useMemo, useState } from "react";
import { AuthBadge } from "@/components/AuthBadge";
import {
  classifyCrossings,
  countDropouts,
  countNoInformation,
  formatJourneyDuration,
  groupJourneys,
  JOURNEYS_SHOWN,
  journeysShown,
  type Journey,
  type JourneyEvent,
} from "@/lib/journeys";
import { nationCode, nationName } from "@/lib/nations";
import type { BorderCrossing } from "@/lib/types";
import { groupNumber, kmText, plural, positionText, timestampText } from "./format";
import { ChevronDown, ChevronRight } from "./icons";
import { Badge, Card } from "./ui";

const OFFMAP_HINT =
  "At some point in this journey the vehicle was off the VU's onboard digital map — usually a ferry crossing, occasionally a stretch of unmapped road. Expand the journey to see when and where.";

function CountryBadge({ code, filled }: { code: number; filled: boolean }) {
  return (
    <Badge tone={filled ? "default" : "outline"} title={nationName(code)}>
      <span className="kd-mono">{nationCode(code)}</span>
    </Badge>
  );
}

function CountryCell({ code }: { code: number }) {
  return (
    <span className="kd-row kd-nowrap">
      <Badge tone="outline">
        <span className="kd-mono">{nationCode(code)}</span>
      </Badge>
      <span className="kd-muted kd-small">{nationName(code)}</span>
    </span>
  );
}

function LegRow({ leg }: { leg: JourneyEvent }) {
  if (leg.kind === "offmap") {
    const minutes = Math.max(0, Math.round((Date.parse(leg.rejoinedAt) - Date.parse(leg.leftAt)) / 60_000)) || 0;
    return (
      <tr className="kd-leg">
        <td className="kd-mono">
          {timestampText(leg.leftAt)}
          <div className="kd-muted kd-tiny">off-map for {formatJourneyDuration(minutes)}</div>
        </td>
        <td><CountryCell code={leg.from} /></td>
        <td><CountryCell code={leg.to} /></td>
        <td>
          <span className="kd-row">
            <span className="kd-mono">{positionText(leg.fromLatitude, leg.fromLongitude)}</span>
            <AuthBadge status={leg.authenticationStatus} />
          </span>
        </td>
        <td className="kd-right kd-mono">
          {groupNumber(leg.odometer)} km
          {leg.kmTravelled > 1 && <div className="kd-tiny kd-muted">+{groupNumber(leg.kmTravelled)} km off-map</div>}
        </td>
      </tr>
    );
  }
  return (
    <tr className="kd-leg">
      <td className="kd-mono">{timestampText(leg.at)}</td>
      <td><CountryCell code={leg.from} /></td>
      <td><CountryCell code={leg.to} /></td>
      <td>
        <span className="kd-row">
          <span className="kd-mono">{positionText(leg.latitude, leg.longitude)}</span>
          <AuthBadge status={leg.authenticationStatus} />
        </span>
      </td>
      <td className="kd-right kd-mono">{groupNumber(leg.odometer)} km</td>
    </tr>
  );
}

function JourneyRows({ journey, open, onToggle }: { journey: Journey; open: boolean; onToggle: () => void }) {
  const route = [journey.from, ...journey.via, journey.to];
  return (
    <>
      <tr
        className="kd-click"
        tabIndex={0}
        aria-expanded={open}
        onClick={onToggle}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            onToggle();
          }
        }}
      >
        <td className="kd-nowrap">
          <span className="kd-mono">{timestampText(journey.startAt)}</span>
          <div className="kd-muted kd-tiny">
            {formatJourneyDuration(journey.durationMinutes)} · {plural(journey.legCount, "leg")}
          </div>
        </td>
        <td colSpan={3}>
          <span className="kd-row" style={{ flexWrap: "wrap", gap: "0.3rem" }}>
            {route.map((c, i) => (
              <Fragment key={i}>
                {i > 0 && <ChevronRight size={12} className="kd-muted" />}
                <CountryBadge code={c} filled={i === 0 || i === route.length - 1} />
              </Fragment>
            ))}
            {journey.hasOffmap && (
              <Badge tone="muted" title={OFFMAP_HINT}>
                via off-map (ferry?)
              </Badge>
            )}
          </span>
        </td>
        <td className="kd-right kd-nowrap">
          <span className="kd-mono">{journey.totalKm > 0 ? kmText(journey.totalKm) : "—"}</span>
          <div className="kd-tiny kd-muted kd-row" style={{ justifyContent: "flex-end", gap: "0.2rem" }}>
            {open ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
            {open ? "hide legs" : "show legs"}
          </div>
        </td>
      </tr>
      {open && journey.legs.map((leg, i) => <LegRow key={i} leg={leg} />)}
    </>
  );
}

/** The driver's border crossings grouped into journeys; nothing when no journey remains. */
export function BorderCrossingsCard({ crossings }: { crossings: readonly BorderCrossing[] }) {
  const { events, journeys } = useMemo(() => {
    const events = classifyCrossings(crossings);
    return { events, journeys: groupJourneys(events) };
  }, [crossings]);
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(new Set());
  if (journeys.length === 0) return null;
  const shown = journeysShown(journeys);
  const dropouts = countDropouts(events);
  const noInfo = countNoInformation(events);
  const description = (
    <>
      {plural(journeys.length, "journey")} grouped from {plural(events.length - dropouts, "crossing")} (Gen2v2 only). A
      new journey starts after a 6+ hour gap. Click a row to expand its legs.
      {dropouts > 0 && (
        <>
          {" "}
          <span className="kd-muted">
            {dropouts} phantom GPS dropout{dropouts === 1 ? " was" : "s were"} filtered out — the vehicle never crossed a
            border.
          </span>
        </>
      )}
      {noInfo > 0 && (
        <>
          {" "}
          <span className="kd-muted">
            {noInfo} "no-information" event{noInfo === 1 ? " was" : "s were"} filtered out — the VU emits these on card
            insertion before GPS locks on, not real crossings.
          </span>
        </>
      )}
    </>
  );
  return (
    <Card
      title="Border crossings"
      description={description}
      flush
      footer={journeys.length > JOURNEYS_SHOWN ? `Showing newest ${JOURNEYS_SHOWN} of ${journeys.length} journeys.` : undefined}
    >
      <table className="kd-table">
        <thead>
          <tr>
            <th>When</th>
            <th colSpan={3}>Route</th>
            <th className="kd-right">Distance</th>
          </tr>
        </thead>
        <tbody>
          {shown.map((j, i) => {
            const key = `${j.startAt}#${i}`;
            return (
              <JourneyRows
                key={key}
                journey={j}
                open={expanded.has(key)}
                onToggle={() =>
                  setExpanded((prev) => {
                    const next = new Set(prev);
                    if (next.has(key)) next.delete(key);
                    else next.add(key);
                    return next;
                  })
                }
              />
            );
          })}
        </tbody>
      </table>
    </Card>
  );
}
