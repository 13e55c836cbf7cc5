#!/usr/bin/env bash
# velmora-batch --mode histogram on a 4096 × 4096 8-bit input, beside cat of the same file.
# Aims: within 1.5× of cat to /dev/null; peak memory at most input + 16 MiB.
# Also times the same file with width 0, which is read whole but counts nothing: the part of
# the time that is reading the input rather than tallying it.
source "$(dirname "$0")/common.sh"
bench_setup
make_input 8 4096 4096 gray4096.bmp
cd "$work" && mkdir -p out
[ -f gray4096-w0.bmp ] || {
    cp gray4096.bmp gray4096-w0.bmp
    printf '\0\0' | dd of=gray4096-w0.bmp bs=1 seek=18 conv=notrunc status=none
}
hist=$(median_seconds "$batch" --quiet --mode histogram --output-dir out gray4096.bmp)
readonly_run=$(median_seconds "$batch" --quiet --mode histogram --output-dir out gray4096-w0.bmp)
cat=$(median_seconds sh -c "cat gray4096.bmp > /dev/null")
peak=$(peak_kib "$batch" --quiet --mode histogram --output-dir out gray4096.bmp)
in_kib=$(( $(stat -c %s gray4096.bmp) / 1024 ))
echo "histogram 4096x4096: velmora ${hist}s, cat ${cat}s, ratio $(ratio "$hist" "$cat") (aim <= 1.5)"
echo "histogram of a width-0 copy (read, no tally): ${readonly_run}s, ratio to cat $(ratio "$readonly_run" "$cat")"
echo "histogram peak memory: ${peak} KiB, budget $(( in_kib + 16384 )) KiB"
