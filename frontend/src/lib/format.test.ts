import { describe, expect, it } from "vitest";
import {
  acceptsFile,
  baseName,
  bytesToBase64,
  driverDisplayName,
  formatTimestamp,
  importSummary,
  isIgnoredFile,
  plural,
} from "./format";

describe("driver display name", () => {
  it.each([
    [{ cardNumber: "C1", firstNames: "Anna Maria", surname: "Kowalska" }, "Anna Maria Kowalska"],
    [{ cardNumber: "C1", surname: "Kowalska" }, "Kowalska"],
    [{ cardNumber: "C1", firstNames: "Anna", surname: "" }, "Anna"],
    [{ cardNumber: "C1", firstNames: "", surname: "" }, "C1"],
    [{ cardNumber: "C1" }, "C1"],
  ])("%o shows as %s", (d, name) => {
    expect(driverDisplayName(d)).toBe(name);
  });
});

describe("plural", () => {
  it.each([
    [0, "driver", "0 drivers"],
    [1, "driver", "1 driver"],
    [2, "import", "2 imports"],
    [12345, "daily record", `${(12345).toLocaleString()} daily records`],
  ])("%d %s", (n, noun, text) => {
    expect(plural(n, noun)).toBe(text);
  });
});

describe("base name", () => {
  it.each([
    ["/home/u/cards/C_1.ddd", "C_1.ddd"],
    ["C:\\cards\\C_2.DDD", "C_2.DDD"],
    ["mixed/dir\\C_3.ddd", "C_3.ddd"],
    ["C_4.ddd", "C_4.ddd"],
    ["/home/u/cards/", "/home/u/cards/"],
  ])("%s → %s", (path, name) => {
    expect(baseName(path)).toBe(name);
  });
});

describe("import notification text", () => {
  it("lists the non-zero counts in key order after the file name", () => {
    expect(
      importSummary({
        filename: "C_X.ddd",
        counts: { border_crossings: 0, daily_records: 12, events_faults: 3, place_records: 1 },
      }),
    ).toBe("C_X.ddd — 12 daily records · 3 events faults · 1 place records");
  });
  it.each<Record<string, number> | null | undefined>([{}, null, undefined, { daily_records: 0 }])("shows the name alone for counts %o", (counts) => {
    expect(importSummary({ filename: "C_X.ddd", counts })).toBe("C_X.ddd");
  });
});

describe("Base64 of file bytes", () => {
  it.each([0, 1, 2, 3, 32767, 32768, 32769, 100000])("matches the standard encoding for %d bytes", (n) => {
    const bytes = new Uint8Array(n);
    for (let i = 0; i < n; i++) bytes[i] = (i * 7919 + 13) & 0xff;
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString("base64"));
  });
});

describe("drop zone checks", () => {
  it.each([
    ["C_1.ddd", "", true],
    ["c_1.DDD", "", true],
    ["card.ddd", "text/plain", true],
    ["notes.txt", "application/octet-stream", true],
    ["notes.txt", "text/plain", false],
    ["C_1.ddd.txt", "", false],
    ["no_work.TGD", "", true],
    ["spain.tgd", "", true],
    ["card.C1B", "", true],
    ["card.c1b.bak", "", false],
  ])("%s (%s) accepted: %s", (name, type, ok) => {
    expect(acceptsFile({ name, type })).toBe(ok);
  });
  it.each([
    [".DS_Store", true],
    ["Thumbs.db", true],
    ["C_1.ddd", false],
  ])("%s ignored: %s", (name, ignored) => {
    expect(isIgnoredFile(name)).toBe(ignored);
  });
});

describe("timestamps", () => {
  it("drops the T and the Z without converting", () => {
    expect(formatTimestamp("2024-03-01T06:30:00Z")).toBe("2024-03-01 06:30:00");
  });
});
