#!/usr/bin/env bash
# velmora-batch --mode histogram on one and on four 4096 × 4096 8-bit inputs, side by side with
# cat of the same files, with the second thread and without it (--threads 2 and --threads 1).
# Aim: within 1.3× of cat to /dev/null; peak memory a few MiB whatever the input's size.
# Also times the one file with width 0, which is opened and checked but counts nothing: the part
# of the time that is the process rather than the input.
source "$(dirname "$0")/common.sh"
bench_setup
for i in 1 2 3 4; do make_input 8 4096 4096 "gray4096-$i.bmp"; done
cd "$work" && mkdir -p out
[ -f gray4096-w0.bmp ] || {
    cp gray4096-1.bmp gray4096-w0.bmp
    printf '\0\0' | dd of=gray4096-w0.bmp bs=1 seek=18 conv=notrunc status=none
}
# side_by_side FILES...: one hyperfine run of the three commands over FILES, so that they meet the
# same machine; prints their medians in seconds.
side_by_side() {
    local json
    json="$(mktemp)"
    hyperfine -N --warmup 3 --runs "$runs" --export-json "$json" \
        -- "$batch --quiet --threads 2 --mode histogram --output-dir out $*" \
        "$batch --quiet --threads 1 --mode histogram --output-dir out $*" \
        "sh -c 'cat $* >/dev/null'" >/dev/null
    python3 -c 'import json,sys; print(*(r["median"] for r in json.load(open(sys.argv[1]))["results"]))' "$json"
    rm -f "$json"
}
for files in "gray4096-1.bmp" "gray4096-1.bmp gray4096-2.bmp gray4096-3.bmp gray4096-4.bmp"; do
    read -r two one cat < <(side_by_side $files)
    n=$(wc -w <<<"$files")
    echo "histogram of $n × 4096x4096: two threads ${two}s, one thread ${one}s, cat ${cat}s;" \
        "ratio to cat $(ratio "$two" "$cat") / $(ratio "$one" "$cat") (aim <= 1.3)"
done
process=$(median_seconds "$batch" --quiet --mode histogram --output-dir out gray4096-w0.bmp)
echo "histogram of a width-0 copy (the process, no counting): ${process}s"
peak=$(peak_kib "$batch" --quiet --mode histogram --output-dir out gray4096-1.bmp gray4096-2.bmp)
echo "histogram peak memory over two inputs: ${peak} KiB (aim: a few MiB)"
