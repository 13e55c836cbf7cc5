#pragma once

#include <cstdint>

namespace velmora {

// 0xRRGGBB.
using Rgb = std::uint32_t;
inline constexpr Rgb kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

// The picture the histogram is drawn on: the window's graph, or an image in memory.
struct GraphCanvas
{
    virtual ~GraphCanvas() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Fills the pixels left <= x < right, top <= y < bottom (rows from 0 at the top); pixels
    // outside the picture are left out.
    virtual void fillRect(Rgb colour, int left, int top, int right, int bottom) = 0;
};

} // namespace velmora
