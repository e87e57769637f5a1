import type { ImportActionResult } from "@/lib/data";
import { isAuthentic, verdictText } from "@/lib/authenticity";
import { importSummary } from "@/lib/format";

export type Notice =
  | { kind: "success" | "neutral"; title: "Imported" | "Already imported"; description: string; open?: string }
  | { kind: "error"; title: "Import failed"; description: string };

/** What the user is told after an import request, and which driver to open. */
export function importNotice(r: ImportActionResult): Notice {
  if (!r.ok) return { kind: "error", title: "Import failed", description: r.message };
  const res = r.result;
  return {
    kind: res.alreadyImported ? "neutral" : "success",
    title: res.alreadyImported ? "Already imported" : "Imported",
    description: withVerdict(res.authenticity, importSummary(res)),
    open: res.driverCardNumber || undefined,
  };
}

/** A file that is not authentic says so first; an authentic or unchecked one says nothing more. */
function withVerdict(verdict: string | undefined, summary: string): string {
  if (!verdict || isAuthentic(verdict)) return summary;
  return `${verdictText(verdict).description} · ${summary}`;
}
