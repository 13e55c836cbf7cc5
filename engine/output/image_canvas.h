#pragma once

#include "engine/output/graph_canvas.h"

#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

// A graph canvas in memory, for velmora-batch and the tests: 8-bit RGB, top row first, no
// padding. Starts black, so a picture that was never filled shows.
class ImageCanvas : public GraphCanvas
{
public:
    // Negative sizes count as 0. Histograms are drawn on it at `scale`.
    ImageCanvas(int width, int height, GraphScale scale = GraphScale::Divisor);
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    void fillRect(Rgb colour, int left, int top, int right, int bottom) override;
    GraphScale scale() const override { return m_scale; }

    // The pixel at column x, row y (0 at the top); x and y must lie inside.
    Rgb pixel(int x, int y) const;
    std::span<const std::uint8_t> rgb() const { return m_rgb; }

private:
    int m_width, m_height;
    GraphScale m_scale;
    std::vector<std::uint8_t> m_rgb;
};

} // namespace velmora
