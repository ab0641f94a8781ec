import { describe, expect, it } from "vitest";
import { clipUrl, sizedImageUrl, stillFrameUrl, variantWidth } from "./variants";

const base = "https://image.civitai.test/abc/original=true/clip.mp4";

describe("variantWidth", () => {
  const cases = [
    { display: 300, ratio: 2, item: 1024, width: 640 },
    { display: 300, ratio: 1, item: 1024, width: 320 },
    { display: 300, ratio: 2, item: 500, width: 500 },
    { display: 300, ratio: 3, item: 4000, width: 640 },
    { display: 300, ratio: 0.5, item: 4000, width: 320 },
    { display: 300, ratio: 2, item: 1, width: 640 },
    { display: 64, ratio: 1, item: 0, width: 64 },
    { display: 65, ratio: 1, item: 0, width: 128 },
  ];
  for (const c of cases) {
    it(`${c.display} px at ratio ${c.ratio} for an item ${c.item} wide asks for ${c.width}`, () => {
      expect(variantWidth(c.display, c.ratio, c.item)).toBe(c.width);
    });
  }
});

describe("rendition URLs", () => {
  const cases = [
    {
      why: "a 300 px tile at ratio 2 for an item 1,024 wide",
      url: base,
      args: [300, 2, 1024] as const,
      image: "https://image.civitai.test/abc/width=640/clip.mp4",
      clip: "https://image.civitai.test/abc/transcode=true,width=320/clip.mp4",
      still: "https://image.civitai.test/abc/anim=false,transcode=true,width=640/clip.jpeg",
    },
    {
      why: "no rendition segment: unchanged, no still frame",
      url: "https://image.civitai.test/abc/width=450/clip.mp4",
      args: [300, 2, 1024] as const,
      image: "https://image.civitai.test/abc/width=450/clip.mp4",
      clip: "https://image.civitai.test/abc/width=450/clip.mp4",
      still: null,
    },
    {
      why: "display width 0: unchanged, no still frame",
      url: base,
      args: [0, 2, 1024] as const,
      image: base,
      clip: base,
      still: null,
    },
    {
      why: "only the first segment is rewritten; a name without a point gets .jpeg",
      url: "https://h.test/original=true/original=true/name",
      args: [100, 1, 1] as const,
      image: "https://h.test/width=128/original=true/name",
      clip: "https://h.test/transcode=true,width=128/original=true/name",
      still: "https://h.test/anim=false,transcode=true,width=128/original=true/name.jpeg",
    },
    {
      why: "a name whose only point is its first character keeps it",
      url: "https://h.test/x/original=true/.hidden",
      args: [100, 1, 1] as const,
      image: "https://h.test/x/width=128/.hidden",
      clip: "https://h.test/x/transcode=true,width=128/.hidden",
      still: "https://h.test/x/anim=false,transcode=true,width=128/.hidden.jpeg",
    },
    {
      why: "pixel ratio 3 is treated as 2 for images; clips always use 1",
      url: base,
      args: [100, 3, 0] as const,
      image: "https://image.civitai.test/abc/width=256/clip.mp4",
      clip: "https://image.civitai.test/abc/transcode=true,width=128/clip.mp4",
      still: "https://image.civitai.test/abc/anim=false,transcode=true,width=256/clip.jpeg",
    },
  ];
  for (const c of cases) {
    it(c.why, () => {
      const [display, ratio, item] = c.args;
      expect(sizedImageUrl(c.url, display, ratio, item)).toBe(c.image);
      expect(clipUrl(c.url, display, item)).toBe(c.clip);
      expect(stillFrameUrl(c.url, display, ratio, item)).toBe(c.still);
    });
  }
});
