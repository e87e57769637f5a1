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

const { driverLoader, importAction, importFromPathAction, rootLoader, wipeAction } = await import("./data");

const profile = {
  cardNumber: "DF000001",
  issuingState: 13,
  firstSeenAt: "2024-01-01T00:00:00Z",
  lastSeenAt: "2024-01-01T00:00:00Z",
  importCount: 1,
  dailyRecordCount: 0,
};

function loaderArgs(cardNumber: string | undefined): LoaderFunctionArgs {
  return { params: { cardNumber }, request: new Request("http://x/"), context: {} } as unknown as LoaderFunctionArgs;
}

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

describe("root loader", () => {
  it("turns a null list into no drivers", async () => {
    expect(await rootLoader()).toEqual({ drivers: [] });
  });
  it("fails with the call's reason as an Error", async () => {
    calls.ListDrivers = () => Promise.reject("database not initialised");
    await expect(rootLoader()).rejects.toThrow("database not initialised");
  });
});

describe("driver loader", () => {
  it("answers 400 without a card number", async () => {
    const err = await driverLoader(loaderArgs("")).catch((e: unknown) => e);
    expect(err).toMatchObject({ init: { status: 400 }, data: "Missing card number" });
  });

  it("answers 404 for a card that is not stored", async () => {
    const err = await driverLoader(loaderArgs("NOPE 1")).catch((e: unknown) => e);
    expect(err).toMatchObject({ init: { status: 404, statusText: "" }, data: "No driver found for card NOPE 1." });
    expect(isRouteErrorResponse(err)).toBe(false); // a data() value, turned into a response by the router
  });

  it("asks for all nine lists with the card number at once and empties the nulls", async () => {
    const asked: string[] = [];
    let pending = 0;
    let maxPending = 0;
    const slow = (name: string, value: unknown) => (card: unknown) => {
      asked.push(`${name}:${String(card)}`);
      pending++;
      maxPending = Math.max(maxPending, pending);
      return new Promise((r) => setTimeout(() => (pending--, r(value)), 5));
    };
    for (const m of [
      "GetDailyRecords",
      "GetPlaceRecords",
      "GetGnssPoints",
      "GetEventsAndFaults",
      "GetDriverVehicles",
      "GetBorderCrossings",
      "GetLoadUnloadOps",
      "GetLoadTypeEntries",
    ]) {
      calls[m] = slow(m, null);
    }
    calls.GetDriverProfile = slow("GetDriverProfile", profile);
    calls.GetDailyRecords = slow("GetDailyRecords", [{ activity_record_date: "2024-01-02" }]);
    const d = await driverLoader(loaderArgs("DF000001"));
    expect(maxPending).toBe(9);
    expect(asked.every((a) => a.endsWith(":DF000001"))).toBe(true);
    expect(d).toEqual({
      cardNumber: "DF000001",
      profile,
      dailyRecords: [{ activity_record_date: "2024-01-02" }],
      placeRecords: [],
      gnssPoints: [],
      events: [],
      vehicles: [],
      borderCrossings: [],
      loadUnloadOps: [],
      loadTypeEntries: [],
    });
  });

  it("fails with the reason of any failed call", async () => {
    calls.GetDriverProfile = () => Promise.resolve(profile);
    calls.GetGnssPoints = () => Promise.reject("query gnss: disk I/O error");
    await expect(driverLoader(loaderArgs("DF000001"))).rejects.toThrow("query gnss: disk I/O error");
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
