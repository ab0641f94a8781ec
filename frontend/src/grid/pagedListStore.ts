// The cursor-paged list behind a grid. Views read it through useSyncExternalStore; at most one
// fetch is in flight, a reset drops the outcome of an older fetch through the generation counter,
// and a refresh asked for while busy runs once afterwards.
import { normalizeError } from "../bridge/callCommand";

export interface PagedSnapshot<T> {
  items: T[];
  total: number | null;
  loading: boolean;
  loaded: boolean;
  done: boolean;
  error: string | null;
}

export interface Page<T, C> {
  items: T[];
  nextCursor: C | null;
  total?: number | null | undefined;
}

export interface PagedListOptions<T, C> {
  fetchPage: (cursor: C | null, limit: number) => Promise<Page<T, C>>;
  getId: (item: T) => unknown;
  pageSize: number;
  maxPageSize?: number | undefined;
}

/**
 * The existing list with the incoming items appended whose id is new; the very existing list when
 * nothing new arrived, so views that compare by identity do not redraw.
 */
export function mergeById<T>(existing: T[], incoming: readonly T[], getId: (item: T) => unknown): T[] {
  if (incoming.length === 0) return existing;
  const seen = new Set<unknown>();
  for (const item of existing) seen.add(getId(item));
  let merged: T[] | null = null;
  for (const item of incoming) {
    const id = getId(item);
    if (seen.has(id)) continue;
    seen.add(id);
    (merged ??= existing.slice()).push(item);
  }
  return merged ?? existing;
}

const emptySnapshot = <T>(): PagedSnapshot<T> => ({ items: [], total: null, loading: false, loaded: false, done: false, error: null });

interface Mapped<T, C> {
  items: T[];
  total: number | null;
  next: C | null;
}

export class PagedListStore<T, C = unknown> {
  private snapshot: PagedSnapshot<T> = emptySnapshot();
  private cursor: C | null = null;
  private generation = 0;
  private busy = false;
  private refreshQueued = false;
  private readonly listeners = new Set<() => void>();
  private readonly options: PagedListOptions<T, C>;

  constructor(options: PagedListOptions<T, C>) {
    this.options = options;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): PagedSnapshot<T> => this.snapshot;

  reset = (): void => {
    this.generation += 1;
    this.cursor = null;
    this.busy = false;
    this.refreshQueued = false;
    this.publish(emptySnapshot());
    this.loadMore();
  };

  loadMore = (): void => {
    const { busy, snapshot } = this;
    if (busy || snapshot.done || snapshot.error !== null) return;
    const first = this.cursor === null;
    const cursor = this.cursor;
    this.run(async () => {
      const page = await this.options.fetchPage(cursor, this.options.pageSize);
      // Merged with the list as it is when the answer arrives.
      return {
        items: mergeById(this.snapshot.items, page.items, this.options.getId),
        total: first ? (page.total ?? null) : this.snapshot.total,
        next: page.nextCursor,
      };
    });
  };

  refresh = (): void => {
    if (this.busy) {
      this.refreshQueued = true;
      return;
    }
    if (!this.snapshot.loaded) {
      this.reset();
      return;
    }
    const wanted = Math.max(this.snapshot.items.length, this.options.pageSize);
    this.run(() => this.collect(wanted));
  };

  retry = (): void => {
    if (this.busy) return;
    if (this.snapshot.items.length === 0) {
      this.reset();
      return;
    }
    this.publish({ ...this.snapshot, error: null });
    this.loadMore();
  };

  update = (id: unknown, replace: (item: T) => T): void => {
    const { getId } = this.options;
    this.publish({ ...this.snapshot, items: this.snapshot.items.map((item) => (getId(item) === id ? replace(item) : item)) });
  };

  private async collect(wanted: number): Promise<Mapped<T, C>> {
    const { fetchPage, getId, pageSize } = this.options;
    const maxPageSize = this.options.maxPageSize ?? pageSize;
    let items: T[] = [];
    let cursor: C | null = null;
    let total: number | null = null;
    let first = true;
    for (;;) {
      const page: Page<T, C> = await fetchPage(cursor, Math.min(maxPageSize, Math.max(1, wanted - items.length)));
      items = mergeById(items, page.items, getId);
      if (first) total = page.total ?? null;
      first = false;
      cursor = page.nextCursor;
      if (cursor === null || items.length >= wanted) break;
    }
    return { items, total, next: cursor };
  }

  private run(fetch: () => Promise<Mapped<T, C>>): void {
    const generation = this.generation;
    this.busy = true;
    this.publish({ ...this.snapshot, loading: true });
    fetch().then(
      (mapped) => {
        if (generation !== this.generation) return;
        this.busy = false;
        this.cursor = mapped.next;
        this.publish({ items: mapped.items, total: mapped.total, loading: false, loaded: true, done: mapped.next === null, error: null });
        this.runQueuedRefresh();
      },
      (error: unknown) => {
        if (generation !== this.generation) return;
        this.busy = false;
        this.publish({ ...this.snapshot, loading: false, loaded: true, error: normalizeError(error).message });
        this.runQueuedRefresh();
      },
    );
  }

  private runQueuedRefresh(): void {
    if (!this.refreshQueued) return;
    this.refreshQueued = false;
    this.refresh();
  }

  private publish(snapshot: PagedSnapshot<T>): void {
    this.snapshot = snapshot;
    for (const listener of [...this.listeners]) listener();
  }
}
