// Decides which registered videos play: at most `limit`, only those the user sees well or points
// at, and none while paused. Every visibility, pointer or option change in one script task ends
// in a single decision.
import type { VideoPlayback } from "../bridge/types";
import { pickActive, type PlaybackCandidate } from "./pickActive";

export interface PlaybackOptions {
  mode: VideoPlayback;
  limit: number;
  paused: boolean;
}

export interface VisibilityChange {
  target: Element;
  intersecting: boolean;
  /** Share of the element that is visible, 0 to 1. */
  ratio: number;
  visibleHeight: number;
  viewportHeight: number;
}

export interface VisibilitySource {
  observe(element: Element): void;
  unobserve(element: Element): void;
  disconnect(): void;
}

/** The outside world the scheduler reads; tests replace it with a scripted one. */
export interface PlaybackEnvironment {
  createObserver(onBatch: (changes: VisibilityChange[]) => void): VisibilitySource;
  now(): number;
  setTimer(run: () => void, ms: number): number;
  clearTimer(id: number): void;
  /** Runs `run` after the current script task has finished. */
  queue(run: () => void): void;
  distanceToCentre(element: Element): number;
  isHovered(element: Element): boolean;
}

export const dwellMs = 300;
const visibleShare = 0.5;
const thresholds = [0, 0.25, 0.5, 0.75, 1];

export const browserEnvironment: PlaybackEnvironment = {
  createObserver(onBatch) {
    const observer = new IntersectionObserver(
      (entries) =>
        onBatch(
          entries.map((entry) => ({
            target: entry.target,
            intersecting: entry.isIntersecting,
            ratio: entry.intersectionRatio,
            visibleHeight: entry.intersectionRect.height,
            viewportHeight: entry.rootBounds?.height ?? window.innerHeight,
          })),
        ),
      { threshold: thresholds },
    );
    return observer;
  },
  now: () => performance.now(),
  setTimer: (run, ms) => window.setTimeout(run, ms),
  clearTimer: (id) => window.clearTimeout(id),
  queue: (run) => void window.setTimeout(run, 0),
  distanceToCentre(element) {
    const box = element.getBoundingClientRect();
    return Math.hypot(box.left + box.width / 2 - window.innerWidth / 2, box.top + box.height / 2 - window.innerHeight / 2);
  },
  isHovered(element) {
    try {
      return element.matches(":hover");
    } catch {
      return false;
    }
  },
};

interface Slot {
  id: number;
  element: Element;
  onChange: (playing: boolean) => void;
  intersecting: boolean;
  visibleSince: number | null;
  hovered: boolean;
  timer: number | null;
  onEnter: () => void;
  onLeave: () => void;
}

export class PlaybackScheduler {
  private readonly slots = new Map<Element, Slot>();
  private readonly active = new Set<number>();
  private options: PlaybackOptions = { mode: "poster", limit: 0, paused: true };
  private observer: VisibilitySource | null = null;
  private scheduled = false;
  private nextId = 1;
  private disposed = false;
  private readonly env: PlaybackEnvironment;

  constructor(env: PlaybackEnvironment = browserEnvironment) {
    this.env = env;
  }

  setOptions(options: PlaybackOptions): void {
    this.options = options;
    this.queueUpdate();
  }

  register(element: Element, onChange: (playing: boolean) => void): () => void {
    const previous = this.slots.get(element);
    if (previous) this.forget(previous);
    const slot: Slot = {
      id: this.nextId++,
      element,
      onChange,
      intersecting: false,
      visibleSince: null,
      hovered: this.env.isHovered(element),
      timer: null,
      onEnter: () => this.setHovered(slot, true),
      onLeave: () => this.setHovered(slot, false),
    };
    this.slots.set(element, slot);
    element.addEventListener("pointerenter", slot.onEnter);
    element.addEventListener("pointerleave", slot.onLeave);
    this.observer ??= this.env.createObserver((changes) => this.onVisibility(changes));
    this.observer.observe(element);
    if (slot.hovered) this.queueUpdate();
    return () => {
      // A newer registration of the same element owns the slot now.
      if (this.slots.get(element) !== slot) return;
      const wasActive = this.active.has(slot.id);
      this.forget(slot);
      if (wasActive) {
        slot.onChange(false);
        this.queueUpdate();
      }
    };
  }

  dispose(): void {
    this.disposed = true;
    this.observer?.disconnect();
    this.observer = null;
    for (const slot of this.slots.values()) this.detach(slot);
    this.slots.clear();
    this.active.clear();
  }

  private forget(slot: Slot): void {
    this.detach(slot);
    this.observer?.unobserve(slot.element);
    this.slots.delete(slot.element);
    this.active.delete(slot.id);
  }

  private detach(slot: Slot): void {
    slot.element.removeEventListener("pointerenter", slot.onEnter);
    slot.element.removeEventListener("pointerleave", slot.onLeave);
    if (slot.timer !== null) this.env.clearTimer(slot.timer);
    slot.timer = null;
  }

  private setHovered(slot: Slot, hovered: boolean): void {
    if (slot.hovered === hovered) return;
    slot.hovered = hovered;
    this.queueUpdate();
  }

  private onVisibility(changes: VisibilityChange[]): void {
    const now = this.env.now();
    for (const change of changes) {
      const slot = this.slots.get(change.target);
      if (!slot) continue;
      slot.intersecting = change.intersecting;
      // A tile taller than the window counts once it fills half of it.
      const visible =
        change.intersecting && (change.ratio >= visibleShare || change.visibleHeight >= visibleShare * change.viewportHeight);
      if (visible && slot.visibleSince === null) {
        slot.visibleSince = now;
        if (slot.timer !== null) this.env.clearTimer(slot.timer);
        slot.timer = this.env.setTimer(() => {
          slot.timer = null;
          this.queueUpdate();
        }, dwellMs);
      } else if (!visible) {
        slot.visibleSince = null;
        if (slot.timer !== null) this.env.clearTimer(slot.timer);
        slot.timer = null;
      }
    }
    this.queueUpdate();
  }

  private queueUpdate(): void {
    if (this.scheduled || this.disposed) return;
    this.scheduled = true;
    this.env.queue(() => {
      this.scheduled = false;
      if (!this.disposed) this.update();
    });
  }

  private update(): void {
    const { mode, limit, paused } = this.options;
    let chosen = new Set<number>();
    if (!paused) {
      const candidates: PlaybackCandidate[] = [];
      for (const slot of this.slots.values()) {
        if (!slot.intersecting) continue;
        candidates.push({ id: slot.id, visibleSince: slot.visibleSince, hovered: slot.hovered, distance: this.env.distanceToCentre(slot.element) });
      }
      chosen = pickActive(candidates, this.active, mode, limit, dwellMs, this.env.now());
    }
    for (const slot of [...this.slots.values()]) {
      const playing = chosen.has(slot.id);
      if (playing === this.active.has(slot.id)) continue;
      if (playing) this.active.add(slot.id);
      else this.active.delete(slot.id);
      slot.onChange(playing);
    }
  }
}
