import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OverlayScrollbar, thumbGeometry } from "./OverlayScrollbar";

describe("thumbGeometry", () => {
  const cases = [
    { name: "inactive when nothing scrolls", args: [0, 800, 801, 792], want: { active: false } },
    { name: "inactive without a track", args: [0, 800, 5000, 0], want: { active: false } },
    { name: "at the top", args: [0, 800, 8000, 792], want: { active: true, length: 79.2, offset: 0 } },
    { name: "half way", args: [3600, 800, 8000, 792], want: { active: true, length: 79.2, offset: 356.4 } },
    { name: "past the end stays at the end", args: [9000, 800, 8000, 792], want: { active: true, offset: 712.8 } },
    { name: "never shorter than 32 px", args: [0, 800, 8_000_000, 792], want: { active: true, length: 32 } },
  ] as const;
  for (const c of cases) {
    it(c.name, () => {
      const [top, viewport, content, track] = c.args;
      const got = thumbGeometry(top, viewport, content, track);
      for (const [key, value] of Object.entries(c.want)) expect(got[key as keyof typeof got]).toBeCloseTo(value as number, 6);
    });
  }
  it("moves the scroll by the range per pixel of free track while dragging", () => {
    const { scrollPerPixel, length } = thumbGeometry(0, 800, 8000, 792);
    expect(scrollPerPixel).toBeCloseTo(7200 / (792 - length), 6);
  });
});

describe("OverlayScrollbar", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // A scroller 800 px high over 8,000 px of content, a 792 px track, the thumb's top at 100 px.
  const mount = () => {
    const scroller = document.createElement("div");
    const content = document.createElement("div");
    Object.defineProperties(scroller, { clientHeight: { value: 800 }, scrollHeight: { value: 8000 } });
    const scrollBy = vi.fn();
    scroller.scrollBy = scrollBy;
    const sizes = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight");
    Object.defineProperty(HTMLElement.prototype, "clientHeight", {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains("overlay-scrollbar") ? 792 : (sizes?.get?.call(this) ?? 0);
      },
    });
    const view = render(<OverlayScrollbar scroller={scroller} content={content} />);
    if (sizes) Object.defineProperty(HTMLElement.prototype, "clientHeight", sizes);
    const track = view.container.querySelector(".overlay-scrollbar") as HTMLElement;
    const thumb = track.firstElementChild as HTMLElement;
    thumb.getBoundingClientRect = () => ({ top: 100 }) as DOMRect;
    return { scroller, track, thumb, scrollBy };
  };

  it.each([
    { name: "above the thumb pages up", y: 40, top: -720 },
    { name: "below the thumb pages down", y: 500, top: 720 },
  ])("a press on the track $name by 0.9 of the view, smoothly", ({ y, top }) => {
    const { track, scrollBy } = mount();
    expect(track.classList.contains("is-active")).toBe(true);
    fireEvent.pointerDown(track, { button: 0, clientY: y });
    expect(scrollBy).toHaveBeenCalledWith({ top, behavior: "smooth" });
  });

  it("ignores a press of another button", () => {
    const { track, scrollBy } = mount();
    fireEvent.pointerDown(track, { button: 2, clientY: 500 });
    expect(scrollBy).not.toHaveBeenCalled();
  });

  it("shows the thumb on each scroll and fades it 1000 ms after the last", () => {
    const { scroller, track } = mount();
    expect(track.classList.contains("is-shown")).toBe(false);
    fireEvent.scroll(scroller);
    expect(track.classList.contains("is-shown")).toBe(true);
    act(() => vi.advanceTimersByTime(600));
    fireEvent.scroll(scroller);
    act(() => vi.advanceTimersByTime(999));
    expect(track.classList.contains("is-shown")).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(track.classList.contains("is-shown")).toBe(false);
  });
});
