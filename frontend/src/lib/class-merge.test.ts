import { twMerge } from "tailwind-merge";
import { describe, expect, it, vi } from "vitest";
import table from "virtual:class-merge-table";
import { buildClassMergeTable, literalWords } from "../../tools/class-merge-table";
import { createClassMerge } from "./class-merge";
import { random } from "../../bench/synthetic-driver";
import { buttonVariants } from "@/components/ui/button";
import { cn } from "./utils";

// How many random lists are compared with tailwind-merge.
const LISTS = 400;

describe("class lists merged by the built table", () => {
  const known = table.groups.flatMap((g) => g.split(" "));
  const plain = table.plain.split(" ").filter((w) => w !== "");
  // Tailwind classes the source does not hold, and words of no kind.
  const unknown = ["p-[13px]", "text-[17px]", "hover:p-7", "zz-not-a-class"];

  it("holds the classes of the page's own components", () => {
    for (const word of ["px-3", "py-2", "text-sm", "font-semibold", "text-muted-foreground", "hover:bg-muted/50"]) {
      expect(known).toContain(word);
    }
    expect(table.overrides.length).toBe(table.groups.length);
  });

  it.each([
    ["a component's classes with the caller's override", ["mt-1 flex font-heading text-2xl", "mt-0 font-sans text-[15px] font-bold"]],
    ["padding on both axes overridden on one", ["px-3 py-2 align-middle", "px-1.5"]],
    ["a colour after a size", ["text-sm text-muted-foreground", "text-destructive"]],
    ["modifiers keep their own classes", ["hover:bg-muted/50 bg-muted", "hover:bg-card"]],
    ["words of no kind are kept, repeated or not", ["group no-print group", "px-2"]],
    ["spaces and line breaks anywhere", ["  px-2\n\tpy-1  ", " px-4 "]],
    ["nothing", ["", undefined, false]],
  ])("%s: as tailwind-merge merges them", (_, inputs) => {
    const list = inputs.filter(Boolean).join(" ");
    expect(cn(...inputs)).toBe(twMerge(list));
  });

  // A few hundred seeded lists, not thousands: the comparison stays far
  // inside the time a test is given, even on a busy two-core machine.
  it("merges random lists of the source's words as tailwind-merge does", () => {
    const next = random(20261215);
    const pick = (words: readonly string[]) => words[Math.floor(next() * words.length)]!;
    const spaces = [" ", "  ", "\n", " \t "];
    const merge = createClassMerge(table, twMerge);
    for (let n = 0; n < LISTS; n++) {
      const size = 1 + Math.floor(next() * 7);
      const words: string[] = [];
      for (let i = 0; i < size; i++) {
        const r = next();
        words.push(r < 0.75 ? pick(known) : r < 0.95 ? pick(plain) : pick(unknown));
      }
      const list = words.map((w) => pick(spaces) + w).join("") + pick(spaces);
      if (merge(list) !== twMerge(list)) expect({ list, merged: merge(list) }).toEqual({ list, merged: twMerge(list) });
    }
  });

  it("merges every button's classes without tailwind-merge", () => {
    const fallback = vi.fn(twMerge);
    const merge = createClassMerge(table, fallback);
    for (const variant of ["default", "destructive", "outline", "secondary", "ghost", "link"] as const) {
      for (const size of ["default", "sm", "lg", "icon", "icon-sm"] as const) {
        const list = buttonVariants({ variant, size, className: "w-full -ml-1" });
        expect(merge(list)).toBe(twMerge(list));
      }
    }
    expect(fallback).not.toHaveBeenCalled();
  });

  it("hands a list with a word it does not know to tailwind-merge", () => {
    const fallback = vi.fn(() => "from tailwind-merge");
    const merge = createClassMerge(table, fallback);
    expect(merge("px-2 p-[13px]")).toBe("from tailwind-merge");
    expect(fallback).toHaveBeenCalledWith("px-2 p-[13px]");
    fallback.mockClear();
    expect(merge("px-2 px-3 group")).toBe("px-3 group");
    expect(fallback).not.toHaveBeenCalled();
  });
});

describe("buildClassMergeTable", () => {
  it("groups a few words as tailwind-merge merges them, in every order", () => {
    const words = ["px-2", "px-4", "p-4", "pt-1", "text-sm", "text-red-500", "hover:px-2", "size-4", "w-2", "group", "flex", "hidden"];
    const built = buildClassMergeTable(words);
    expect(built.plain).toBe("group");
    const merge = createClassMerge(built, () => {
      throw new Error("every word is in the table");
    });
    for (const a of words) for (const b of words) for (const c of words) expect(merge(`${a} ${b} ${c}`)).toBe(twMerge(`${a} ${b} ${c}`));
  });
});

describe("literalWords", () => {
  it.each([
    ['cn("px-2 py-1", className)', ["px-2", "py-1"]],
    ["const tile = 'rounded-md border';", ["rounded-md", "border"]],
    ["`grid ${wide ? \"grid-cols-2\" : \"\"} gap-2`", ["grid", "gap-2", "grid-cols-2"]],
    ['"has-[[data-slot=card-action]]:grid-cols-[1fr_auto]"', ["has-[[data-slot=card-action]]:grid-cols-[1fr_auto]"]],
    ["// no literal here", []],
  ])("%s", (text, want) => {
    expect(literalWords([text]).sort()).toEqual([...want].sort());
  });
});
