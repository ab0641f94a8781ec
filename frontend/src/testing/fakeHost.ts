// A scripted stand-in for the injected native object, for unit tests of the page's own logic.
// End-to-end tests use the real native side instead.
import { vi } from "vitest";
import type { NativeHost, Unlisten } from "../host/host";

type Handler = (payload: unknown) => void;

export interface FakeHost extends NativeHost {
  calls: { command: string; args: Record<string, unknown> }[];
  /** Answers for commands: a value, or a function of the arguments; a thrown value rejects. */
  answers: Map<string, (args: Record<string, unknown>) => unknown>;
  emit(event: string, payload?: unknown): void;
  resize(): void;
  listeners(event: string): number;
  /**
   * From now on subscriptions stand only once the returned function is called, as the native side
   * confirms them a round trip later; an event emitted before reaches no one.
   */
  holdSubscriptions(): () => void;
  fullscreen: boolean;
  /** Tells the page that another window now covers its window whole, or no longer does. */
  cover(covered: boolean): void;
}

export function installFakeHost(): FakeHost {
  const handlers = new Map<string, Set<Handler>>();
  const resizeHandlers = new Set<() => void>();
  const coveredHandlers = new Set<() => void>();
  let covered = false;
  const host: FakeHost = {
    calls: [],
    answers: new Map(),
    fullscreen: false,
    assetBase: "http://127.0.0.1:4000/secret",
    invoke: vi.fn(async (command: string, args: Record<string, unknown>) => {
      host.calls.push({ command, args });
      const answer = host.answers.get(command);
      if (!answer) throw `Command ${command} not found`;
      return answer(args);
    }),
    listen: vi.fn(async (event: string, handler: Handler) => {
      const set = handlers.get(event) ?? new Set();
      handlers.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    }),
    isFullscreen: vi.fn(async () => host.fullscreen),
    onResized: vi.fn(async (handler: () => void) => {
      resizeHandlers.add(handler);
      return () => resizeHandlers.delete(handler);
    }),
    isCovered: () => covered,
    onCoveredChanged(handler: () => void) {
      coveredHandlers.add(handler);
      return () => coveredHandlers.delete(handler);
    },
    cover(value) {
      covered = value;
      for (const handler of [...coveredHandlers]) handler();
    },
    emit(event, payload = null) {
      for (const handler of [...(handlers.get(event) ?? [])]) handler(payload);
    },
    resize() {
      for (const handler of [...resizeHandlers]) handler();
    },
    listeners: (event) => handlers.get(event)?.size ?? 0,
    holdSubscriptions() {
      const held: (() => void)[] = [];
      const subscribe = host.listen;
      host.listen = vi.fn((event: string, handler: Handler) => new Promise<Unlisten>((resolve) => held.push(() => resolve(subscribe(event, handler)))));
      return () => held.splice(0).forEach((confirm) => confirm());
    },
  };
  window.__QUORVANE_HOST__ = host;
  return host;
}

export const defaultSettings = {
  theme: "system",
  language: "system",
  tileGap: false,
  minColumnWidth: 280,
  libraryVideoPlayback: "autoplay",
  civitaiVideoPlayback: "autoplay",
  civitaiPeriod: "month",
  civitaiSort: "mostReactions",
  civitaiBrowsingLevel: 3,
  civitaiFavoritesDir: null,
  desktopBackgroundOnStartup: false,
} as const;

/** Stubs matchMedia with switchable answers per query. */
export function stubMatchMedia(initial: Record<string, boolean> = {}) {
  const state = new Map(Object.entries(initial));
  const lists = new Map<string, Set<() => void>>();
  vi.stubGlobal("matchMedia", (query: string) => ({
    get matches() {
      return state.get(query) ?? false;
    },
    media: query,
    addEventListener: (_: string, fn: () => void) => {
      const set = lists.get(query) ?? new Set();
      lists.set(query, set);
      set.add(fn);
    },
    removeEventListener: (_: string, fn: () => void) => lists.get(query)?.delete(fn),
  }));
  return {
    set(query: string, value: boolean) {
      state.set(query, value);
      for (const fn of [...(lists.get(query) ?? [])]) fn();
    },
  };
}
