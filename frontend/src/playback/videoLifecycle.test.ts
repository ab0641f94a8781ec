import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scriptedVideo, settle } from "../testing/scriptedVideo";
import { settleGapMs, videoLifecycle, videoParking } from "./videoLifecycle";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
  vi.setSystemTime(0);
});
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("videoLifecycle", () => {
  it("starts a video only once it has prerolled, and pauses it only once its start has finished", async () => {
    const v = scriptedVideo();
    const lifecycle = videoLifecycle(v.video);
    lifecycle.setSource("http://a/1.mp4#t=0.1");
    lifecycle.setPlaying(true);
    await settle();
    vi.advanceTimersByTime(settleGapMs);
    expect(v.calls).toEqual([]);
    expect(v.video.getAttribute("src")).toBe("http://a/1.mp4#t=0.1");

    v.prerolled();
    vi.advanceTimersByTime(settleGapMs);
    expect(v.calls).toEqual(["play"]);

    lifecycle.setPlaying(false);
    await settle();
    vi.advanceTimersByTime(settleGapMs);
    expect(v.calls).toEqual(["play"]);
    await v.started();
    expect(v.calls).toEqual(["play", "pause"]);
  });

  it("waits out a seek (the start fragment or a loop) before a pause", async () => {
    const v = scriptedVideo();
    const lifecycle = videoLifecycle(v.video);
    lifecycle.setSource("http://a/1.mp4");
    v.prerolled();
    lifecycle.setPlaying(true);
    await settle();
    vi.advanceTimersByTime(settleGapMs);
    await v.started();
    v.state.seeking = true;
    lifecycle.setPlaying(false);
    await settle();
    vi.advanceTimersByTime(settleGapMs * 3);
    expect(v.calls).toEqual(["play"]);
    v.state.seeking = false;
    v.fire("seeked");
    expect(v.calls).toEqual(["play", "pause"]);
  });

  it("carries out only the last of quick changes, and no change sooner than the gap after the previous one", async () => {
    const v = scriptedVideo();
    const lifecycle = videoLifecycle(v.video);
    lifecycle.setSource("http://a/1.mp4");
    v.prerolled();
    await settle();
    lifecycle.setPlaying(true);
    lifecycle.setPlaying(false);
    lifecycle.setPlaying(true);
    await settle();
    vi.advanceTimersByTime(settleGapMs);
    await v.started();
    lifecycle.setPlaying(false);
    await settle();
    vi.advanceTimersByTime(settleGapMs - 1);
    expect(v.calls).toEqual(["play"]);
    vi.advanceTimersByTime(1);
    expect(v.calls).toEqual(["play", "pause"]);
    lifecycle.setPlaying(true);
    lifecycle.setPlaying(false);
    await settle();
    vi.advanceTimersByTime(settleGapMs * 2);
    expect(v.calls).toEqual(["play", "pause"]);
  });

  it("releases a source only once the element has settled, then gives it the next one", async () => {
    const v = scriptedVideo();
    const lifecycle = videoLifecycle(v.video);
    lifecycle.setSource("http://a/1.mp4");
    await settle();
    lifecycle.setSource("http://a/2.mp4");
    await settle();
    expect(v.calls).toEqual([]);
    expect(v.video.getAttribute("src")).toBe("http://a/1.mp4");
    v.prerolled();
    expect(v.calls).toEqual(["load none"]);
    expect(v.video.getAttribute("src")).toBe("http://a/2.mp4");
  });

  it("releases a failed element at once", async () => {
    const v = scriptedVideo();
    const lifecycle = videoLifecycle(v.video);
    lifecycle.setSource("http://a/broken.mp4");
    await settle();
    v.state.error = { code: 4 } as MediaError;
    lifecycle.setSource(null);
    await settle();
    expect(v.calls).toEqual(["load none"]);
  });

  it("keeps a leaving element in the document until its pipeline settles, then releases and removes it", async () => {
    const v = scriptedVideo();
    const tile = document.body.appendChild(document.createElement("div"));
    tile.appendChild(v.video);
    const lifecycle = videoLifecycle(v.video);
    lifecycle.setSource("http://a/1.mp4");
    await settle();
    lifecycle.retire(videoParking);
    tile.remove();
    await settle();
    expect(v.video.isConnected).toBe(true);
    expect(v.calls).toEqual([]);
    v.prerolled();
    expect(v.calls).toEqual(["load none"]);
    expect(v.video.isConnected).toBe(false);

    // A settled element leaving is released on the spot and never parked.
    const w = scriptedVideo();
    document.body.appendChild(w.video);
    videoLifecycle(w.video).setSource("http://a/2.mp4");
    await settle();
    w.prerolled();
    videoLifecycle(w.video).retire(videoParking);
    expect(w.calls).toEqual(["load none"]);
    expect(w.video.parentElement).toBe(document.body);
  });
});
