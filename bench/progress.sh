#!/usr/bin/env bash
# What watching a run costs: velmora-batch with its progress line (--progress, into a file) beside
# the same run without (--quiet), and the window's run (bench/window_run) of this tree beside the
# window of an earlier build without progress, when VELMORA_BENCH_BASE_UI names that build's
# folder. Two workloads: a 32 × 32 tile pyramid with zoom maximum 16 over a 4096 × 4096 8-bit
# picture, and gray over 2,000 small 24-bit pictures. Aim: within 2 % of the run without.
source "$(dirname "$0")/common.sh"
bench_setup
make_input 8 4096 4096 gray4096.bmp
make_input 24 64 64 small24.bmp
cp "$root/samples/BmpHeadBase.dat" "$work/"
cd "$work"
if [ ! -d many ]; then
    mkdir -p many.tmp
    for i in $(seq -w 0 1999); do cp small24.bmp "many.tmp/p$i.bmp"; done
    cp BmpHeadBase.dat many.tmp/
    mv many.tmp many
fi
mkdir -p out

tiles=(--mode tiles --crop-x 32 --crop-y 32 --zoom-max 16 --output-dir out gray4096.bmp)
gray=(--mode gray --output-dir ../out)
quiet=$(median_seconds "$batch" --quiet "${tiles[@]}")
shown=$(median_seconds sh -c "exec $batch --progress ${tiles[*]} 2>progress.log")
echo "tiles 32x32 zoom 16, 4096²: velmora-batch ${quiet}s quiet, ${shown}s with --progress, ratio $(ratio "$shown" "$quiet") (aim <= 1.02)"
cd many
quiet=$(median_seconds sh -c "exec $batch --quiet ${gray[*]} *.bmp")
shown=$(median_seconds sh -c "exec $batch --progress ${gray[*]} *.bmp 2>../progress.log")
cd ..
echo "gray 2,000 × 64²: velmora-batch ${quiet}s quiet, ${shown}s with --progress, ratio $(ratio "$shown" "$quiet") (aim <= 1.02)"

# The window: this tree's window_run, and the earlier one when given.
ui="$root/build-release-ui"
cmake -S "$root" -B "$ui" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$ui" --target window_run >/dev/null
export QT_QPA_PLATFORM=offscreen
mkdir -p tiles-in && ln -f gray4096.bmp tiles-in/gray4096.bmp
window() { # BUILD FOLDER OPERATION
    "$1/bench/window_run" "$2" "$work/out" "$runs" "$3" 2>/dev/null
}
for w in "tiles-in tiles:32:32:16" "many gray"; do
    set -- $w
    now=$(window "$ui" "$work/$1" "$2")
    if [ -n "${VELMORA_BENCH_BASE_UI:-}" ]; then
        before=$(window "$VELMORA_BENCH_BASE_UI" "$work/$1" "$2")
        echo "window $2: ${now}s with progress, ${before}s without, ratio $(ratio "$now" "$before") (aim <= 1.02)"
    else
        echo "window $2: ${now}s (set VELMORA_BENCH_BASE_UI to an earlier build to compare)"
    fi
done
