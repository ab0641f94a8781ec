import { act, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stubMatchMedia } from "../testing/fakeHost";
import { scriptedVideo, settle } from "../testing/scriptedVideo";
import { releaseAfterMs } from "./clipPipeline";
import { useCoveredClip } from "./coveredClip";
import { useAttachVideoSource, useFollowPlayback, PlaybackScope } from "./PlaybackScope";
import { settleGapMs } from "./videoLifecycle";

const url = "http://a/clip.webm";
const firstFrame = `${url}#t=0.1`;
/** Each test's clip is another file: stills kept by one test are not another's. */
let clipKey = 0;

/** A tile's clip with a video whose pipeline the test scripts, told to play or not by the test. */
function Clip({ playing, video }: { playing: boolean; video: HTMLVideoElement }) {
  const [cover, setCover] = useState<HTMLCanvasElement | null>(null);
  const clip = useCoveredClip(video, cover, { url, key: `clip ${clipKey}` }, playing);
  useAttachVideoSource(video, clip.source);
  useFollowPlayback(video, playing && clip.startable);
  return <canvas ref={setCover} data-shown={clip.coverShown} data-ready={clip.shown} />;
}

function scene(playing: boolean, resting: boolean, video: HTMLVideoElement) {
  return (
    <PlaybackScope mode="autoplay" limit={10} paused={resting}>
      <Clip playing={playing} video={video} />
    </PlaybackScope>
  );
}

/** A 1920 × 1080 clip in a 160 × 90 tile, its size known to the engine; the canvas records what is drawn into it. */
function tileVideo() {
  const v = scriptedVideo();
  Object.assign(v.state, { videoWidth: 1920, videoHeight: 1080 });
  for (const [key, value] of Object.entries({ clientWidth: 160, clientHeight: 90 })) {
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
  clipKey++;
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

    // Loaded again, the engine paints the first frame until the start fragment's seek lands and
    // then stretched until it knows the clip's size: the still stays over both, and the clip
    // starts only once its frame is shown as it is.
    Object.assign(v.state, { videoWidth: 0, videoHeight: 0, seeking: true });
    act(() => void v.fire("loadstart"));
    v.prerolled();
    await pass(settleGapMs);
    Object.assign(v.state, { seeking: false, currentTime: 7.458333 });
    act(() => void v.fire("seeked"));
    await pass(settleGapMs);
    expect(v.calls).toEqual(["play", "pause", "load none"]);
    expect(canvas.dataset.shown).toBe("true");
    Object.assign(v.state, { videoWidth: 1920, videoHeight: 1080 });
    act(() => void v.fire("resize"));
    await pass(settleGapMs);
    expect(v.calls).toEqual(["play", "pause", "load none", "play"]);
    await act(() => v.started());
    expect(canvas.dataset.shown).toBe("true");
    act(() => void v.fire("playing"));
    expect(canvas.dataset.shown).toBe("false");
    // The frame it went on from is the still's: not drawn again.
    expect(drawImage).toHaveBeenCalledTimes(2);
  });

  it("a clip chosen to play from its first load starts only once its frame is shown as it is and drawn as its still", async () => {
    const v = tileVideo();
    Object.assign(v.state, { videoWidth: 0, videoHeight: 0 });
    render(scene(true, false, v.video));
    await pass(0);
    v.prerolled();
    await pass(settleGapMs * 3);
    expect(v.calls).toEqual([]);
    Object.assign(v.state, { videoWidth: 1920, videoHeight: 1080 });
    act(() => void v.fire("resize"));
    expect(drawImage).toHaveBeenCalledTimes(1);
    await pass(settleGapMs);
    expect(v.calls).toEqual(["play"]);
  });

  it("a clip whose tile went away comes back showing its still at once, without loading, and goes on from that frame", async () => {
    const { v, view } = await playingClip();
    view.rerender(scene(false, false, v.video));
    await pass(settleGapMs);
    act(() => void v.fire("pause"));
    const still = view.container.querySelector("canvas")!;
    view.unmount();

    drawImage.mockClear();
    const back = tileVideo();
    const again = render(scene(false, false, back.video));
    const canvas = again.container.querySelector("canvas")!;
    expect(drawImage).toHaveBeenCalledWith(still, 0, 0, 160, 90);
    expect(canvas.dataset.shown).toBe("true");
    expect(canvas.dataset.ready).toBe("true");
    await pass(releaseAfterMs * 2);
    expect(back.video.hasAttribute("src")).toBe(false);

    again.rerender(scene(true, false, back.video));
    await pass(0);
    expect(back.video.getAttribute("src")).toBe(`${url}#t=7.458333`);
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
    v.fire("loadstart");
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
