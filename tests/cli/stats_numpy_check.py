#!/usr/bin/env python3
"""velmora-batch --stats against numpy, an independent computation of the same statistics.

Usage: stats_numpy_check.py VELMORA_BATCH
Makes 8-bit BMPs of known pixels in a temporary folder, runs velmora-batch --mode histogram
--stats - over them and compares every row, the TOTAL row too, with numpy's figures.
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np


def bmp8(pixels):
    """An uncompressed bottom-up 8-bit BMP of `pixels` (rows by columns), rows padded to 4 bytes."""
    height, width = pixels.shape
    stride = (width + 3) // 4 * 4
    rows = np.zeros((height, stride), np.uint8)
    rows[:, :width] = pixels
    data = rows.tobytes()
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
    offset = 14 + 40 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(data), 2835, 2835, 256, 0)
    return header + info + palette + data


def expected(values):
    """The fields of one row, from numpy: empty when there is no pixel."""
    if values.size == 0:
        return [""] * 13
    counts = np.bincount(values, minlength=256)
    percentile = lambda p: int(np.percentile(values, p, method="inverted_cdf"))
    return [
        str(values.size),
        str(int(values.min())),
        str(int(values.max())),
        f"{np.mean(values, dtype=np.float64):.3f}",
        f"{np.std(values, dtype=np.float64):.3f}",
        str(percentile(50)),
        str(int(counts.argmax())),  # argmax gives the first, the lowest value, among ties
    ] + [str(percentile(p)) for p in (1, 5, 25, 75, 95, 99)]


def main():
    program = sys.argv[1]
    rng = np.random.default_rng(20261217)
    inputs = {
        "uniform.bmp": rng.integers(0, 256, (61, 67), dtype=np.uint8),
        "normal.bmp": np.clip(rng.normal(100, 30, (40, 45)), 0, 255).astype(np.uint8),
        "dark.bmp": rng.integers(0, 8, (9, 13), dtype=np.uint8),
        "constant.bmp": np.full((5, 5), 77, np.uint8),
        "two values.bmp": np.array([[10, 20, 10, 20]], np.uint8),
        "white.bmp": np.full((3, 7), 255, np.uint8),
        "skewed.bmp": (rng.exponential(12, (50, 31)).clip(0, 255)).astype(np.uint8),
        "empty.bmp": np.zeros((4, 0), np.uint8),  # 0 pixels wide: no pixel, no statistics
    }
    with tempfile.TemporaryDirectory() as folder:
        for name, pixels in inputs.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(bmp8(pixels))
        names = list(inputs)
        run = subprocess.run([program, "--mode", "histogram", "--no-log", "--quiet", "--stats", "-"] + names,
                             cwd=folder, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"velmora-batch failed ({run.returncode}): {run.stderr}")
        lines = run.stdout.split("\n")
        want = ["file\tpixels\tmin\tmax\tmean\tstd\tmedian\tmode\tp1\tp5\tp25\tp75\tp95\tp99"]
        for name in names:
            want.append("\t".join([name] + expected(inputs[name].ravel())))
        everything = np.concatenate([inputs[n].ravel() for n in names])
        want.append("\t".join(["TOTAL"] + expected(everything)))
        want.append("")  # the last line ends too
        failed = False
        for got, wanted in zip(lines, want):
            if got != wanted:
                print(f"velmora-batch: {got!r}\nnumpy:         {wanted!r}")
                failed = True
        if len(lines) != len(want):
            print(f"{len(lines)} lines, {len(want)} wanted")
            failed = True
        sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
