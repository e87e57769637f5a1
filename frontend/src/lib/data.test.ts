import { beforeEach, describe, expect, it, vi } from "vitest";
import { isRouteErrorResponse } from "react-router";
import type { ActionFunctionArgs, LoaderFunctionArgs } from "react-router";

const calls: Record<string, (...args: unknown[]) => Promise<unknown>> = {};
vi.mock("./bridge", () => ({
  App: new Proxy(
    {},
    {
      get: (_t, name: string) => (...args: unknown[]) => {
        const fn = calls[name];
        return fn ? fn(...args) : Promise.resolve(null);
      },
    },
  ),
}));

const {
  DRIVERS_PAGE,
  dayLoader,
  driverLoader,
  forgetDriverData,
  importAction,
  importFromPathAction,
  printLoader,
  rootLoader,
  wipeAction,
} = await import("./data");

const profile = {
  cardNumber: "DF000001",
  issuingState: 13,
  firstSeenAt: "2024-01-01T00:00:00Z",
  lastSeenAt: "2024-01-01T00:00:00Z",
  importCount: 1,
  dailyRecordCount: 0,
};

function formArgs(url: string, form: FormData | string): ActionFunctionArgs {
  const init: RequestInit =
    typeof form === "string"
      ? { method: "POST", body: form, headers: { "Content-Type": "multipart/form-data; boundary=nope" } }
      : { method: "POST", body: form };
  return { request: new Request(url, init), params: {}, context: {} } as unknown as ActionFunctionArgs;
}

beforeEach(() => {
  for (const k of Object.keys(calls)) delete calls[k];
});

function rootArgs(path: string): LoaderFunctionArgs {
  return { params: {}, request: new Request(`http://x${path}`), context: {} } as unknown as LoaderFunctionArgs;
}

describe("root loader", () => {
  it("waits on the drivers list for its first page only, turning a null list into none", async () => {
    const asked: unknown[][] = [];
    calls.ListRecentDrivers = (...args) => {
      asked.push(args);
      return Promise.resolve({ total: 0, drivers: null });
    };
    let all = 0;
    calls.ListDrivers = () => {
      all++;
      return Promise.resolve(null);
    };
    const r = await rootLoader(rootArgs("/"));
    expect(asked).toEqual([[DRIVERS_PAGE]]);
    expect(r.recent).toEqual({ total: 0, drivers: [] });
    expect(all).toBe(0);
    expect(await r.drivers.promise).toEqual([]);
    expect(all).toBe(1);
  });
  it("asks for the drivers on a driver's page only once they are wanted, and once", async () => {
    let answer: (v: unknown) => void = () => {};
    let asked = 0;
    calls.ListDrivers = () => {
      asked++;
      return new Promise((r) => (answer = r));
    };
    const r = await rootLoader(rootArgs("/driver/DF000001/weeks"));
    expect(r.recent).toBeUndefined();
    expect(asked).toBe(0);
    expect(r.drivers.value).toBeUndefined();
    const wanted = r.drivers.promise;
    expect(r.drivers.promise).toBe(wanted);
    expect(asked).toBe(1);
    answer([profile]);
    expect(await wanted).toEqual([profile]);
    expect(r.drivers.value).toEqual([profile]);
  });
  it("fails with the call's reason as an Error", async () => {
    calls.ListRecentDrivers = () => Promise.reject("database not initialised");
    calls.ListDrivers = () => Promise.reject("database not initialised");
    await expect(rootLoader(rootArgs("/"))).rejects.toThrow("database not initialised");
    const later = (await rootLoader(rootArgs("/driver/X"))).drivers;
    await expect(later.promise).rejects.toThrow("database not initialised");
    expect(String(later.error)).toContain("database not initialised");
  });
});

function dayArgs(cardNumber: string, date: string): LoaderFunctionArgs {
  return { params: { cardNumber, date }, request: new Request("http://x/"), context: {} } as unknown as LoaderFunctionArgs;
}

