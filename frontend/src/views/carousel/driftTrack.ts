// One carousel column's endless strip: only the tiles overlapping the live band (the visible
// height plus an overscan above and below) exist; tiles leaving it are dropped and new ones are
// drawn from the shared image sequence at either end.
import type { MediaItem } from "../../bridge/types";

export interface DriftTile {
  key: number;
  item: MediaItem;
  y: number;
  height: number;
}

/** Pixels per second: narrower and later columns drift a little slower, so columns never move in step. */
export function driftSpeed(index: number, width: number): number {
  return (width * 9) / (64 + 9 * index);
}

export const maxFrameStepMs = 100;

/**
 * Seconds of drift for a frame: capped, so a column does not jump after the page was hidden or
 * stalled, and never negative (a frame's time stamp may lie before a clock read taken in it).
 */
export function frameStep(now: number, lastFrame: number): number {
  return Math.max(0, Math.min(now - lastFrame, maxFrameStepMs)) / 1000;
}

export class DriftTrack {
  offset = 0;
  tiles: DriftTile[] = [];
  nextKey = 0;
  private readonly width: number;
  private readonly gap: number;
  private readonly getAspect: (item: MediaItem) => number;
  private readonly next: () => MediaItem | undefined;

  constructor(width: number, gap: number, getAspect: (item: MediaItem) => number, next: () => MediaItem | undefined) {
    this.width = width;
    this.gap = gap;
    this.getAspect = getAspect;
    this.next = next;
  }

  private heightOf(item: MediaItem): number {
    return Math.max(1, Math.round(this.width * this.getAspect(item)));
  }

  /** Brings the tiles in step with the band around the offset; true when the tile list changed. */
  fill(viewHeight: number, overscan: number): boolean {
    const top = this.offset - overscan;
    const bottom = this.offset + viewHeight + overscan;
    const kept = this.tiles.filter((tile) => tile.y + tile.height > top && tile.y < bottom);
    let changed = kept.length !== this.tiles.length;
    this.tiles = kept;
    const last = kept[kept.length - 1];
    let cursor = last ? last.y + last.height + this.gap : this.offset;
    while (cursor < bottom) {
      const item = this.next();
      if (item === undefined) return changed;
      const height = this.heightOf(item);
      this.nextKey += 1;
      this.tiles.push({ key: this.nextKey, item, y: cursor, height });
      cursor += height + this.gap;
      changed = true;
    }
    while (this.tiles.length > 0 && this.tiles[0]!.y > top) {
      const item = this.next();
      if (item === undefined) return changed;
      const height = this.heightOf(item);
      this.nextKey += 1;
      this.tiles.unshift({ key: this.nextKey, item, y: this.tiles[0]!.y - this.gap - height, height });
      changed = true;
    }
    return changed;
  }
}
