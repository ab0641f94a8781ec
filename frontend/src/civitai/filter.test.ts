import { describe, expect, it } from "vitest";
import { textTables } from "../i18n/texts";
import { filterSummary, previewMetaLine, toggleRating } from "./filter";

describe("toggleRating", () => {
  const cases = [
    { level: 3, bit: 1, next: 2 },
    { level: 3, bit: 4, next: 7 },
    { level: 1, bit: 1, next: 1 },
    { level: 16, bit: 16, next: 16 },
    { level: 31, bit: 8, next: 23 },
  ];
  for (const { level, bit, next } of cases) it(`${level} xor ${bit} gives ${next}`, () => expect(toggleRating(level, bit)).toBe(next));
});

describe("filter texts", () => {
  it("summarises period, sort and ratings in bit order", () => {
    const cases = [
      { period: "month", sort: "mostReactions", level: 3, text: "This Month · Most Reactions · PG / PG-13" },
      { period: "allTime", sort: "oldest", level: 31, text: "All Time · Oldest · PG / PG-13 / R / X / XXX" },
      { period: "day", sort: "newest", level: 20, text: "Today · Newest · R / XXX" },
    ] as const;
    for (const { period, sort, level, text } of cases) expect(filterSummary(period, sort, level, textTables.en)).toBe(text);
    expect(filterSummary("week", "newest", 1, textTables.ja)).toContain(" · PG");
  });

  it("leaves the size out of the preview meta line when it is unknown", () => {
    const en = textTables.en;
    expect(previewMetaLine(1024, 1536, "week", "newest", en)).toBe("1024 × 1536 · This Week · Newest");
    expect(previewMetaLine(1, 1, "week", "newest", en)).toBe("This Week · Newest");
    expect(previewMetaLine(800, 1, "week", "newest", en)).toBe("This Week · Newest");
  });
});
