// The script the window injects into the page before any of the page's own
// scripts run: window.kestrova, the page's end of the bridge (protocol in
// app/bridge.hpp).
#pragma once

namespace desktop {

// Gives the page promise-based calls and event listeners over a channel that takes text out and
// script in. call files a promise's resolve and reject under a fresh id and posts id, method and
// args as JSON; the window later evaluates __settle with that id, which removes the entry, so a
// second answer for it returns false. A lone argument is wrapped: 5 is sent as [5]. __emit walks a
// copy of the listener set, so a listener may unsubscribe while it runs.
inline constexpr const char* kBridgeScript = R"JS((() => {
  if (window.kestrova) return;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  const post = (message) => window.webkit.messageHandlers.kestrova.postMessage(JSON.stringify(message));
  window.kestrova = Object.freeze({
    transport: "webkit",
    call(method, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        try {
          post({ id, method: String(method), args: args === undefined ? [] : Array.isArray(args) ? args : [args] });
        } catch (e) {
          pending.delete(id);
          reject(String((e && e.message) || e));
        }
      });
    },
    on(name, fn) {
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = (...args) => fn(...args);
      listeners.get(name).add(entry);
      return () => { const set = listeners.get(name); if (set) set.delete(entry); };
    },
    __settle(id, ok, value) {
      const p = pending.get(id);
      if (!p) return false;
      pending.delete(id);
      (ok ? p.resolve : p.reject)(value);
      return true;
    },
    __emit(name, args) {
      const set = listeners.get(name);
      if (!set) return 0;
      for (const fn of [...set]) {
        try { fn(...args); } catch (e) { console.error(e); }
      }
      return set.size;
    },
  });
})();)JS";

}  // namespace desktop
