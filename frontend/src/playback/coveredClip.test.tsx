import { act, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stubMatchMedia } from "../testing/fakeHost";
import { scriptedVideo, settle } from "../testing/scriptedVideo";
import { releaseAfterMs } from "./clipPipeline";
import { useCoveredClip } from "./coveredClip";
import { attachVideoSource, followPlayback, PlaybackScope } from "./PlaybackScope";
import { settleGapMs } from "./videoLifecycle";

const url = "http://a/clip.webm";
const firstFrame = `${url}#t=0.1`;

/** A tile's clip with a video whose pipeline the test scripts, told to play or not by the test. */
function Clip({ playing, video }: { playing: boolean; video: HTMLVideoElement }) {
  const [cover, setCover] = useState<HTMLCanvasElement | null>(null);
  const clip = useCoveredClip(video, cover, url, playing);
  attachVideoSource(video, clip.source);
  followPlayback(video, playing);
  return <canvas ref={setCover} data-shown={clip.coverShown} />;
}

function scene(playing: boolean, resting: boolean, video: HTMLVideoElement) {
  return (
    <PlaybackScope mode="autoplay" limit={10} paused={resting}>
      <Clip playing={playing} video={video} />
    </PlaybackScope>
  );
}

/** A 1920 × 1080 clip in a 160 × 90 tile; the canvas records what is drawn into it. */
function tileVideo() {
  const v = scriptedVideo();
  for (const [key, value] of Object.entries({ videoWidth: 1920, videoHeight: 1080, clientWidth: 160, clientHeight: 90 })) {
    Object.defineProperty(v.video, key, { get: () => value });
  }
  document.body.appendChild(v.video);
  return v;
}

const drawImage = vi.fn();
const originalGetContext = HTMLCanvasElement.prototype.getContext;

async function pass(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
    await settle();
  });
}

/** A clip chosen to play, playing at 7.458333 s. */
async function playingClip() {
  const v = tileVideo();
  const view = render(scene(true, false, v.video));
  await pass(0);
  v.prerolled();
  await pass(settleGapMs);
  await act(() => v.started());
  act(() => void v.fire("playing"));
  v.state.currentTime = 7.458333;
  return { v, view };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "performance"] });
  vi.setSystemTime(0);
  stubMatchMedia();
  drawImage.mockClear();
  HTMLCanvasElement.prototype.getContext = vi.fn(() => ({ drawImage })) as unknown as typeof originalGetContext;
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  HTMLCanvasElement.prototype.getContext = originalGetContext;
  document.body.innerHTML = "";
});

describe("coveredClip", () => {
  it("a clip left out gives its first frame to a tile-sized cover and then releases its pipeline; chosen, it loads again and shows the video once playing", async () => {
    const v = tileVideo();
    const view = render(scene(false, false, v.video));
    await pass(0);
    expect(v.video.getAttribute("src")).toBe(firstFrame);
    v.prerolled();
    await pass(0);
    expect(drawImage).toHaveBeenCalledTimes(1);
    const canvas = view.container.querySelector("canvas")!;
    expect([canvas.width, canvas.height]).toEqual([160, 90]);
    expect(canvas.dataset.shown).toBe("true");
    await pass(releaseAfterMs - 100);
    expect(v.video.getAttribute("src")).toBe(firstFrame);
    await pass(100);
    expect(v.video.hasAttribute("src")).toBe(false);
    expect(v.calls).toEqual(["load none"]);
    expect(canvas.dataset.shown).toBe("true");

    view.rerender(scene(true, false, v.video));
    await pass(0);
    expect(v.video.getAttribute("src")).toBe(firstFrame);
    v.prerolled();
    await pass(settleGapMs);
    expect(v.calls).toEqual(["load none", "play"]);
    await act(() => v.started());
    expect(canvas.dataset.shown).toBe("true");
    act(() => void v.fire("playing"));
    expect(canvas.dataset.shown).toBe("false");
  });

  it("a clip that paused and lost its pipeline goes on, chosen again, from the frame its still shows", async () => {
    const { v, view } = await playingClip();

    view.rerender(scene(false, false, v.video));
    await pass(settleGapMs);
    expect(v.calls).toEqual(["play", "pause"]);
    act(() => void v.fire("pause"));
    const canvas = view.container.querySelector("canvas")!;
    expect(drawImage).toHaveBeenCalledTimes(2);
    await pass(releaseAfterMs);
    expect(v.video.hasAttribute("src")).toBe(false);
    expect(canvas.dataset.shown).toBe("true");

    v.state.currentTime = 0;
    view.rerender(scene(true, false, v.video));
    await pass(0);
    expect(v.video.getAttribute("src")).toBe(`${url}#t=7.458333`);
    expect(v.calls).toEqual(["play", "pause", "load none"]);
  });

  // Its still is at 7.458333 s: a source that followed it while held would load the clip again.
  it("a clip paused while its scope rests keeps its pipeline, and one chosen again soon after it stopped keeps it too", async () => {
    const { v, view } = await playingClip();

    view.rerender(scene(false, true, v.video));
    await pass(settleGapMs);
    expect(v.calls).toEqual(["play", "pause"]);
    act(() => void v.fire("pause"));
    await pass(releaseAfterMs * 3);
    expect(v.video.getAttribute("src")).toBe(firstFrame);

    view.rerender(scene(false, false, v.video));
    await pass(releaseAfterMs / 2);
    view.rerender(scene(true, false, v.video));
    await pass(releaseAfterMs * 2);
    expect(v.video.getAttribute("src")).toBe(firstFrame);
    expect(v.calls).toEqual(["play", "pause", "play"]);
  });

  it("a clip whose start seek ends without another event still gets its cover and lets its pipeline go", async () => {
    const v = tileVideo();
    render(scene(false, false, v.video));
    await pass(0);
    v.state.seeking = true;
    v.prerolled();
    await pass(0);
    expect(drawImage).not.toHaveBeenCalled();
    v.state.seeking = false;
    await pass(1000);
    expect(drawImage).toHaveBeenCalledTimes(1);
    await pass(releaseAfterMs);
    expect(v.video.hasAttribute("src")).toBe(false);
  });

  it("a clip whose frame cannot be drawn keeps its pipeline, as before", async () => {
    HTMLCanvasElement.prototype.getContext = vi.fn(() => null) as unknown as typeof originalGetContext;
    const v = tileVideo();
    render(scene(false, false, v.video));
    await pass(0);
    v.prerolled();
    await pass(releaseAfterMs * 3);
    expect(v.video.getAttribute("src")).toBe(firstFrame);
    expect(v.calls).toEqual([]);
  });
});
