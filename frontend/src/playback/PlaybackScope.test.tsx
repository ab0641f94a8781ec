import { act, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, stubMatchMedia } from "../testing/fakeHost";
import { scriptedVideo, settle } from "../testing/scriptedVideo";
import { PlaybackScheduler } from "./PlaybackScheduler";
import { useAttachVideoSource, PlaybackScope, usePlaybackResting } from "./PlaybackScope";

function Video({ url, video }: { url: string | null; video: HTMLVideoElement }) {
  useAttachVideoSource(video, url);
  return null;
}

afterEach(() => {
  document.body.innerHTML = "";
});

/** Makes the document hidden or visible, as the engine does when its window is minimised or shown again. */
function setDocumentVisible(visible: boolean) {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (visible ? "visible" : "hidden") });
  document.dispatchEvent(new Event("visibilitychange"));
}

describe("useAttachVideoSource", () => {
  it("sets the source while a URL is given and releases the media, once settled, when it changes or the tile ends", async () => {
    const v = scriptedVideo();
    document.body.appendChild(v.video);
    const view = render(<Video url="http://a/1.webm#t=0.1" video={v.video} />);
    await settle();
    expect(v.video.getAttribute("src")).toBe("http://a/1.webm#t=0.1");
    v.prerolled();
    view.rerender(<Video url="http://a/2.webm#t=0.1" video={v.video} />);
    await settle();
    expect(v.calls).toEqual(["load none"]);
    expect(v.video.getAttribute("src")).toBe("http://a/2.webm#t=0.1");
    view.rerender(<Video url={null} video={v.video} />);
    await settle();
    // Still prerolling the second source: nothing is touched until it has its frame.
    expect(v.video.getAttribute("src")).toBe("http://a/2.webm#t=0.1");
    v.prerolled();
    expect(v.video.hasAttribute("src")).toBe(false);
    view.unmount();
    expect(v.calls).toEqual(["load none", "load none"]);
  });

  it("keeps a video the page removes while it prerolls in the document until it can be released", async () => {
    // The component that attaches the source ends together with its video, as a tile's does.
    function Frame() {
      const [video, setVideo] = useState<HTMLVideoElement | null>(null);
      useAttachVideoSource(video, "http://a/1.webm");
      return <video ref={setVideo} />;
    }
    function Tile({ shown }: { shown: boolean }) {
      return <div>{shown && <Frame />}</div>;
    }
    const view = render(<Tile shown />);
    const v = scriptedVideo(view.container.querySelector("video")!);
    await settle();
    expect(v.video.getAttribute("src")).toBe("http://a/1.webm");
    view.rerender(<Tile shown={false} />);
    expect(view.container.querySelector("video")).toBeNull();
    await settle();
    expect(v.video.isConnected).toBe(true);
    v.prerolled();
    expect(v.calls).toEqual(["load none"]);
    expect(v.video.isConnected).toBe(false);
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

  it("pauses every video while another window covers the page's window whole, and lets them play once it shows", () => {
    stubMatchMedia();
    const host = installFakeHost();
    const setOptions = vi.spyOn(PlaybackScheduler.prototype, "setOptions");
    const lastPaused = () => setOptions.mock.lastCall?.[0].paused;
    const view = render(<PlaybackScope mode="autoplay" limit={10} paused={false} />);
    expect(lastPaused()).toBe(false);
    act(() => host.cover(true));
    expect(lastPaused()).toBe(true);
    act(() => host.cover(false));
    expect(lastPaused()).toBe(false);
    // The page's own pause (an open preview) still holds while the window shows.
    view.rerender(<PlaybackScope mode="autoplay" limit={10} paused />);
    expect(lastPaused()).toBe(true);
    delete window.__QUORVANE_HOST__;
  });

  describe.each([
    { name: "uncovered", covered: false },
    { name: "covered whole by another window", covered: true },
  ])("while hidden and shown again, $name", ({ covered }) => {
    afterEach(() => {
      delete (document as { visibilityState?: unknown }).visibilityState;
      delete window.__QUORVANE_HOST__;
    });

    it("keeps its children and their state, rests while hidden and answers afterwards", () => {
      stubMatchMedia();
      const host = installFakeHost();
      const setOptions = vi.spyOn(PlaybackScheduler.prototype, "setOptions");
      const lastPaused = () => setOptions.mock.lastCall?.[0].paused;
      function Child() {
        const [clicks, setClicks] = useState(0);
        return (
          <button onClick={() => setClicks((n) => n + 1)}>
            {clicks} {usePlaybackResting() ? "resting" : "playing"}
          </button>
        );
      }
      const view = render(
        <PlaybackScope mode="autoplay" limit={10} paused={false}>
          <Child />
        </PlaybackScope>,
      );
      const button = () => view.getByRole("button");
      act(() => button().click());
      act(() => host.cover(covered));
      act(() => setDocumentVisible(false));
      expect(button().textContent).toBe("1 resting");
      expect(lastPaused()).toBe(true);
      act(() => setDocumentVisible(true));
      expect(button().textContent).toBe(covered ? "1 resting" : "1 playing");
      act(() => host.cover(false));
      expect(button().textContent).toBe("1 playing");
      expect(lastPaused()).toBe(false);
      act(() => button().click());
      expect(button().textContent).toBe("2 playing");
    });
  });
});
