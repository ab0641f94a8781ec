#!/usr/bin/env python3
"""Draws Quorvane's application icon: three columns of picture tiles drifting on a dark rounded
square, the middle column offset like the carousel's. Writes one PNG per size into the hicolor
layout below the given folder (<out>/<n>x<n>/apps/com.quorvane.png). Standard library only; each
pixel is supersampled 4 x 4 for smooth edges.

    draw_icon.py <out folder> [sizes...]
"""
import struct
import sys
import zlib
from pathlib import Path

SIZES = [16, 24, 32, 48, 64, 128, 256, 512]
SUB = 4

BG_TOP = (0x1f, 0x21, 0x25)
BG_BOTTOM = (0x0b, 0x0c, 0x0e)
ACCENT = (0x7a, 0xa2, 0xff)
TILES = [  # (column, top, height) in units of the icon's side; colours drawn from the accent
    (0, 0.16, 0.30, (0x7a, 0xa2, 0xff)),
    (0, 0.50, 0.22, (0xf3, 0xf3, 0xf4)),
    (1, 0.06, 0.18, (0xff, 0x66, 0x80)),
    (1, 0.28, 0.32, (0x7a, 0xa2, 0xff)),
    (1, 0.64, 0.20, (0xf3, 0xf3, 0xf4)),
    (2, 0.22, 0.22, (0xf3, 0xf3, 0xf4)),
    (2, 0.48, 0.30, (0xa7, 0xc1, 0xff)),
]
MARGIN = 0.20  # inner area where the tiles are, as a share of the side
COLUMN_GAP = 0.035


def inside_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def colour_at(u, v):
    """RGBA of the point (u, v) in [0, 1] x [0, 1], before supersampling."""
    if not inside_rounded(u, v, 0.04, 0.04, 0.96, 0.96, 0.2):
        return None
    width = (1 - 2 * MARGIN - 2 * COLUMN_GAP) / 3
    for column, top, height, colour in TILES:
        left = MARGIN + column * (width + COLUMN_GAP)
        if inside_rounded(u, v, left, top + 0.04, left + width, top + 0.04 + height, 0.03):
            return colour
    t = v
    return tuple(round(a + (b - a) * t) for a, b in zip(BG_TOP, BG_BOTTOM))


def render(size):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            r = g = b = a = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    c = colour_at((x + (sx + 0.5) / SUB) / size, (y + (sy + 0.5) / SUB) / size)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            n = SUB * SUB
            if a:
                row += bytes((r // a, g // a, b // a, round(255 * a / n)))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def main():
    out = Path(sys.argv[1])
    sizes = [int(s) for s in sys.argv[2:]] or SIZES
    for size in sizes:
        folder = out / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "com.quorvane.png").write_bytes(png(size, render(size)))


if __name__ == "__main__":
    main()
