#pragma once

#include "engine/output/graph_canvas.h"
#include "engine/output/names.h"

#include <cstdint>
#include <string_view>

namespace velmora {

// The size of the window's graph picture, Image_graph; velmora-batch draws on one as large.
inline constexpr int kGraphWidth = 513, kGraphHeight = 353;

// a × b / c rounded to the nearest whole number, halves up, computed without overflow; c > 0 and
// a × b / c must fit 64 bits.
std::uint64_t mulDivRound(std::uint64_t a, std::uint64_t b, std::uint64_t c);

// The bar divisor from the scaling text: its whole number cut to the low 8 bits, two's
// complement, so 300 gives 44 and -1 gives 255. 0 (from 0, 256, 512, ...) stands for 256.
std::uint8_t histogramDivisor(std::string_view scalling);
std::uint8_t histogramDivisor(std::int32_t scaling);

// The rows above the red line that bars may fill on a canvas `height` rows high: 344 on the
// window's graph.
int graphRoom(int height);

// The rows the bar of `count` fills, `tallest` being the largest count of the histogram:
//   Divisor: count / divisor (a divisor of 0 standing for 256), left whole: the drawing cuts it;
//   Fit:     room × count / tallest, so the tallest bar fills the room exactly;
//   Log:     room × ln(1 + count) / ln(1 + tallest), so the tallest bar fills it too;
// Fit and Log round to the nearest row, halves up, and give a count above 0 at least one row, so
// no value that occurs is lost from sight.
std::uint64_t barRows(std::uint64_t count, std::uint64_t tallest, GraphScale scale, std::uint8_t divisor, int room);

// Draws the histogram of `counts` on the whole canvas: white, then under value v, in columns
// 2v and 2v + 1, a red mark on the 9th row from the bottom and on it the blue bar of barRows().
// Tells the canvas what it drew from (GraphCanvas::drewHistogram) when done.
void DrawHistogram(GraphCanvas& canvas, const PixelCounts& counts, GraphScale scale, std::uint8_t divisor);

// Paints the block of columns x .. x + w - 1 whose lowest row is row y, counting the bottom row
// of the canvas as row 1, and which is h / divisor rows high (a divisor of 0 stands for 256).
// What falls outside the canvas is left out; a height of 0 paints nothing.
void FillGraphRect(GraphCanvas& canvas, Rgb colour, std::int32_t x, std::int32_t y, std::int32_t w, std::uint64_t h,
                   std::uint8_t divisor);

} // namespace velmora
