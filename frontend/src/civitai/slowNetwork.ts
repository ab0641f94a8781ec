// Watches the clips that autoplay on the Civitai board. When two of the last four watched clips
// were slow, the page switches Civitai videos to hover for the rest of its life: clips that never
// start or keep stalling make the board feel broken, and the network will not recover mid-session
// often enough to be worth flapping back and forth.
import { useEffect, useMemo, useRef, useSyncExternalStore } from "react";

export const startLimitMs = 6000;
export const stallLimitMs = 3000;
const windowSize = 4;
const slowThreshold = 2;

export interface Timers {
  set: (callback: () => void, ms: number) => unknown;
  clear: (handle: unknown) => void;
}

const browserTimers: Timers = {
  set: (callback, ms) => setTimeout(callback, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** One watched clip; reports slow or fine at most once. */
export class ClipWatch {
  private started = false;
  private done = false;
  private startTimer: unknown;
  private stallTimer: unknown = null;

  constructor(
    private readonly report: (slow: boolean) => void,
    private readonly timers: Timers = browserTimers,
  ) {
    this.startTimer = timers.set(() => this.finish(true), startLimitMs);
  }

  playing(): void {
    this.started = true;
    this.cancelTimers();
  }

  waiting(): void {
    if (this.done || !this.started || this.stallTimer !== null) return;
    this.stallTimer = this.timers.set(() => this.finish(true), stallLimitMs);
  }

  stop(): void {
    if (this.started) this.finish(false);
    this.done = true;
    this.cancelTimers();
  }

  private finish(slow: boolean): void {
    if (this.done) return;
    this.done = true;
    this.cancelTimers();
    this.report(slow);
  }

  private cancelTimers(): void {
    if (this.startTimer !== null) this.timers.clear(this.startTimer);
    if (this.stallTimer !== null) this.timers.clear(this.stallTimer);
    this.startTimer = null;
    this.stallTimer = null;
  }
}

/** The page-wide latch; a class so tests can make a fresh one, the page uses `slowNetwork`. */
export class SlowNetworkLatch {
  private recent: boolean[] = [];
  private latched = false;
  private listeners = new Set<() => void>();
  private watchers = new Set<() => void>();

  readonly report = (slow: boolean): void => {
    if (this.latched) return;
    this.recent = [...this.recent, slow].slice(-windowSize);
    if (this.recent.filter(Boolean).length < slowThreshold) return;
    this.latched = true;
    for (const listener of [...this.listeners]) listener();
    for (const watcher of [...this.watchers]) watcher();
  };

  isLatched = (): boolean => this.latched;

  recentResults(): readonly boolean[] {
    return this.recent;
  }

  onSlowNetwork(listener: () => void): () => void {
    // A wrapper per registration, so the same function registered twice runs twice, like any list.
    const entry = () => listener();
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  }

  subscribe = (watcher: () => void): (() => void) => {
    this.watchers.add(watcher);
    return () => this.watchers.delete(watcher);
  };
}

export const slowNetwork = new SlowNetworkLatch();
export const reportClipResult = slowNetwork.report;

export function onSlowNetwork(listener: () => void): () => void {
  return slowNetwork.onSlowNetwork(listener);
}

/** The latch as a view value: the view re-renders when it latches. */
export function useSlowNetworkLatched(): boolean {
  return useSyncExternalStore(slowNetwork.subscribe, slowNetwork.isLatched);
}

export interface ClipWatchHandlers {
  onPlaying: () => void;
  onWaiting: () => void;
  onError: () => void;
}

/** While `watch` holds, one ClipWatch follows the clip; it stops when watching ends or the clip goes. */
export function useClipWatch(watch: boolean): ClipWatchHandlers {
  const current = useRef<ClipWatch | null>(null);
  useEffect(() => {
    if (!watch) return;
    const made = new ClipWatch(reportClipResult);
    current.current = made;
    return () => {
      made.stop();
      if (current.current === made) current.current = null;
    };
  }, [watch]);
  return useMemo(
    () => ({
      onPlaying: () => current.current?.playing(),
      onWaiting: () => current.current?.waiting(),
      onError: () => current.current?.stop(),
    }),
    [],
  );
}
