#pragma once

// TIFF files built in the tests and the fuzz seeds through libtiff, from the pixels a BMP of
// bmp_builder.h is built from, so that a TIFF and its BMP twin hold one picture.

#include "platform/bytes.h"
#include "tests/support/bmp_builder.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace velmora::test {

struct TiffStyle
{
    int photometric = 1; // 1 gray, 2 RGB, 3 palette, 5 CMYK, 6 YCbCr (JPEG only)
    int samples = 1;
    int bits = 8;
    int compression = 1; // 1 none, 5 LZW, 8 Deflate, 32773 PackBits, 7 JPEG
    int tile = 0;        // tiles of tile × tile pixels; 0: strips
    int rowsPerStrip = 3;
    bool big = false;     // BigTIFF
    int pages = 1;        // the same picture again on each
    int planar = 1;       // 2: separate planes
    int sampleFormat = 1; // 3: floating point
};

// Fills one row, counted from the top, with its samples (contiguous, `bits` a sample).
using TiffRow = std::function<void(int rowFromTop, std::span<std::uint8_t> bytes)>;
// A TIFF of width × height; `palette` (red, green, blue a colour, 8 bits) becomes its colour map.
Bytes encodeTiff(int width, int height, const TiffStyle& style, const TiffRow& row,
                 std::span<const std::uint8_t> palette = {});

// The picture of makeBmp8(width, height, pixel) as an 8-bit gray or palette TIFF.
Bytes makeTiff8(int width, int height, const Pixel8& pixel, const TiffStyle& style = {},
                std::span<const std::uint8_t> palette = {});
// The picture of makeBmp24(width, height, pixel) as an 8-bit RGB TIFF (style.samples 3), or RGB
// and a fourth sample (4) of `extra(x, row)`.
Bytes makeTiff24(
    int width, int height, const Pixel24& pixel, const TiffStyle& style,
    const Pixel8& extra = [](int, int) { return std::uint8_t(0x80); });

// The pixels of a TIFF as libtiff's RGBA interface gives them, top row first, a colour each as
// red | green << 8 | blue << 16: what a lossy (JPEG) TIFF decodes to, for its twin.
std::vector<std::uint32_t> tiffRgba(const Bytes& tiff, int width, int height);

} // namespace velmora::test
