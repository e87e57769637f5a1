import type { ImportActionResult } from "@/lib/data";
import { isAuthentic, verdictText } from "@/lib/authenticity";
import { importSummary } from "@/lib/format";

export type Notice =
  | {
      /**
       * "danger" and "caution": imported, but the file is not authentic —
       * altered (or as bad), or its authenticity cannot be checked.
       */
      kind: "success" | "neutral" | "warning" | "caution" | "danger";
      title: string;
      description: string;
      /** The card's parts that could not be read, one line each. */
      details?: string[];
      open?: string;
    }
  | { kind: "error"; title: "Import failed"; description: string };

/** What the user is told after an import request, and which driver to open. */
export function importNotice(r: ImportActionResult): Notice {
  if (!r.ok) return { kind: "error", title: "Import failed", description: r.message };
  const res = r.result;
  const open = res.driverCardNumber || undefined;
  const verdict = res.authenticity || undefined;
  const description = withVerdict(verdict, importSummary(res));
  const damaged = res.alreadyImported ? [] : (res.warnings ?? []);
  const parts = damaged.length === 1 ? "1 damaged part" : `${damaged.length} damaged parts`;
  const base = res.alreadyImported ? "Already imported" : damaged.length > 0 ? `Imported with ${parts}` : "Imported";
  const details = damaged.length > 0 ? { details: damaged } : {};
  // A file that is not authentic is named so in the title, whatever else is true of it.
  if (verdict && !isAuthentic(verdict)) {
    const text = verdictText(verdict);
    const kind = text.tone === "bad" ? "danger" : "caution";
    return { kind, title: `${base} · ${text.label}`, description, ...details, open };
  }
  if (res.alreadyImported) return { kind: "neutral", title: base, description, open };
  if (damaged.length > 0) return { kind: "warning", title: base, description, ...details, open };
  return { kind: "success", title: base, description, open };
}

/** A file that is not authentic says so first; an authentic or unchecked one says nothing more. */
function withVerdict(verdict: string | undefined, summary: string): string {
  if (!verdict || isAuthentic(verdict)) return summary;
  return `${verdictText(verdict).description} · ${summary}`;
}
