import { decode as oracleDecode } from "blurhash";
import { describe, expect, it, vi } from "vitest";
import { blurHashPlaceholder, decodeBlurHash, placeholderHeight } from "./blurHash";

const alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#$%*+,-.:;=?@[]^_{|}~";

// A fixed-seed generator, so a failure names a hash that can be replayed.
function generator(seed: number) {
  let state = seed >>> 0;
  return (below: number) => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state % below;
  };
}

function randomHash(next: (below: number) => number): string {
  const flag = next(81);
  const length = 4 + 2 * ((flag % 9) + 1) * (Math.floor(flag / 9) + 1);
  let hash = alphabet[flag]!;
  while (hash.length < length) hash += alphabet[next(83)]!;
  return hash;
}

describe("decodeBlurHash", () => {
  it("gives the same bytes as the reference decoder over random hashes and sizes", () => {
    const next = generator(19);
    for (let round = 0; round < 300; round++) {
      const hash = randomHash(next);
      const width = 1 + next(40);
      const height = 1 + next(70);
      const ours = decodeBlurHash(hash, width, height);
      expect(ours, hash).not.toBeNull();
      expect(Array.from(ours!), `${hash} ${width}x${height}`).toEqual(Array.from(oracleDecode(hash, width, height)));
    }
  });

  it("gives none for hashes that cannot be decoded", () => {
    const cases = [
      { why: "five characters", hash: "LEHV6" },
      { why: "empty", hash: "" },
      { why: "length does not match the size flag", hash: "LEHV6nWB2yk8pyo0adR*.7kCMdnj" + "00" },
      { why: "one character short", hash: "LEHV6nWB2yk8pyo0adR*.7kCMdn" },
      { why: "character outside the alphabet", hash: "LEHV6nWB2yk8pyo0adR*.7kCMd!j" },
      { why: "bad size flag character", hash: "\u00e9EHV6nWB2yk8pyo0adR*.7kCMdnj" },
    ];
    for (const { why, hash } of cases) expect(decodeBlurHash(hash, 32, 32), why).toBeNull();
  });
});

describe("blurHashPlaceholder", () => {
  it("sizes the placeholder 32 wide with a height from the aspect, limited to 8..64", () => {
    const cases = [
      { aspect: 1, height: 32 },
      { aspect: 1.01, height: 32 },
      { aspect: 2, height: 64 },
      { aspect: 3, height: 64 },
      { aspect: 0.1, height: 8 },
      { aspect: 0.5, height: 16 },
      { aspect: 17.5 / 32, height: 18 },
    ];
    for (const { aspect, height } of cases) expect(placeholderHeight(aspect), String(aspect)).toBe(height);
  });

  it("decodes each hash and height once and remembers failures", () => {
    const render = vi.fn((_: Uint8ClampedArray, w: number, h: number) => `data:image/png;${w}x${h}`);
    const hash = "LEHV6nWB2yk8pyo0adR*.7kCMdnj";
    expect(blurHashPlaceholder(hash, 1, render)).toBe("data:image/png;32x32");
    expect(blurHashPlaceholder(hash, 1.01, render)).toBe("data:image/png;32x32");
    expect(render).toHaveBeenCalledTimes(1);
    expect(blurHashPlaceholder(hash, 2, render)).toBe("data:image/png;32x64");
    expect(render).toHaveBeenCalledTimes(2);

    const noContext = vi.fn(() => null);
    const other = "L00000fQfQfQfQfQfQfQfQfQfQfQ";
    expect(blurHashPlaceholder(other, 1, noContext)).toBeNull();
    expect(blurHashPlaceholder(other, 1, render)).toBeNull();
    expect(noContext).toHaveBeenCalledTimes(1);

    expect(blurHashPlaceholder("LEHV6", 1, render)).toBeNull();
    expect(render).toHaveBeenCalledTimes(2);
  });
});
