import { describe, expect, it } from "vitest";
import { eventCategory, eventTypeName } from "./events";
import { nationCode, nationName } from "./nations";

describe("nation lookups", () => {
  it.each([
    [0, "No country", "—"],
    [1, "Austria", "A"],
    [13, "Germany", "D"],
    [51, "Yugoslavia / Serbia", "YU"],
    [56, "Kyrgyzstan", "KS"],
    [57, "Country 57", "57"],
    [99, "Country 99", "99"],
    [252, "Country 252", "252"],
    [253, "European Community", "EC"],
    [255, "Rest of World", "WLD"],
    [undefined, "—", "—"],
    [null, "—", "—"],
  ])("code %s is %s / %s", (code, name, short) => {
    expect(nationName(code)).toBe(name);
    expect(nationCode(code)).toBe(short);
  });
});

describe("event types", () => {
  it.each([
    [0, "No further details"],
    [5, "Card insertion while driving"],
    [25, "GNSS tampering"],
    [26, "Unknown (0x1a)"],
    [31, "Unknown (0x1f)"],
    [34, "Card data input integrity error"],
    [65, "Card fault"],
    [66, "Unknown (0x42)"],
    [3, "Time overlap"],
    [300, "Unknown (0x12c)"],
  ])("type %d is %s", (code, name) => {
    expect(eventTypeName(code)).toBe(name);
  });

  it.each([
    [0, "general"],
    [15, "general"],
    [16, "security"],
    [47, "security"],
    [48, "fault"],
    [63, "fault"],
    [64, "card-fault"],
    [79, "card-fault"],
    [80, "other"],
    [255, "other"],
  ])("type %d is in category %s", (code, category) => {
    expect(eventCategory(code)).toBe(category);
  });
});
