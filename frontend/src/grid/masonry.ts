// The masonry arithmetic shared by the library, the Civitai board and the carousel. Boxes live in
// typed arrays so a list of a hundred thousand items costs one linear pass and no per-item
// objects; appending items continues the same pass, so it gives exactly what a full pass gives.

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Height divided by width; a square when either side is unknown. */
export function aspectOf(width: number, height: number): number {
  return width > 0 && height > 0 ? height / width : 1;
}

/** The number of columns of at least `minWidth` that fit with `gap` at both outer edges and between them. */
export function columnCount(width: number, minWidth: number, gap: number): number {
  return Math.max(1, Math.floor((width - 2 * gap + gap) / (minWidth + gap)));
}

/** On macOS the first row starts at the very top, except in full screen. */
export function topGapFor(gap: number, fullscreen: boolean, userAgent: string = navigator.userAgent): number {
  return userAgent.includes("Windows") || fullscreen ? gap : 0;
}

function grow(array: Int32Array<ArrayBuffer>, needed: number): Int32Array<ArrayBuffer> {
  if (needed <= array.length) return array;
  const next = new Int32Array(Math.max(needed, array.length * 2, 64));
  next.set(array);
  return next;
}

export class MasonryLayout {
  readonly columns: number;
  readonly columnWidth: number;
  readonly gap: number;
  /** Number of laid-out items. */
  count = 0;
  private xs = new Int32Array(0);
  private ys = new Int32Array(0);
  private widths = new Int32Array(0);
  private heights = new Int32Array(0);
  // Running height of each column, and the items of each column in top-to-bottom order: both let
  // the visible band be found by binary search instead of a walk over every box.
  private readonly running: Float64Array;
  private readonly lefts: Float64Array;
  private readonly members: Int32Array<ArrayBuffer>[];
  private readonly memberCounts: Int32Array;

  constructor(width: number, minColumnWidth: number, gap: number, topOffset: number = gap) {
    const n = columnCount(width, minColumnWidth, gap);
    this.columns = n;
    this.gap = gap;
    this.columnWidth = Math.max(0, (width - 2 * gap - gap * (n - 1)) / n);
    this.running = new Float64Array(n).fill(topOffset);
    this.lefts = new Float64Array(n);
    for (let i = 0; i < n; i++) this.lefts[i] = gap + i * (this.columnWidth + gap);
    this.members = Array.from({ length: n }, () => new Int32Array(0));
    this.memberCounts = new Int32Array(n);
  }

  /** Lays out the aspects after the ones already placed (items appended at the end). */
  append(aspects: ArrayLike<number>, from: number = this.count): void {
    const total = this.count + (aspects.length - from);
    const xs = (this.xs = grow(this.xs, total));
    const ys = (this.ys = grow(this.ys, total));
    const widths = (this.widths = grow(this.widths, total));
    const heights = (this.heights = grow(this.heights, total));
    const { running, lefts, members, memberCounts, columnWidth: c, gap: g, columns: n } = this;
    // A column's edges are the same for every tile in it.
    const columnX = new Int32Array(n);
    const columnW = new Int32Array(n);
    for (let i = 0; i < n; i++) {
      columnX[i] = Math.round(lefts[i]!);
      columnW[i] = Math.round(lefts[i]! + c) - columnX[i]!;
    }
    let index = this.count;
    for (let k = from; k < aspects.length; k++, index++) {
      let column = 0;
      let lowest = running[0]!;
      for (let i = 1; i < n; i++) {
        const h = running[i]!;
        if (h < lowest) {
          lowest = h;
          column = i;
        }
      }
      const y1 = lowest + c * (aspects[k] as number);
      running[column] = y1 + g;
      // Both edges are rounded on their own, so neighbours meet exactly when the gap is 0.
      const y = Math.round(lowest);
      xs[index] = columnX[column]!;
      ys[index] = y;
      widths[index] = columnW[column]!;
      heights[index] = Math.round(y1) - y;
      const slot = memberCounts[column]!;
      let list = members[column]!;
      if (slot === list.length) list = members[column] = grow(list, slot + 1);
      list[slot] = index;
      memberCounts[column] = slot + 1;
    }
    this.count = index;
  }

  /** The content height: 0 without items, else the largest running height rounded up (one gap below the lowest tile). */
  get height(): number {
    if (this.count === 0) return 0;
    let highest = 0;
    for (const h of this.running) highest = Math.max(highest, h);
    return Math.ceil(highest);
  }

  box(index: number): Box {
    return { x: this.xs[index]!, y: this.ys[index]!, width: this.widths[index]!, height: this.heights[index]! };
  }

  get boxes(): Box[] {
    return Array.from({ length: this.count }, (_, i) => this.box(i));
  }

  /** The indexes, in item order, of the boxes with y < bottom and y + height > top. */
  visibleIndexes(top: number, bottom: number): number[] {
    const out: number[] = [];
    for (let column = 0; column < this.columns; column++) {
      const list = this.members[column]!;
      const size = this.memberCounts[column]!;
      // Tiles of one column are stacked, so their bottoms grow with their order.
      let lo = 0;
      let hi = size;
      while (lo < hi) {
        const mid = (lo + hi) >>> 1;
        const i = list[mid]!;
        if (this.ys[i]! + this.heights[i]! > top) hi = mid;
        else lo = mid + 1;
      }
      for (let k = lo; k < size; k++) {
        const i = list[k]!;
        if (this.ys[i]! >= bottom) break;
        if (this.ys[i]! + this.heights[i]! > top) out.push(i);
      }
    }
    return out.sort((a, b) => a - b);
  }
}

/** A full layout pass over the aspects. */
export function layoutMasonry(
  aspects: ArrayLike<number>,
  width: number,
  minColumnWidth: number,
  gap: number,
  topOffset: number = gap,
): MasonryLayout {
  const layout = new MasonryLayout(width, minColumnWidth, gap, topOffset);
  layout.append(aspects, 0);
  return layout;
}

/** `visibleIndexes` over a layout's boxes. */
export function visibleIndexes(layout: MasonryLayout, top: number, bottom: number): number[] {
  return layout.visibleIndexes(top, bottom);
}
