import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scriptedVideo } from "../testing/scriptedVideo";
import { useFrameShown } from "./frameShown";

function Probe({ video }: { video: HTMLVideoElement }) {
  return <output data-shown={useFrameShown(video)} />;
}

/** A video with a source that has just started to load, and whether its probe says its frame is shown. */
function loading() {
  const v = scriptedVideo();
  v.video.setAttribute("src", "http://a/clip.mp4#t=4.5");
  const view = render(<Probe video={v.video} />);
  act(() => void v.fire("loadstart"));
  return { v, shown: () => view.container.querySelector("output")!.dataset.shown === "true" };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("useFrameShown", () => {
  // How the engine reports a clip loading at its start fragment, step by step: whether the frame
  // counts as shown after each step.
  const cases: { name: string; steps: [Partial<ReturnType<typeof scriptedVideo>["state"]>, string, boolean][] }[] = [
    {
      name: "the first frame painted while the start fragment's seek is under way is not the clip's frame",
      steps: [
        [{ readyState: 4, seeking: true, videoWidth: 720, videoHeight: 1280 }, "loadeddata", false],
        [{ seeking: false }, "seeked", true],
      ],
    },
    {
      name: "a frame painted before the engine knows the clip's size is stretched, not shown",
      steps: [
        [{ readyState: 4, seeking: true }, "loadeddata", false],
        [{ seeking: false }, "seeked", false],
        [{}, "playing", false],
        [{ videoWidth: 1080, videoHeight: 1080 }, "resize", true],
      ],
    },
    {
      name: "once shown, a looping clip's seek back to its start does not hide it; a new source does",
      steps: [
        [{ readyState: 4, videoWidth: 1280, videoHeight: 720 }, "loadeddata", true],
        [{ seeking: true }, "seeking", true],
        [{ readyState: 0, seeking: false, videoWidth: 0, videoHeight: 0 }, "emptied", false],
      ],
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const { v, shown } = loading();
      expect(shown()).toBe(false);
      for (const [state, event, want] of c.steps) {
        Object.assign(v.state, state);
        act(() => void v.fire(event));
        expect(shown(), `after ${event}`).toBe(want);
      }
    });
  }

  it("a seek that ends without an event is noticed within a second", () => {
    const { v, shown } = loading();
    Object.assign(v.state, { readyState: 4, seeking: true, videoWidth: 1920, videoHeight: 800 });
    act(() => void v.fire("loadeddata"));
    v.state.seeking = false;
    act(() => void vi.advanceTimersByTime(999));
    expect(shown()).toBe(false);
    act(() => void vi.advanceTimersByTime(1));
    expect(shown()).toBe(true);
  });
});
