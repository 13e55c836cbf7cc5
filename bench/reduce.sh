#!/usr/bin/env bash
# velmora-batch --mode reduce on a 4096 × 4096 8-bit input, beside cp of the same file.
# Aims: by 2, within 1.5× of cp; peak memory under 64 MiB whatever the input's size.
source "$(dirname "$0")/common.sh"
bench_setup
make_input 8 4096 4096 gray4096.bmp
cd "$work" && mkdir -p out
by2=$(median_seconds "$batch" --quiet --mode reduce --factor 2 --output-dir out --basename by2_ gray4096.bmp)
by8=$(median_seconds "$batch" --quiet --mode reduce --factor 8 --output-dir out --basename by8_ gray4096.bmp)
copy=$(median_seconds cp gray4096.bmp out/copy.bmp)
peak=$(peak_kib "$batch" --quiet --mode reduce --factor 2 --output-dir out --basename by2_ gray4096.bmp)
echo "reduce by 2, 4096x4096: velmora ${by2}s, cp ${copy}s, ratio $(ratio "$by2" "$copy") (aim <= 1.5)"
echo "reduce by 8, 4096x4096: velmora ${by8}s, ratio to cp $(ratio "$by8" "$copy")"
echo "reduce peak memory: ${peak} KiB, budget 65536 KiB"
