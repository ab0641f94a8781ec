import { describe, expect, it } from "vitest";
import { thumbGeometry } from "./OverlayScrollbar";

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
