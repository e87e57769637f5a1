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
    description: "A certificate is unreadable or invalid: authenticity cannot be checked",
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

/** The line the weekly report prints about where its data comes from. */
export function sourceAuthenticityLine(imports: ImportInfo[] | null): string {
  const list = imports ?? [];
  if (list.length === 0) return "No downloads on record";
  const authentic = list.filter((i) => isAuthentic(i.authenticity)).length;
  if (authentic === list.length) return "Authentic downloads only";
  const other = list.length - authentic;
  return `Not only authentic downloads: ${other} of ${list.length} download${list.length === 1 ? "" : "s"} not verified authentic`;
}
