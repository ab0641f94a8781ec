import { describe, expect, it } from "vitest";
import { coverCrop } from "./drawCover";

describe("coverCrop", () => {
  const cases: { name: string; frame: [number, number]; box: [number, number]; want: { x: number; y: number; width: number; height: number } }[] = [
    { name: "a wide frame in a square box loses its sides", frame: [1920, 1080], box: [150, 150], want: { x: 420, y: 0, width: 1080, height: 1080 } },
    { name: "a tall frame in a square box loses top and bottom", frame: [720, 1280], box: [100, 100], want: { x: 0, y: 280, width: 720, height: 720 } },
    { name: "a frame of the box's shape is drawn whole", frame: [1280, 720], box: [128, 72], want: { x: 0, y: 0, width: 1280, height: 720 } },
    { name: "a square frame in a tall box loses its sides", frame: [1080, 1080], box: [100, 200], want: { x: 270, y: 0, width: 540, height: 1080 } },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const got = coverCrop(...c.frame, ...c.box);
      for (const key of ["x", "y", "width", "height"] as const) expect(got[key]).toBeCloseTo(c.want[key], 6);
    });
  }
});
