import { describe, expect, it } from "vitest";
import { pictureFit } from "./pictureFit";

describe("pictureFit", () => {
  const cases: { what: string; box: [number, number]; picture: [number, number]; ratio: number; want: number | undefined }[] = [
    { what: "a landscape photo in a tile of its own shape", box: [250, 187.5], picture: [4000, 3000], ratio: 1, want: 256 },
    { what: "twice the pixels on a dense display", box: [250, 187.5], picture: [4000, 3000], ratio: 2, want: 512 },
    { what: "a portrait photo: its height is the longer side", box: [300, 400], picture: [3000, 4000], ratio: 1, want: 512 },
    { what: "a panorama cropped into a square drift tile covers its height", box: [300, 300], picture: [6000, 1000], ratio: 1, want: 1920 },
    { what: "a display ratio below one still asks for the tile's own size", box: [200, 200], picture: [1000, 1000], ratio: 0.5, want: 256 },
    { what: "size unknown: the original", box: [250, 250], picture: [0, 0], ratio: 1, want: undefined },
    { what: "no box yet: the original", box: [0, 0], picture: [4000, 3000], ratio: 1, want: undefined },
  ];
  for (const c of cases) {
    it(c.what, () => {
      expect(pictureFit({ width: c.box[0], height: c.box[1] }, c.picture[0], c.picture[1], c.ratio)).toBe(c.want);
    });
  }
});
