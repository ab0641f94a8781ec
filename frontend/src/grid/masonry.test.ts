import { describe, expect, it } from "vitest";
import { aspectOf, columnCount, layoutMasonry, MasonryLayout, topGapFor, visibleIndexes, type Box } from "./masonry";

// A small deterministic generator, so a failing property names a reproducible seed.
function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

describe("columnCount", () => {
  const cases = [
    { width: 1000, min: 280, gap: 12, want: 3 },
    { width: 200, min: 280, gap: 12, want: 1 },
    { width: 0, min: 280, gap: 0, want: 1 },
    { width: 1280, min: 100, gap: 0, want: 12 },
    { width: 600, min: 100, gap: 0, want: 6 },
  ];
  for (const c of cases) {
    it(`${c.width} px, min ${c.min}, gap ${c.gap} → ${c.want}`, () => expect(columnCount(c.width, c.min, c.gap)).toBe(c.want));
  }
});

describe("aspectOf", () => {
  const cases = [
    { w: 800, h: 600, want: 0.75 },
    { w: 0, h: 600, want: 1 },
    { w: 800, h: 0, want: 1 },
    { w: -3, h: 5, want: 1 },
  ];
  for (const c of cases) it(`${c.w} × ${c.h}`, () => expect(aspectOf(c.w, c.h)).toBe(c.want));
});

describe("topGapFor", () => {
  const cases = [
    { ua: "Mozilla/5.0 (Macintosh)", fullscreen: false, want: 0 },
    { ua: "Mozilla/5.0 (Macintosh)", fullscreen: true, want: 12 },
    { ua: "Mozilla/5.0 (Windows NT 10.0)", fullscreen: false, want: 12 },
    { ua: "Mozilla/5.0 (X11; Linux x86_64)", fullscreen: false, want: 0 },
  ];
  for (const c of cases) it(`${c.ua} full screen ${c.fullscreen}`, () => expect(topGapFor(12, c.fullscreen, c.ua)).toBe(c.want));
});

describe("layoutMasonry", () => {
  it("places three columns at 12, 341.33 and 670.67 for 1000 px, min 280, gap 12", () => {
    const layout = layoutMasonry([1, 1, 1], 1000, 280, 12);
    expect(layout.columns).toBe(3);
    expect(layout.columnWidth).toBeCloseTo(317.33, 2);
    expect(layout.boxes.map((b) => b.x)).toEqual([12, 341, 671]);
    expect(layout.boxes.map((b) => b.x + b.width)).toEqual([329, 659, 988]);
  });

  it("gives one column as wide as the width less two gaps when the width is below the minimum", () => {
    const layout = layoutMasonry([0.5], 200, 280, 12);
    expect(layout.columns).toBe(1);
    expect(layout.box(0)).toEqual({ x: 12, y: 12, width: 176, height: 88 });
  });

  it("fills the lowest column first, the leftmost on ties", () => {
    const layout = layoutMasonry([1, 1, 1], 200, 100, 0, 0);
    expect(layout.boxes).toEqual<Box[]>([
      { x: 0, y: 0, width: 100, height: 100 },
      { x: 100, y: 0, width: 100, height: 100 },
      { x: 0, y: 100, width: 100, height: 100 },
    ]);
    expect(layout.height).toBe(200);
  });

  it("counts one gap below the lowest tile and nothing for no items", () => {
    expect(layoutMasonry([], 1000, 280, 12).height).toBe(0);
    expect(layoutMasonry([1], 200, 280, 12).height).toBe(12 + 176 + 12);
  });

  it("lays an item of unknown size out as a square", () => {
    const layout = layoutMasonry([aspectOf(0, 480)], 200, 100, 0, 0);
    expect(layout.box(0).height).toBe(layout.box(0).width);
  });

  it("leaves no seam and no overlap between neighbours when the gap is 0", () => {
    const next = random(7);
    for (const width of [997, 1000, 1333, 1919]) {
      const aspects = Array.from({ length: 400 }, () => 0.3 + next() * 2);
      const layout = layoutMasonry(aspects, width, 130, 0, 0);
      const boxes = layout.boxes;
      const byColumn = new Map<number, Box[]>();
      for (const box of boxes) byColumn.set(box.x, [...(byColumn.get(box.x) ?? []), box]);
      const lefts = [...byColumn.keys()].sort((a, b) => a - b);
      expect(lefts[0]).toBe(0);
      for (let i = 0; i < lefts.length; i++) {
        const column = byColumn.get(lefts[i]!)!;
        const right = column[0]!.x + column[0]!.width;
        // Every tile of a column has the same edges, and the next column starts exactly there.
        for (const box of column) expect(box.x + box.width).toBe(right);
        expect(i + 1 < lefts.length ? lefts[i + 1] : width).toBe(right);
        for (let k = 1; k < column.length; k++) expect(column[k]!.y).toBe(column[k - 1]!.y + column[k - 1]!.height);
      }
    }
  });

  it("gives the same boxes when items are appended in random steps as in one full pass", () => {
    for (let seed = 1; seed <= 20; seed++) {
      const next = random(seed);
      const aspects = Array.from({ length: 300 + Math.floor(next() * 300) }, () => (next() < 0.05 ? 1 : 0.2 + next() * 3));
      const gap = seed % 2 === 0 ? 12 : 0;
      const full = layoutMasonry(aspects, 1234, 150 + seed * 10, gap, seed % 3 === 0 ? 0 : gap);
      const step = new MasonryLayout(1234, 150 + seed * 10, gap, seed % 3 === 0 ? 0 : gap);
      let at = 0;
      while (at < aspects.length) {
        at = Math.min(aspects.length, at + 1 + Math.floor(next() * 120));
        step.append(aspects.slice(0, at));
      }
      expect(step.boxes).toEqual(full.boxes);
      expect(step.height).toBe(full.height);
    }
  });
});

describe("visibleIndexes", () => {
  it("finds exactly the boxes overlapping the band, in item order", () => {
    const next = random(99);
    const aspects = Array.from({ length: 2000 }, () => 0.4 + next() * 2);
    const layout = layoutMasonry(aspects, 1280, 200, 12);
    const boxes = layout.boxes;
    for (const [top, bottom] of [
      [0, 800],
      [-400, 0],
      [5000, 6200],
      [layout.height - 100, layout.height + 400],
      [12, 13],
    ] as const) {
      const want = boxes.flatMap((b, i) => (b.y < bottom && b.y + b.height > top ? [i] : []));
      expect(visibleIndexes(layout, top, bottom)).toEqual(want);
    }
  });
});
