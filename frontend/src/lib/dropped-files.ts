// The files of a drop. A dropped folder counts as the card files inside it,
// at any depth, in name order; its other files are skipped, and so are files
// a desktop leaves around wherever they are. A file dropped by itself is
// tried whatever its name.
import { isCardFileName, isIgnoredFile } from "./format";

/** The parts of a FileSystemEntry (files and folders of a drop) that the walk uses. */
export interface DropEntry {
  isFile: boolean;
  isDirectory: boolean;
  name: string;
  file?(ok: (f: File) => void, fail: (e: unknown) => void): void;
  createReader?(): { readEntries(ok: (entries: DropEntry[]) => void, fail: (e: unknown) => void): void };
}

function fileOf(entry: DropEntry): Promise<File> {
  return new Promise((ok, fail) => entry.file!(ok, fail));
}

// A folder reader hands its entries out in batches; an empty batch ends them.
async function childrenOf(entry: DropEntry): Promise<DropEntry[]> {
  const reader = entry.createReader!();
  const all: DropEntry[] = [];
  for (;;) {
    const batch = await new Promise<DropEntry[]>((ok, fail) => reader.readEntries(ok, fail));
    if (batch.length === 0) break;
    all.push(...batch);
  }
  return all.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

export interface DroppedFiles {
  files: File[];
  /** Files left out: in folders, those that are no card files by name; anywhere, those a desktop leaves around. */
  skipped: number;
}

/** Every candidate file under the entries, folders walked at any depth, and how many were skipped. */
export async function filesFromEntries(entries: DropEntry[]): Promise<DroppedFiles> {
  const out: DroppedFiles = { files: [], skipped: 0 };
  await walk(entries, false, out);
  return out;
}

async function walk(entries: DropEntry[], inFolder: boolean, out: DroppedFiles): Promise<void> {
  for (const entry of entries) {
    if (entry.isDirectory) await walk(await childrenOf(entry), true, out);
    else if (!entry.isFile) continue;
    else if (isIgnoredFile(entry.name) || (inFolder && !isCardFileName(entry.name))) out.skipped++;
    else out.files.push(await fileOf(entry));
  }
}

interface DropItems {
  items?: ArrayLike<{ kind: string; webkitGetAsEntry?(): unknown; getAsFile(): File | null }>;
}

/**
 * The entries of a drop, taken while the event is being dispatched (the
 * browser empties its items afterwards); undefined when the browser gives
 * none, so that the caller reads the plain file list instead.
 */
export function dropEntries(dataTransfer: DropItems | null | undefined): DropEntry[] | undefined {
  const items = dataTransfer?.items;
  if (!items || items.length === 0) return undefined;
  const entries: DropEntry[] = [];
  for (const item of Array.from(items)) {
    if (item.kind !== "file") continue;
    const entry = item.webkitGetAsEntry?.() as DropEntry | null | undefined;
    if (!entry) return undefined;
    entries.push(entry);
  }
  return entries;
}
