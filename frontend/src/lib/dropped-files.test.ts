import { describe, expect, it } from "vitest";
import { dropEntries, filesFromEntries, type DropEntry } from "./dropped-files";

function file(name: string): DropEntry {
  return {
    isFile: true,
    isDirectory: false,
    name,
    file: (ok) => ok(new File([name], name)),
  };
}

// A folder whose reader hands its entries out `batch` at a time, as browsers do.
function folder(name: string, children: DropEntry[], batch = 2): DropEntry {
  return {
    isFile: false,
    isDirectory: true,
    name,
    createReader() {
      let at = 0;
      return {
        readEntries(ok) {
          const next = children.slice(at, at + batch);
          at += batch;
          setTimeout(() => ok(next), 0);
        },
      };
    },
  };
}

describe("dropped folders", () => {
  it("walks folders at any depth in name order, every batch, and counts the files it skips", async () => {
    const tree = [
      folder("fleet", [
        file("C_zulu.ddd"),
        file(".DS_Store"),
        folder("spain", [file("b.TGD"), file("a.tgd"), file("Thumbs.db"), file("readme.txt")]),
        file("C_alpha.ddd"),
        file("c_20260301"), // a card's name without an extension
        file("test.ddd"),
        file("notes.pdf"),
      ]),
      file("loose.C1B"),
      file(".DS_Store"),
    ];
    const { files, skipped } = await filesFromEntries(tree);
    expect(files.map((f) => f.name)).toEqual(["C_alpha.ddd", "C_zulu.ddd", "c_20260301", "a.tgd", "b.TGD", "test.ddd", "loose.C1B"]);
    // .DS_Store twice, Thumbs.db, readme.txt and notes.pdf.
    expect(skipped).toBe(5);
  });

  it("tries a file dropped by itself whatever its name, except what a desktop leaves around", async () => {
    const { files, skipped } = await filesFromEntries([file("notes.txt"), file("Thumbs.db")]);
    expect(files.map((f) => f.name)).toEqual(["notes.txt"]);
    expect(skipped).toBe(1);
  });

  it("reports a file that cannot be read", async () => {
    const broken: DropEntry = { isFile: true, isDirectory: false, name: "x.ddd", file: (_ok, fail) => fail(new Error("gone")) };
    await expect(filesFromEntries([broken])).rejects.toThrow("gone");
  });

  it("takes the entries of a drop, or none when the browser gives none", () => {
    const entry = file("C_1.ddd");
    const item = (e: DropEntry | null, kind = "file") => ({ kind, webkitGetAsEntry: () => e, getAsFile: () => null });
    expect(dropEntries({ items: [item(entry), item(null, "string")] })).toEqual([entry]);
    expect(dropEntries({ items: [item(null)] })).toBeUndefined();
    expect(dropEntries({ items: [] })).toBeUndefined();
    expect(dropEntries(null)).toBeUndefined();
  });
});
