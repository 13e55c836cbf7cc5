#!/usr/bin/env bash
# A batch on every processor beside the same batch on one thread: grayscale and reduction of
# 2,000 inputs of 640 × 480, a pyramid of each of 200 inputs and of one 4096 × 4096 input, one
# large picture's grayscale and reduction (its bands shared among the threads), and the peak
# memory of a run whose inputs' outputs are larger than what the threads may keep.
# Aims: 2 threads <= 0.6 × one thread; peak memory within the threads' inputs plus the 16 MiB
# (and a quarter) the waiting outputs may hold.
source "$(dirname "$0")/common.sh"
bench_setup
count="${VELMORA_BENCH_INPUTS:-2000}"
threads="${VELMORA_BENCH_THREADS:-$(nproc)}"
make_input 24 640 480 rgb640.bmp
make_input 8 640 480 gray640.bmp
make_input 8 4096 4096 gray4096.bmp
make_input 24 8192 8192 rgb8192.bmp
make_input 8 16384 16384 gray16384.bmp
cp "$root/samples/BmpHeadBase.dat" "$work/"
cd "$work"
mkdir -p batch24 batch8
for i in $(seq -w 1 "$count"); do
    [ -e "batch24/$i.bmp" ] || ln rgb640.bmp "batch24/$i.bmp"
    [ -e "batch8/$i.bmp" ] || ln gray640.bmp "batch8/$i.bmp"
done
for i in 1 2 3 4 5 6; do [ -e "big$i.bmp" ] || ln gray4096.bmp "big$i.bmp"; done

compare() { # compare LABEL OPTIONS...: one thread, then $threads, into fresh folders
    local label=$1 one many
    shift
    one=$(median_seconds_prepared "rm -rf out && mkdir out" "$batch" --quiet --threads 1 --output-dir out "$@")
    many=$(median_seconds_prepared "rm -rf out && mkdir out" "$batch" --quiet --threads "$threads" --output-dir out "$@")
    echo "$label: 1 thread ${one}s, $threads threads ${many}s, ratio $(ratio "$many" "$one")"
}

runs=${VELMORA_BENCH_RUNS:-5}
compare "gray, $count × 640x480" --mode gray batch24/*.bmp
compare "reduce by 2, $count × 640x480" --mode reduce batch8/*.bmp
compare "tiles (defaults), 200 × 640x480" --mode tiles $(ls batch8/*.bmp | head -n 200)
compare "tiles (defaults), one 4096x4096" --mode tiles gray4096.bmp
compare "reduce by 2, 6 × 4096x4096" --mode reduce big*.bmp
# One large input, its bands shared among the threads.
compare "gray, one 8192x8192" --mode gray rgb8192.bmp
compare "reduce by 2, one 16384x16384" --mode reduce gray16384.bmp
rm -rf out && mkdir out
echo "peak memory, reduce by 2 of 6 × 4096x4096 (16 MiB outputs each), $threads threads:" \
    "$(peak_kib "$batch" --quiet --threads "$threads" --output-dir out --mode reduce --factor 1 big*.bmp) KiB"
