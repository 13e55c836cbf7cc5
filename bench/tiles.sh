#!/usr/bin/env bash
# velmora-batch --mode tiles on a 4096 × 4096 8-bit input, into an empty folder and over an
# earlier run's tiles.
# Aims: at the defaults (80 × 60, zoom-max 3: 10,052 files) within 2× of `tile_writer --rename`,
# which writes the same files as Velmora does (a hidden temporary file each, renamed when whole)
# with nothing to compute; `tile_writer` alone, which creates each file in place, is shown too;
# with 32 × 32 base tiles, a tile costs at level 16 no more than 1.5× what it costs at level 1;
# peak memory under 64 MiB (a window of rows and n rows of tiles at level n). Last, what `--sync` costs, on the disk.
# The per-tile figure divides a zoom-max-16 run (all 16 levels) and a zoom-max-1 run (level 1
# alone) by their file counts: if higher levels cost more per tile, the first rises above the second.
source "$(dirname "$0")/common.sh"
bench_setup
make_input 8 4096 4096 gray4096.bmp
cd "$work"
# The tiles go to memory: hundreds of thousands of small files on a disk time the disk's
# writeback and journal more than either program.
tiles="${VELMORA_BENCH_TILES:-/dev/shm/velmora-bench-tiles}"
rm -rf "$tiles"
mkdir -p "$tiles"
writer="$build/bench/tile_writer"
count() { find "$1" -name "t0_Z-$2_*" | wc -l; }

# compare LABEL CX CY Z: Velmora and both writers, into an empty folder and over an earlier run.
compare() {
    local label=$1 cx=$2 cy=$3 z=$4 d="$tiles/$2x$3z$4" who
    local -A cmd empty over
    cmd[velmora]="$batch --quiet --mode tiles --crop-x $cx --crop-y $cy --zoom-max $z --output-dir $d/velmora --basename t gray4096.bmp"
    cmd[rename]="$writer --rename $d/rename t0_ 4096 4096 $cx $cy $z 1078"
    cmd[inplace]="$writer $d/inplace t0_ 4096 4096 $cx $cy $z 1078"
    for who in velmora rename inplace; do
        mkdir -p "$d/$who"
        empty[$who]=$(median_seconds_prepared "rm -rf $d/$who && mkdir $d/$who" ${cmd[$who]})
        over[$who]=$(median_seconds ${cmd[$who]})
    done
    echo "tiles $label ($(count "$d/velmora" '*') files), median seconds:"
    echo "  empty folder: velmora ${empty[velmora]}, tile_writer --rename ${empty[rename]}, tile_writer ${empty[inplace]};" \
        "ratios $(ratio "${empty[velmora]}" "${empty[rename]}"), $(ratio "${empty[velmora]}" "${empty[inplace]}")"
    echo "  earlier run:  velmora ${over[velmora]}, tile_writer --rename ${over[rename]}, tile_writer ${over[inplace]};" \
        "ratios $(ratio "${over[velmora]}" "${over[rename]}"), $(ratio "${over[velmora]}" "${over[inplace]}")"
    rm -rf "$d"
}
compare "80x60 zoom-max 3 (aim <= 2 against --rename)" 80 60 3

# System calls per tile at the defaults into an empty folder (aim <= 5), counted by strace -c -f
# beside the bare writer's.
calls_per_tile() {
    local d="$tiles/calls" total
    rm -rf "$d" && mkdir -p "$d"
    total=$(strace -f -c -o /dev/stdout "$@" 2>/dev/null | awk '$NF == "total" { print $(NF - 2) }')
    python3 -c "print(f'{$total / $(find "$d" -type f | wc -l):.2f}')"
    rm -rf "$d"
}
if command -v strace >/dev/null; then
    echo "system calls per tile at the defaults: velmora" \
        "$(calls_per_tile "$batch" --quiet --mode tiles --output-dir "$tiles/calls" --basename t gray4096.bmp)," \
        "tile_writer --rename $(calls_per_tile "$writer" --rename "$tiles/calls" t0_ 4096 4096 80 60 3 1078) (aim <= 5)"
fi
# A quarter of a million files a run at zoom-max 16: fewer runs.
runs="${VELMORA_BENCH_RUNS:-5}"
compare "32x32 zoom-max 16" 32 32 16

mkdir -p "$tiles"/v32
run_tiles() { "$batch" --quiet --mode tiles --output-dir "$1" --basename t "${@:2}" gray4096.bmp; }
run_tiles "$tiles"/v32 --crop-x 32 --crop-y 32 --zoom-max 16
n16=$(count "$tiles"/v32 '*') n1=$(count "$tiles"/v32 1)
z16=$(median_seconds "$batch" --quiet --mode tiles --crop-x 32 --crop-y 32 --zoom-max 16 --output-dir "$tiles"/v32 --basename t gray4096.bmp)
z1=$(median_seconds "$batch" --quiet --mode tiles --crop-x 32 --crop-y 32 --zoom-max 1 --output-dir "$tiles"/v32 --basename t gray4096.bmp)
per16=$(python3 -c "print($z16 / $n16)") per1=$(python3 -c "print($z1 / $n1)")
echo "per tile, zoom-max 16 over zoom-max 1: $(ratio "$per16" "$per1") (aim <= 1.5)"

peak=$(peak_kib "$batch" --quiet --mode tiles --crop-x 32 --crop-y 32 --zoom-max 16 --output-dir "$tiles"/v32 --basename t gray4096.bmp)
echo "tiles peak memory (32x32 zoom-max 16): ${peak} KiB, budget 65536 KiB"
rm -rf "$tiles"

# --sync on the disk ($work), where a flush waits for it: every output flushed before its rename.
# A tmpfs would answer every flush at once.
runs="${VELMORA_BENCH_SYNC_RUNS:-3}"
make_input 24 4096 4096 rgb4096.bmp
cp "$root/samples/BmpHeadBase.dat" "$work/" # the grayscale runs' template
disk="$work/sync-out"
mkdir -p "$disk"
for sync in "" --sync; do
    g=$(median_seconds "$batch" --quiet $sync --output-dir "$disk" rgb4096.bmp rgb4096.bmp rgb4096.bmp rgb4096.bmp)
    t=$(median_seconds "$batch" --quiet $sync --mode tiles --output-dir "$disk" --basename t gray4096.bmp)
    echo "on disk ${sync:-without --sync}: gray 4 x 4096² ${g}s, tiles 80x60 zoom-max 3 ${t}s"
done
rm -rf "$disk"
