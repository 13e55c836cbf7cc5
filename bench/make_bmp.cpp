// make_bmp: writes the pictures Velmora is measured and tried on.
//   make_bmp 24|8 WIDTH HEIGHT FILE              a benchmark input, fast
//   make_bmp --landscape 24|8 WIDTH HEIGHT FILE  a sample picture (scripts/make-samples)
//   make_bmp --rle8 TWIN FILE                    an 8-bit picture (TWIN) stored as RLE8
//   make_bmp --template FILE                     the grayscale template BmpHeadBase.dat
// The benchmark picture is a smooth pattern with noise, so no operation can shortcut it. The
// landscape is drawn from formulas, so it is ours and the same on every run.

#include "engine/input/bmp_layout.h"
#include "tests/support/bmp_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace velmora;
using namespace velmora::test;

namespace {

// Noise over a gradient, the row fill included: a file as large as asked, quickly.
Bytes benchPicture(int bits, int w, int h)
{
    Bytes b = bmpHeader(w, h, bits, bits == 8 ? 1078 : 54);
    const std::size_t offset = b.size();
    const std::size_t stride = rowStride(std::size_t(w) * (bits == 8 ? 1 : 3));
    b.resize(offset + stride * std::size_t(h));
    std::uint32_t noise = 12345;
    for (std::size_t y = 0; y < std::size_t(h); ++y) {
        std::uint8_t* row = &b[offset + y * stride];
        for (std::size_t x = 0; x < stride; ++x) {
            noise = noise * 1664525u + 1013904223u;
            row[x] = static_cast<std::uint8_t>((x * 255 / (stride ? stride : 1) + y) / 2 + (noise >> 28));
        }
    }
    return b;
}

struct Rgb
{
    int r, g, b;
};

// A sky-to-sea gradient, a sun, hills and a checkered field. The samples in samples/ were made
// by these very operations, in this order: a change of any one changes their bytes.
Rgb scene(int x, int y, int w, int h)
{
    const double u = x / double(std::max(w - 1, 1)), v = y / double(std::max(h - 1, 1)); // v = 0: the bottom row
    int r = int(40 + 150 * v), g = int(90 + 120 * v), b = int(160 + 90 * v);
    if (std::pow(u - 0.72, 2.0) + std::pow((v - 0.75) * h / w, 2.0) < 0.012)
        r = 250, g = 210, b = 90;
    const double hill = 0.35 + 0.08 * std::sin(u * 9.0) + 0.05 * std::sin(u * 23.0 + 1.0);
    if (v < hill) {
        const double shade = 0.6 + 0.4 * v / hill;
        r = int(50 * shade), g = int(140 * shade), b = int(60 * shade);
        if (v < 0.12 && (x / 8 + y / 8) % 2)
            r = 200, g = 180, b = 60;
    }
    return { std::min(r, 255), std::min(g, 255), std::min(b, 255) };
}

// The landscape in 24 bits, or as 8-bit gray (the mean of the three, rounded down); row fill 0.
Bytes landscape(int bits, int w, int h)
{
    Bytes b = bmpHeader(w, h, bits, bits == 8 ? 1078 : 54);
    Bytes row;
    for (int y = 0; y < h; ++y) {
        row.clear();
        for (int x = 0; x < w; ++x) {
            const Rgb c = scene(x, y, w, h);
            if (bits == 8)
                row.push_back(static_cast<std::uint8_t>((c.r + c.g + c.b) / 3));
            else
                row.insert(row.end(), { std::uint8_t(c.b), std::uint8_t(c.g), std::uint8_t(c.r) });
        }
        appendRow(b, row, 0);
    }
    return b;
}

// The 8-bit picture `twin` (uncompressed, bottom-up, as this program writes it) as RLE8: its
// header with compression 1 and the stream's sizes. Stretches of 0 are skipped by deltas, as
// other writers do.
Bytes asRle8(const Bytes& twin)
{
    const std::size_t offset = u16le(&twin[kDataOffsetAt]);
    const int w = u16le(&twin[kWidthAt]), h = u16le(&twin[kHeightAt]);
    const std::size_t stride = rowStride(std::size_t(w));
    const Bytes stream =
        encodeRle8(w, h, [&](int x, int y) { return twin[offset + std::size_t(y) * stride + std::size_t(x)]; },
                   { .deltas = true, .endLinesEarly = true });
    Bytes b(twin.begin(), twin.begin() + static_cast<std::ptrdiff_t>(offset));
    putU32le(&b[kFileSizeAt], offset + stream.size());
    putU32le(&b[kCompressionAt], 1);
    putU32le(&b[kImageSizeAt], stream.size());
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

Bytes load(const char* path)
{
    Bytes b;
    if (std::FILE* f = std::fopen(path, "rb")) {
        std::uint8_t buffer[1 << 16];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            b.insert(b.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return b;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: make_bmp [--landscape] 24|8 WIDTH HEIGHT FILE\n       make_bmp --rle8 TWIN FILE\n"
                 "       make_bmp --template FILE\n");
    return 64;
}

bool save(const char* path, const Bytes& b)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) {
        std::perror(path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--template") {
        // Velmora writes each output's own sizes: the template's image is empty.
        return save(argv[2], bmpHeader(0, 0, 8, 1078)) ? 0 : 1;
    }
    if (argc == 4 && std::string_view(argv[1]) == "--rle8") {
        const Bytes twin = load(argv[2]);
        if (twin.size() < 1078 || u16le(&twin[kBitCountAt]) != 8)
            return usage();
        return save(argv[3], asRle8(twin)) ? 0 : 1;
    }
    const bool isLandscape = argc == 6 && std::string_view(argv[1]) == "--landscape";
    if (argc != 5 && !isLandscape)
        return usage();
    char** a = argv + (isLandscape ? 2 : 1);
    const int bits = std::atoi(a[0]);
    const int w = std::atoi(a[1]), h = std::atoi(a[2]);
    if ((bits != 8 && bits != 24) || w < 0 || h < 0)
        return usage();
    return save(a[3], isLandscape ? landscape(bits, w, h) : benchPicture(bits, w, h)) ? 0 : 1;
}
