import { describe, expect, it } from "vitest";
import { mergeById, PagedListStore, type Page } from "./pagedListStore";

interface Item {
  id: number;
}
const items = (from: number, count: number): Item[] => Array.from({ length: count }, (_, i) => ({ id: from + i }));

/** A fetch whose answers the test hands out one by one. */
function deferredFetches() {
  const pending: { cursor: number | null; limit: number; resolve: (page: Page<Item, number>) => void; reject: (e: unknown) => void }[] = [];
  const fetchPage = (cursor: number | null, limit: number) =>
    new Promise<Page<Item, number>>((resolve, reject) => pending.push({ cursor, limit, resolve, reject }));
  return { pending, fetchPage };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

function makeStore(pageSize = 200, maxPageSize = 500) {
  const fetches = deferredFetches();
  const store = new PagedListStore<Item, number>({ fetchPage: fetches.fetchPage, getId: (i) => i.id, pageSize, maxPageSize });
  return { store, ...fetches };
}

/** Answers every open fetch from a list of `size` items, cursor = index of the next item. */
async function serve(pending: ReturnType<typeof deferredFetches>["pending"], size: number) {
  while (pending.length > 0) {
    const call = pending.shift()!;
    const from = call.cursor ?? 0;
    const end = Math.min(size, from + call.limit);
    call.resolve({ items: items(from, end - from), nextCursor: end < size ? end : null, total: size });
    await settle();
  }
}

describe("mergeById", () => {
  const id = (i: Item) => i.id;
  it("returns the existing list itself when nothing new arrives", () => {
    const list = items(0, 3);
    expect(mergeById(list, [], id)).toBe(list);
    expect(mergeById(list, items(1, 2), id)).toBe(list);
  });
  it("appends only new ids, each once, in their order", () => {
    const list = items(0, 2);
    const merged = mergeById(list, [{ id: 1 }, { id: 5 }, { id: 5 }, { id: 3 }], id);
    expect(merged).not.toBe(list);
    expect(merged.map(id)).toEqual([0, 1, 5, 3]);
    expect(list.map(id)).toEqual([0, 1]);
  });
});

describe("PagedListStore", () => {
  it("loads the first page on reset with its total and the page size", async () => {
    const { store, pending } = makeStore();
    store.reset();
    expect(store.getSnapshot()).toMatchObject({ loading: true, loaded: false });
    expect(pending[0]).toMatchObject({ cursor: null, limit: 200 });
    await serve(pending, 1234);
    expect(store.getSnapshot()).toMatchObject({ total: 1234, loading: false, loaded: true, done: false, error: null });
    expect(store.getSnapshot().items).toHaveLength(200);
  });

  it("keeps the first page's total while further pages load", async () => {
    const { store, pending } = makeStore();
    store.reset();
    await serve(pending, 300);
    store.loadMore();
    pending.shift()!.resolve({ items: items(200, 100), nextCursor: null, total: 999 });
    await settle();
    expect(store.getSnapshot()).toMatchObject({ total: 300, done: true });
    store.loadMore();
    expect(pending).toHaveLength(0);
  });

  it("never shows the answer of a page that was under way when the store was reset", async () => {
    const { store, pending } = makeStore();
    store.reset();
    const stale = pending.shift()!;
    store.reset();
    stale.resolve({ items: items(900, 5), nextCursor: null, total: 5 });
    await settle();
    expect(store.getSnapshot()).toMatchObject({ items: [], loading: true, loaded: false });
    await serve(pending, 3);
    expect(store.getSnapshot().items.map((i) => i.id)).toEqual([0, 1, 2]);
  });

  it("runs one fetch at a time: loadMore while busy does nothing", async () => {
    const { store, pending } = makeStore();
    store.reset();
    store.loadMore();
    store.loadMore();
    expect(pending).toHaveLength(1);
  });

  it("runs a refresh asked for while busy once, after the page, over max(page size, items)", async () => {
    const { store, pending } = makeStore();
    store.reset();
    store.refresh();
    store.refresh();
    store.refresh();
    const first = pending.shift()!;
    first.resolve({ items: items(0, 200), nextCursor: 200, total: 1000 });
    await settle();
    expect(pending.map((p) => [p.cursor, p.limit])).toEqual([[null, 200]]);
    await serve(pending, 1000);
    expect(pending).toHaveLength(0);
    expect(store.getSnapshot().items).toHaveLength(200);
  });

  it("refreshes a list of 1,234 items in pages of 500, 500 and 234 and replaces the items", async () => {
    const { store, pending } = makeStore();
    store.reset();
    await serve(pending, 5000);
    for (let i = 0; i < 6; i++) {
      store.loadMore();
      await serve(pending, 1234);
    }
    expect(store.getSnapshot()).toMatchObject({ done: true });
    expect(store.getSnapshot().items).toHaveLength(1234);
    store.refresh();
    const limits: number[] = [];
    while (pending.length > 0) {
      limits.push(pending[0]!.limit);
      await serve([pending.shift()!], 2000);
    }
    expect(limits).toEqual([500, 500, 234]);
    expect(store.getSnapshot()).toMatchObject({ total: 2000, done: false });
    expect(store.getSnapshot().items).toHaveLength(1234);
  });

  it("blocks loadMore after an error until retry, which continues from the old cursor", async () => {
    const { store, pending } = makeStore();
    store.reset();
    await serve(pending, 1000);
    store.loadMore();
    pending.shift()!.reject({ code: "database", message: "disk gone" });
    await settle();
    expect(store.getSnapshot()).toMatchObject({ error: "disk gone", loading: false, loaded: true });
    expect(store.getSnapshot().items).toHaveLength(200);
    store.loadMore();
    expect(pending).toHaveLength(0);
    store.retry();
    expect(store.getSnapshot().error).toBeNull();
    expect(pending[0]).toMatchObject({ cursor: 200, limit: 200 });
    await serve(pending, 1000);
    expect(store.getSnapshot().items).toHaveLength(400);
  });

  it("resets on retry after a failed first page, and on refresh before anything loaded", async () => {
    const { store, pending } = makeStore();
    store.reset();
    pending.shift()!.reject("Command library_page not allowed by ACL");
    await settle();
    expect(store.getSnapshot()).toMatchObject({ items: [], loaded: true, error: "Command library_page not allowed by ACL" });
    store.retry();
    expect(store.getSnapshot()).toMatchObject({ loaded: false, loading: true, error: null });
    expect(pending[0]).toMatchObject({ cursor: null });
    const fresh = makeStore();
    fresh.store.refresh();
    expect(fresh.pending[0]).toMatchObject({ cursor: null, limit: 200 });
  });

  it("keeps the old items and shows the error when a refresh fails", async () => {
    const { store, pending } = makeStore();
    store.reset();
    await serve(pending, 1000);
    const before = store.getSnapshot().items;
    store.refresh();
    pending.shift()!.reject({ code: "io", message: "gone" });
    await settle();
    expect(store.getSnapshot().items).toBe(before);
    expect(store.getSnapshot().error).toBe("gone");
  });

  it("keeps the same item list when a page brings only known items, and tells every listener of each change", async () => {
    const { store, pending } = makeStore();
    let calls = 0;
    const stop = store.subscribe(() => calls++);
    store.reset();
    await serve(pending, 1000);
    const before = store.getSnapshot().items;
    store.loadMore();
    pending.shift()!.resolve({ items: items(0, 200), nextCursor: 400, total: null });
    await settle();
    expect(store.getSnapshot().items).toBe(before);
    expect(calls).toBe(5);
    stop();
    store.update(3, (i) => ({ ...i, id: 3 }));
    expect(calls).toBe(5);
  });

  it("replaces one item on update", async () => {
    const { store, pending } = makeStore();
    store.reset();
    await serve(pending, 3);
    const updated = { id: 1 };
    store.update(1, () => updated);
    expect(store.getSnapshot().items[1]).toBe(updated);
  });
});
