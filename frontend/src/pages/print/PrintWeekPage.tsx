import { ArrowLeft, Printer } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { SourceAuthenticity } from "@/components/SourceAuthenticity";
import { Link, Navigate, useParams } from "react-router";
import {
  addDays,
  analyzeDriverWeeks,
  computeDayDetail,
  formatDuration,
  formatRestTime,
  formatShiftTime,
  formatWeekRange,
  vehicleForShift,
  dayAbbrev,
} from "@/analysis";
import { useDriverData } from "@/components/driver/useDriver";
import { printPage } from "@/lib/bridge";
import { dayNotes, formatKm, personName, printTitle, severityTag } from "@/lib/format";
import "./print.css";

function useWindowTitle(title: string) {
  useEffect(() => {
    const previous = document.title;
    document.title = title;
    return () => {
      document.title = previous;
    };
  }, [title]);
}

function failureText(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (e && typeof e === "object" && "message" in e && typeof (e as { message: unknown }).message === "string") {
    return (e as { message: string }).message;
  }
  return String(e);
}

function PrintToolbar({ weeksPath }: { weeksPath: string }) {
  const [error, setError] = useState<string | null>(null);
  const print = async () => {
    setError(null);
    try {
      await printPage();
    } catch (e) {
      setError(`Print failed: ${failureText(e)}`);
    }
  };
  return (
    <div className="kp-toolbar">
      <div className="kp-left">
        <Link className="kp-btn" to={weeksPath}>
          <ArrowLeft className="size-3.5" />
          Back to weeks
        </Link>
        <span className="kp-grey">Print preview</span>
      </div>
      <div className="kp-right">
        {error && <span className="kp-error" role="alert">{error}</span>}
        <button type="button" className="kp-btn kp-btn-primary" onClick={print} title="Open the native print dialog (Save as PDF available there)">
          <Printer className="size-3.5" />
          Print
        </button>
      </div>
    </div>
  );
}

