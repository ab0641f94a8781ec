import { describe, expect, it } from "vitest";
import { installFakeHost } from "../testing/fakeHost";
import { assetUrl } from "../host/host";
import { firstFrameUrl } from "./firstFrameUrl";
import { fitInside } from "./fitInside";

describe("fitInside", () => {
  const cases = [
    { name: "never upscales", media: [800, 600], area: [1600, 1000], want: { width: 800, height: 600 } },
    { name: "fits the narrow side", media: [800, 600], area: [400, 1000], want: { width: 400, height: 300 } },
    { name: "fits the short side", media: [1000, 2000], area: [1000, 500], want: { width: 250, height: 500 } },
    { name: "never below 1 px", media: [10000, 1], area: [100, 100], want: { width: 100, height: 1 } },
  ];
  for (const c of cases) it(c.name, () => expect(fitInside(c.media[0]!, c.media[1]!, c.area[0]!, c.area[1]!)).toEqual(c.want));
});

describe("firstFrameUrl", () => {
  it("appends the fragment after every path segment was encoded", () => {
    installFakeHost();
    const cases = [
      { path: "/v/clip #2.mp4", want: "/v/clip%20%232.mp4#t=0.1" },
      { path: "/v/50%?.webm", want: "/v/50%25%3F.webm#t=0.1" },
      { path: "/動画/猫.mp4", want: "/%E5%8B%95%E7%94%BB/%E7%8C%AB.mp4#t=0.1" },
    ];
    for (const c of cases) expect(firstFrameUrl(assetUrl(c.path))).toBe("http://127.0.0.1:4000/secret" + c.want);
  });
});
