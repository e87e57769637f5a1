import { afterEach, describe, expect, it, vi } from "vitest";
import { App, EventsOn, call } from "./bridge";

afterEach(() => {
  vi.unstubAllGlobals();
  delete (globalThis as { window?: unknown }).window;
});

function stubFetch(status: number, body: string, headers: Record<string, string> = {}) {
  const seen: { url: string; init: RequestInit }[] = [];
  vi.stubGlobal("fetch", (url: string, init: RequestInit) => {
    seen.push({ url, init });
    return Promise.resolve(new Response(body, { status, headers }));
  });
  return seen;
}

describe("HTTP transport", () => {
  it("posts the arguments as a JSON array to /api/<Method>", async () => {
    const seen = stubFetch(200, '{"importId":7}');
    expect(await App.ImportDDDFromBytes("C_1.ddd", "AAA=")).toEqual({ importId: 7 });
    expect(seen).toHaveLength(1);
    expect(seen[0]!.url).toBe("/api/ImportDDDFromBytes");
    expect(seen[0]!.init.method).toBe("POST");
    expect(JSON.parse(seen[0]!.init.body as string)).toEqual(["C_1.ddd", "AAA="]);
  });

  it.each([
    ["null", null],
    ["", null],
    ["[]", []],
    ['"v1.1.0"', "v1.1.0"],
  ])("answers %j as %j", async (body, value) => {
    stubFetch(200, body);
    expect(await call("X")).toEqual(value);
  });

  it.each([
    ["a failed method's marked answer", 200, { "X-Kestrova-Error": "1" }],
    ["a refused request", 404, {}],
  ])("rejects with the error text as a plain string for %s", async (_name, status, headers) => {
    stubFetch(status, "database not initialised", headers);
    await expect(App.ListDrivers()).rejects.toBe("database not initialised");
  });

  it("passes the import id as a number", async () => {
    const seen = stubFetch(200, "true");
    await App.DeleteImport(42);
    expect(seen[0]!.init.body).toBe("[42]");
  });
});

describe("window transport", () => {
  it("uses the injected bridge when there is one", async () => {
    const calls: unknown[][] = [];
    const handlers = new Map<string, (...a: unknown[]) => void>();
    (globalThis as { window?: unknown }).window = {
      kestrova: {
        transport: "webkit",
        call: (m: string, a: unknown[]) => (calls.push([m, a]), Promise.resolve(["p"])),
        on: (name: string, fn: (...a: unknown[]) => void) => (handlers.set(name, fn), () => handlers.delete(name)),
      },
    };
    vi.stubGlobal("fetch", () => Promise.reject(new Error("no fetch in the window")));
    expect(await App.PendingFileOpens()).toEqual(["p"]);
    expect(calls).toEqual([["PendingFileOpens", []]]);
    const got: unknown[] = [];
    const off = EventsOn("file-opened", (paths) => got.push(paths));
    handlers.get("file-opened")!(["a.ddd"]);
    expect(got).toEqual([["a.ddd"]]);
    off();
    expect(handlers.has("file-opened")).toBe(false);
  });
});

describe("server events", () => {
  it("hands each message's arguments to the listeners of its name until they unsubscribe", () => {
    let source: { onmessage: ((e: { data: string }) => void) | null } | undefined;
    vi.stubGlobal(
      "EventSource",
      class {
        onmessage: ((e: { data: string }) => void) | null = null;
        constructor(url: string) {
          expect(url).toBe("/api/events");
          source = this;
        }
      },
    );
    const got: unknown[][] = [];
    const off = EventsOn("file-opened", (...args) => got.push(args));
    EventsOn("other", () => got.push(["wrong listener"]));
    source!.onmessage!({ data: JSON.stringify({ name: "file-opened", args: [["/x/C_1.ddd"]] }) });
    source!.onmessage!({ data: "not json" });
    off();
    source!.onmessage!({ data: JSON.stringify({ name: "file-opened", args: [["/x/C_2.ddd"]] }) });
    expect(got).toEqual([[["/x/C_1.ddd"]]]);
  });
});
