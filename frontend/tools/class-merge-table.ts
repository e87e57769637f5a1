// Made when the page is built: how tailwind-merge merges every class name the
// page's source holds, as a table the page merges by without building
// tailwind-merge's own map of Tailwind's classes (tens of milliseconds on
// each page load, before anything is drawn).
import fs from "node:fs";
import path from "node:path";
import { twMerge } from "tailwind-merge";
import type { ClassMergeTable } from "../src/lib/class-merge";

const SOURCE_FILE = /\.(ts|tsx)$/;
const TEST_FILE = /\.test\.(ts|tsx)$/;
// What a class name may be: printable, without spaces.
const CLASS_WORD = /^[!-~]+$/;

function sourceFiles(dir: string): string[] {
  const out: string[] = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...sourceFiles(full));
    else if (SOURCE_FILE.test(entry.name) && !TEST_FILE.test(entry.name)) out.push(full);
  }
  return out;
}

/** Every word inside the string literals of the files, in first-seen order. */
export function literalWords(texts: readonly string[]): string[] {
  const words = new Set<string>();
  const literal = /"((?:[^"\\\n]|\\.)*)"|'((?:[^'\\\n]|\\.)*)'|`((?:[^`\\]|\\.)*)`/g;
  const scan = (text: string) => {
    for (const m of text.matchAll(literal)) {
      let body = m[1] ?? m[2] ?? m[3] ?? "";
      if (m[3] !== undefined) {
        // A template's expressions hold literals of their own.
        body = body.replace(/\$\{([^}]*)\}/g, (_, expression: string) => (scan(expression), " "));
      }
      for (const word of body.split(/\s+/)) if (word !== "" && CLASS_WORD.test(word)) words.add(word);
    }
  };
  texts.forEach(scan);
  return [...words];
}

/**
 * The table for the given words. Each word tailwind-merge knows gets a group:
 * words of one group remove each other, and a group may remove others
 * (`p-4` removes an earlier `px-2`); the words it does not know are kept as
 * they are. Every pair of known words is merged by tailwind-merge itself and
 * the table is checked against it: if the groups cannot say what it does,
 * the table is left empty and every list goes to tailwind-merge.
 */
export function buildClassMergeTable(words: readonly string[]): ClassMergeTable {
  const known = words.filter((w) => twMerge(`${w} ${w}`) === w);
  const plain = words.filter((w) => twMerge(`${w} ${w}`) !== w);
  const n = known.length;
  // removes[b][a]: an earlier a is dropped when b comes after it.
  const removes: boolean[][] = known.map((b) => known.map((a) => twMerge(`${a} ${b}`) === b));
  const group = new Array<number>(n).fill(-1);
  const members: number[][] = [];
  for (let i = 0; i < n; i++) {
    if (group[i] !== -1) continue;
    group[i] = members.length;
    const m = [i];
    for (let j = i + 1; j < n; j++) if (group[j] === -1 && removes[i]![j] && removes[j]![i]) (group[j] = members.length), m.push(j);
    members.push(m);
  }
  const overrides = members.map((m) => {
    const out = new Set<number>();
    for (let a = 0; a < n; a++) if (group[a] !== group[m[0]!] && removes[m[0]!]![a]) out.add(group[a]!);
    return [...out];
  });
  for (let b = 0; b < n; b++) {
    for (let a = 0; a < n; a++) {
      const said = group[a] === group[b] || overrides[group[b]!]!.includes(group[a]!);
      if (said !== removes[b]![a]) return { groups: [], plain: "", overrides: [] };
    }
  }
  return { groups: members.map((m) => m.map((i) => known[i]!).join(" ")), plain: plain.join(" "), overrides };
}

/** The table for every word in the string literals of the page's source folder. */
export function classMergeTableOf(sourceDir: string): ClassMergeTable {
  return buildClassMergeTable(literalWords(sourceFiles(sourceDir).map((f) => fs.readFileSync(f, "utf8"))));
}
