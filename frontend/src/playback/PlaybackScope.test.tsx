import { render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { attachVideoSource } from "./PlaybackScope";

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
