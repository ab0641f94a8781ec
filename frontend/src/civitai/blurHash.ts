// Decodes the feed's BlurHash strings into tiny placeholder images. The decoder is our own so the
// page carries no extra runtime package; it follows the published algorithm exactly (punch 1).
const alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#$%*+,-.:;=?@[]^_{|}~";
const digitOf = new Map([...alphabet].map((char, index) => [char, index]));

export const placeholderWidth = 32;

function decode83(text: string): number {
  let value = 0;
  for (const char of text) {
    const digit = digitOf.get(char);
    // The text never reaches the user: decodeBlurHash turns every failure into "no placeholder".
    if (digit === undefined) throw new Error(`BlurHash 中有无效字符：${char}`);
    value = value * 83 + digit;
  }
  return value;
}

function toLinear(value: number): number {
  const v = value / 255;
  return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
}

function toSrgb(value: number): number {
  const v = Math.max(0, Math.min(1, value));
  return v <= 0.0031308 ? Math.trunc(v * 12.92 * 255 + 0.5) : Math.trunc((1.055 * Math.pow(v, 1 / 2.4) - 0.055) * 255 + 0.5);
}

const signPow = (value: number) => Math.sign(value) * value * value;

/** RGBA pixels, rows top to bottom, or null when the hash cannot be decoded. */
export function decodeBlurHash(hash: string, width: number, height: number): Uint8ClampedArray | null {
  try {
    if (hash.length < 6) return null;
    const flag = decode83(hash[0]!);
    const xCount = (flag % 9) + 1;
    const yCount = Math.floor(flag / 9) + 1;
    if (hash.length !== 4 + 2 * xCount * yCount) return null;
    const maxAc = (decode83(hash[1]!) + 1) / 166;
    const colors: [number, number, number][] = [];
    const dc = decode83(hash.slice(2, 6));
    colors.push([toLinear(dc >> 16), toLinear((dc >> 8) & 255), toLinear(dc & 255)]);
    for (let k = 1; k < xCount * yCount; k++) {
      const q = decode83(hash.slice(4 + 2 * k, 6 + 2 * k));
      const channel = (c: number) => signPow((c - 9) / 9) * maxAc;
      colors.push([channel(Math.floor(q / 361)), channel(Math.floor(q / 19) % 19), channel(q % 19)]);
    }
    const pixels = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        let r = 0;
        let g = 0;
        let b = 0;
        for (let j = 0; j < yCount; j++) {
          for (let i = 0; i < xCount; i++) {
            const basis = Math.cos((Math.PI * x * i) / width) * Math.cos((Math.PI * y * j) / height);
            const color = colors[i + j * xCount]!;
            r += color[0] * basis;
            g += color[1] * basis;
            b += color[2] * basis;
          }
        }
        const at = 4 * (x + y * width);
        pixels[at] = toSrgb(r);
        pixels[at + 1] = toSrgb(g);
        pixels[at + 2] = toSrgb(b);
        pixels[at + 3] = 255;
      }
    }
    return pixels;
  } catch {
    return null;
  }
}

export function placeholderHeight(aspect: number): number {
  return Math.min(64, Math.max(8, Math.floor(placeholderWidth * aspect + 0.5)));
}

// One cache for the page; failures are kept too so a bad hash is decoded only once.
const cache = new Map<string, string | null>();

export type PixelsToUrl = (pixels: Uint8ClampedArray, width: number, height: number) => string | null;

export const canvasDataUrl: PixelsToUrl = (pixels, width, height) => {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) return null;
  const image = context.createImageData(width, height);
  image.data.set(pixels);
  context.putImageData(image, 0, 0);
  return canvas.toDataURL();
};

export function blurHashPlaceholder(hash: string, aspect: number, render: PixelsToUrl = canvasDataUrl): string | null {
  const height = placeholderHeight(aspect);
  const key = `${hash}:${height}`;
  const hit = cache.get(key);
  if (hit !== undefined) return hit;
  const pixels = decodeBlurHash(hash, placeholderWidth, height);
  const url = pixels ? render(pixels, placeholderWidth, height) : null;
  cache.set(key, url);
  return url;
}
