import { describe, expect, it } from "vitest";
import { sourceAuthenticityLine, sourceNotice, splitUnauthentic, verdictText } from "@/lib/authenticity";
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
    ["incomplete", "Incomplete", "bad"],
    [undefined, "Not checked", "unknown"],
    ["", "Not checked", "unknown"],
    ["something-new", "Not checked", "unknown"],
  ])("%s reads %s", (verdict, label, tone) => {
    expect(verdictText(verdict)).toMatchObject({ label, tone });
  });
});

describe("sourceAuthenticityLine", () => {
  it.each([
    [[imp("authentic"), imp("authentic")], "Authentic downloads only"],
    [[imp("authentic"), imp(undefined), imp("tampered")], "Not authentic: 1 of 3 downloads — Altered"],
    [[imp("authentic"), imp(undefined), imp(undefined)], "Not only authentic downloads: 2 of 3 downloads not checked"],
    [null, "No downloads on record"],
  ])("%j → %s", (imports, line) => {
    expect(sourceAuthenticityLine(imports)).toBe(line);
  });
});

describe("sourceNotice", () => {
  it.each([
    // Nothing to say: authentic, never checked, or no imports.
    [[imp("authentic"), imp(undefined)], null],
    [[], null],
    [[imp("unknown-root")], { tone: "unknown", text: "Not authentic: 1 of 1 download — Unknown authority" }],
    [[imp("authentic"), imp("no-certificates")], { tone: "unknown", text: "Not authentic: 1 of 2 downloads — No certificates" }],
    [[imp("incomplete"), imp("authentic")], { tone: "bad", text: "Not authentic: 1 of 2 downloads — Incomplete" }],
    // Several verdicts: the worst tone leads, then the most frequent.
    [
      [imp("unknown-root"), imp("unknown-root"), imp("tampered"), imp("authentic")],
      { tone: "bad", text: "Not authentic: 3 of 4 downloads — Altered (1), Unknown authority (2)" },
    ],
    [
      [imp("no-certificates"), imp("unknown-root"), imp("unknown-root")],
      { tone: "unknown", text: "Not authentic: 3 of 3 downloads — Unknown authority (2), No certificates (1)" },
    ],
  ] as const)("%j", (imports, want) => {
    const notice = sourceNotice([...imports]);
    if (want === null) expect(notice).toBeNull();
    else expect(notice).toMatchObject(want);
  });

  it("gives each verdict's sentence for the tooltip", () => {
    expect(sourceNotice([imp("tampered"), imp("unknown-root")])?.details).toEqual([
      "Signatures do not match: the file was altered",
      "Signed by an authority that is not a known EU root: authenticity unknown",
    ]);
  });
});

describe("splitUnauthentic", () => {
  it.each([
    [[imp("tampered")], 1, 0],
    [[imp("malformed"), imp("incomplete"), imp("tampered")], 3, 0],
    [[imp("unknown-root"), imp("no-certificates")], 0, 2],
    [[imp("tampered"), imp("unknown-root"), imp("authentic"), imp(undefined)], 1, 1],
    [[imp("authentic")], 0, 0],
  ] as const)("%j: %i altered, %i cannot be checked", (imports, altered, unchecked) => {
    expect(splitUnauthentic([...imports])).toMatchObject({ altered, unchecked });
  });

  it("names each verdict with its count", () => {
    expect(splitUnauthentic([imp("unknown-root"), imp("tampered"), imp("unknown-root")]).details).toEqual([
      "Altered: 1",
      "Unknown authority: 2",
    ]);
  });
});
