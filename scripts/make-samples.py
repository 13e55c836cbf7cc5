#!/usr/bin/env python3
"""Writes samples/: the grayscale template BmpHeadBase.dat and a few pictures to try Velmora on.

The pictures are drawn here from formulas, so they are ours and the same on every run."""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "samples")


def stride(n):
    return (n + 3) // 4 * 4


def header(width, height, bits, offset, image_size, colours):
    file_header = b"BM" + struct.pack("<IHHI", offset + image_size, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 2835, 2835, colours, 0)
    return file_header + info


def gray_palette():
    return b"".join(bytes((i, i, i, 0)) for i in range(256))


def template():
    # 8 bits a pixel, no compression, 256 gray levels in value order, pixel data at 1078. The
    # size fields are 0: Velmora writes each output's own sizes.
    return header(0, 0, 8, 1078, 0, 256) + gray_palette()


def scene(x, y, w, h):
    """An RGB picture: a sky-to-sea gradient, a sun, hills and a checkered field."""
    u, v = x / max(w - 1, 1), y / max(h - 1, 1)  # v = 0 is the bottom row
    r = int(40 + 150 * v)
    g = int(90 + 120 * v)
    b = int(160 + 90 * v)
    if (u - 0.72) ** 2 + ((v - 0.75) * h / w) ** 2 < 0.012:
        r, g, b = 250, 210, 90
    hill = 0.35 + 0.08 * math.sin(u * 9.0) + 0.05 * math.sin(u * 23.0 + 1.0)
    if v < hill:
        shade = 0.6 + 0.4 * v / hill
        r, g, b = int(50 * shade), int(140 * shade), int(60 * shade)
        if v < 0.12 and (x // 8 + y // 8) % 2:
            r, g, b = 200, 180, 60
    return min(r, 255), min(g, 255), min(b, 255)


def bmp24(w, h):
    rows = []
    pad = stride(3 * w) - 3 * w
    for y in range(h):
        row = bytearray()
        for x in range(w):
            r, g, b = scene(x, y, w, h)
            row += bytes((b, g, r))
        rows.append(bytes(row) + b"\0" * pad)
    data = b"".join(rows)
    return header(w, h, 24, 54, len(data), 0) + data


def bmp8(w, h):
    rows = []
    pad = stride(w) - w
    for y in range(h):
        row = bytearray()
        for x in range(w):
            r, g, b = scene(x, y, w, h)
            row.append((r + g + b) // 3)
        rows.append(bytes(row) + b"\0" * pad)
    data = b"".join(rows)
    return header(w, h, 8, 1078, len(data), 256) + gray_palette() + data


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {
        "BmpHeadBase.dat": template(),
        "landscape-rgb-320x240.bmp": bmp24(320, 240),
        "landscape-rgb-161x97.bmp": bmp24(161, 97),
        "landscape-gray-640x480.bmp": bmp8(640, 480),
        "landscape-gray-257x193.bmp": bmp8(257, 193),
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    print("wrote", len(files), "files to", OUT, file=sys.stderr)


if __name__ == "__main__":
    main()
