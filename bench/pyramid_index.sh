#!/usr/bin/env bash
# What --index adds to a tile pyramid (the tile index, written in pieces after the last tile, the
# descriptor, the source's SHA-256 read on a second thread while the tiles are written), against
# the same run without it. Aim: at most
# 5 % more.
#   the defaults pyramid (80 × 60, zoom-max 3: 10,052 tiles) over a 4096 × 4096 picture, and
#   32 × 32 tiles to zoom 16 over an 8192 × 8192 picture: 988,376 tiles, as many index rows.
# Outputs go to memory (/dev/shm), into a folder made afresh before every run: the disk's
# writeback would time the disk, and a tmpfs folder whose files are replaced run after run grows
# slower with each run (here 7.7 s, then 10.7 s, then 12.9 s for the same 232,000 tiles), which
# would time the order of the runs.
# Then the viewer of the million-tile pyramid in headless Chromium: frame times while the mouse
# pans it (bench/viewer_frames.py). Aim: no frame over 50 ms.
source "$(dirname "$0")/common.sh"
bench_setup
"$root/scripts/install-deps" chromium
make_input 8 4096 4096 gray4096.bmp
make_input 8 8192 8192 gray8192.bmp
out="${VELMORA_BENCH_TILES:-/dev/shm/velmora-bench-index}"
rm -rf "$out" && mkdir -p "$out"/small "$out"/million
cd "$work"

# both LABEL RUNS DIR CMD: the run without and with --index, side by side in one hyperfine, each
# into DIR made afresh.
both() {
    local label=$1 n=$2 dir=$3 json
    shift 3
    json="$(mktemp)"
    hyperfine --warmup 1 --runs "$n" --prepare "rm -rf $dir && mkdir -p $dir" --export-json "$json" -- \
        "$* --output-dir $dir" "$* --output-dir $dir --index" >/dev/null
    python3 - "$json" "$label" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
m = [x["median"] for x in r]
cpu = [x["user"] + x["system"] for x in r]
print(f"{sys.argv[2]}: without {m[0]:.3f} s (CPU {cpu[0]:.3f} s); with --index {m[1]:.3f} s (CPU {cpu[1]:.3f} s), "
      f"{(m[1] / m[0] - 1) * 100:+.1f} % (aim <= 5 %)")
PY
    rm -f "$json"
}

both "defaults pyramid over 4096x4096 (10,052 tiles)" "$runs" "$out/small" \
    "$batch --quiet --mode tiles gray4096.bmp"
# A run of a million tiles takes about a minute: fewer runs.
both "32x32 tiles to zoom 16 over 8192x8192 (988,376 tiles)" "${VELMORA_BENCH_MILLION_RUNS:-3}" "$out/million" \
    "$batch --quiet --mode tiles --crop-x 32 --crop-y 32 --zoom-max 16 gray8192.bmp"
echo "index rows: $(($(wc -l <"$out/million/_output0_tiles.tsv") - 1)), $(du -b "$out/million/_output0_tiles.tsv" | cut -f1) bytes"

"$batch" --quiet --mode tiles --viewer --existing skip --crop-x 32 --crop-y 32 --zoom-max 16 \
    --output-dir "$out/million" gray8192.bmp
[ "${VELMORA_BENCH_VIEWER:-1}" = 0 ] || python3 "$root/bench/viewer_frames.py" "$out/million/_output0_viewer.html"
rm -rf "$out"
