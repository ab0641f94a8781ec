import { describe, expect, it } from "vitest";
import { layoutItems, type LayoutCache } from "./incrementalLayout";
import { layoutMasonry } from "./masonry";

interface Item {
  id: number;
  aspect: number;
}
const getAspect = (item: Item) => item.aspect;
const make = (from: number, count: number) => Array.from({ length: count }, (_, i) => ({ id: from + i, aspect: 0.5 + ((from + i) % 7) / 4 }));

describe("layoutItems", () => {
  it("continues the same layout when items were appended and equals a full pass", () => {
    const cache: { current: LayoutCache<Item> | null } = { current: null };
    const first = make(0, 200);
    const layout = layoutItems(cache, first, getAspect, 1280, 280, 12, 0);
    const more = [...first, ...make(200, 200)];
    expect(layoutItems(cache, more, getAspect, 1280, 280, 12, 0)).toBe(layout);
    expect(layout.boxes).toEqual(layoutMasonry(more.map(getAspect), 1280, 280, 12, 0).boxes);
  });

  const changes: { name: string; next: (items: Item[]) => Item[]; width?: number }[] = [
    { name: "a refresh that replaced an item", next: (items) => [{ id: 999, aspect: 2 }, ...items.slice(1)] },
    { name: "a shorter list", next: (items) => items.slice(0, 10) },
    { name: "a new width", next: (items) => items, width: 1000 },
  ];
  for (const c of changes) {
    it(`lays out afresh after ${c.name}`, () => {
      const cache: { current: LayoutCache<Item> | null } = { current: null };
      const items = make(0, 50);
      const layout = layoutItems(cache, items, getAspect, 1280, 280, 12, 0);
      const next = c.next(items);
      const again = layoutItems(cache, next, getAspect, c.width ?? 1280, 280, 12, 0);
      expect(again).not.toBe(layout);
      expect(again.boxes).toEqual(layoutMasonry(next.map(getAspect), c.width ?? 1280, 280, 12, 0).boxes);
    });
  }
});
