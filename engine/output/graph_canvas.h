#pragma once

#include "engine/input/histogram_count.h"

#include <cstdint>

namespace velmora {

// 0xRRGGBB.
using Rgb = std::uint32_t;
inline constexpr Rgb kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

// How the histogram's bars are made to fit the graph (see barRows() in engine/histogram.h).
enum class GraphScale {
    Divisor, // each count divided by the scaling field's divisor; bars past the top are cut
    Fit,     // the tallest bar fills the graph, the others in proportion
    Log,     // heights in proportion to log(1 + count), the tallest filling the graph
};

// The picture the histogram is drawn on: the window's graph, or an image in memory.
struct GraphCanvas
{
    virtual ~GraphCanvas() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Fills the pixels left <= x < right, top <= y < bottom (rows from 0 at the top); pixels
    // outside the picture are left out.
    virtual void fillRect(Rgb colour, int left, int top, int right, int bottom) = 0;
    // How bars are scaled on this canvas; asked each time a histogram is drawn on it.
    virtual GraphScale scale() const { return GraphScale::Divisor; }
    // Told, once a histogram is drawn, what it was drawn from: a canvas that redraws it at
    // another scale, or reads a bar's count out, keeps them.
    virtual void drewHistogram(const PixelCounts& counts, std::uint8_t divisor)
    {
        (void)counts;
        (void)divisor;
    }
};

} // namespace velmora
