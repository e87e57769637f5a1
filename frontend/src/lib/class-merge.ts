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

export function createClassMerge(table: ClassMergeTable, fallback: (list: string) => string): (list: string) => string {
  const groupOf = new Map<string, number>();
  for (const word of table.plain.split(" ")) if (word !== "") groupOf.set(word, PLAIN);
  table.groups.forEach((words, group) => {
    for (const word of words.split(" ")) groupOf.set(word, group);
  });
  const { overrides } = table;
  return (list) => {
    const words = list.split(/\s+/);
    const groups: number[] = [];
    for (const word of words) {
      if (word === "") continue;
      const group = groupOf.get(word);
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
}
