#!/usr/bin/env bash
# velmora-batch --mode gray on a 4096 × 4096 24-bit input, beside cp of the same file.
# Aims: within 1.5× of cp; peak memory under 64 MiB whatever the input's size.
source "$(dirname "$0")/common.sh"
bench_setup
make_input 24 4096 4096 rgb4096.bmp
cp "$root/samples/BmpHeadBase.dat" "$work/"
cd "$work" && mkdir -p out
gray=$(median_seconds "$batch" --quiet --output-dir out rgb4096.bmp)
copy=$(median_seconds cp rgb4096.bmp out/copy.bmp)
peak=$(peak_kib "$batch" --quiet --output-dir out rgb4096.bmp)
echo "gray 4096x4096: velmora ${gray}s, cp ${copy}s, ratio $(ratio "$gray" "$copy") (aim <= 1.5)"
echo "gray peak memory: ${peak} KiB, budget 65536 KiB"
