// The grid's layout over its items, kept going in place when a page only appended items.
import { MasonryLayout } from "./masonry";

export interface LayoutCache<T> {
  items: readonly T[];
  getAspect: (item: T) => number;
  aspects: Float64Array;
  layout: MasonryLayout;
  params: string;
}

/** Whether `next` is `previous` with items appended (the only change paging makes). */
function extendsList<T>(previous: readonly T[], next: readonly T[]): boolean {
  if (next.length < previous.length) return false;
  for (let i = 0; i < previous.length; i++) if (previous[i] !== next[i]) return false;
  return true;
}

/**
 * Lays the items out and keeps the previous layout going when items were only appended, so a new
 * page costs the new items and not another pass over the whole list.
 */
export function layoutItems<T>(cache: { current: LayoutCache<T> | null }, items: readonly T[], getAspect: (item: T) => number, width: number, minColumnWidth: number, gap: number, topGap: number) {
  const params = `${width}|${minColumnWidth}|${gap}|${topGap}`;
  const previous = cache.current;
  if (previous && previous.params === params && previous.getAspect === getAspect && extendsList(previous.items, items)) {
    if (items.length > previous.items.length) {
      let aspects = previous.aspects;
      if (aspects.length < items.length) {
        aspects = new Float64Array(Math.max(items.length, aspects.length * 2));
        aspects.set(previous.aspects);
      }
      for (let i = previous.items.length; i < items.length; i++) aspects[i] = getAspect(items[i]!);
      previous.layout.append(aspects.subarray(0, items.length));
      cache.current = { ...previous, items, aspects };
    }
    return cache.current!.layout;
  }
  const aspects = new Float64Array(Math.max(items.length, 64));
  for (let i = 0; i < items.length; i++) aspects[i] = getAspect(items[i]!);
  const layout = new MasonryLayout(width, minColumnWidth, gap, topGap);
  layout.append(aspects.subarray(0, items.length), 0);
  cache.current = { items, getAspect, aspects, layout, params };
  return layout;
}
