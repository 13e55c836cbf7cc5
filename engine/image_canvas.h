#pragma once

#include "engine/graph_canvas.h"

#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

// A graph canvas in memory, for velmora-batch and the tests: 8-bit RGB, top row first, no
// padding. Starts black, so a picture that was never filled shows.
class ImageCanvas : public GraphCanvas
{
public:
    // Negative sizes count as 0.
    ImageCanvas(int width, int height);
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    void fillRect(Rgb colour, int left, int top, int right, int bottom) override;

    // The pixel at column x, row y (0 at the top); x and y must lie inside.
    Rgb pixel(int x, int y) const;
    std::span<const std::uint8_t> rgb() const { return m_rgb; }

private:
    int m_width, m_height;
    std::vector<std::uint8_t> m_rgb;
};

} // namespace velmora
