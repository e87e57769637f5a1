// How a download's signature verdict reads to the user. Imports made before
// signatures were checked carry no verdict: "not checked".
import type { Authenticity, ImportInfo } from "@/lib/types";

export type VerdictTone = "good" | "bad" | "unknown";

export interface VerdictText {
  /** Short badge text. */
  label: string;
  /** One sentence for notifications and tooltips. */
  description: string;
  tone: VerdictTone;
}

const texts: Record<Authenticity, VerdictText> = {
  authentic: {
    label: "Authentic",
    description: "Authentic download: certificates and signatures verified",
    tone: "good",
  },
  tampered: {
    label: "Altered",
    description: "Signatures do not match: the file was altered",
    tone: "bad",
  },
  incomplete: {
    label: "Incomplete",
    description: "Elements of the download are missing or unsigned: records may have been removed",
    tone: "bad",
  },
  "unknown-root": {
    label: "Unknown authority",
    description: "Signed by an authority that is not a known EU root: authenticity unknown",
    tone: "unknown",
  },
  "no-certificates": {
    label: "No certificates",
    description: "No certificates in the file: authenticity cannot be checked",
    tone: "unknown",
  },
  malformed: {
    label: "Invalid certificate",
    description: "A certificate is unreadable or not signed by its authority: the file may have been altered",
    tone: "bad",
  },
};

const notChecked: VerdictText = {
  label: "Not checked",
  description: "Imported before signatures were checked",
  tone: "unknown",
};

export function verdictText(verdict: string | undefined | null): VerdictText {
  return verdict && verdict in texts ? texts[verdict as Authenticity] : notChecked;
}

export function isAuthentic(verdict: string | undefined | null): boolean {
  return verdict === "authentic";
}

/** Whether a verdict is one of ours and says the file is not authentic. */
function isKnownOther(verdict: string | undefined | null): verdict is string {
  return !!verdict && verdict in texts && !isAuthentic(verdict);
}

/** How many downloads have each verdict that is not "authentic", worst tone first, then by count. */
function otherVerdicts(list: readonly ImportInfo[]): { verdict: string; text: VerdictText; count: number }[] {
  const counts = new Map<string, number>();
  for (const i of list) if (isKnownOther(i.authenticity)) counts.set(i.authenticity, (counts.get(i.authenticity) ?? 0) + 1);
  const rank = (t: VerdictText) => (t.tone === "bad" ? 0 : 1);
  return [...counts]
    .map(([verdict, count]) => ({ verdict, text: verdictText(verdict), count }))
    .sort((a, b) => rank(a.text) - rank(b.text) || b.count - a.count || a.verdict.localeCompare(b.verdict));
}

export interface SourceNotice {
  /** "bad" when any download is altered (or as bad), else "unknown". */
  tone: Exclude<VerdictTone, "good">;
  /** "Not authentic: 1 of 3 downloads — Altered" */
  text: string;
  /** Each verdict's sentence, for a tooltip. */
  details: string[];
}

/**
 * What a page of the driver's data says about downloads whose verdict is known
 * and not "authentic": which verdicts, and how many of the downloads; null when
 * there are none (imports never checked say nothing here).
 */
export function sourceNotice(imports: readonly ImportInfo[] | null): SourceNotice | null {
  const list = imports ?? [];
  const others = otherVerdicts(list);
  if (others.length === 0) return null;
  const n = others.reduce((sum, o) => sum + o.count, 0);
  const names =
    others.length === 1 ? others[0]!.text.label : others.map((o) => `${o.text.label} (${o.count})`).join(", ");
  return {
    tone: others[0]!.text.tone === "bad" ? "bad" : "unknown",
    text: `Not authentic: ${n} of ${downloads(list.length)} — ${names}`,
    details: others.map((o) => o.text.description),
  };
}

function downloads(n: number): string {
  return `${n} download${n === 1 ? "" : "s"}`;
}

/** The line the weekly report prints about where its data comes from. */
export function sourceAuthenticityLine(imports: readonly ImportInfo[] | null): string {
  const list = imports ?? [];
  if (list.length === 0) return "No downloads on record";
  const notice = sourceNotice(list);
  if (notice) return notice.text;
  const unchecked = list.filter((i) => !i.authenticity).length;
  if (unchecked === 0) return "Authentic downloads only";
  return `Not only authentic downloads: ${unchecked} of ${downloads(list.length)} not checked`;
}

/** A driver's imports that are not authentic, as the drivers list tells them apart. */
export interface UnauthenticSplit {
  /** Altered, incomplete or with an invalid certificate. */
  altered: number;
  /** Unknown authority or no certificates: authenticity cannot be checked. */
  unchecked: number;
  /** Each verdict with its count: "Altered: 1". */
  details: string[];
}

export function splitUnauthentic(imports: readonly ImportInfo[]): UnauthenticSplit {
  const split: UnauthenticSplit = { altered: 0, unchecked: 0, details: [] };
  for (const o of otherVerdicts(imports)) {
    if (o.text.tone === "bad") split.altered += o.count;
    else split.unchecked += o.count;
    split.details.push(`${o.text.label}: ${o.count}`);
  }
  return split;
}
