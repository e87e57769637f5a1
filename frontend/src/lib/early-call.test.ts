// The call index.html starts before the page's code is read, and the
// bridge's use of its answer.
import { readFileSync } from "node:fs";
import { afterEach, describe, expect, it, vi } from "vitest";
import { call } from "./bridge";
import { DRIVERS_PAGE } from "./data";

const html = readFileSync(new URL("../../index.html", import.meta.url), "utf8");
const script = /<script>([\s\S]*?)<\/script>/.exec(html)?.[1] ?? "";

type Sent = { url: string; body: string };

/** Runs index.html's script at the given address; returns what it sent. */
function openAt(hash: string, win: Record<string, unknown> = {}): Sent[] {
  const sent: Sent[] = [];
  const fetch = (url: string, init: RequestInit) => {
    sent.push({ url, body: String(init.body) });
    return Promise.resolve(new Response(`"early ${url}"`));
  };
  (globalThis as { window?: unknown }).window = win;
  new Function("window", "location", "fetch", script)(win, { hash }, fetch);
  return sent;
}

afterEach(() => {
  vi.unstubAllGlobals();
  delete (globalThis as { window?: unknown }).window;
});

describe("the page's first call, started early", () => {
  it.each([
    // The drivers list's own first call: a page of it.
    ["", "/api/ListRecentDrivers", `[${DRIVERS_PAGE}]`],
    ["#/", "/api/ListRecentDrivers", `[${DRIVERS_PAGE}]`],
    ["#/driver/DF000001", "/api/GetDriverPage", '["DF000001",""]'],
    ["#/driver/DF000001/weeks", "/api/GetDriverPage", '["DF000001",""]'],
    ["#/driver/DF%20001/day/2024-03-05", "/api/GetDriverPage", '["DF 001","2024-03-05"]'],
    ["#/driver/DF000001/print/week/2024-03-03", "/api/GetDriverPage", '["DF000001",""]'],
  ])("at %j asks %s with %s", (hash, url, body) => {
    expect(openAt(hash)).toEqual([{ url, body }]);
  });

  it.each([["#/import"], ["#/driver/DF000001/elsewhere"], ["#/driver/%E0%A4%A/weeks"]])(
    "at %j asks nothing",
    (hash) => {
      expect(openAt(hash)).toEqual([]);
    },
  );

  it("asks nothing in the desktop window", () => {
    expect(openAt("#/", { kestrova: { transport: "webkit" } })).toEqual([]);
  });

  it("answers the page's first call when it is the same one, and only that call", async () => {
    openAt("#/driver/DF000001/day/2024-03-05");
    const later: Sent[] = [];
    vi.stubGlobal("fetch", (url: string, init: RequestInit) => {
      later.push({ url, body: String(init.body) });
      return Promise.resolve(new Response('"fresh"'));
    });
    expect(await call("GetDriverPage", "DF000001", "2024-03-05")).toBe("early /api/GetDriverPage");
    expect(later).toEqual([]);
    expect(await call("GetDriverPage", "DF000001", "2024-03-05")).toBe("fresh");
    expect(later).toHaveLength(1);
  });

  it("is let go when the page's first call is another one", async () => {
    openAt("#/driver/DF000001");
    vi.stubGlobal("fetch", () => Promise.resolve(new Response('"fresh"')));
    expect(await call("GetDriverPage", "DF000001", "2024-03-05")).toBe("fresh");
    expect(await call("GetDriverPage", "DF000001", "")).toBe("fresh");
  });
});
