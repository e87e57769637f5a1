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

/** A day that starts and ends in rest with the given driving in between, from 06:00. */
export function drivingDay(date: string, drivingMin: number): DailyRecord {
  return day(date, `0 R, 360 D, ${360 + drivingMin} R`);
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
