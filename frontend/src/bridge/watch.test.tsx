import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Unlisten } from "../host/host";
import { installFakeHost } from "../testing/fakeHost";
import { useWatchEvent, useWatchFolders, useWatchFullScreen, useWatchJobs } from "./watch";

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));

describe("watchers", () => {
  it("useWatchEvent calls the handler of the latest render without re-subscribing", async () => {
    const host = installFakeHost();
    const seen: string[] = [];
    const { rerender } = renderHook(({ tag }) => useWatchEvent("main-navigate", (s) => seen.push(`${tag}:${s}`)), {
      initialProps: { tag: "a" },
    });
    await flush();
    rerender({ tag: "b" });
    act(() => host.emit("main-navigate", "settings"));
    expect(seen).toEqual(["b:settings"]);
    expect(host.listen).toHaveBeenCalledTimes(1);
  });

  it("a view that ends before the subscription is confirmed unsubscribes once it arrives", async () => {
    const host = installFakeHost();
    let confirm!: (u: Unlisten) => void;
    const unlisten = vi.fn();
    host.listen = vi.fn(() => new Promise<Unlisten>((r) => (confirm = r)));
    const { unmount } = renderHook(() => useWatchEvent("jobs-changed", () => {}));
    await flush();
    unmount();
    expect(unlisten).not.toHaveBeenCalled();
    confirm(unlisten);
    await flush();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });

  it("useWatchEvent tells the view once the subscription stands, and not after the view ended", async () => {
    const host = installFakeHost();
    const confirmations: ((u: Unlisten) => void)[] = [];
    host.listen = vi.fn(() => new Promise<Unlisten>((r) => confirmations.push(r)));
    const listening = vi.fn();
    const first = renderHook(() => useWatchEvent("library-changed", () => {}, listening));
    const second = renderHook(() => useWatchEvent("library-changed", () => {}, listening));
    await flush();
    expect(listening).not.toHaveBeenCalled();
    confirmations[0]!(() => {});
    await flush();
    expect(listening).toHaveBeenCalledTimes(1);
    second.unmount();
    confirmations[1]!(() => {});
    await flush();
    expect(listening).toHaveBeenCalledTimes(1);
    first.unmount();
  });

  it("useWatchJobs sees a job that ended before its subscription stood", async () => {
    const host = installFakeHost();
    const confirm = host.holdSubscriptions();
    const running = { running: { kind: "scan", processed: 3, total: null, current: null }, last: null };
    const ended = { running: null, last: { kind: "scan", added: 2, updated: 0, removed: 0, cancelled: false } };
    host.answers.set("jobs_snapshot", () => running);
    const { result } = renderHook(() => useWatchJobs());
    await flush();
    expect(result.current).toEqual(running);
    host.answers.set("jobs_snapshot", () => ended);
    act(() => host.emit("jobs-changed", ended));
    confirm();
    await flush();
    expect(result.current).toEqual(ended);
  });

  it("useWatchJobs takes the snapshot, then every jobs-changed; a late snapshot changes nothing", async () => {
    const host = installFakeHost();
    const running = { running: { kind: "scan", processed: 3, total: null, current: null }, last: null };
    host.answers.set("jobs_snapshot", () => running);
    const { result } = renderHook(() => useWatchJobs());
    expect(result.current).toEqual({ running: null, last: null });
    await flush();
    expect(result.current).toEqual(running);
    const ended = { running: null, last: { kind: "scan", added: 1, updated: 0, removed: 0, cancelled: false } };
    act(() => host.emit("jobs-changed", ended));
    expect(result.current).toEqual(ended);

    let answer!: (v: unknown) => void;
    host.answers.set("jobs_snapshot", () => new Promise((r) => (answer = r)));
    const late = renderHook(() => useWatchJobs());
    await flush();
    late.unmount();
    answer(running);
    await flush();
    expect(late.result.current).toEqual({ running: null, last: null });
  });

  it("useWatchJobs keeps a jobs-changed that arrived before the snapshot's answer", async () => {
    const host = installFakeHost();
    let answer!: (v: unknown) => void;
    host.answers.set("jobs_snapshot", () => new Promise((r) => (answer = r)));
    const { result } = renderHook(() => useWatchJobs());
    await flush();
    const ended = { running: null, last: { kind: "scan", added: 1, updated: 0, removed: 0, cancelled: false } };
    act(() => host.emit("jobs-changed", ended));
    answer({ running: { kind: "scan", processed: 3, total: null, current: null }, last: null });
    await flush();
    expect(result.current).toEqual(ended);
  });

  it("useWatchFolders loads, reloads on library-changed and keeps the list on failure", async () => {
    const host = installFakeHost();
    let folders = [{ id: 1, path: "/a", mediaCount: 0 }];
    host.answers.set("library_folders", () => folders);
    const { result } = renderHook(() => useWatchFolders());
    expect(result.current.loaded).toBe(false);
    await flush();
    expect(result.current).toMatchObject({ folders, loaded: true });
    folders = [...folders, { id: 2, path: "/b", mediaCount: 3 }];
    act(() => host.emit("library-changed"));
    await flush();
    expect(result.current.folders).toHaveLength(2);
    host.answers.set("library_folders", () => {
      throw { code: "database", message: "locked" };
    });
    act(() => result.current.reload());
    await flush();
    expect(result.current.folders).toHaveLength(2);
  });

  it("useWatchFolders keeps the answer of the newest reload when answers cross", async () => {
    const host = installFakeHost();
    const answers: ((v: unknown) => void)[] = [];
    host.answers.set("library_folders", () => new Promise((r) => answers.push(r)));
    const { result } = renderHook(() => useWatchFolders());
    await flush();
    act(() => result.current.reload());
    await flush();
    answers.at(-1)!([{ id: 2, path: "/new", mediaCount: 0 }]);
    await flush();
    for (const older of answers.slice(0, -1)) older([{ id: 1, path: "/old", mediaCount: 0 }]);
    await flush();
    expect(result.current.folders.map((f) => f.path)).toEqual(["/new"]);
  });

  it("useWatchFolders shows an earlier reload's answer that comes first, while reloads keep coming", async () => {
    const host = installFakeHost();
    const answers: ((v: unknown) => void)[] = [];
    host.answers.set("library_folders", () => new Promise((r) => answers.push(r)));
    const { result } = renderHook(() => useWatchFolders());
    await flush();
    act(() => host.emit("library-changed"));
    await flush();
    answers[0]!([{ id: 1, path: "/a", mediaCount: 0 }]);
    await flush();
    expect(result.current).toMatchObject({ folders: [{ path: "/a" }], loaded: true });
    answers[1]!([{ id: 1, path: "/a", mediaCount: 5 }]);
    await flush();
    expect(result.current.folders[0]!.mediaCount).toBe(5);
  });

  it("useWatchFullScreen reads the state at start and on every resize; toggling twice sends the same value", async () => {
    const host = installFakeHost();
    host.answers.set("window_set_fullscreen", () => null);
    const { result } = renderHook(() => useWatchFullScreen());
    await flush();
    expect(result.current.fullscreen).toBe(false);
    await act(() => result.current.toggle());
    await act(() => result.current.toggle());
    expect(host.calls.map((c) => c.args)).toEqual([{ fullscreen: true }, { fullscreen: true }]);
    host.fullscreen = true;
    act(() => host.resize());
    await flush();
    expect(result.current.fullscreen).toBe(true);
    await act(() => result.current.toggle());
    expect(host.calls.at(-1)!.args).toEqual({ fullscreen: false });
  });
});
