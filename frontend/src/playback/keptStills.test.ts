import { describe, expect, it } from "vitest";
import { keepStill, keptStillBytes, takeStill } from "./keptStills";

/** A still of `pixels` pixels (one row). */
function still(pixels: number): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = pixels;
  canvas.height = 1;
  return canvas;
}

describe("keptStills", () => {
  it("gives a kept still back once, with the time of its frame", () => {
    const canvas = still(100);
    keepStill("once", canvas, 7.5);
    expect(takeStill("once")).toEqual({ canvas, at: 7.5 });
    expect(takeStill("once")).toBeNull();
  });

  it("keeps the newest stills within its budget, the latest of each clip, and none larger than the whole budget", () => {
    const quarter = keptStillBytes / 4 / 4;
    for (const name of ["a", "b", "c", "d"]) keepStill(`budget ${name}`, still(quarter), 1);
    // Kept again, "a" is the newest: "e" pushes out "b", the oldest now.
    keepStill("budget a", still(quarter), 2);
    keepStill("budget e", still(quarter), 3);
    expect(takeStill("budget b")).toBeNull();
    for (const name of ["c", "d", "e"]) expect(takeStill(`budget ${name}`)).not.toBeNull();
    expect(takeStill("budget a")?.at).toBe(2);

    keepStill("huge", still(keptStillBytes / 4 + 1), 1);
    expect(takeStill("huge")).toBeNull();
  });
});
