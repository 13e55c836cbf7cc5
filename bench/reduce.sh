#!/usr/bin/env bash
# velmora-batch --mode reduce on a 4096 × 4096 8-bit input, beside cp of the same file.
# Aims: by 2, within 2× of cp; peak memory at most input + output + 16 MiB.
source "$(dirname "$0")/common.sh"
bench_setup
make_input 8 4096 4096 gray4096.bmp
cd "$work" && mkdir -p out
by2=$(median_seconds "$batch" --quiet --mode reduce --factor 2 --output-dir out --basename by2_ gray4096.bmp)
by8=$(median_seconds "$batch" --quiet --mode reduce --factor 8 --output-dir out --basename by8_ gray4096.bmp)
copy=$(median_seconds cp gray4096.bmp out/copy.bmp)
peak=$(peak_kib "$batch" --quiet --mode reduce --factor 2 --output-dir out --basename by2_ gray4096.bmp)
in_kib=$(( $(stat -c %s gray4096.bmp) / 1024 )); out_kib=$(( $(stat -c %s out/by2_0.bmp) / 1024 ))
echo "reduce by 2, 4096x4096: velmora ${by2}s, cp ${copy}s, ratio $(ratio "$by2" "$copy") (aim <= 2)"
echo "reduce by 8, 4096x4096: velmora ${by8}s, ratio to cp $(ratio "$by8" "$copy")"
echo "reduce peak memory: ${peak} KiB, budget $(( in_kib + out_kib + 16384 )) KiB"
