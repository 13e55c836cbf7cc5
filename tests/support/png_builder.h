#pragma once

// PNG files built in the tests and the fuzz seeds through libpng, from the pixels a BMP of
// bmp_builder.h is built from, so that a PNG and its BMP twin hold one picture.

#include "platform/bytes.h"
#include "tests/support/bmp_builder.h"

#include <cstdint>
#include <functional>
#include <span>

namespace velmora::test {

struct PngStyle
{
    int colour = 0; // PNG colour type: 0 gray, 2 RGB, 3 palette, 4 gray with alpha, 6 RGBA
    int depth = 8;
    bool interlace = false;
    int level = 6; // zlib's compression level
};

// Fills one row, counted from the top, with `bytes` as PNG stores them (before filtering).
using PngRow = std::function<void(int rowFromTop, std::span<std::uint8_t> bytes)>;
// A PNG of width × height; `palette` (red, green, blue a colour) is written as PLTE when given.
Bytes encodePng(int width, int height, const PngStyle& style, const PngRow& row,
                std::span<const std::uint8_t> palette = {});

// The picture of makeBmp8(width, height, pixel) as an 8-bit gray PNG, or as a palette PNG of
// `palette` whose indices are the pixels.
Bytes makePng8(int width, int height, const Pixel8& pixel, const PngStyle& style = {},
               std::span<const std::uint8_t> palette = {});
// The picture of makeBmp24(width, height, pixel) as an 8-bit RGB PNG (style.colour 2), or RGBA
// (6) with alpha `alpha(x, row)`.
Bytes makePng24(
    int width, int height, const Pixel24& pixel, const PngStyle& style = { .colour = 2 },
    const Pixel8& alpha = [](int, int) { return std::uint8_t(0x80); });

} // namespace velmora::test