describe("driver loaders", () => {
  beforeEach(() => forgetDriverData());

  const day = (date: string) => ({ activity_record_date: date, activity_day_distance: 0, activity_change_info: [] });
  const page = (days: string[], dayDates: string[] | null = null) => ({
    profile,
    imports: [{ id: 1 }],
    dailyRecords: days.map(day),
    dayDates,
    placeRecords: null,
    vehicles: null,
    events: null,
    loadTypeEntries: null,
  });

  it.each([
    ["the overview", driverLoader],
    ["a day", dayLoader],
  ])("answers 400 without a card number and 404 for a card that is not stored on %s", async (_what, loader) => {
    calls.GetDriverPage = () => Promise.resolve({ ...page([]), profile: null, imports: null, dailyRecords: null });
    const missing = await loader(dayArgs("", "2024-01-02")).catch((e: unknown) => e);
    expect(missing).toMatchObject({ init: { status: 400 }, data: "Missing card number" });
    const err = await loader(dayArgs("NOPE 1", "2024-01-02")).catch((e: unknown) => e);
    expect(err).toMatchObject({ init: { status: 404, statusText: "" }, data: "No driver found for card NOPE 1." });
    expect(isRouteErrorResponse(err)).toBe(false); // a data() value, turned into a response by the router
  });

  const printArgs = (cardNumber: string, weekStart: string) =>
    ({ params: { cardNumber, weekStart }, request: new Request("http://x/"), context: {} }) as unknown as LoaderFunctionArgs;

  it.each([
    ["a day", "garbage", () => dayLoader(dayArgs("DF000001", "garbage")), "“garbage” is not a date. The address of a day ends in a date such as 2026-03-02."],
    ["a day", "2026-02-30", () => dayLoader(dayArgs("DF000001", "2026-02-30")), "“2026-02-30” is not a date. The address of a day ends in a date such as 2026-03-02."],
    ["a day", "2026-3-2", () => dayLoader(dayArgs("DF000001", "2026-3-2")), "“2026-3-2” is not a date. The address of a day ends in a date such as 2026-03-02."],
    ["a printed week", "garbage", () => printLoader(printArgs("DF000001", "garbage")), "“garbage” is not a date. The address of a printed week ends in a date such as 2026-03-02."],
    ["a printed week", "", () => printLoader(printArgs("DF000001", "")), "“” is not a date. The address of a printed week ends in a date such as 2026-03-02."],
  ])("answers 404 for %s named by %j, asking the application nothing", async (_what, _date, load, message) => {
    let asked = 0;
    calls.GetDriverPage = () => (asked++, Promise.resolve(page(["2024-01-02"])));
    const err = await load().catch((e: unknown) => e);
    expect(err).toMatchObject({ init: { status: 404, statusText: "" }, data: message });
    expect(asked).toBe(0);
  });

  it("reads the printed week's driver as the overview does", async () => {
    calls.GetDriverPage = (_card, d) => Promise.resolve(d === "" ? page(["2024-01-03", "2024-01-02"]) : page([]));
    const d = await printLoader(printArgs("DF000001", "2023-12-31"));
    expect(d.dailyRecords.map((r) => r.activity_record_date)).toEqual(["2024-01-03", "2024-01-02"]);
    expect(await driverLoader(dayArgs("DF000001", ""))).toBe(d);
  });

  it("reads the driver's page in one call, empties the nulls and asks for the map's records only when the map does", async () => {
    const asked: string[] = [];
    calls.GetDriverPage = (card, d) => (asked.push(`page:${String(card)}:${String(d)}`), Promise.resolve(page(["2024-01-03", "2024-01-02"])));
    for (const m of ["GetGnssPoints", "GetBorderCrossings", "GetLoadUnloadOps"]) {
      calls[m] = (card) => (asked.push(`${m}:${String(card)}`), Promise.resolve(null));
    }
    const d = await driverLoader(dayArgs("DF000001", ""));
    expect(asked[0]).toBe("page:DF000001:");
    expect(d).toMatchObject({
      cardNumber: "DF000001",
      profile,
      imports: [{ id: 1 }],
      dayDates: ["2024-01-03", "2024-01-02"],
      placeRecords: [],
      events: [],
      vehicles: [],
      loadTypeEntries: [],
    });
    expect(asked).toEqual(["page:DF000001:"]);
    expect(await d.map.promise).toEqual({ gnssPoints: [], borderCrossings: [], loadUnloadOps: [] });
    expect(asked.slice(1).sort()).toEqual(["GetBorderCrossings:DF000001", "GetGnssPoints:DF000001", "GetLoadUnloadOps:DF000001"]);
  });

  it("reads one day with the dates, and moving between the pages reads nothing again until forgotten", async () => {
    const asked: string[] = [];
    calls.GetDriverPage = (_card, d) => {
      asked.push(String(d));
      return Promise.resolve(d === "" ? page(["2024-01-03", "2024-01-02"]) : page([String(d)], ["2024-01-03", "2024-01-02"]));
    };
    const one = await dayLoader(dayArgs("DF000001", "2024-01-02"));
    expect(one.dailyRecords).toEqual([day("2024-01-02")]);
    expect(one.dayDates).toEqual(["2024-01-03", "2024-01-02"]);
    const whole = await driverLoader(dayArgs("DF000001", ""));
    expect(await driverLoader(dayArgs("DF000001", ""))).toBe(whole);
    // With every day read, a day is one of them.
    expect((await dayLoader(dayArgs("DF000001", "2024-01-03"))).dailyRecords).toHaveLength(2);
    expect(asked).toEqual(["2024-01-02", ""]);

    // An import forgets what was read; so does another driver.
    calls.ImportDDDFromPath = () => Promise.resolve({ importId: 2 });
    const f = new FormData();
    f.set("path", "/tmp/C_2.ddd");
    await importFromPathAction(formArgs("http://x/import-from-path", f));
    await driverLoader(dayArgs("DF000001", ""));
    expect(asked).toEqual(["2024-01-02", "", ""]);
  });

  it("fails with the reason of a failed call and reads again next time", async () => {
    calls.GetDriverPage = () => Promise.reject("get daily records: disk I/O error");
    await expect(driverLoader(dayArgs("DF000001", ""))).rejects.toThrow("get daily records: disk I/O error");
    calls.GetDriverPage = () => Promise.resolve(page([]));
    calls.GetGnssPoints = () => Promise.reject("get gnss points: disk I/O error");
    const d = await driverLoader(dayArgs("DF000001", ""));
    await expect(d.map.promise).rejects.toThrow("get gnss points: disk I/O error");
  });
});

