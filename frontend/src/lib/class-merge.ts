// Class lists merged as tailwind-merge merges them, by a table made from the
// page's source when the page is built (tools/class-merge-table.ts): the
// later of two conflicting Tailwind classes wins. A list holding a word the
// table does not know goes to tailwind-merge itself.

export interface ClassMergeTable {
  /** The classes tailwind-merge knows, by group, each group's separated by spaces. */
  groups: string[];
  /** The words tailwind-merge does not know, separated by spaces: kept as they are. */
  plain: string;
  /** Per group, the other groups whose earlier classes it removes. */
  overrides: number[][];
}

const PLAIN = -1;
// Lists merged before, and what they became: the same lists come back on every render.
const REMEMBERED = 2000;

export function createClassMerge(table: ClassMergeTable, fallback: (list: string) => string): (list: string) => string {
  const groupOf = new Map<string, number>();
  table.groups.forEach((words, group) => {
    for (const word of words.split(" ")) groupOf.set(word, group);
  });
  // Most of the words tailwind-merge does not know are never in a class
  // list; they are looked up in the text as they come.
  const plain = ` ${table.plain} `;
  const groupOfWord = (word: string): number | undefined => {
    let group = groupOf.get(word);
    if (group === undefined && plain.includes(` ${word} `)) groupOf.set(word, (group = PLAIN));
    return group;
  };
  const { overrides } = table;
  const remembered = new Map<string, string>();

  const merge = (list: string): string => {
    const words = list.split(/\s+/);
    const groups: number[] = [];
    for (const word of words) {
      if (word === "") continue;
      const group = groupOfWord(word);
      if (group === undefined) return fallback(list);
      groups.push(group);
    }
    const kept: string[] = [];
    const removed = new Set<number>();
    for (let i = words.length - 1, g = groups.length - 1; i >= 0; i--) {
      const word = words[i]!;
      if (word === "") continue;
      const group = groups[g--]!;
      if (group !== PLAIN) {
        if (removed.has(group)) continue;
        removed.add(group);
        for (const other of overrides[group]!) removed.add(other);
      }
      kept.push(word);
    }
    return kept.reverse().join(" ");
  };

  return (list) => {
    let merged = remembered.get(list);
    if (merged === undefined) {
      if (remembered.size >= REMEMBERED) remembered.clear();
      remembered.set(list, (merged = merge(list)));
    }
    return merged;
  };
}
