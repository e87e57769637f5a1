import { describe, expect, it } from "vitest";
import { matchesDriver, searchDrivers } from "./driver-search";

const anna = { cardNumber: "DF000001234567", firstNames: "Anna Maria", surname: "Müller" };
const twin = { cardNumber: "DF000009876543", firstNames: "Anna Maria", surname: "Müller" };
const nameless = { cardNumber: "PL1234567890123" };

describe("matchesDriver", () => {
  it.each([
    ["", anna, true],
    ["   ", anna, true],
    ["müller", anna, true],
    ["MULLER", anna, true],
    ["anna müller", anna, true],
    ["müller anna", anna, true],
    ["1234567", anna, true],
    ["df0000 0123", anna, true],
    ["9876", anna, false],
    ["schmidt", anna, false],
    // A query does not join the end of the name to the card number.
    ["rdf", anna, false],
    ["pl123", nameless, true],
    ["anna", nameless, false],
  ])("%j in %j: %s", (query, driver, want) => {
    expect(matchesDriver(driver, query)).toBe(want);
  });
});

describe("searchDrivers", () => {
  it("tells two drivers of one name apart by card number and keeps the list's order", () => {
    const all = [twin, nameless, anna];
    expect(searchDrivers(all, "Müller")).toEqual([twin, anna]);
    expect(searchDrivers(all, "müller 987")).toEqual([twin]);
    expect(searchDrivers(all, "")).toEqual(all);
  });
});
