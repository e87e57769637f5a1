// What index.html asks for before the page's code is read (the open page's
// own code and its first call), and the bridge's use of that call's answer.
import { readFileSync } from "node:fs";
import { afterEach, describe, expect, it, vi } from "vitest";
import { call } from "./bridge";

const html = readFileSync(new URL("../../index.html", import.meta.url), "utf8");
const script = /<script>([\s\S]*?)<\/script>/.exec(html)?.[1] ?? "";

type Sent = { url: string; body: string };

/** Runs index.html's script at the given address; returns what it sent. */
function openAt(hash: string, win: Record<string, unknown> = {}, preloaded: string[] = []): Sent[] {
  const sent: Sent[] = [];
  const fetch = (url: string, init: RequestInit) => {
    sent.push({ url, body: String(init.body) });
    return Promise.resolve(new Response(`"early ${url}"`));
  };
  const document = {
    createElement: () => ({}),
    head: {
      appendChild: (link: { rel: string; href: string; crossOrigin: string }) =>
        preloaded.push(`${link.rel} ${link.href} crossorigin=${JSON.stringify(link.crossOrigin)}`),
    },
  };
  (globalThis as { window?: unknown }).window = win;
  new Function("window", "location", "fetch", "document", script)(win, { hash }, fetch, document);
  return sent;
}

/** The files of each page, as the build lists them in index.html. */
const pageChunks = {
  home: ["assets/HomePage-1.js", "assets/table-1.js"],
  overview: ["assets/OverviewPage-1.js"],
  weeks: ["assets/WeeksPage-1.js"],
  day: ["assets/DayPage-1.js", "assets/table-1.js"],
  print: ["assets/PrintWeekPage-1.js"],
};

afterEach(() => {
  vi.unstubAllGlobals();
  delete (globalThis as { window?: unknown }).window;
});

describe("the page's first call, started early", () => {
  it.each([
    ["", "/api/ListDrivers", "[]"],
    ["#/", "/api/ListDrivers", "[]"],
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

  it("asks nothing in the desktop window, but has the page's code read there too", () => {
    const preloaded: string[] = [];
    expect(openAt("#/", { kestrova: { transport: "webkit" }, __kestrovaPageChunks: pageChunks }, preloaded)).toEqual([]);
    expect(preloaded).toHaveLength(2);
  });

  it.each([
    ["#/", "home"],
    ["#/driver/DF000001", "overview"],
    ["#/driver/DF000001/weeks", "weeks"],
    ["#/driver/DF000001/day/2024-03-05", "day"],
    ["#/driver/DF000001/print/week/2024-03-03", "print"],
  ] as const)("at %j has the %s page's files read at once", (hash, page) => {
    const preloaded: string[] = [];
    openAt(hash, { __kestrovaPageChunks: pageChunks }, preloaded);
    expect(preloaded).toEqual(pageChunks[page].map((f) => `modulepreload ./${f} crossorigin=""`));
  });

  it("reads no page's files where the build listed none (the development server)", () => {
    const preloaded: string[] = [];
    expect(openAt("#/driver/DF000001", {}, preloaded)).toHaveLength(1);
    expect(preloaded).toEqual([]);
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
