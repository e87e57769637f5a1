// Importing many files at once: one after another, with progress, stopped
// cleanly when asked, and summed up in one notice.
import type { ImportActionResult } from "./data";

export interface BatchFile {
  name: string;
}

export interface BatchFailure {
  name: string;
  reason: string;
}

export interface BatchSummary {
  total: number;
  imported: number;
  alreadyImported: number;
  failures: BatchFailure[];
  /** Files of the drop that are no card files by name, never sent. */
  skipped: number;
}

/**
 * Imports `files` in order with `importOne`, calling `onProgress(n, total)`
 * before the n-th file. Returns undefined when `signal` aborts: no file is
 * sent after that, and no summary is due. `skipped` files of the same drop
 * were left out before; the summary counts them.
 */
export async function runBatch<F extends BatchFile>(
  files: F[],
  importOne: (file: F) => Promise<ImportActionResult>,
  onProgress: (n: number, total: number) => void,
  signal: AbortSignal,
  skipped = 0,
): Promise<BatchSummary | undefined> {
  const summary: BatchSummary = { total: files.length, imported: 0, alreadyImported: 0, failures: [], skipped };
  for (const [i, file] of files.entries()) {
    if (signal.aborted) return undefined;
    onProgress(i + 1, files.length);
    const r = await importOne(file);
    if (!r.ok) summary.failures.push({ name: file.name, reason: r.message });
    else if (r.result.alreadyImported) summary.alreadyImported++;
    else summary.imported++;
  }
  return signal.aborted ? undefined : summary;
}

/** "Importing 3 of 12 …" */
export function progressText(n: number, total: number): string {
  return `Importing ${n} of ${total} …`;
}

function count(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** "12 files: 9 imported, 2 already imported, 1 failed, 3 other files skipped", as the command line sums up. */
export function summaryTitle(s: BatchSummary): string {
  return (
    `${count(s.total, "file", "files")}: ${s.imported} imported, ${s.alreadyImported} already imported, ` +
    `${s.failures.length} failed, ${count(s.skipped, "other file", "other files")} skipped`
  );
}

/** One line per failure: "name: reason". */
export function failureLines(s: BatchSummary): string[] {
  return s.failures.map((f) => `${f.name}: ${f.reason}`);
}
