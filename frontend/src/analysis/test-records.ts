// Compact builders of synthetic records for the analysis tests.

import type { ActivityChange, DailyRecord, DriverVehicle, PlaceRecord } from "@/lib/types";

const WORK_TYPES: Record<string, number> = { r: 0, a: 1, w: 2, d: 3 };

/**
 * Activity changes from "minute letter" pairs separated by commas:
 * R rest, A available, W work, D driving with the card inserted; the same
 * letters in lower case without the card. "0 D, 270 R, 315 W".
 */
export function changes(text: string): ActivityChange[] {
  if (text.trim() === "") return [];
  return text.split(",").map((part) => {
    const [minutes, letter] = part.trim().split(/\s+/) as [string, string];
    const workType = WORK_TYPES[letter.toLowerCase()];
    if (workType === undefined) throw new Error(`unknown activity letter in ${part}`);
    return {
      driver: true,
      team: false,
      card_present: letter === letter.toUpperCase(),
      work_type: workType,
      minutes: Number(minutes),
    };
  });
}

export function day(date: string, activity: string, distanceKm = 0): DailyRecord {
  return { activity_record_date: date, activity_day_distance: distanceKm, activity_change_info: changes(activity) };
}

/** A day of only card-inserted rest. */
export function restDay(date: string): DailyRecord {
  return day(date, "0 R");
}

/**
 * A day of rest with the given driving from 06:00, in runs of at most 4 h
 * each followed by a 45-minute break, so that no run breaches the break rule.
 */
export function drivingDay(date: string, drivingMin: number, distanceKm = 0): DailyRecord {
  const parts = ["0 R"];
  let t = 360;
  for (let left = drivingMin; left > 0; left -= 240) {
    const run = Math.min(240, left);
    parts.push(`${t} D`, `${t + run} R`);
    t += run + 45;
  }
  return day(date, parts.join(", "), distanceKm);
}

/** Every date from first to last, both included (YYYY-MM-DD, UTC). */
export function datesFrom(first: string, last: string): string[] {
  const out: string[] = [];
  for (let t = Date.parse(`${first}T00:00:00Z`); t <= Date.parse(`${last}T00:00:00Z`); t += 86_400_000) {
    out.push(new Date(t).toISOString().slice(0, 10));
  }
  return out;
}

export const BEGIN = 0;
export const END = 1;

export function place(entryTime: string, type: number, odometer = 0, country = 0): PlaceRecord {
  return {
    entry_time: entryTime,
    entry_type_daily_work_period: type,
    daily_work_period_country: country,
    daily_work_period_region: 0,
    vehicle_odometer_value: odometer,
  };
}

export function vehicle(registration: string, firstUse: string, lastUse: string): DriverVehicle {
  return { firstUse, lastUse, registration, nation: 0, odoBegin: 0, odoEnd: 0 };
}
