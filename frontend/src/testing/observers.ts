// jsdom has no layout observers. These stand-ins record what is observed, so tests can report a
// size or visibility change by hand; the page code uses the browser's own in real runs.

/** What both stand-ins share: the elements observed, and a register of the observers still connected. */
abstract class RecordingObserver {
  readonly targets = new Set<Element>();
  private readonly live: Set<RecordingObserver>;

  protected constructor(live: Set<RecordingObserver>) {
    this.live = live;
    live.add(this);
  }
  observe(target: Element) {
    this.targets.add(target);
  }
  unobserve(target: Element) {
    this.targets.delete(target);
  }
  disconnect() {
    this.targets.clear();
    this.live.delete(this);
  }
}

export class TestResizeObserver extends RecordingObserver {
  static readonly live = new Set<TestResizeObserver>();
  private readonly callback: ResizeObserverCallback;

  constructor(callback: ResizeObserverCallback) {
    super(TestResizeObserver.live);
    this.callback = callback;
  }
  /** Tells every observer of the element that its size changed. */
  static resized(target: Element) {
    for (const observer of [...TestResizeObserver.live]) {
      if (observer.targets.has(target)) observer.callback([], observer as unknown as ResizeObserver);
    }
  }
}

export class TestIntersectionObserver extends RecordingObserver {
  static readonly live = new Set<TestIntersectionObserver>();
  readonly root = null;
  readonly rootMargin = "0px";
  readonly thresholds: readonly number[] = [];
  private readonly callback: IntersectionObserverCallback;

  constructor(callback: IntersectionObserverCallback) {
    super(TestIntersectionObserver.live);
    this.callback = callback;
  }
  /** Tells every observer that all it observes is now wholly in view. */
  static showAll() {
    for (const observer of [...TestIntersectionObserver.live]) {
      const entries = [...observer.targets].map((target) => ({ target, isIntersecting: true, intersectionRatio: 1, intersectionRect: { height: 100 }, rootBounds: { height: 600 } }));
      observer.callback(entries as unknown as IntersectionObserverEntry[], observer as unknown as IntersectionObserver);
    }
  }
  takeRecords(): IntersectionObserverEntry[] {
    return [];
  }
}

/**
 * Makes elements with the given classes report fixed client sizes (jsdom lays nothing out; every
 * other element reports 0); returns the operation that undoes it.
 */
export function fixClientSizes(sizes: Record<string, { width: number; height: number }>): () => void {
  const sizeOf = (element: HTMLElement) => Object.entries(sizes).find(([name]) => element.classList.contains(name))?.[1];
  Object.defineProperty(HTMLElement.prototype, "clientWidth", {
    configurable: true,
    get(this: HTMLElement) {
      return sizeOf(this)?.width ?? 0;
    },
  });
  Object.defineProperty(HTMLElement.prototype, "clientHeight", {
    configurable: true,
    get(this: HTMLElement) {
      return sizeOf(this)?.height ?? 0;
    },
  });
  return () => {
    // The element prototype's own getters show through again.
    Reflect.deleteProperty(HTMLElement.prototype, "clientWidth");
    Reflect.deleteProperty(HTMLElement.prototype, "clientHeight");
  };
}
