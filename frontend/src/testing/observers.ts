// jsdom has no layout observers. These stand-ins record what is observed, so tests can report a
// size or visibility change by hand; the page code uses the browser's own in real runs.

export class TestResizeObserver {
  static readonly live = new Set<TestResizeObserver>();
  readonly targets = new Set<Element>();
  private readonly callback: ResizeObserverCallback;

  constructor(callback: ResizeObserverCallback) {
    this.callback = callback;
    TestResizeObserver.live.add(this);
  }
  observe(target: Element) {
    this.targets.add(target);
  }
  unobserve(target: Element) {
    this.targets.delete(target);
  }
  disconnect() {
    this.targets.clear();
    TestResizeObserver.live.delete(this);
  }
  /** Tells every observer of the element that its size changed. */
  static resized(target: Element) {
    for (const observer of [...TestResizeObserver.live]) {
      if (observer.targets.has(target)) observer.callback([], observer as unknown as ResizeObserver);
    }
  }
}

export class TestIntersectionObserver {
  static readonly live = new Set<TestIntersectionObserver>();
  readonly targets = new Set<Element>();
  readonly root = null;
  readonly rootMargin = "0px";
  readonly thresholds: readonly number[] = [];

  constructor(_callback: IntersectionObserverCallback) {
    TestIntersectionObserver.live.add(this);
  }
  observe(target: Element) {
    this.targets.add(target);
  }
  unobserve(target: Element) {
    this.targets.delete(target);
  }
  disconnect() {
    this.targets.clear();
    TestIntersectionObserver.live.delete(this);
  }
  takeRecords(): IntersectionObserverEntry[] {
    return [];
  }
}

/** Sets a fixed client size on an element (jsdom lays nothing out). */
export function setClientSize(element: Element, width: number, height: number) {
  Object.defineProperty(element, "clientWidth", { configurable: true, get: () => width });
  Object.defineProperty(element, "clientHeight", { configurable: true, get: () => height });
}
