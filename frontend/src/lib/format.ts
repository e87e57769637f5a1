// Text forms shared by every page.

export interface NamedDriver {
  cardNumber: string;
  firstNames?: string;
  surname?: string;
}

/** First names and surname, empty ones left out; "" when both are empty. */
export function personName(d: { firstNames?: string; surname?: string }): string {
  return [d.firstNames, d.surname]
    .map((s) => (s ?? "").trim())
    .filter((s) => s !== "")
    .join(" ");
}

/** The driver's display name: the person's name, or the card number when there is none. */
export function driverDisplayName(d: NamedDriver): string {
  return personName(d) || d.cardNumber;
}

/** "1 driver", "0 drivers", "2 drivers"; the count with the locale's digit grouping. */
export function plural(count: number, noun: string): string {
  return `${formatNumber(count)} ${noun}${count === 1 ? "" : "s"}`;
}

/** A count or distance with the locale's digit grouping. */
export function formatNumber(n: number): string {
  return n.toLocaleString();
}

/** A stored RFC 3339 time stamp shown without conversion: "2024-03-01 06:30:00". */
export function formatTimestamp(ts: string): string {
  return ts.replace("T", " ").replace("Z", "");
}

/** The last part of a path after "/" or "\\", or the whole path if that part is empty. */
export function baseName(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const tail = path.slice(i + 1);
  return tail === "" ? path : tail;
}

/** The description of an import notification: the file name and the non-zero counts. */
export function importSummary(r: { filename: string; counts?: Record<string, number> | null }): string {
  const parts = Object.entries(r.counts ?? {})
    .filter(([, n]) => n > 0)
    .map(([k, n]) => `${n} ${k.replaceAll("_", " ")}`);
  return parts.length > 0 ? `${r.filename} — ${parts.join(" · ")}` : r.filename;
}

const CHUNK = 32768;

/** Standard Base64 (with padding) of the bytes, built chunk by chunk. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

/** Extensions download tools give driver-card files. */
export const CARD_EXTENSIONS = [".ddd", ".tgd", ".c1b"];

/** Whether the name ends with a card file's extension, in any letter case. */
export function hasCardExtension(name: string): boolean {
  const lower = name.toLowerCase();
  return CARD_EXTENSIONS.some((ext) => lower.endsWith(ext));
}

/** Whether the drop zone takes a file: a card file's extension, or a generic binary type. */
export function acceptsFile(f: { name: string; type: string }): boolean {
  return hasCardExtension(f.name) || f.type === "application/octet-stream";
}

/** Files a dropped folder brings along that are never candidates. */
export function isIgnoredFile(name: string): boolean {
  return name === ".DS_Store" || name === "Thumbs.db";
}
