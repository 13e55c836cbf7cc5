# Shared by the benchmark scripts: builds Release, makes inputs, and times whole processes.
# Figures are medians over several runs (hyperfine), peak memory from GNU time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMORA_BENCH_BUILD:-$root/build-release}"
work="${VELMORA_BENCH_WORK:-/tmp/velmora-bench}"
runs="${VELMORA_BENCH_RUNS:-10}"

bench_setup() {
    "$root/scripts/install-deps" hyperfine time
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_UI=OFF \
        -DVELMORA_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --target velmora-batch make_bmp tile_writer >/dev/null
    batch="$build/cli/velmora-batch"
    mkdir -p "$work"
}

# make_input 24|8 W H NAME: a benchmark input in $work, made once.
make_input() {
    [ -f "$work/$4" ] || "$build/bench/make_bmp" "$1" "$2" "$3" "$work/$4"
}

# median_seconds CMD...: the median wall time of CMD over $runs runs after a warm-up.
median_seconds() {
    local json
    json="$(mktemp)"
    hyperfine --warmup 2 --runs "$runs" -N --export-json "$json" -- "$*" >/dev/null 2>&1 ||
        hyperfine --warmup 2 --runs "$runs" --export-json "$json" -- "$*" >/dev/null
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
    rm -f "$json"
}

# median_seconds_prepared PREPARE CMD...: the same, PREPARE run before every timed run.
median_seconds_prepared() {
    local json prepare=$1
    shift
    json="$(mktemp)"
    # -N runs the prepare command without a shell too: it brings its own.
    hyperfine --warmup 1 --runs "$runs" -N --prepare "sh -c '$prepare'" --export-json "$json" -- "$*" >/dev/null 2>&1 ||
        hyperfine --warmup 1 --runs "$runs" --prepare "$prepare" --export-json "$json" -- "$*" >/dev/null
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
    rm -f "$json"
}

# peak_kib CMD...: the maximum resident set of CMD, in KiB.
peak_kib() {
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
}

ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }
