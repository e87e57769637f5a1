// Imports several dropped or picked files one after another: a progress
// notification while it runs, one summary at the end, the drivers list
// refreshed, and no further file sent once the window is closing.
import { useCallback, useEffect, useRef, useState } from "react";
import { useRevalidator } from "react-router";
import { toast } from "@/components/ui/toast";
import { importFile, type ImportActionResult } from "@/lib/data";
import { failureLines, progressText, runBatch, summaryTitle } from "@/lib/import-batch";

/** A file of the batch; `rejected` ones fail with that reason without being sent. */
export interface BatchItem {
  name: string;
  file: File;
  rejected?: string;
}

function importItem(item: BatchItem): Promise<ImportActionResult> {
  if (item.rejected !== undefined) return Promise.resolve({ ok: false, message: item.rejected });
  return importFile(item.file);
}

/** `start(items, skipped)`: imports the items; `skipped` files of the same drop were left out and are counted in the summary. */
export function useImportBatch(): { start: (items: BatchItem[], skipped?: number) => void; running: boolean } {
  const revalidator = useRevalidator();
  const revalidate = useRef(revalidator.revalidate);
  revalidate.current = revalidator.revalidate;
  const current = useRef<AbortController | null>(null);
  const [running, setRunning] = useState(false);

  // Closing the window (or leaving the layout) stops the batch after the file in flight.
  useEffect(() => {
    const stop = () => current.current?.abort();
    window.addEventListener("pagehide", stop);
    return () => {
      window.removeEventListener("pagehide", stop);
      stop();
    };
  }, []);

  const start = useCallback((items: BatchItem[], skipped = 0) => {
    current.current?.abort(); // a new batch replaces the one still running
    const ctl = new AbortController();
    current.current = ctl;
    const id = toast.loading(progressText(1, items.length), { duration: Infinity });
    setRunning(true);
    void runBatch(items, importItem, (n, total) => toast.loading(progressText(n, total), { id }), ctl.signal, skipped)
      .then((summary) => {
        if (!summary) {
          toast.dismiss(id);
          return;
        }
        const lines = failureLines(summary);
        const description =
          lines.length === 0 ? undefined : (
            <ul className="mt-1 space-y-0.5" data-testid="import-failures">
              {lines.map((l, i) => (
                <li key={i} className="break-all">
                  {l}
                </li>
              ))}
            </ul>
          );
        const notify = lines.length === 0 ? toast.success : lines.length === summary.total ? toast.error : toast.warning;
        notify(summaryTitle(summary), { id, description, duration: lines.length === 0 ? 6000 : Infinity });
      })
      .finally(() => {
        if (current.current !== ctl) return;
        current.current = null;
        setRunning(false);
        void revalidate.current();
      });
  }, []);

  return { start, running };
}