describe("import action", () => {
  const withFile = (name: string, bytes = [1, 2, 3]) => {
    const f = new FormData();
    f.set("file", new File([new Uint8Array(bytes)], name));
    return f;
  };

  it.each([
    ["a form without a file", new FormData(), "No file provided"],
    ["a text in place of the file", (() => { const f = new FormData(); f.set("file", "C_1.ddd"); return f; })(), "No file provided"],
    ["a name without .ddd", withFile("notes.bin"), "Not a .ddd file: notes.bin"],
  ])("refuses %s", async (_what, form, message) => {
    calls.ImportDDDFromBytes = () => Promise.reject("should not be called");
    expect(await importAction(formArgs("http://x/import", form))).toEqual({ ok: false, message });
  });

  it("reports an unreadable form", async () => {
    const r = await importAction(formArgs("http://x/import", "garbage"));
    expect(r.ok).toBe(false);
    expect(!r.ok && r.message.startsWith("Bad form data: ")).toBe(true);
  });

  it("sends the name and the Base64 of the bytes, and returns the result", async () => {
    const result = { importId: 1, fileType: "driver_card", alreadyImported: false, filename: "c_1.DDD", counts: {} };
    const seen: unknown[] = [];
    calls.ImportDDDFromBytes = (...args) => (seen.push(...args), Promise.resolve(result));
    expect(await importAction(formArgs("http://x/import", withFile("c_1.DDD", [0, 255, 16])))).toEqual({
      ok: true,
      result,
    });
    expect(seen).toEqual(["c_1.DDD", "AP8Q"]);
  });

  it("returns a failed call's reason as the message", async () => {
    calls.ImportDDDFromBytes = () =>
      Promise.reject("only driver-card (C_*) files are supported in this build; got x.ddd");
    expect(await importAction(formArgs("http://x/import", withFile("x.ddd")))).toEqual({
      ok: false,
      message: "only driver-card (C_*) files are supported in this build; got x.ddd",
    });
  });
});

describe("import-from-path action", () => {
  it("needs a non-empty path", async () => {
    const f = new FormData();
    f.set("path", "");
    expect(await importFromPathAction(formArgs("http://x/import-from-path", f))).toEqual({
      ok: false,
      message: "No path provided",
    });
    expect(await importFromPathAction(formArgs("http://x/import-from-path", new FormData()))).toEqual({
      ok: false,
      message: "No path provided",
    });
  });
  it("passes the path and returns the call's failure", async () => {
    const f = new FormData();
    f.set("path", "/tmp/C_1.ddd");
    calls.ImportDDDFromPath = (p) => Promise.reject(`read ${String(p)}: no such file or directory`);
    expect(await importFromPathAction(formArgs("http://x/import-from-path", f))).toEqual({
      ok: false,
      message: "read /tmp/C_1.ddd: no such file or directory",
    });
  });
});

describe("wipe action", () => {
  it("returns the statistics or the reason", async () => {
    calls.WipeDatabase = () => Promise.resolve({ drivers: 2 });
    expect(await wipeAction()).toEqual({ ok: true, stats: { drivers: 2 } });
    calls.WipeDatabase = () => Promise.reject("database is locked");
    expect(await wipeAction()).toEqual({ ok: false, message: "database is locked" });
  });
});
