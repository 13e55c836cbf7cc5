#pragma once

#include "engine/output/names.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// The files that explain a pyramid to other programs, written beside its tiles with the same
// prefix: the descriptor (PREFIX + "pyramid.json"), the tile index (PREFIX + "tiles.tsv") and
// the viewer page (PREFIX + "viewer.html", viewer_page.h).
//
// The convention, stated in both files: x counts base tiles from the left, y counts them from the
// bottom of the picture as shown (Y-0 holds the first rows a bottom-up file stores; a top-down
// input is tiled as its bottom-up twin). A tile's window is given in display coordinates, origin at the top-left of
// the picture as it is shown and y growing downward: cropping the source there and reducing the
// crop by the zoom (each pixel the truncated mean of a zoom × zoom block) gives the tile's pixels.

// The input a pyramid is cut from, as the descriptor names it.
struct PyramidSource
{
    std::string file; // as the run was given it
    std::int32_t width = 0, height = 0;
    std::uint64_t bytes = 0;
    std::string sha256;   // 64 lower-case hex digits; empty when the file could not be read again
    bool topDown = false; // stored top row first; its tiles are those of its bottom-up twin
};

// What the descriptor says besides the grid and the source.
struct PyramidWritten
{
    std::string prefix;  // the tiles' file-name prefix, without folder: "_output0_"
    bool viewer = false; // a viewer page is written beside it
};

// The source pixels a tile was reduced from, in display coordinates.
struct TileWindow
{
    std::int64_t left = 0, top = 0, width = 0, height = 0;
};
TileWindow tileWindow(const TileGrid& grid, std::int32_t sourceHeight, std::size_t zoom, std::size_t x, std::size_t y);

// The descriptor, UTF-8 JSON. Bytes of names that are not UTF-8 are written as U+FFFD.
std::string pyramidDescriptor(const TileGrid& grid, const PyramidSource& source, const PyramidWritten& written);

// The tile index: its header line, then one line per tile in writing order, appended to `out`.
// A name's backslashes, tabs and line breaks are written \\, \t, \n and \r.
inline constexpr std::string_view kTileIndexHeader = "zoom\tx\ty\tfile\tleft\ttop\twidth\theight\n";
class TileIndexRows
{
public:
    TileIndexRows(const TileGrid& grid, std::int32_t sourceHeight, std::string_view prefix);
    void append(std::string& out, std::size_t zoom, std::size_t x, std::size_t y) const;

private:
    TileGrid m_grid;
    std::int32_t m_height;
    std::string m_prefix; // escaped once
};

} // namespace velmora
