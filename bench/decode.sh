#!/usr/bin/env bash
# The cost of decoding: velmora-batch --mode histogram and --mode reduce on 4096 × 4096 8-bit
# pictures stored as RLE8, PNG or TIFF, and --mode gray on a 24-bit one as PNG and TIFF, beside the
# same pictures stored as uncompressed BMPs. Two pictures: the noisy
# benchmark input, whose stream is nearly all absolute runs, and the landscape, mostly runs of one
# value. Also a top-down copy of the noisy one. Aim: within 1.5× of the uncompressed twin's time;
# peak memory as the twin's.
source "$(dirname "$0")/common.sh"
bench_setup
"$root/scripts/install-deps" imagemagick
make_input 8 4096 4096 gray4096.bmp
[ -f land4096.bmp ] || "$build/bench/make_bmp" --landscape 8 4096 4096 "$work/land4096.bmp"
cd "$work" && mkdir -p out
for twin in gray4096 land4096; do
    [ -f "$twin-rle8.bmp" ] || "$build/bench/make_bmp" --rle8 "$twin.bmp" "$twin-rle8.bmp"
done
[ -f gray4096-topdown.bmp ] || python3 - <<'PY'
import struct
b = open("gray4096.bmp", "rb").read()
off, w, h = struct.unpack_from("<H", b, 10)[0], *struct.unpack_from("<ii", b, 18)
stride = (w + 3) // 4 * 4
rows = [b[off + r * stride: off + (r + 1) * stride] for r in range(h)]
head = bytearray(b[:off]); struct.pack_into("<i", head, 22, -h)
open("gray4096-topdown.bmp", "wb").write(bytes(head) + b"".join(reversed(rows)))
PY

# side_by_side ARGS -- FILE TWIN: one hyperfine run of both, so that they meet the same machine;
# prints the two medians in seconds.
side_by_side() {
    local json file=$2 twin=$3 args=$1
    json="$(mktemp)"
    hyperfine -N --warmup 2 --runs "$runs" --export-json "$json" \
        -- "$batch --quiet $args --output-dir out $file" "$batch --quiet $args --output-dir out $twin" >/dev/null
    python3 -c 'import json,sys; print(*(r["median"] for r in json.load(open(sys.argv[1]))["results"]))' "$json"
    rm -f "$json"
}
# PNG and TIFF copies, made by ImageMagick from the twins themselves: an 8-bit gray PNG at a light
# and at the default compression, 8-bit gray TIFFs uncompressed and LZW-compressed in strips and
# in 256-pixel tiles, and the 24-bit picture as RGB PNG and TIFF beside its BMP twin.
make_input 24 4096 4096 rgb4096.bmp
for form in "gray4096.bmp -define png:compression-level=1 gray4096-light.png" \
    "gray4096.bmp gray4096.png" \
    "gray4096.bmp -type Grayscale -depth 8 -compress None gray4096.tif" \
    "gray4096.bmp -type Grayscale -depth 8 -compress LZW gray4096-lzw.tif" \
    "gray4096.bmp -type Grayscale -depth 8 -compress LZW -define tiff:tile-geometry=256x256 gray4096-tiles.tif" \
    "rgb4096.bmp -define png:compression-level=1 rgb4096.png" \
    "rgb4096.bmp -compress None rgb4096.tif"; do
    read -r -a words <<<"$form"
    [ -f "${words[-1]}" ] || convert "${words[@]}"
done
for pair in "gray4096-rle8.bmp gray4096.bmp" "land4096-rle8.bmp land4096.bmp" "gray4096-topdown.bmp gray4096.bmp" \
    "gray4096-light.png gray4096.bmp" "gray4096.png gray4096.bmp" "gray4096.tif gray4096.bmp" \
    "gray4096-lzw.tif gray4096.bmp" "gray4096-tiles.tif gray4096.bmp"; do
    read -r file twin <<<"$pair"
    for mode in "--mode histogram --no-log" "--mode reduce --factor 2"; do
        read -r decoded plain < <(side_by_side "$mode" "$file" "$twin")
        peakDecoded=$(peak_kib $batch --quiet $mode --output-dir out "$file")
        peakPlain=$(peak_kib $batch --quiet $mode --output-dir out "$twin")
        echo "${mode#--mode } $file ($(stat -c %s "$file") bytes): ${decoded}s, its twin ${plain}s," \
            "ratio $(ratio "$decoded" "$plain") (aim <= 1.5); peak ${peakDecoded} KiB, twin ${peakPlain} KiB"
    done
done
for file in rgb4096.png rgb4096.tif; do
    read -r decoded plain < <(side_by_side "--mode gray" "$file" rgb4096.bmp)
    peakDecoded=$(peak_kib $batch --quiet --mode gray --output-dir out "$file")
    peakPlain=$(peak_kib $batch --quiet --mode gray --output-dir out rgb4096.bmp)
    echo "gray $file ($(stat -c %s "$file") bytes): ${decoded}s, its twin ${plain}s," \
        "ratio $(ratio "$decoded" "$plain") (aim <= 1.5); peak ${peakDecoded} KiB, twin ${peakPlain} KiB"
done
