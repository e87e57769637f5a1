import { describe, expect, it } from "vitest";
import type { GnssPoint } from "@/lib/types";
import { splitTracks } from "./tracks";

const at = (timestamp: string): GnssPoint => ({ timestamp, latitude: 50, longitude: 10, odometer: 0 });
const times = (tracks: GnssPoint[][]) => tracks.map((t) => t.map((p) => p.timestamp.slice(5, 16)));

describe("splitTracks", () => {
  it.each([
    { name: "no samples", input: [], want: [] },
    { name: "one sample is a track of one point", input: ["2024-03-01T08:00:00Z"], want: [["03-01T08:00"]] },
    {
      name: "a gap of exactly 12 h stays in the track",
      input: ["2024-03-01T08:00:00Z", "2024-03-01T20:00:00Z"],
      want: [["03-01T08:00", "03-01T20:00"]],
    },
    {
      name: "a gap just over 12 h starts a new track",
      input: ["2024-03-01T08:00:00Z", "2024-03-01T20:00:01Z", "2024-03-01T21:00:00Z"],
      want: [["03-01T08:00"], ["03-01T20:00", "03-01T21:00"]],
    },
    {
      name: "unsorted input is put in time order before it is split",
      input: ["2024-03-03T09:00:00Z", "2024-03-01T08:00:00Z", "2024-03-03T07:00:00Z", "2024-03-01T09:00:00Z"],
      want: [
        ["03-01T08:00", "03-01T09:00"],
        ["03-03T07:00", "03-03T09:00"],
      ],
    },
    {
      name: "a gap counts across a month end",
      input: ["2024-02-29T23:00:00Z", "2024-03-01T10:59:59Z", "2024-03-01T23:00:00Z"],
      want: [["02-29T23:00", "03-01T10:59"], ["03-01T23:00"]],
    },
  ])("$name", ({ input, want }) => {
    expect(times(splitTracks(input.map(at)))).toEqual(want);
  });

  it("keeps every sample exactly once and leaves its input untouched", () => {
    const input = ["2024-03-02T00:00:00Z", "2024-03-01T00:00:00Z", "2024-03-05T00:00:00Z"].map(at);
    const copy = [...input];
    const tracks = splitTracks(input);
    expect(tracks.flat().sort((a, b) => a.timestamp.localeCompare(b.timestamp))).toEqual(
      [...copy].sort((a, b) => a.timestamp.localeCompare(b.timestamp)),
    );
    expect(input).toEqual(copy);
  });
});
