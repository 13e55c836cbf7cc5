#pragma once

#include "tests/support/bmp_builder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace velmora::test {

// Row y from the top of a picture whose pixels `pixel` gives bottom row first, as PNG and TIFF
// store it: red, green, blue and, with four channels, `extra`'s sample.
inline void putRgbRow(std::span<std::uint8_t> row, int y, int width, int height, std::size_t channels,
                      const Pixel24& pixel, const std::function<std::uint8_t(int, int)>& extra)
{
    for (int x = 0; x < width; ++x) {
        const Bgr p = pixel(x, height - 1 - y);
        std::uint8_t* q = &row[static_cast<std::size_t>(x) * channels];
        q[0] = p.r;
        q[1] = p.g;
        q[2] = p.b;
        if (channels == 4)
            q[3] = extra(x, height - 1 - y);
    }
}

} // namespace velmora::test
