#!/usr/bin/env bash
# velmora-batch --mode tiles on a 4096 × 4096 8-bit input.
# Aims: at the defaults (80 × 60, zoom-max 3: 10,052 files) within 2× of tile_writer, which creates
# and writes the same files with nothing to compute; with 32 × 32 base tiles, a tile costs at level
# 16 no more than 1.5× what it costs at level 1; peak memory at most 3× the input + 16 MiB.
# The per-tile figure divides a zoom-max-16 run (all 16 levels) and a zoom-max-1 run (level 1
# alone) by their file counts: if higher levels cost more per tile, the first rises above the second.
source "$(dirname "$0")/common.sh"
bench_setup
make_input 8 4096 4096 gray4096.bmp
cd "$work"
# The tiles go to memory: hundreds of thousands of small files on a disk time the disk's
# writeback and journal more than either program.
tiles="${VELMORA_BENCH_TILES:-/dev/shm/velmora-bench-tiles}"
rm -rf "$tiles"
mkdir -p "$tiles"/v "$tiles"/limit "$tiles"/v32 "$tiles"/limit32
run_tiles() { "$batch" --quiet --mode tiles --output-dir "$1" --basename t "${@:2}" gray4096.bmp; }
count() { find "$1" -name "t0_Z-$2_*" | wc -l; }

ours=$(median_seconds "$batch" --quiet --mode tiles --output-dir "$tiles"/v --basename t gray4096.bmp)
limit=$(median_seconds "$build/bench/tile_writer" "$tiles"/limit t0_ 4096 4096 80 60 3 1078)
echo "tiles 80x60 zoom-max 3 ($(count "$tiles"/v '*') files, writer $(find "$tiles"/limit -type f | wc -l)):" \
    "velmora ${ours}s, tile_writer ${limit}s, ratio $(ratio "$ours" "$limit") (aim <= 2)"

# A quarter of a million files a run at zoom-max 16: fewer runs.
runs="${VELMORA_BENCH_RUNS:-5}"
run_tiles "$tiles"/v32 --crop-x 32 --crop-y 32 --zoom-max 16
n16=$(count "$tiles"/v32 '*') n1=$(count "$tiles"/v32 1)
z16=$(median_seconds "$batch" --quiet --mode tiles --crop-x 32 --crop-y 32 --zoom-max 16 --output-dir "$tiles"/v32 --basename t gray4096.bmp)
w16=$(median_seconds "$build/bench/tile_writer" "$tiles"/limit32 t0_ 4096 4096 32 32 16 1078)
z1=$(median_seconds "$batch" --quiet --mode tiles --crop-x 32 --crop-y 32 --zoom-max 1 --output-dir "$tiles"/v32 --basename t gray4096.bmp)
w1=$(median_seconds "$build/bench/tile_writer" "$tiles"/limit32 t0_ 4096 4096 32 32 1 1078)
per16=$(python3 -c "print($z16 / $n16)") per1=$(python3 -c "print($z1 / $n1)")
echo "tiles 32x32 zoom-max 16 ($n16 files): velmora ${z16}s, tile_writer ${w16}s, ratio $(ratio "$z16" "$w16")"
echo "tiles 32x32 zoom-max 1 ($n1 files): velmora ${z1}s, tile_writer ${w1}s, ratio $(ratio "$z1" "$w1")"
echo "per tile, zoom-max 16 over zoom-max 1: $(ratio "$per16" "$per1") (aim <= 1.5;" \
    "tile_writer alone: $(ratio "$(python3 -c "print($w16 / $n16)")" "$(python3 -c "print($w1 / $n1)")"))"

peak=$(peak_kib "$batch" --quiet --mode tiles --crop-x 32 --crop-y 32 --zoom-max 16 --output-dir "$tiles"/v32 --basename t gray4096.bmp)
in_kib=$(( $(stat -c %s gray4096.bmp) / 1024 ))
echo "tiles peak memory (32x32 zoom-max 16): ${peak} KiB, budget $(( 3 * in_kib + 16384 )) KiB"
rm -rf "$tiles"
