#pragma once

// Stands in for the catalogue's grid until it lands.
#include <cstddef>
#include <cstdint>

namespace velmora {

struct TileGrid
{
    std::size_t cropX = 0, cropY = 0;
    std::size_t across = 0, down = 0;
    std::size_t levels = 0;
    std::int32_t marginColumns = 0, marginRows = 0;

    std::size_t columnsAt(std::size_t zoom) const { return across - zoom + 1; }
    std::size_t rowsAt(std::size_t zoom) const { return down - zoom + 1; }
    std::uint64_t tilesAt(std::size_t zoom) const { return std::uint64_t(columnsAt(zoom)) * rowsAt(zoom); }
};

} // namespace velmora
