#!/usr/bin/python3
"""Helpers of bench/compare: compares the pictures and the counts that the peers make with
Velmora's, and prints the table.

  compare_helper.py same VELMORA_OUT PEER_OUT        pixels of two pictures: "yes" or "no (...)"
  compare_helper.py tiles VELMORA_DIR PREFIX PEER_DIR COLUMNS ROWS
                                                     level-1 tiles against a peer's plain cut
  compare_helper.py hist VELMORA_REPORT KIND FILE... counts against Velmora's report
  compare_helper.py table RESULTS_TSV                the table
  compare_helper.py mosaic OUT A B C D               a 24-bit BMP twice as wide and high: A B over C D

Pictures are compared as the gray levels a viewer shows, top row first: each format's own row
order and palette are undone first, so a peer that writes 24-bit gray or a PGM compares fairly.
"""
import re
import sys

import numpy as np


def _u(b, at, n):
    return int.from_bytes(b[at:at + n], "little", signed=False)


def load_gray(path):
    """The picture in PATH as a top-down array of gray levels, or raises ValueError."""
    with open(path, "rb") as f:
        b = f.read()
    if b[:2] in (b"P5", b"P6"):
        return _load_pnm(b)
    if b[:2] != b"BM":
        raise ValueError("not a BMP or PNM")
    offset, w = _u(b, 10, 4), _u(b, 18, 4)
    h = int.from_bytes(b[22:26], "little", signed=True)
    bits, header = _u(b, 28, 2), _u(b, 14, 4)
    if _u(b, 30, 4) not in (0, 3):
        raise ValueError("compressed BMP")
    top_down = h < 0
    h = abs(h)
    if bits == 8:
        stride = (w + 3) // 4 * 4
        rows = np.frombuffer(b, np.uint8, stride * h, offset).reshape(h, stride)[:, :w]
        used = _u(b, 46, 4) or 256
        pal = np.frombuffer(b, np.uint8, 4 * used, 14 + header).reshape(used, 4)
        if not (np.all(pal[:, 0] == pal[:, 1]) and np.all(pal[:, 1] == pal[:, 2])):
            raise ValueError("palette is not gray")
        full = np.zeros(256, np.uint8)
        full[:used] = pal[:, 0]
        gray = full[rows]
    elif bits in (24, 32):
        step = bits // 8
        stride = (w * step + 3) // 4 * 4
        rows = np.frombuffer(b, np.uint8, stride * h, offset).reshape(h, stride)
        px = rows[:, :w * step].reshape(h, w, step)
        if not (np.array_equal(px[:, :, 0], px[:, :, 1]) and np.array_equal(px[:, :, 1], px[:, :, 2])):
            raise ValueError("colour pixels")
        gray = px[:, :, 0]
    else:
        raise ValueError(f"{bits}-bit BMP")
    return gray if top_down else gray[::-1]


def _load_pnm(b):
    fields, at = [], 2
    while len(fields) < 3:
        m = re.compile(rb"\s*(#[^\n]*\n\s*)*(\d+)").match(b, at)
        fields.append(int(m.group(2)))
        at = m.end()
    w, h, maxval = fields
    if maxval != 255:
        raise ValueError("PNM deeper than 8 bits")
    at += 1  # the single whitespace byte after maxval
    if b[:2] == b"P5":
        return np.frombuffer(b, np.uint8, w * h, at).reshape(h, w)
    px = np.frombuffer(b, np.uint8, 3 * w * h, at).reshape(h, w, 3)
    if not (np.array_equal(px[:, :, 0], px[:, :, 1]) and np.array_equal(px[:, :, 1], px[:, :, 2])):
        raise ValueError("colour pixels")
    return px[:, :, 0]


def verdict(ours, theirs):
    """'yes', or 'no' with what differs: size, rounding (off by +1 only), or the largest difference."""
    if ours.shape != theirs.shape:
        return f"no (size {theirs.shape[1]}x{theirs.shape[0]})"
    d = theirs.astype(np.int16) - ours.astype(np.int16)
    off = np.count_nonzero(d)
    if off == 0:
        return "yes"
    share = lambda n: f"{100.0 * n / d.size:.3g}% of pixels"
    plus_one = int(np.count_nonzero(d == 1))
    wild = off - plus_one
    if wild == 0:
        return f"no (rounds: +1 on {share(plus_one)})"
    if wild < plus_one // 100:
        return f"no (rounds: +1 on {share(plus_one)}; {wild} more up to {int(np.abs(d).max())} off)"
    return f"no (up to {int(np.abs(d).max())} off on {share(off)})"


def cmd_same(ours_path, theirs_path):
    try:
        ours = load_gray(ours_path)
    except (OSError, ValueError) as e:
        return f"? (Velmora output: {e})"
    try:
        theirs = load_gray(theirs_path)
    except (OSError, ValueError) as e:
        return f"no ({e})"
    return verdict(ours, theirs)


