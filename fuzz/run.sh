#!/usr/bin/env bash
# fuzz/run.sh SECONDS [TARGET...]: builds the fuzz targets with clang and runs each for SECONDS
# (default: all of gray reduce tiles histogram template png tiff). Findings land in fuzz/findings/ and
# make the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(gray reduce tiles histogram template png tiff)
build="${VELMORA_FUZZ_BUILD:-build-fuzz}"

scripts/install-deps clang libclang-rt-14-dev
CXX=clang++ cmake -S . -B "$build" -G Ninja -DVELMORA_FUZZ=ON -DVELMORA_BUILD_UI=OFF \
    -DVELMORA_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target make_seeds $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null

seeds="$build/seeds"
"$build/fuzz/make_seeds" "$seeds"
mkdir -p fuzz/findings
status=0
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
    max_len=65536
    [ "$t" = tiles ] && max_len=4096
    echo "== fuzz_$t for ${seconds}s" >&2
    if ! "$build/fuzz/fuzz_$t" "$corpus" "$seeds/$t" -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=10 -rss_limit_mb=2048 -artifact_prefix="fuzz/findings/$t-" -print_final_stats=1 \
        2> "$build/fuzz_$t.log"; then
        status=1
        tail -n 40 "$build/fuzz_$t.log" >&2
    fi
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+.*DONE)' "$build/fuzz_$t.log" >&2 || true
    echo "corpus: $(ls "$corpus" | wc -l) files" >&2
done
exit $status
