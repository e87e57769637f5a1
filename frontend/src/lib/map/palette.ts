// The map's colours as CSS colour expressions over the dark theme's
// variables, so the canvas, the legend and the page agree. The sea and the
// cargo kinds have no theme variable of their own and are set here, in the
// theme's OKLCH terms.
import type { Palette } from "./draw";

export const MAP_COLOURS: Palette = {
  sea: "oklch(0.145 0.02 245)",
  land: "var(--muted)",
  coast: "oklch(0.45 0.03 240)",
  border: "oklch(0.55 0.02 260 / 0.55)",
  label: "oklch(0.72 0.015 260 / 0.8)",
  track: "var(--primary)",
  start: "var(--color-driving)",
  end: "var(--destructive)",
  crossing: "var(--warning)",
  ferry: "var(--color-work)",
  load: "oklch(0.74 0.15 300)",
  unload: "oklch(0.75 0.16 350)",
  simultaneous: "oklch(0.77 0.15 55)",
  unknown: "var(--color-rest)",
  halo: "var(--card)",
};

/** The palette with every variable resolved to a colour the canvas understands. */
export function resolvePalette(within: HTMLElement): Palette {
  const probe = document.createElement("span");
  probe.style.display = "none";
  within.appendChild(probe);
  const out = {} as Palette;
  for (const [key, expr] of Object.entries(MAP_COLOURS) as [keyof Palette, string][]) {
    probe.style.color = "";
    probe.style.color = expr;
    out[key] = getComputedStyle(probe).color || expr;
  }
  probe.remove();
  return out;
}
