// The benchmark page: the real VirtualGrid over a generated list, and the same list laid out by a
// plain CSS-columns page without virtualisation as the peer. In Chromium the runner drives it
// through the functions put on `window.gridBench`; in the program's own web view (WebKitGTK) it
// asks the native side for its settings, measures itself and reports the same figures.
import type { Root } from "react-dom/client";
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import "../../src/style/global.css";
import { layoutItems, type LayoutCache } from "../../src/grid/incrementalLayout";
import { layoutMasonry } from "../../src/grid/masonry";
import { VirtualGrid } from "../../src/grid/VirtualGrid";

interface Item {
  id: number;
  width: number;
  height: number;
}

function makeItems(count: number, from = 0): Item[] {
  let seed = 12345 + from;
  const next = () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 2 ** 32;
  };
  return Array.from({ length: count }, (_, i) => ({ id: from + i, width: 400 + Math.floor(next() * 1600), height: 400 + Math.floor(next() * 1600) }));
}

const getAspect = (item: Item) => item.height / item.width;
const getKey = (item: Item) => item.id;
const renderItem = (item: Item) => <div style={{ width: "100%", height: "100%", background: `hsl(${item.id % 360} 40% 40%)` }} />;

export interface Timing {
  best: number;
  median: number;
}
// The best run shows the work itself; the median shows what a busy machine made of it.
const timing = (values: number[]): Timing => {
  const sorted = [...values].sort((a, b) => a - b);
  return { best: sorted[0]!, median: sorted[Math.floor(sorted.length / 2)]! };
};

let setGridItems: ((items: Item[]) => void) | null = null;
let gridRoot: Root | null = null;

function Grid({ initial }: { initial: Item[] }) {
  const [items, setItems] = useState(initial);
  setGridItems = setItems;
  return <VirtualGrid items={items} getKey={getKey} getAspect={getAspect} minColumnWidth={280} gap={12} topGap={0} radius={10} label="bench" renderItem={renderItem} />;
}

const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

// A message posted while a frame's callbacks run is handled once that frame's rendering update
// (style, layout, the paint of its layers) and the tasks queued before it (the grid's own render
// after a scroll) have run: the time then closes the main thread's work for the frame.
function afterFrameWork(): Promise<number> {
  const channel = new MessageChannel();
  return new Promise<number>((resolve) => {
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve(performance.now());
    };
    channel.port2.postMessage(null);
  });
}

