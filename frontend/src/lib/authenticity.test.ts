import { describe, expect, it } from "vitest";
import { sourceAuthenticityLine, verdictText } from "@/lib/authenticity";
import type { ImportInfo } from "@/lib/types";

const imp = (authenticity?: ImportInfo["authenticity"]): ImportInfo => ({
  id: 1,
  filename: "C_x.ddd",
  fileType: "card",
  fileSha256: "ab",
  importedAt: "2024-03-01T00:00:00Z",
  sizeBytes: 1,
  authenticity,
});

describe("verdictText", () => {
  it.each([
    ["authentic", "Authentic", "good"],
    ["tampered", "Altered", "bad"],
    ["incomplete", "Incomplete", "bad"],
    ["malformed", "Invalid certificate", "bad"],
    ["unknown-root", "Unknown authority", "unknown"],
    ["no-certificates", "No certificates", "unknown"],
    [undefined, "Not checked", "unknown"],
    ["", "Not checked", "unknown"],
    ["something-new", "Not checked", "unknown"],
  ])("%s reads %s", (verdict, label, tone) => {
    expect(verdictText(verdict)).toMatchObject({ label, tone });
  });
});

describe("sourceAuthenticityLine", () => {
  it("says authentic only when every download is", () => {
    expect(sourceAuthenticityLine([imp("authentic"), imp("authentic")])).toBe("Authentic downloads only");
  });
  it("counts downloads never checked as not verified", () => {
    expect(sourceAuthenticityLine([imp("authentic"), imp(undefined), imp("tampered")])).toBe(
      "Not only authentic downloads: 2 of 3 downloads not verified authentic",
    );
  });
  it("handles no imports", () => {
    expect(sourceAuthenticityLine(null)).toBe("No downloads on record");
  });
});
