#!/usr/bin/env bash
# Grayscale and reduction by 2 beside cp at every picture size from 256² to 16384², and the peak
# memory of every operation on pictures of 16384² and 32768² (1 GiB of 8-bit rows).
# Aims: within 1.5× of cp at every size; peak memory under 64 MiB whatever the picture's size.
# The 32768² inputs take 4 GiB of disk in $VELMORA_BENCH_WORK; VELMORA_BENCH_LARGEST=16384 skips them.
source "$(dirname "$0")/common.sh"
bench_setup
cp "$root/samples/BmpHeadBase.dat" "$work/"
cd "$work" && mkdir -p out
largest="${VELMORA_BENCH_LARGEST:-32768}"

printf '%-7s %10s %10s %10s %7s %7s\n' size "cp ms" "gray ms" "reduce ms" "gray÷cp" "red÷cp"
for n in 256 512 724 1024 1150 1448 2048 2896 4096 8192 16384; do
    make_input 24 "$n" "$n" "rgb$n.bmp"
    make_input 8 "$n" "$n" "gray$n.bmp"
    copy=$(median_seconds cp "rgb$n.bmp" out/copy.bmp)
    copy8=$(median_seconds cp "gray$n.bmp" out/copy8.bmp)
    gray=$(median_seconds "$batch" --quiet --output-dir out "rgb$n.bmp")
    reduce=$(median_seconds "$batch" --quiet --mode reduce --factor 2 --output-dir out "gray$n.bmp")
    printf '%-7s %10.2f %10.2f %10.2f %7s %7s\n' "$n²" "$(ratio "$copy" 0.001)" "$(ratio "$gray" 0.001)" \
        "$(ratio "$reduce" 0.001)" "$(ratio "$gray" "$copy")" "$(ratio "$reduce" "$copy8")"
done
rm -f out/*

echo
echo "peak resident memory (aim < 65536 KiB):"
tiles=/dev/shm/velmora-bench-sizes
for n in 16384 32768; do
    [ "$n" -le "$largest" ] || continue
    make_input 24 "$n" "$n" "rgb$n.bmp"
    make_input 8 "$n" "$n" "gray$n.bmp"
    rm -rf "$tiles" && mkdir -p "$tiles"
    echo "  $n²: gray $(peak_kib "$batch" --quiet --output-dir out "rgb$n.bmp") KiB," \
        "reduce $(peak_kib "$batch" --quiet --mode reduce --factor 2 --output-dir out "gray$n.bmp") KiB," \
        "tiles 512×512 $(peak_kib "$batch" --quiet --mode tiles --crop-x 512 --crop-y 512 --output-dir "$tiles" "gray$n.bmp") KiB," \
        "histogram $(peak_kib "$batch" --quiet --mode histogram --output-dir out "gray$n.bmp") KiB"
    rm -f out/* && rm -rf "$tiles"
done
