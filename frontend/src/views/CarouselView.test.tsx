import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { MediaItem } from "../bridge/types";
import { LocaleScope } from "../i18n/LocaleScope";
import { defaultSettings, installFakeHost, stubMatchMedia, type FakeHost } from "../testing/fakeHost";
import { fixClientSizes } from "../testing/observers";
import { CarouselView } from "./CarouselView";
import { driftFrameMs } from "./carousel/driftClock";

const image = (id: number): MediaItem => ({ id, path: `/pics/${id}.jpg`, kind: "image", width: 300, height: 200, durationMs: null, size: 1, modifiedAt: 0 });

let restoreSizes: () => void;
beforeAll(() => {
  restoreSizes = fixClientSizes({ "carousel-view": { width: 900, height: 600 } });
});
afterAll(() => restoreSizes());

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  stubMatchMedia();
  host.answers.set("library_random", () => [image(1), image(2), image(3)]);
  host.answers.set("window_set_fullscreen", (args) => {
    host.fullscreen = args.fullscreen as boolean;
    host.resize();
    return null;
  });
});

const show = (mode: "window" | "desktop") =>
  render(
    <LocaleScope locale="en">
      <CarouselView settings={{ ...defaultSettings }} mode={mode} />
    </LocaleScope>,
  );
const fullscreenCalls = () => host.calls.filter((c) => c.command === "window_set_fullscreen").map((c) => c.args.fullscreen);

describe("CarouselView", () => {
  it("asks once for 600 images and fills three columns from them", async () => {
    show("window");
    await waitFor(() => expect(document.querySelectorAll(".drift-column")).toHaveLength(3));
    expect(host.calls.filter((c) => c.command === "library_random")).toEqual([{ command: "library_random", args: { kind: "image", limit: 600 } }]);
    expect((await screen.findAllByRole("button", { name: "1.jpg" })).length).toBeGreaterThan(0);
    expect(screen.getByText(/Scroll to move/)).toBeTruthy();
  });

  it("F and Shift-F toggle full screen, Escape leaves it only in full screen, Control-F does nothing", async () => {
    show("window");
    await waitFor(() => expect(document.querySelectorAll(".drift-tile").length).toBeGreaterThan(0));
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.keyDown(window, { key: "f", ctrlKey: true });
    expect(fullscreenCalls()).toEqual([]);
    fireEvent.keyDown(window, { key: "f" });
    await waitFor(() => expect(fullscreenCalls()).toEqual([true]));
    await act(async () => {});
    fireEvent.keyDown(window, { key: "Escape" });
    await waitFor(() => expect(fullscreenCalls()).toEqual([true, false]));
    await act(async () => {});
    fireEvent.keyDown(window, { key: "F", shiftKey: true });
    await waitFor(() => expect(fullscreenCalls()).toEqual([true, false, true]));
  });

  it("ignores the keys while the preview is open; the preview browses the source's list", async () => {
    show("window");
    fireEvent.click((await screen.findAllByRole("button", { name: "2.jpg" }))[0]!);
    await screen.findByRole("dialog", { name: "Preview of 2.jpg" });
    fireEvent.keyDown(window, { key: "f" });
    fireEvent.keyDown(window, { key: "ArrowRight" });
    await screen.findByRole("dialog", { name: "Preview of 3.jpg" });
    expect(fullscreenCalls()).toEqual([]);
  });

  it("shows the empty title and text when the library has no images or the call fails", async () => {
    host.answers.set("library_random", () => {
      throw "Command library_random not allowed by ACL";
    });
    show("window");
    await screen.findByText("No images yet");
    expect(screen.getByText("Add a media folder in Settings in the main window first.")).toBeTruthy();
    expect(screen.queryByText(/Scroll to move/)).toBeNull();
  });

  it("desktop mode: plain tiles, no hint, no keys, and nothing when empty", async () => {
    show("desktop");
    await waitFor(() => expect(document.querySelectorAll(".drift-tile").length).toBeGreaterThan(0));
    expect(screen.queryAllByRole("button")).toHaveLength(0);
    expect(screen.queryByText(/Scroll to move/)).toBeNull();
    fireEvent.keyDown(window, { key: "f" });
    expect(fullscreenCalls()).toEqual([]);
    expect(host.calls.some((c) => c.command === "framework:window.is_fullscreen")).toBe(false);
  });
});

describe("CarouselView motion", () => {
  // Frames and the clock are the test's: each advance of the timers runs the due animation frames.
  beforeEach(() => vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "performance", "setTimeout", "clearTimeout", "Date"] }));
  afterEach(() => vi.useRealTimers());

  const mounted = async (media: Record<string, boolean> = {}) => {
    stubMatchMedia(media);
    show("window");
    await act(async () => {});
    await act(async () => vi.advanceTimersByTime(20));
    expect(document.querySelectorAll(".drift-column")).toHaveLength(3);
  };
  const column = (index: number) => document.querySelector(`[data-column="${index}"]`) as HTMLElement;
  // The track moves by translateY(-offset px).
  const offset = (index: number) => 0 - Number(/translateY\((-?[\d.]+)px\)/.exec((column(index).firstElementChild as HTMLElement).style.transform)![1]);
  const run = (ms: number) => act(() => vi.advanceTimersByTime(ms));

  it("a wheel turn moves only the column under it, which then rests for 1400 ms and drifts on", async () => {
    await mounted();
    run(500);
    const before = [0, 1, 2].map(offset);
    fireEvent.wheel(column(1), { deltaY: 120 });
    // The turn is drawn with the columns' next shared step.
    run(driftFrameMs);
    const turned = offset(1);
    expect(turned).toBeCloseTo(before[1]! + 120, 0);
    run(1300);
    expect(offset(1)).toBe(turned);
    expect(offset(0)).toBeGreaterThan(before[0]! + 40);
    expect(offset(2)).toBeGreaterThan(before[2]! + 30);
    run(300);
    expect(offset(1)).not.toBe(turned);
  });

  it("with reduced motion every column stands still, and the wheel still moves one", async () => {
    await mounted({ "(prefers-reduced-motion: reduce)": true });
    run(2000);
    expect([0, 1, 2].map(offset)).toEqual([0, 0, 0]);
    fireEvent.wheel(column(2), { deltaY: 80 });
    run(3000);
    expect([0, 1, 2].map(offset)).toEqual([0, 0, 80]);
  });
});
