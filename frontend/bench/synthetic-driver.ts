// A synthetic driver with years of daily records and place entries, shaped
// like a long-distance driver's card: working weekdays of several driving
// runs with breaks, some work and availability, card withdrawals now and
// then, long days, and weekends off most of the time.

import type { ActivityChange, DailyRecord, GnssPoint, LoadUnloadOp, PlaceRecord } from "../src/lib/types";

/** A small deterministic generator (mulberry32), so every run times the same data. */
export function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const DAY_MS = 86_400_000;

function isoDate(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}

function isoTime(ms: number): string {
  return new Date(ms).toISOString().replace(".000Z", "Z");
}

export interface SyntheticDriver {
  dailyRecords: DailyRecord[];
  placeRecords: PlaceRecord[];
  changeCount: number;
}

export function syntheticDriver(firstDate: string, days: number, seed = 561): SyntheticDriver {
  const rnd = random(seed);
  const between = (lo: number, hi: number) => lo + Math.floor(rnd() * (hi - lo + 1));
  const first = Date.parse(`${firstDate}T00:00:00Z`);
  const dailyRecords: DailyRecord[] = [];
  const placeRecords: PlaceRecord[] = [];
  let odometer = 100_000;
  let changeCount = 0;

  for (let i = 0; i < days; i++) {
    const dayMs = first + i * DAY_MS;
    const weekday = new Date(dayMs).getUTCDay();
    const changes: ActivityChange[] = [];
    const push = (minutes: number, workType: number, cardPresent = true) =>
      changes.push({ driver: true, team: false, card_present: cardPresent, work_type: workType, minutes });

    const offDay = weekday === 0 || (weekday === 6 && rnd() < 0.7) || rnd() < 0.03;
    let distance = 0;
    if (offDay) {
      push(0, 0, rnd() < 0.8); // rest, or a day without the card
    } else {
      push(0, 0);
      let t = between(240, 480);
      const begin = t;
      const longDay = rnd() < 0.15;
      const runs = longDay ? 4 : between(2, 3);
      push(t, 2); // checks before departure
      t += between(10, 30);
      for (let r = 0; r < runs && t < 1300; r++) {
        push(t, 3);
        const drive = between(90, longDay ? 200 : 170);
        t += drive;
        distance += Math.round(drive * 1.2);
        if (rnd() < 0.3) {
          push(t, 1); // waiting at a loading bay
          t += between(10, 60);
          push(t, 2);
          t += between(15, 45);
        }
        if (rnd() < 0.2) {
          push(t, 0); // a split break: 15 first …
          t += between(15, 20);
          push(t, 3);
          t += between(20, 60);
          push(t, 0); // … and 30 later
          t += between(30, 35);
        } else {
          push(t, 0);
          t += between(rnd() < 0.1 ? 20 : 45, 60);
        }
        if (rnd() < 0.05) {
          push(t, 2, false); // card left in another vehicle
          t += between(30, 120);
        }
      }
      push(Math.min(t, 1430), 2);
      t = Math.min(t + between(10, 30), 1435);
      push(t, 0);
      placeRecords.push(place(dayMs + begin * 60_000, 0, odometer));
      odometer += distance;
      placeRecords.push(place(dayMs + t * 60_000, 1, odometer));
    }
    changeCount += changes.length;
    dailyRecords.push({ activity_record_date: isoDate(dayMs), activity_day_distance: distance, activity_change_info: changes });
  }
  // The store gives days newest first and place entries oldest first.
  dailyRecords.reverse();
  return { dailyRecords, placeRecords, changeCount };
}

function place(ms: number, type: number, odometer: number): PlaceRecord {
  return {
    entry_time: isoTime(ms),
    entry_type_daily_work_period: type,
    daily_work_period_country: 13,
    daily_work_period_region: 0,
    vehicle_odometer_value: odometer,
    authentication_status: "authenticated",
  };
}

export interface SyntheticGnss {
  gnssPoints: GnssPoint[];
  loadUnloadOps: LoadUnloadOp[];
}

/**
 * Years of GNSS samples of a long-distance driver: on working days a sample
 * about every hour of a 10 to 13 hour day, wandering across Europe, about one
 * in twenty not authenticated, with a load at the start and an unload at the
 * end of the day; nothing at weekends.
 */
export function syntheticGnss(firstDate: string, days: number, seed = 2024): SyntheticGnss {
  const rnd = random(seed);
  const first = Date.parse(`${firstDate}T00:00:00Z`);
  const gnssPoints: GnssPoint[] = [];
  const loadUnloadOps: LoadUnloadOp[] = [];
  let lon = 8;
  let lat = 50;
  let odometer = 100_000;
  for (let d = 0; d < days; d++) {
    const dayStart = first + d * DAY_MS;
    const weekday = new Date(dayStart).getUTCDay();
    if (weekday === 0 || weekday === 6) continue;
    const samples = 10 + Math.floor(rnd() * 4);
    let t = dayStart + (5 + Math.floor(rnd() * 3)) * 3_600_000;
    for (let i = 0; i < samples; i++) {
      lon = Math.min(25, Math.max(-5, lon + (rnd() - 0.5) * 1.2));
      lat = Math.min(58, Math.max(40, lat + (rnd() - 0.5) * 0.8));
      odometer += 40 + Math.floor(rnd() * 50);
      const authenticationStatus = rnd() < 0.05 ? "not_authenticated" : "authenticated";
      gnssPoints.push({ timestamp: isoTime(t), latitude: lat, longitude: lon, odometer, authenticationStatus });
      if (i === 0 || i === samples - 1) {
        loadUnloadOps.push({
          operationAt: isoTime(t + 600_000),
          operationType: i === 0 ? "load" : "unload",
          latitude: lat,
          longitude: lon,
          odometer,
          authenticationStatus,
        });
      }
      t += 3_600_000;
    }
  }
  return { gnssPoints, loadUnloadOps };
}
