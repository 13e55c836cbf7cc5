#pragma once

// Straightforward renderings of the reduction and the tile pyramid, pixel by pixel and window
// by window, as slow as they are plain: the fast engine must give the same bytes.

#include "platform/bytes.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

// The histogram counts of `file`, byte by byte: every byte from the pixel-data offset to the end
// but the row fill.
std::array<std::uint64_t, 256> referenceHistogram(const Bytes& file);

// The source's 8-bit image reduced by f (f ≥ 1); the source holds all its rows.
Bytes referenceReduce(const Bytes& source, std::uint64_t f);

// Every tile of the pyramid of `input`, named without prefix, in the order written.
std::vector<std::pair<std::string, Bytes>> referenceTiles(const Bytes& input, int cropX, int cropY, int zoomMax);

} // namespace velmora::test
