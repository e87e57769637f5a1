import type { ImportActionResult } from "@/lib/data";
import { isAuthentic, verdictText } from "@/lib/authenticity";
import { importSummary } from "@/lib/format";

export type Notice =
  | {
      kind: "success" | "neutral" | "warning";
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
  const description = withVerdict(res.authenticity, importSummary(res));
  if (res.alreadyImported) return { kind: "neutral", title: "Already imported", description, open };
  const damaged = res.warnings ?? [];
  if (damaged.length > 0) {
    const parts = damaged.length === 1 ? "1 damaged part" : `${damaged.length} damaged parts`;
    return { kind: "warning", title: `Imported with ${parts}`, description, details: damaged, open };
  }
  return { kind: "success", title: "Imported", description, open };
}

/** A file that is not authentic says so first; an authentic or unchecked one says nothing more. */
function withVerdict(verdict: string | undefined, summary: string): string {
  if (!verdict || isAuthentic(verdict)) return summary;
  return `${verdictText(verdict).description} · ${summary}`;
}