export default function PrintWeekPage() {
  const { cardNumber, weekStart } = useParams();
  const data = useDriverData();
  const name = personName(data.profile) || "—";
  useWindowTitle(printTitle(name, weekStart ?? ""));
  const analysis = useMemo(() => analyzeDriverWeeks(data.dailyRecords, data.placeRecords), [data.dailyRecords, data.placeRecords]);
  if (!cardNumber || !weekStart) return <Navigate to="/" replace />;
  const weeksPath = `/driver/${encodeURIComponent(cardNumber)}/weeks`;
  const week = analysis.weeks.find((w) => w.weekStart === weekStart);
  if (!week) {
    return (
      <div className="kp-root">
        <div className="kp-missing">
          <p>
            No data for week starting <code className="kp-mono">{weekStart}</code>.
          </p>
          <Link className="kp-btn" to={weeksPath}>
            Back to weeks
          </Link>
        </div>
      </div>
    );
  }
  const weekEnd = addDays(weekStart, 6);
  const verdict = analysis.verdicts.get(weekStart);
  const findings = analysis.findings.get(weekStart) ?? [];
  const card = data.profile.cardNumber || cardNumber || "—";
  const importCount = data.profile.importCount;

  const rows = week.days.map((stats, i) => {
    const date = stats?.date ?? addDays(weekStart, i);
    const shift = analysis.shiftsByDate.get(date) ?? null;
    const vehicle = shift ? vehicleForShift(data.vehicles, shift.startTime, shift.endTime) : null;
    const record = analysis.recordsByDate.get(date);
    const detail = record ? computeDayDetail(record) : null;
    return { i, date, stats, shift, vehicle, notes: dayNotes(stats, detail?.hasBreakBreach ?? false, shift) };
  });
  const sum = (f: (s: NonNullable<(typeof rows)[number]["stats"]>) => number) =>
    rows.reduce((acc, r) => acc + (r.stats ? f(r.stats) : 0), 0);

  let restLine: string;
  if (verdict?.longestRest) {
    const lr = verdict.longestRest;
    restLine = `${formatDuration(lr.durationMin)} (${formatRestTime(lr.start)} → ${formatRestTime(lr.end)})`;
  } else if (verdict?.inconclusive) {
    restLine = "Inconclusive (card-not-inserted gap could contain a rest)";
  } else if (verdict?.missing) {
    restLine = "NONE recorded";
  } else {
    restLine = "—";
  }
  const status = verdict?.qualifiesRegular
    ? "Regular weekly rest (≥45h) ✓"
    : verdict?.qualifiesReduced
      ? "Reduced weekly rest (24–45h) — compensation required"
      : null;

  return (
    <div className="kp-root">
      <PrintToolbar weeksPath={weeksPath} />
      <article className="kp-sheet">
        <header className="kp-header">
          <div>
            <div className="kp-title">TACHOGRAPH WEEKLY REPORT</div>
            <div className="kp-subtitle">{formatWeekRange(weekStart, weekEnd)}</div>
            <div className="kp-grey">Times in UTC</div>
          </div>
          <table className="kp-idtable">
            <tbody>
              <tr>
                <td>Driver</td>
                <td>{name}</td>
                <td>Card #</td>
                <td className="kp-mono">{card}</td>
              </tr>
              <tr>
                <td>Period</td>
                <td className="kp-mono">{`${weekStart} → ${weekEnd}`}</td>
                <td>Source</td>
                <td>
                  {`${importCount} import${importCount === 1 ? "" : "s"}`}
                  <SourceAuthenticity data={data} />
                </td>
              </tr>
            </tbody>
          </table>
        </header>

        <table className="kp-days">
          <thead>
            <tr>
              <th>Date</th>
              <th>Day</th>
              <th>Start (UTC)</th>
              <th>End (UTC)</th>
              <th>Vehicle</th>
              <th className="kp-num">Driving</th>
              <th className="kp-num">Work</th>
              <th className="kp-num">Available</th>
              <th className="kp-num">Rest</th>
              <th className="kp-num">Distance</th>
              <th>Notes</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.i} className={r.stats ? undefined : "kp-nodata"}>
                <td className="kp-mono">{r.date}</td>
                <td>{dayAbbrev(r.i)}</td>
                <td className="kp-mono">{r.shift ? formatShiftTime(r.shift.startTime) : "—"}</td>
                <td className="kp-mono">{r.shift ? (r.shift.endTime ? formatShiftTime(r.shift.endTime) : "open") : "—"}</td>
                <td className="kp-mono">{r.vehicle ? r.vehicle.registration : "—"}</td>
                <td className="kp-num">{r.stats ? formatDuration(r.stats.drivingMin) : "—"}</td>
                <td className="kp-num">{r.stats ? formatDuration(r.stats.workMin) : "—"}</td>
                <td className="kp-num">{r.stats ? formatDuration(r.stats.availableMin) : "—"}</td>
                <td className="kp-num">{r.stats ? formatDuration(r.stats.restMin) : "—"}</td>
                <td className="kp-num">{r.stats ? formatKm(r.stats.distanceKm) : "—"}</td>
                <td>{r.notes}</td>
              </tr>
            ))}
            <tr className="kp-totals">
              <td colSpan={5} style={{ textAlign: "right" }}>TOTALS</td>
              <td className="kp-num">{formatDuration(sum((s) => s.drivingMin))}</td>
              <td className="kp-num">{formatDuration(sum((s) => s.workMin))}</td>
              <td className="kp-num">{formatDuration(sum((s) => s.availableMin))}</td>
              <td className="kp-num">{formatDuration(sum((s) => s.restMin))}</td>
              <td className="kp-num">{formatKm(sum((s) => s.distanceKm))}</td>
              <td />
            </tr>
          </tbody>
        </table>

        <div className="kp-summary">
          <div>
            <b>Weekly rest:</b>
            {restLine}
          </div>
          {status && (
            <div>
              <b>Status:</b>
              {status}
            </div>
          )}
          <div>
            <b>Days driven:</b>
            {`${week.rollup.daysWithDriving} / 7 · Days over 9h: ${week.rollup.daysOverLimit}`}
          </div>
        </div>

        <div className="kp-review">
          <b>For review only.</b> Findings below are pattern matches against EU 561/2006 reference rules. Verify each item
          against the raw activity and the regulation before acting. This summary is not a compliance determination.
        </div>

        <section className="kp-findings">
          <h2>{`Items flagged for review (${findings.length})`}</h2>
          {findings.length === 0 ? (
            <div className="kp-ok">✓ No EU 561/2006 patterns flagged this week — confirm manually.</div>
          ) : (
            <ol>
              {findings.map((f, i) => (
                <li key={i}>
                  <span className={`kp-tag kp-tag-${f.severity}`}>{severityTag(f)}</span> <b>{f.title}</b>
                  {f.date && <span className="kp-fdate">{` · ${f.date}`}</span>}
                  <div>{f.description}</div>
                  {f.ruleRef && <div className="kp-rule">{f.ruleRef}</div>}
                </li>
              ))}
            </ol>
          )}
        </section>

        <footer className="kp-footer">
          <div className="kp-sign">
            <div>
              <div className="kp-sign-field">Driver signature</div>
              <div className="kp-sign-line" />
            </div>
            <div>
              <div className="kp-sign-field">Date</div>
              <div className="kp-sign-line" />
            </div>
          </div>
          <div className="kp-caveat">
            Generated by Kestrova · Weekly rest detected only across card-inserted periods · Sun–Sat week buckets used for
            display (EU regulatory week is Mon–Sun) · Compensation tracking for reduced weekly rests not modelled.
          </div>
        </footer>
      </article>
    </div>
  );
}
