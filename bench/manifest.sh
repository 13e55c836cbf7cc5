#!/usr/bin/env bash
# What --manifest adds to a run: the SHA-256 of every input and output (OpenSSL's libcrypto)
# and the record itself, against the same run without it. Aim: at most 10 % more.
#   gray over 2,000 24-bit files of 256 × 256 (2,000 outputs of 66 KiB), and
#   the defaults pyramid (80 × 60, zoom-max 3: 10,052 tiles) over a 4096 × 4096 8-bit picture.
# Outputs go to memory, over an earlier run's: the disk's writeback would time the disk.
# Last, what hashing alone costs on this machine (openssl speed), as the floor of the overhead.
source "$(dirname "$0")/common.sh"
bench_setup
make_input 8 4096 4096 gray4096.bmp
make_input 24 256 256 rgb256.bmp
cd "$work"
[ -f BmpHeadBase.dat ] || head -c 1078 gray4096.bmp >BmpHeadBase.dat
out="${VELMORA_BENCH_TILES:-/dev/shm/velmora-bench-manifest}"
rm -rf "$out" && mkdir -p "$out"/gray "$out"/tiles "$out"/many
for i in $(seq 0 1999); do cp rgb256.bmp "$out/many/in$i.bmp"; done
cp BmpHeadBase.dat "$out/many/"
ls "$out"/many/in*.bmp >"$out/list"

# both LABEL CMD: the run without and with --manifest (hashed on a second thread), and with it on
# one thread all told (--threads 1), side by side in one hyperfine, medians and CPU time.
both() {
    local label=$1 json
    shift
    json="$(mktemp)"
    hyperfine --warmup 1 --runs "$runs" --export-json "$json" -- "$*" "$* --manifest $out/run.tsv" \
        "$* --threads 1 --manifest $out/run.tsv" >/dev/null
    python3 - "$json" "$label" <<'EOF'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
m = [x["median"] for x in r]
cpu = [x["user"] + x["system"] for x in r]
print(f"{sys.argv[2]}: without {m[0]:.3f} s (CPU mean {cpu[0]:.3f} s); with --manifest {m[1]:.3f} s (CPU mean {cpu[1]:.3f} s), "
      f"{(m[1] / m[0] - 1) * 100:+.1f} % (aim <= 10 %); one thread {m[2]:.3f} s (CPU mean {cpu[2]:.3f} s), "
      f"{(m[2] / m[0] - 1) * 100:+.1f} %")
EOF
    rm -f "$json"
}

cd "$out/many"
both "gray over 2,000 files of 256x256" "xargs -a $out/list $batch --quiet --output-dir $out/gray"
cd "$work"
both "defaults pyramid over 4096x4096 (10,052 tiles)" "$batch --quiet --mode tiles --output-dir $out/tiles gray4096.bmp"
echo "bytes hashed: gray $(du -cb "$out"/many/in*.bmp "$out"/gray/*.bmp | tail -1 | cut -f1), pyramid $(du -cb gray4096.bmp "$out"/tiles/*.bmp | tail -1 | cut -f1)"
openssl speed -evp sha256 -seconds 1 2>/dev/null | tail -1 | awk '{print "SHA-256 alone (openssl speed, 16 KiB blocks): " $NF}'
rm -rf "$out"
