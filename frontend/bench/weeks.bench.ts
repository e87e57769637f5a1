// What the weeks view computes when a driver's data loads: day totals, shifts,
// weeks, the span lists and data window, a weekly rest verdict and findings
// per week, and the count over all weeks. Budget: under 50 ms for five years.

import { bench, describe } from "vitest";
import { analyzeDriverWeeks } from "../src/analysis/weeks";
import { syntheticDriver } from "./synthetic-driver";

const FIVE_YEARS = 1826;
const driver = syntheticDriver("2020-01-01", FIVE_YEARS);
const result = analyzeDriverWeeks(driver.dailyRecords, driver.placeRecords);

console.log(
  `weeks view input: ${driver.dailyRecords.length} days, ${driver.changeCount} activity changes, ` +
    `${driver.placeRecords.length} place entries -> ${result.weeks.length} weeks, ${result.shifts.length} shifts, ` +
    `${result.longRestSpans.length} rest spans of 24h or more, ${result.counts.total} findings`,
);

describe("weeks view analysis", () => {
  bench(
    `five years (${FIVE_YEARS} days)`,
    () => {
      analyzeDriverWeeks(driver.dailyRecords, driver.placeRecords);
    },
    { time: 3000, warmupTime: 1000, warmupIterations: 20 },
  );
});
