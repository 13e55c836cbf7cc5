// make_bmp: writes a large BMP for the benchmarks, fast.
//   make_bmp 24|8 WIDTH HEIGHT FILE
// The picture is a smooth pattern with noise, so no operation can shortcut it.

#include "engine/bmp_layout.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace velmora;

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_bmp 24|8 WIDTH HEIGHT FILE\n");
        return 64;
    }
    const int bits = std::atoi(argv[1]);
    const std::size_t w = std::strtoul(argv[2], nullptr, 10), h = std::strtoul(argv[3], nullptr, 10);
    const std::size_t offset = bits == 8 ? 1078 : 54;
    const std::size_t stride = rowStride(w * (bits == 8 ? 1 : 3));
    Bytes b(offset + stride * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    putU32le(&b[2], b.size());
    putU32le(&b[10], offset);
    putU32le(&b[14], 40);
    putU32le(&b[18], w);
    putU32le(&b[22], h);
    putU16le(&b[26], 1);
    putU16le(&b[28], static_cast<std::uint32_t>(bits));
    putU32le(&b[34], stride * h);
    if (bits == 8) {
        putU32le(&b[46], 256);
        for (std::size_t i = 0; i < 256; ++i)
            b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<std::uint8_t>(i);
    }
    std::uint32_t noise = 12345;
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* row = &b[offset + y * stride];
        for (std::size_t x = 0; x < stride; ++x) {
            noise = noise * 1664525u + 1013904223u;
            row[x] = static_cast<std::uint8_t>((x * 255 / (stride ? stride : 1) + y) / 2 + (noise >> 28));
        }
    }
    std::FILE* f = std::fopen(argv[4], "wb");
    if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) {
        std::perror(argv[4]);
        return 1;
    }
    return 0;
}
