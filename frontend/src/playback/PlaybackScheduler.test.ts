import { beforeEach, describe, expect, it } from "vitest";
import { PlaybackScheduler, type PlaybackEnvironment, type VisibilityChange } from "./PlaybackScheduler";

/** A scripted world: a clock moved by hand, timers fired by the clock, and queued updates run on `flush`. */
function fakeEnvironment() {
  let now = 0;
  let nextTimer = 1;
  const timers = new Map<number, { at: number; run: () => void }>();
  const queued: (() => void)[] = [];
  let onBatch: ((changes: VisibilityChange[]) => void) | null = null;
  const observed = new Set<Element>();
  const distances = new Map<Element, number>();
  let reads = 0;
  const env: PlaybackEnvironment = {
    createObserver(callback) {
      onBatch = callback;
      return { observe: (e) => void observed.add(e), unobserve: (e) => void observed.delete(e), disconnect: () => observed.clear() };
    },
    now: () => now,
    setTimer(run, ms) {
      timers.set(nextTimer, { at: now + ms, run });
      return nextTimer++;
    },
    clearTimer: (id) => void timers.delete(id),
    queue: (run) => void queued.push(run),
    distanceToCentre(element) {
      reads++;
      return distances.get(element) ?? 0;
    },
    isHovered: () => false,
  };
  return {
    env,
    distances,
    observed,
    get queuedCount() {
      return queued.length;
    },
    get reads() {
      return reads;
    },
    see(element: Element, visible: boolean) {
      onBatch?.([{ target: element, intersecting: visible, ratio: visible ? 1 : 0, visibleHeight: visible ? 100 : 0, viewportHeight: 800 }]);
    },
    advance(ms: number) {
      now += ms;
      for (const [id, timer] of [...timers]) {
        if (timer.at <= now) {
          timers.delete(id);
          timer.run();
        }
      }
    },
    flush() {
      while (queued.length > 0) queued.shift()!();
    },
  };
}

function tiles(count: number) {
  return Array.from({ length: count }, () => document.createElement("div"));
}

describe("PlaybackScheduler", () => {
  let world: ReturnType<typeof fakeEnvironment>;
  let scheduler: PlaybackScheduler;
  let playing: Map<Element, boolean>;
  let told: number;
  const register = (element: Element) =>
    scheduler.register(element, (value) => {
      told++;
      playing.set(element, value);
    });
  const playingCount = () => [...playing.values()].filter(Boolean).length;

  beforeEach(() => {
    world = fakeEnvironment();
    scheduler = new PlaybackScheduler(world.env);
    scheduler.setOptions({ mode: "autoplay", limit: 10, paused: false });
    playing = new Map();
    told = 0;
  });

  it("never starts a tile that passes through the view in under 300 ms", () => {
    const [tile] = tiles(1);
    register(tile!);
    world.see(tile!, true);
    world.advance(250);
    world.see(tile!, false);
    world.advance(500);
    world.flush();
    expect(told).toBe(0);
  });

  it("starts a tile once it has been visible for 300 ms", () => {
    const [tile] = tiles(1);
    register(tile!);
    world.see(tile!, true);
    world.flush();
    expect(playing.get(tile!)).toBeUndefined();
    world.advance(300);
    world.flush();
    expect(playing.get(tile!)).toBe(true);
  });

  it("with ten playing, a hovered eleventh starts and the farthest of the ten stops", () => {
    const all = tiles(11);
    all.forEach((tile, i) => {
      world.distances.set(tile, i === 10 ? 900 : i * 10);
      register(tile);
      world.see(tile, true);
    });
    world.advance(300);
    world.flush();
    expect(playingCount()).toBe(10);
    expect(playing.get(all[10]!)).toBeUndefined();
    all[10]!.dispatchEvent(new Event("pointerenter"));
    world.flush();
    expect(playing.get(all[10]!)).toBe(true);
    expect(playing.get(all[9]!)).toBe(false);
    expect(playingCount()).toBe(10);
  });

  it("stops every video while paused (hidden page) and plays them again when resumed", () => {
    const all = tiles(3);
    for (const tile of all) {
      register(tile);
      world.see(tile, true);
    }
    world.advance(300);
    world.flush();
    expect(playingCount()).toBe(3);
    scheduler.setOptions({ mode: "autoplay", limit: 10, paused: true });
    world.flush();
    expect(playingCount()).toBe(0);
    scheduler.setOptions({ mode: "autoplay", limit: 10, paused: false });
    world.flush();
    expect(playingCount()).toBe(3);
  });

  it("makes one decision for any number of changes in one task", () => {
    const all = tiles(30);
    for (const tile of all) register(tile);
    for (const tile of all) world.see(tile, true);
    scheduler.setOptions({ mode: "autoplay", limit: 10, paused: false });
    expect(world.queuedCount).toBe(1);
    world.flush();
    // One update reads the positions of the intersecting tiles once each.
    expect(world.reads).toBe(30);
  });

  it("tells an unregistered playing tile false, drops it from observation and frees its place", () => {
    const all = tiles(2);
    scheduler.setOptions({ mode: "autoplay", limit: 1, paused: false });
    world.distances.set(all[0]!, 0);
    world.distances.set(all[1]!, 50);
    const unregister = register(all[0]!);
    register(all[1]!);
    world.see(all[0]!, true);
    world.see(all[1]!, true);
    world.advance(300);
    world.flush();
    expect(playing.get(all[0]!)).toBe(true);
    unregister();
    expect(playing.get(all[0]!)).toBe(false);
    expect(world.observed.has(all[0]!)).toBe(false);
    world.flush();
    expect(playing.get(all[1]!)).toBe(true);
  });

  it("tells nobody anything after dispose", () => {
    const [tile] = tiles(1);
    register(tile!);
    world.see(tile!, true);
    scheduler.dispose();
    world.advance(1000);
    world.flush();
    expect(told).toBe(0);
    expect(world.observed.size).toBe(0);
  });
});
