import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";
import table from "virtual:class-merge-table";
import { createClassMerge } from "./class-merge";

const merge = createClassMerge(table, twMerge);

/** The classes joined, the later of two conflicting Tailwind classes winning (as tailwind-merge does). */
export function cn(...inputs: ClassValue[]): string {
  return merge(clsx(inputs));
}
