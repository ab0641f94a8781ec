// Real media files made at test time: bitmaps written byte by byte (fast enough for thousands),
// and JPEG photos and WebM videos encoded by ffmpeg from its test patterns.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { deflateSync } from "node:zlib";

/** A 24-bit bottom-up BMP of one colour. */
export function writeBmp(path, width, height, [r, g, b]) {
  const row = Math.ceil((width * 3) / 4) * 4;
  const size = 54 + row * height;
  const bytes = Buffer.alloc(size);
  bytes.write("BM", 0, "ascii");
  bytes.writeUInt32LE(size, 2);
  bytes.writeUInt32LE(54, 10);
  bytes.writeUInt32LE(40, 14);
  bytes.writeInt32LE(width, 18);
  bytes.writeInt32LE(height, 22);
  bytes.writeUInt16LE(1, 26);
  bytes.writeUInt16LE(24, 28);
  bytes.writeUInt32LE(row * height, 34);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = 54 + y * row + x * 3;
      bytes[at] = b;
      bytes[at + 1] = g;
      bytes[at + 2] = r;
    }
  }
  writeFileSync(path, bytes);
}

/** `count` bitmaps of varied shapes and colours, named so that several need encoding in a URL. */
export function writeBitmaps(folder, count) {
  mkdirSync(folder, { recursive: true });
  const names = [];
  for (let i = 0; i < count; i++) {
    const width = 16 + (i % 5) * 8;
    const height = 16 + (i % 3) * 12;
    const name = i % 50 === 7 ? `photo #${i} 100% ?.bmp` : i % 50 === 9 ? `写真 ${i}.bmp` : `photo-${String(i).padStart(5, "0")}.bmp`;
    writeBmp(join(folder, name), width, height, [(i * 37) % 256, (i * 91) % 256, (i * 53) % 256]);
    names.push(name);
  }
  return names;
}

function ffmpeg(args) {
  mkdirSync(dirname(args[args.length - 1]), { recursive: true });
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args], { stdio: ["ignore", "ignore", "inherit"] });
}

/** One frame of one of ffmpeg's generated sources (`pattern`, with its options after "="). */
export function makeJpeg(path, width, height, pattern = "testsrc2") {
  const [source, options] = pattern.split(/=(.*)/s);
  const parameters = [`size=${width}x${height}`, "rate=1", ...(options ? [options] : [])].join(":");
  ffmpeg(["-f", "lavfi", "-i", `${source}=${parameters}`, "-frames:v", "1", path]);
}

/** A muted VP8 WebM clip of the test pattern. */
export function makeVideo(path, seconds, width = 160, height = 120) {
  ffmpeg(["-f", "lavfi", "-i", `testsrc=duration=${seconds}:size=${width}x${height}:rate=10`, "-c:v", "libvpx", "-b:v", "200k", "-an", path]);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function pngChunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** An RGBA PNG whose pixel at (x, y) is `rgbaAt(x, y)`. */
export function writePng(path, width, height, rgbaAt) {
  const rows = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 4);
    for (let x = 0; x < width; x++) row.set(rgbaAt(x, y), 1 + x * 4);
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  writeFileSync(path, Buffer.concat([signature, pngChunk("IHDR", header), pngChunk("IDAT", deflateSync(Buffer.concat(rows))), pngChunk("IEND", Buffer.alloc(0))]));
}

/** An RGBA PNG of a round opaque sticker of one colour on a fully transparent ground. */
export function writeStickerPng(path, size, [r, g, b]) {
  writePng(path, size, size, (x, y) => [r, g, b, (x - size / 2 + 0.5) ** 2 + (y - size / 2 + 0.5) ** 2 < (size / 3) ** 2 ? 255 : 0]);
}
