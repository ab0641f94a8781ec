import { act, fireEvent, render, screen } from "@testing-library/react";
import { useMemo, useSyncExternalStore } from "react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { CivitaiImage, Settings } from "../bridge/types";
import { createLiveSettings } from "../boot/liveSettings";
import { reportClipResult } from "../civitai/slowNetwork";
import { LocaleScope } from "../i18n/LocaleScope";
import { defaultSettings, installFakeHost, stubMatchMedia, type FakeHost } from "../testing/fakeHost";
import { fixClientSizes } from "../testing/observers";
import { CivitaiBoard } from "./CivitaiBoard";

// The shell's header slots, as plain elements in the document.
function makeToolbar() {
  const host = document.body.appendChild(document.createElement("div"));
  const belowHost = document.body.appendChild(document.createElement("div"));
  return { host, belowHost, setHidden: () => {}, setCovered: () => {}, setPinned: () => {} };
}
const item = (id: number, extra: Partial<CivitaiImage> = {}): CivitaiImage => ({
  id,
  url: `https://image.civitai.test/x/original=true/${id}.jpeg`,
  blurHash: null,
  width: 512,
  height: 512,
  kind: "image",
  favorite: false,
  ...extra,
});

function Board({ initial }: { initial: Settings }) {
  const live = useMemo(() => createLiveSettings(initial), [initial]);
  const settings = useSyncExternalStore(live.subscribe, live.get);
  return (
    <LocaleScope locale="en">
      <CivitaiBoard settings={settings} toolbar={useMemo(makeToolbar, [])} updateSettings={live.update} />
    </LocaleScope>
  );
}

let restoreSizes: () => void = () => {};
beforeAll(() => {
  restoreSizes = fixClientSizes({ "vgrid-scroller": { width: 1000, height: 800 } });
});
afterAll(() => restoreSizes());

describe("CivitaiBoard", () => {
  let host: FakeHost;
  let stored: Settings;
  const feedCalls = () => host.calls.filter((call) => call.command === "civitai_images");
  const updates = () => host.calls.filter((call) => call.command === "settings_update").map((call) => call.args.patch);
  const flush = () => act(async () => {});
  const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

  beforeEach(() => {
    vi.useFakeTimers();
    host = installFakeHost();
    stubMatchMedia();
    stored = { ...defaultSettings, civitaiBrowsingLevel: 1 };
    host.answers.set("settings_update", (args) => (stored = { ...stored, ...(args.patch as Partial<Settings>) }));
    host.answers.set("civitai_images", () => ({ items: [item(1), item(2)], nextCursor: null }));
    host.answers.set("civitai_set_favorite", (args) => new Promise((resolve) => setTimeout(() => resolve(args.favorite), 50)));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("asks for the first page without a cursor", async () => {
    render(<Board initial={stored} />);
    await flush();
    expect(feedCalls().map((call) => call.args)).toEqual([{ query: { period: "month", sort: "mostReactions", browsingLevel: 1 } }]);
    expect(screen.getAllByRole("button", { name: /^View Civitai #/ })).toHaveLength(2);
  });

  it("turns three quick rating clicks into three updates and one reload for the final level", async () => {
    render(<Board initial={stored} />);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: /This Month · Most Reactions · PG/ }));
    const rating = (name: string) => screen.getByRole("button", { name });
    fireEvent.click(rating("PG-13"));
    fireEvent.click(rating("R"));
    fireEvent.click(rating("PG"));
    await flush();
    expect(updates()).toEqual([{ civitaiBrowsingLevel: 3 }, { civitaiBrowsingLevel: 7 }, { civitaiBrowsingLevel: 6 }]);
    await wait(399);
    expect(feedCalls()).toHaveLength(1);
    await wait(1);
    await flush();
    expect(feedCalls().map((call) => (call.args.query as { browsingLevel: number }).browsingLevel)).toEqual([1, 6]);
  });

  it("keeps the last rating on and still sends it; Reset sends the exact default patch", async () => {
    render(<Board initial={stored} />);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: /This Month/ }));
    fireEvent.click(screen.getByRole("button", { name: "PG" }));
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    await flush();
    expect(updates()).toEqual([{ civitaiBrowsingLevel: 1 }, { civitaiPeriod: "month", civitaiSort: "mostReactions", civitaiBrowsingLevel: 3 }]);
  });

  it("sends one favourite change for a double click and shows the toast only on save", async () => {
    render(<Board initial={stored} />);
    await flush();
    const heart = screen.getAllByRole("button", { name: "Save to Favorites" })[0]!;
    fireEvent.click(heart);
    fireEvent.click(heart);
    await flush();
    fireEvent.click(heart);
    await flush();
    await wait(60);
    await flush();
    expect(host.calls.filter((call) => call.command === "civitai_set_favorite")).toHaveLength(1);
    expect(screen.getByRole("status").textContent).toBe("Saved to the favorites folder");
    await wait(3000);
    fireEvent.click(screen.getByRole("button", { name: "Remove from Favorites" }));
    await flush();
    await wait(60);
    await flush();
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("marks a favourite that answers after a filter change in the list shown by then", async () => {
    host.answers.set("civitai_set_favorite", (args) => new Promise((resolve) => setTimeout(() => resolve(args.favorite), 1000)));
    render(<Board initial={stored} />);
    await flush();
    fireEvent.click(screen.getAllByRole("button", { name: "Save to Favorites" })[0]!);
    fireEvent.click(screen.getByRole("button", { name: /This Month/ }));
    fireEvent.click(screen.getByRole("button", { name: "PG-13" }));
    await flush();
    await wait(400);
    await flush();
    expect(feedCalls().map((call) => (call.args.query as { browsingLevel: number }).browsingLevel)).toEqual([1, 3]);
    expect(screen.getAllByRole("button", { name: "Save to Favorites" })).toHaveLength(2);
    await wait(600);
    await flush();
    expect(screen.getAllByRole("button", { name: "Remove from Favorites" })).toHaveLength(1);
    expect(screen.getAllByRole("button", { name: "Save to Favorites" })).toHaveLength(1);
    expect(screen.getByRole("status").textContent).toBe("Saved to the favorites folder");
  });

  it("shows the slow-network toast once when the latch happens", async () => {
    render(<Board initial={stored} />);
    await flush();
    act(() => {
      reportClipResult(true);
      reportClipResult(true);
    });
    expect(screen.getByRole("status").textContent).toBe("The network is slow. Civitai videos will play on hover for now.");
  });
});
