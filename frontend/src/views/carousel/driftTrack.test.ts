import { describe, expect, it } from "vitest";
import type { MediaItem } from "../../bridge/types";
import { aspectOf } from "../../grid/masonry";
import { DriftTrack, driftSpeed, frameStep } from "./driftTrack";
import { roundRobin } from "./randomImageSource";

const image = (id: number, width = 300, height = 300): MediaItem => ({
  id,
  path: `/p/${id}.jpg`,
  kind: "image",
  width,
  height,
  durationMs: null,
  size: 1,
  modifiedAt: 0,
});
const aspect = (item: MediaItem) => aspectOf(item.width, item.height);

/** A track over a fixed list handed out round robin. */
function track(list: MediaItem[], width = 300, gap = 0) {
  return new DriftTrack(width, gap, aspect, roundRobin(() => list));
}

describe("driftSpeed", () => {
  const cases = [
    { index: 0, width: 300, want: 42.19 },
    { index: 1, width: 300, want: 36.99 },
    { index: 2, width: 300, want: 32.93 },
  ];
  for (const c of cases) it(`column ${c.index} of ${c.width} px`, () => expect(driftSpeed(c.index, c.width)).toBeCloseTo(c.want, 2));
});

describe("frameStep", () => {
  const cases = [
    { name: "a normal frame", now: 1016, last: 1000, want: 0.016 },
    { name: "a page hidden for a minute moves at most 100 ms worth", now: 61000, last: 1000, want: 0.1 },
    { name: "exactly the cap", now: 1100, last: 1000, want: 0.1 },
    { name: "a time stamp before the last frame moves nothing", now: 990, last: 1000, want: 0 },
  ];
  for (const c of cases) it(c.name, () => expect(frameStep(c.now, c.last)).toBeCloseTo(c.want, 6));
});

describe("roundRobin", () => {
  it("walks the list in order across all callers and starts over once exhausted", () => {
    const next = roundRobin(() => [image(1), image(2), image(3)]);
    expect(Array.from({ length: 7 }, () => next()?.id)).toEqual([1, 2, 3, 1, 2, 3, 1]);
  });
  it("gives nothing for an empty list", () => expect(roundRobin(() => [])()).toBeUndefined());
});

describe("DriftTrack.fill", () => {
  const square = [image(1)];
  const cases: { name: string; list: MediaItem[]; gap: number; view: number; before?: number; offset: number; changed: boolean; ys: number[] }[] = [
    { name: "one tile fills a band of its own height", list: square, gap: 0, view: 100, offset: 0, changed: true, ys: [0] },
    { name: "tiles are gap apart down to the band's bottom", list: square, gap: 10, view: 250, offset: 0, changed: true, ys: [0, 110, 220] },
    { name: "an empty track starts at the offset", list: square, gap: 0, view: 100, offset: 50, changed: true, ys: [50] },
    { name: "moving up puts a tile in front", list: square, gap: 0, view: 100, before: 0, offset: -30, changed: true, ys: [-100, 0] },
    { name: "a covered band changes nothing", list: square, gap: 0, view: 100, before: 0, offset: 0, changed: false, ys: [0] },
    { name: "moving past every tile drops them and starts again at the offset", list: square, gap: 0, view: 100, before: 0, offset: 120, changed: true, ys: [120] },
    { name: "moving down half a tile appends below the last one", list: square, gap: 0, view: 100, before: 0, offset: 50, changed: true, ys: [0, 100] },
    { name: "an empty source adds nothing", list: [], gap: 0, view: 100, offset: 0, changed: false, ys: [] },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const t = track(c.list, 100, c.gap);
      if (c.before !== undefined) {
        t.offset = c.before;
        t.fill(c.view, 0);
      }
      t.offset = c.offset;
      expect(t.fill(c.view, 0)).toBe(c.changed);
      expect(t.tiles.map((tile) => tile.y)).toEqual(c.ys);
    });
  }

  it("fills from an empty track down to the band's bottom, then in front up to its top", () => {
    const t = track([image(1), image(2, 300, 150)], 300, 12);
    expect(t.fill(600, 400)).toBe(true);
    const ys = t.tiles.map((tile) => tile.y);
    for (let i = 1; i < t.tiles.length; i++) expect(ys[i]).toBe(ys[i - 1]! + t.tiles[i - 1]!.height + 12);
    expect(ys[0]!).toBeLessThanOrEqual(-400);
    const last = t.tiles[t.tiles.length - 1]!;
    expect(last.y).toBeLessThan(1000);
    expect(last.y + last.height + 12).toBeGreaterThanOrEqual(1000);
  });

  it("reports no change when the band is already covered, and drops tiles that left it", () => {
    const t = track([image(1)], 300, 0);
    t.fill(600, 400);
    expect(t.fill(600, 400)).toBe(false);
    const before = t.tiles.length;
    t.offset += 900;
    expect(t.fill(600, 400)).toBe(true);
    expect(t.tiles.every((tile) => tile.y + tile.height > t.offset - 400 && tile.y < t.offset + 1000)).toBe(true);
    expect(t.tiles.length).toBe(before);
  });

  it("repeats a single image in every place, keys stay unique", () => {
    const t = track([image(7)], 200, 0);
    t.fill(800, 400);
    expect(new Set(t.tiles.map((tile) => tile.item.id))).toEqual(new Set([7]));
    expect(new Set(t.tiles.map((tile) => tile.key)).size).toBe(t.tiles.length);
  });

  it("stops at once when the source has nothing", () => {
    const t = track([], 300, 0);
    expect(t.fill(600, 400)).toBe(false);
    expect(t.tiles).toEqual([]);
  });

  it("lays an image without known size out as a square and never below 1 px", () => {
    const t = track([image(1, 0, 0), image(2, 10000, 1)], 300, 0);
    t.fill(10, 0);
    expect(t.tiles[0]!.height).toBe(300);
    t.fill(400, 0);
    expect(t.tiles.find((tile) => tile.item.id === 2)!.height).toBe(1);
  });
});
