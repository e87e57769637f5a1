// Finding drivers by name or card number as the user types.
import { personName, type NamedDriver } from "@/lib/format";

/** Lower case without accents or blanks, so "Müller" is found by "muller". */
function fold(text: string): string {
  return text
    .normalize("NFD")
    .replace(/[\u0300-\u036f\s]/g, "")
    .toLowerCase();
}

/** Whether the driver's name or card number holds every word of the query. */
export function matchesDriver(d: NamedDriver, query: string): boolean {
  const words = query.split(/\s+/).map(fold).filter((w) => w !== "");
  if (words.length === 0) return true;
  const haystack = fold(personName(d)) + "\u0000" + fold(d.cardNumber);
  return words.every((w) => haystack.includes(w));
}

/** The drivers that match, in their order. */
export function searchDrivers<T extends NamedDriver>(drivers: readonly T[], query: string): T[] {
  if (query.trim() === "") return [...drivers];
  return drivers.filter((d) => matchesDriver(d, query));
}
