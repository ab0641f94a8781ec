import { describe, expect, it } from "vitest";
import type { Settings } from "../bridge/types";
import { defaultSettings, installFakeHost } from "../testing/fakeHost";
import { createLiveSettings } from "./liveSettings";

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
const flush = () => new Promise((r) => setTimeout(r, 0));

describe("liveSettings", () => {
  it("sends one update at a time, each patch computed from the latest copy", async () => {
    const host = installFakeHost();
    const pending: { args: Record<string, unknown>; answer: ReturnType<typeof deferred<Settings>> }[] = [];
    let stored: Settings = { ...defaultSettings };
    host.answers.set("settings_update", (args) => {
      const answer = deferred<Settings>();
      pending.push({ args, answer });
      return answer.promise;
    });
    const live = createLiveSettings(stored);
    const toggle = (bit: number) => (s: Settings) => ({ civitaiBrowsingLevel: s.civitaiBrowsingLevel ^ bit });
    const first = live.update(toggle(4));
    const second = live.update(toggle(8));
    await flush();
    expect(pending.length).toBe(1);
    expect(pending[0]!.args).toEqual({ patch: { civitaiBrowsingLevel: 3 ^ 4 } });
    stored = { ...stored, civitaiBrowsingLevel: 7 };
    pending[0]!.answer.resolve(stored);
    await first;
    await flush();
    expect(pending.length).toBe(2);
    // Computed from the answer of the first click, so the second click keeps the first one's bit.
    expect(pending[1]!.args).toEqual({ patch: { civitaiBrowsingLevel: 7 ^ 8 } });
    stored = { ...stored, civitaiBrowsingLevel: 15 };
    pending[1]!.answer.resolve(stored);
    await expect(second).resolves.toEqual(stored);
    expect(live.get().civitaiBrowsingLevel).toBe(15);
  });

  it("a failed update leaves the copy and lets the next one go", async () => {
    const host = installFakeHost();
    let fail = true;
    host.answers.set("settings_update", (args) => {
      if (fail) {
        fail = false;
        throw { code: "invalidInput", message: "bad width" };
      }
      return { ...defaultSettings, ...(args.patch as object) };
    });
    const live = createLiveSettings({ ...defaultSettings });
    const bad = live.update({ minColumnWidth: 5 });
    const good = live.update({ theme: "dark" });
    await expect(bad).rejects.toEqual({ code: "invalidInput", message: "bad width" });
    expect(live.get().minColumnWidth).toBe(280);
    await expect(good).resolves.toMatchObject({ theme: "dark" });
    expect(live.get().theme).toBe("dark");
  });

  it("replace swaps the whole copy and notifies", () => {
    const live = createLiveSettings({ ...defaultSettings });
    let calls = 0;
    live.subscribe(() => calls++);
    const next = { ...defaultSettings, language: "ja" as const };
    live.replace(next);
    expect(live.get()).toBe(next);
    expect(calls).toBe(1);
  });
});
