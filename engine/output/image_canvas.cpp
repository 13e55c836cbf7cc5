/*
 * Fills clipped rectangles in one packed buffer, three bytes a pixel with red first, and reads
 * single pixels back as 0xRRGGBB.
 */
#include "engine/output/image_canvas.h"

#include <algorithm>
#include <cstddef>

namespace velmora {

// m_rgb is sized from the clamped members, which are declared before it and so already set.
ImageCanvas::ImageCanvas(int width, int height, GraphScale scale)
    : m_width(std::max(width, 0))
    , m_height(std::max(height, 0))
    , m_scale(scale)
    , m_rgb(std::size_t(m_width) * std::size_t(m_height) * 3, 0)
{
}

void ImageCanvas::fillRect(Rgb colour, int left, int top, int right, int bottom)
{
    // A rectangle wholly outside becomes empty: at width 10, columns 12 to 15 clamp to 10 and 10.
    left = std::clamp(left, 0, m_width);
    right = std::clamp(right, 0, m_width);
    top = std::clamp(top, 0, m_height);
    bottom = std::clamp(bottom, 0, m_height);
    const auto r = static_cast<std::uint8_t>(colour >> 16), g = static_cast<std::uint8_t>(colour >> 8),
               b = static_cast<std::uint8_t>(colour);
    for (int y = top; y < bottom; ++y) {
        // At width 10, row 1, column 2 starts at byte 36.
        std::uint8_t* p = m_rgb.data() + (std::size_t(y) * std::size_t(m_width) + std::size_t(left)) * 3;
        for (int x = left; x < right; ++x, p += 3) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}

Rgb ImageCanvas::pixel(int x, int y) const
{
    const std::uint8_t* p = m_rgb.data() + (std::size_t(y) * std::size_t(m_width) + std::size_t(x)) * 3;
    return Rgb(p[0]) << 16 | Rgb(p[1]) << 8 | p[2];
}

} // namespace velmora
