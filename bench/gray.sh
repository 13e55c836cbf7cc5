#!/usr/bin/env bash
# velmora-batch --mode gray on a 4096 × 4096 24-bit input, beside cp of the same file.
# Aims: within 2× of cp; peak memory at most input + output + 16 MiB.
source "$(dirname "$0")/common.sh"
bench_setup
make_input 24 4096 4096 rgb4096.bmp
cp "$root/samples/BmpHeadBase.dat" "$work/"
cd "$work" && mkdir -p out
gray=$(median_seconds "$batch" --quiet --output-dir out rgb4096.bmp)
copy=$(median_seconds cp rgb4096.bmp out/copy.bmp)
peak=$(peak_kib "$batch" --quiet --output-dir out rgb4096.bmp)
in_kib=$(( $(stat -c %s rgb4096.bmp) / 1024 )); out_kib=$(( $(stat -c %s out/_output0.bmp) / 1024 ))
echo "gray 4096x4096: velmora ${gray}s, cp ${copy}s, ratio $(ratio "$gray" "$copy") (aim <= 2)"
echo "gray peak memory: ${peak} KiB, budget $(( in_kib + out_kib + 16384 )) KiB"
