// Findings: matches of a day's or a week's figures against the driving,
// break and rest limits of EU 561/2006, with their severities and order, and
// the checks that need only one day.

import {
  DAILY_DRIVING_EXTENDED_LIMIT_MIN,
  DAILY_DRIVING_LIMIT_MIN,
  formatClock,
  formatDuration,
  QUALIFYING_BREAK_MIN,
  type DayDetail,
  type DayStats,
  type DrivingSession,
} from "./day";
import type { Shift } from "./shifts";

export { DAILY_DRIVING_EXTENDED_LIMIT_MIN, DAILY_DRIVING_LIMIT_MIN } from "./day";

export type Severity = "breach" | "warning" | "info";

export interface Finding {
  code: string;
  severity: Severity;
  title: string;
  description: string;
  /** The day concerned, YYYY-MM-DD; none for a finding about a whole week. */
  date: string | null;
  /** The article of the regulation; shown only when present. */
  ruleRef: string | null;
}

export interface FindingCounts {
  breach: number;
  warning: number;
  info: number;
  total: number;
}

export const SEVERITY_ORDER: Readonly<Record<Severity, number>> = { breach: 0, warning: 1, info: 2 };

export const REDUCED_DAILY_REST_MIN = 540;
export const REGULAR_DAILY_REST_MIN = 660;
export const WEEKLY_DRIVING_MAX_MIN = 3360;
export const FORTNIGHTLY_DRIVING_MAX_MIN = 5400;
export const MAX_EXTENSIONS_PER_WEEK = 2;
export const MAX_REDUCED_DAILY_RESTS = 3;

export const RULE_REFS = {
  dailyDriving: "EU 561/2006 Art. 6(1)",
  weeklyDriving: "EU 561/2006 Art. 6(2)",
  fortnightlyDriving: "EU 561/2006 Art. 6(3)",
  breaks: "EU 561/2006 Art. 7",
  dailyRest: "EU 561/2006 Art. 8",
  weeklyRest: "EU 561/2006 Art. 8(6)",
} as const;

function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Severity first, then date (undated first), then code; equal findings keep their order. */
export function sortFindings(findings: readonly Finding[]): Finding[] {
  return [...findings].sort(
    (a, b) =>
      SEVERITY_ORDER[a.severity] - SEVERITY_ORDER[b.severity] ||
      compareText(a.date ?? "", b.date ?? "") ||
      compareText(a.code, b.code),
  );
}

export function countFindings(findings: readonly Finding[]): FindingCounts {
  const counts: FindingCounts = { breach: 0, warning: 0, info: 0, total: findings.length };
  for (const f of findings) {
    if (Object.hasOwn(SEVERITY_ORDER, f.severity)) counts[f.severity]++;
  }
  return counts;
}

function continuousDrivingTail(s: DrivingSession): string {
  if (s.firstBreakMin !== null && s.secondBreakMin !== null) {
    return `eventually closed by a ${s.firstBreakMin}+${s.secondBreakMin}m split, but the break sequence completed after the 4h 30m limit was already exceeded`;
  }
  if (s.followingBreakMin >= QUALIFYING_BREAK_MIN) {
    return `eventually closed by a ${formatDuration(s.followingBreakMin)} break, but only after the 4h 30m limit was already exceeded`;
  }
  return "no qualifying break observed before the session ended";
}

/** The findings of one day: continuous driving, daily driving, and the rest before the day's shift. */
export function dailyFindings(stats: DayStats, detail: DayDetail, shift: Shift | null | undefined): Finding[] {
  const date = stats.date;
  const findings: Finding[] = [];

  for (const s of detail.drivingSessions) {
    if (!s.breachedContinuous) continue;
    findings.push({
      code: "CONTINUOUS_DRIVING",
      severity: "breach",
      title: "Continuous driving over 4h 30m before a qualifying break",
      description: `${formatDuration(s.drivingMin)} of driving from ${formatClock(s.startMin)} to ${formatClock(s.endMin)}; ${continuousDrivingTail(s)}.`,
      date,
      ruleRef: RULE_REFS.breaks,
    });
  }

  const driving = formatDuration(stats.drivingMin);
  if (stats.drivingMin > DAILY_DRIVING_EXTENDED_LIMIT_MIN) {
    findings.push({
      code: "DAILY_DRIVING_HARD",
      severity: "breach",
      title: "Daily driving over the 10h absolute limit",
      description: `${driving} of driving exceeds the 10h ceiling. The 9h daily limit may only be extended to 10h twice per week — never further.`,
      date,
      ruleRef: RULE_REFS.dailyDriving,
    });
  } else if (stats.drivingMin > DAILY_DRIVING_LIMIT_MIN) {
    findings.push({
      code: "DAILY_DRIVING_EXTENDED",
      severity: "info",
      title: "Daily driving extended (9–10h)",
      description: `${driving} of driving — uses one of the two 10h extensions permitted per week.`,
      date,
      ruleRef: RULE_REFS.dailyDriving,
    });
  }

  const rest = shift?.restBeforeMin;
  if (rest !== null && rest !== undefined) {
    if (rest < REDUCED_DAILY_REST_MIN) {
      findings.push({
        code: "DAILY_REST_INSUFFICIENT",
        severity: "breach",
        title: "Daily rest under 9h before this shift",
        description: `Only ${formatDuration(rest)} of rest before the shift started — below the 9h reduced minimum.`,
        date,
        ruleRef: RULE_REFS.dailyRest,
      });
    } else if (rest < REGULAR_DAILY_REST_MIN) {
      findings.push({
        code: "DAILY_REST_REDUCED",
        severity: "info",
        title: "Reduced daily rest (9–11h)",
        description: `${formatDuration(rest)} of rest before this shift — counts as a reduced daily rest (max 3 between weekly rests).`,
        date,
        ruleRef: RULE_REFS.dailyRest,
      });
    }
  }

  return sortFindings(findings);
}
