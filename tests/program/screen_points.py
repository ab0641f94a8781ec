#!/usr/bin/python3
"""Watches points of the screen: for the given number of seconds takes a picture of the smallest
box around them every `interval` seconds (or as fast as it can) and prints, a line a picture, the
seconds since it started and each point's colour as r,g,b (spaces between). Fast enough to see
what a window shows for a tenth of a second, which screen shots of the whole screen through
ImageMagick (a second or two each on a loaded machine) miss.

Usage: screen_points.py <seconds> <interval> <x,y> [<x,y> ...]
"""
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402


def main():
    seconds, interval = float(sys.argv[1]), float(sys.argv[2])
    points = [tuple(int(v) for v in arg.split(",")) for arg in sys.argv[3:]]
    left, top = min(x for x, _ in points), min(y for _, y in points)
    width, height = max(x for x, _ in points) - left + 1, max(y for _, y in points) - top + 1
    root = Gdk.get_default_root_window()
    start = time.monotonic()
    while (now := time.monotonic() - start) < seconds:
        shot = Gdk.pixbuf_get_from_window(root, left, top, width, height)
        if shot is not None:
            pixels, stride, channels = shot.get_pixels(), shot.get_rowstride(), shot.get_n_channels()
            colours = []
            for x, y in points:
                offset = (y - top) * stride + (x - left) * channels
                colours.append(",".join(str(pixels[offset + i]) for i in range(3)))
            print(f"{now:.2f} " + " ".join(colours), flush=True)
        time.sleep(max(0.0, interval - (time.monotonic() - start - now)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
