#!/usr/bin/env bash
# What --rerun costs before it runs anything: a manifest of 1,000,000 rows naming 5 inputs, every
# output there as recorded, so that nothing is to be run again. The manifest is read strictly,
# the outputs looked at, and with --manifest every row carried into the new record.
# VELMORA_BENCH_BEFORE=PROGRAM times another velmora-batch (an older build) side by side.
source "$(dirname "$0")/common.sh"
bench_setup
make_input 24 256 256 rgb256.bmp
out="${VELMORA_BENCH_TILES:-/dev/shm/velmora-bench-rerun}"
rm -rf "$out" && mkdir -p "$out/out"
cd "$out"
for i in 0 1 2 3 4; do cp "$work/rgb256.bmp" "in$i.bmp"; done
"$build/bench/make_bmp" --template BmpHeadBase.dat
"$batch" --quiet --output-dir out --manifest five.tsv in0.bmp in1.bmp in2.bmp in3.bmp in4.bmp
# Row n is input n % 5 under number n, its output that input's, there as recorded.
python3 - five.tsv big.tsv <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
head, options, rows = lines[0], lines[1], [l.split("\t") for l in lines[2:]]
with open(sys.argv[2], "w") as f:
    f.write(head + "\n" + options + "\n")
    for n in range(1_000_000):
        r = list(rows[n % 5])
        r[8] = str(n)
        f.write("\t".join(r) + "\n")
PY
echo "manifest: $(wc -l <big.tsv) lines, $(du -m big.tsv | cut -f1) MB"
for program in ${VELMORA_BENCH_BEFORE:+"$VELMORA_BENCH_BEFORE"} "$batch"; do
    label=$([ "$program" = "$batch" ] && echo after || echo before)
    for extra in "" "--manifest again.tsv"; do
        cmd="$program --quiet --rerun big.tsv $extra"
        echo "$label: --rerun ${extra:-(no manifest)}: median $(median_seconds "$cmd") s, peak $(peak_kib $cmd) KiB"
    done
done
rm -rf "$out"