def cmd_tiles(ours_dir, prefix, theirs_dir, columns, rows):
    """Velmora's level-1 tiles against a peer's cut numbered row by row from the picture's top:
    Y-0 is the band stored first in the file, which is the bottom of an ordinary BMP."""
    import glob
    import os
    theirs = sorted(glob.glob(os.path.join(theirs_dir, "*")),
                    key=lambda p: int(re.search(r"(\d+)\D*$", p).group(1)))
    if len(theirs) != columns * rows:
        return f"no ({len(theirs)} tiles, not {columns * rows})"
    for y in range(rows):
        for x in range(columns):
            ours = os.path.join(ours_dir, f"{prefix}Z-1_X-{x}_Y-{y}.bmp")
            got = cmd_same(ours, theirs[(rows - 1 - y) * columns + x])
            if got != "yes":
                return f"{got} at X-{x}_Y-{y}"
    return "yes"


def read_counts(kind, paths):
    total = np.zeros(256, np.int64)
    for path in paths:
        text = open(path, encoding="ascii", errors="replace").read()
        if kind == "velmora":
            for m in re.finditer(r"COLORNUM\[(\d+)\]=(\d+)", text):
                total[int(m.group(1))] += int(m.group(2))
        elif kind == "imagemagick":
            for m in re.finditer(r"^\s*(\d+):\s*\(\s*(\d+)", text, re.M):
                total[int(m.group(2))] += int(m.group(1))
        elif kind in ("vips", "numpy"):
            values = [int(float(v)) for v in re.split(r"[\s,;]+", text.strip()) if v]
            total[:len(values)] += values[:256]
        else:
            raise ValueError(kind)
    return total


def cmd_hist(ours_report, kind, paths):
    ours = read_counts("velmora", [ours_report])
    theirs = read_counts(kind, paths)
    if np.array_equal(ours, theirs):
        return "yes"
    return f"no ({np.count_nonzero(ours != theirs)} of 256 counts differ)"


def cmd_table(tsv):
    """Rows: operation, input, tool, median seconds, peak KiB, role (velmora|peer|limit), aim, same."""
    rows = [line.rstrip("\n").split("\t") for line in open(tsv, encoding="utf-8") if line.strip()]
    head = ["operation", "input", "tool", "median s", "Velmora ÷", "peak MiB", "same pixels as Velmora"]
    out, ours = [], None
    for op, inp, tool, secs, kib, role, aim, same in rows:
        if role == "velmora":
            ours = float(secs) if secs else None
            out.append([op, inp, tool, _secs(secs), "1", _mib(kib) + (f" ({aim})" if aim else ""), same or "—"])
            continue
        ratio = f"{ours / float(secs):.3g}" if ours and secs else "—"
        if aim:
            ratio += f" ({aim})"
        out.append(["", "", tool, _secs(secs), ratio, _mib(kib), same or "—"])
    widths = [max(len(r[i]) for r in out + [head]) for i in range(len(head))]
    line = lambda r: "  ".join(c.ljust(widths[i]) for i, c in enumerate(r)).rstrip()
    print(line(head))
    print(line(["-" * w for w in widths]))
    for r in out:
        if r[0]:
            print()
        print(line(r))


def cmd_mosaic(out, paths):
    """Four 24-bit bottom-up BMPs of one size, A and B on top. Made here because ImageMagick's
    resource policy in Debian refuses a picture of this size."""
    heads, pics = [], []
    for path in paths:
        b = open(path, "rb").read()
        w, h, at = _u(b, 18, 4), _u(b, 22, 4), _u(b, 10, 4)
        if _u(b, 28, 2) != 24 or w % 4:
            raise SystemExit(f"{path}: not 24-bit with a width divisible by 4")
        heads.append((b[:at], w, h))
        pics.append(np.frombuffer(b, np.uint8, 3 * w * h, at).reshape(h, 3 * w))
    head, w, h = heads[0]
    a, b, c, d = pics
    stored = np.vstack([np.hstack([c, d]), np.hstack([a, b])])  # bottom rows come first
    head = bytearray(head)
    head[2:6] = (len(head) + stored.size).to_bytes(4, "little")
    head[18:22] = (2 * w).to_bytes(4, "little")
    head[22:26] = (2 * h).to_bytes(4, "little")
    head[34:38] = stored.size.to_bytes(4, "little")
    with open(out, "wb") as f:
        f.write(head)
        f.write(stored.tobytes())


def _secs(s):
    return f"{float(s):.4f}" if s else "failed"


def _mib(kib):
    return f"{int(kib) / 1024:.1f}" if kib and kib.isdigit() else "—"


if __name__ == "__main__":
    a = sys.argv[1:]
    if a[0] == "same":
        print(cmd_same(a[1], a[2]))
    elif a[0] == "tiles":
        print(cmd_tiles(a[1], a[2], a[3], int(a[4]), int(a[5])))
    elif a[0] == "hist":
        print(cmd_hist(a[1], a[2], a[3:]))
    elif a[0] == "mosaic":
        cmd_mosaic(a[1], a[2:6])
    elif a[0] == "table":
        cmd_table(a[1])
    else:
        sys.exit(__doc__)