const bench = {
  /** Times of a full layout pass over the aspects of `count` items. */
  layout(count: number, runs = 9): Timing {
    const items = makeItems(count);
    const times: number[] = [];
    for (let r = 0; r < runs; r++) {
      const start = performance.now();
      const aspects = new Float64Array(items.length);
      for (let i = 0; i < items.length; i++) aspects[i] = getAspect(items[i]!);
      layoutMasonry(aspects, 1280, 280, 12, 0);
      times.push(performance.now() - start);
    }
    return timing(times);
  },

  /** Times of the grid's layout step when a page of `page` items arrives after `count` items. */
  append(count: number, page: number, runs = 21): Timing {
    const times: number[] = [];
    let items = makeItems(count);
    const cache: { current: LayoutCache<Item> | null } = { current: null };
    layoutItems(cache, items, getAspect, 1280, 280, 12, 0);
    for (let r = 0; r < runs; r++) {
      const next = items.concat(makeItems(page, items.length));
      const start = performance.now();
      layoutItems(cache, next, getAspect, 1280, 280, 12, 0);
      times.push(performance.now() - start);
      items = next;
    }
    return timing(times);
  },

  /** Mounts the grid with `count` items; returns the time to the first committed render. */
  mountGrid(count: number): number {
    const items = makeItems(count);
    const start = performance.now();
    gridRoot = createRoot(document.getElementById("root")!);
    flushSync(() => gridRoot!.render(<Grid initial={items} />));
    document.body.getBoundingClientRect();
    return performance.now() - start;
  },

  setItems(count: number) {
    flushSync(() => setGridItems?.(makeItems(count)));
  },

  /**
   * Scrolls the grid from top to bottom by `step` px per frame. `frames` are the intervals between
   * frames; where the engine holds frames to the display's refresh they never go below it, so
   * `work` is each frame's main-thread work: from the frame's time stamp to the end of the
   * rendering update and tasks it started. Also the most cells seen.
   */
  async scrollPass(step: number): Promise<{ frames: number[]; work: number[]; maxCells: number }> {
    const scroller = document.querySelector<HTMLElement>(".vgrid-scroller")!;
    const canvas = document.querySelector<HTMLElement>(".vgrid-canvas")!;
    scroller.scrollTop = 0;
    await frame();
    const frames: number[] = [];
    const ends: Promise<number>[] = [];
    const starts: number[] = [];
    let maxCells = canvas.childElementCount;
    // Resumed within the frame's callbacks, before its rendering update.
    let last = await frame();
    const end = scroller.scrollHeight - scroller.clientHeight;
    while (scroller.scrollTop < end) {
      scroller.scrollTop = Math.min(end, scroller.scrollTop + step);
      starts.push(last);
      ends.push(afterFrameWork());
      const now = await frame();
      frames.push(now - last);
      last = now;
      maxCells = Math.max(maxCells, canvas.childElementCount);
    }
    const work = (await Promise.all(ends)).map((at, i) => at - starts[i]!);
    return { frames, work, maxCells };
  },

  /** Every engine's figures: layout, one appended page, first render, and a timed pass from top to
   * bottom at `step` px per frame after one quick warm-up pass at `warmupStep`. */
  async measure(count: number, step: number, warmupStep: number) {
    const layout = bench.layout(count);
    const append = bench.append(count, 200);
    const mountMs = bench.mountGrid(count);
    // The warm-up pass makes the timed pass measure compiled code.
    const warm = await bench.scrollPass(warmupStep);
    const timed = await bench.scrollPass(step);
    return { layout, append, mountMs, frames: timed.frames, work: timed.work, maxCells: Math.max(warm.maxCells, timed.maxCells) };
  },

  unmountGrid() {
    gridRoot?.unmount();
    gridRoot = null;
  },

  /** The peer: every item as a box in a CSS-columns container; time to the first complete layout. */
  cssColumns(count: number): number {
    const items = makeItems(count);
    const root = document.getElementById("root")!;
    root.replaceChildren();
    const start = performance.now();
    const container = document.createElement("div");
    container.style.cssText = "column-width:280px;column-gap:12px;padding:0 12px;height:100%;overflow-y:auto";
    const fragment = document.createDocumentFragment();
    for (const item of items) {
      const box = document.createElement("div");
      box.style.cssText = `aspect-ratio:${item.width}/${item.height};margin-bottom:12px;break-inside:avoid;border-radius:10px;background:hsl(${item.id % 360} 40% 40%)`;
      fragment.appendChild(box);
    }
    container.appendChild(fragment);
    root.appendChild(container);
    void container.scrollHeight;
    return performance.now() - start;
  },
};

declare global {
  interface Window {
    gridBench: typeof bench;
  }
}
window.gridBench = bench;

interface Host {
  invoke(command: string, args: object): Promise<unknown>;
}
interface Setup {
  items: number;
  step: number;
  warmupStep: number;
}

// In the program's web view: the same measurements, then the peer on the emptied page.
async function measureInHost(host: Host) {
  const setup = (await host.invoke("bench_setup", {})) as Setup;
  const figures = await bench.measure(setup.items, setup.step, setup.warmupStep);
  bench.unmountGrid();
  const cssColumnsMs = bench.cssColumns(setup.items);
  await host.invoke("bench_report", { figures: { ...figures, cssColumnsMs } });
}

const host = (window as { __QUORVANE_HOST__?: Host }).__QUORVANE_HOST__;
if (host) void measureInHost(host);
