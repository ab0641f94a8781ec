import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { stubMatchMedia } from "../testing/fakeHost";
import { PlaybackScheduler } from "./PlaybackScheduler";
import { attachVideoSource, PlaybackScope } from "./PlaybackScope";

function Video({ url, video }: { url: string | null; video: HTMLVideoElement }) {
  attachVideoSource(video, url);
  return null;
}

describe("attachVideoSource", () => {
  it("sets the source while a URL is given and releases the media when it changes or the tile ends", () => {
    const video = document.createElement("video");
    const pause = vi.spyOn(video, "pause");
    const load = vi.spyOn(video, "load");
    const view = render(<Video url="http://a/1.webm#t=0.1" video={video} />);
    expect(video.getAttribute("src")).toBe("http://a/1.webm#t=0.1");
    view.rerender(<Video url="http://a/2.webm#t=0.1" video={video} />);
    expect(pause).toHaveBeenCalledTimes(1);
    expect(load).toHaveBeenCalledTimes(1);
    expect(video.getAttribute("src")).toBe("http://a/2.webm#t=0.1");
    view.rerender(<Video url={null} video={video} />);
    expect(video.hasAttribute("src")).toBe(false);
    view.unmount();
    expect(load).toHaveBeenCalledTimes(2);
  });
});

describe("PlaybackScope", () => {
  afterEach(() => vi.restoreAllMocks());

  it("turns autoplay into hover while the system asks for reduced motion, and leaves the other modes alone", () => {
    const reduce = "(prefers-reduced-motion: reduce)";
    const media = stubMatchMedia({ [reduce]: true });
    const setOptions = vi.spyOn(PlaybackScheduler.prototype, "setOptions");
    const lastMode = () => setOptions.mock.lastCall?.[0].mode;
    const view = render(<PlaybackScope mode="autoplay" limit={10} paused={false} />);
    expect(lastMode()).toBe("hover");
    view.rerender(<PlaybackScope mode="poster" limit={10} paused={false} />);
    expect(lastMode()).toBe("poster");
    view.rerender(<PlaybackScope mode="autoplay" limit={10} paused={false} />);
    act(() => media.set(reduce, false));
    expect(lastMode()).toBe("autoplay");
  });
});
