#pragma once

// The names of what a run produces, each rule beside its parse twin: the operations' listings
// (engine/ops/operation.h) name their outputs by these, and what a folder holds is read back by
// the same rules.

#include "engine/output/listing.h"
#include "engine/run_request.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The report's name in the output folder.
inline constexpr const char* kReportName = "_histgram.txt";

// A base name may hold "{name}", the input's file name without its last extension, and "{n}",
// its number: it is then the whole stem ("{name}_gray" gives "photo_gray.bmp", "{name}_" the
// tile prefix "photo_"). Without either, the stem is the base name and the number, and tiles
// add "_" ("_output0.bmp", "_output0_").
bool hasNameTokens(std::string_view basename);
// The base name and number an input's outputs share: "_output0", or the base name's tokens
// filled in from the input at `input`.
std::string outputStem(const RunRequest& request, std::uint64_t number, std::string_view input);
// The image a grayscale or reduction input gives.
std::string imageOutputPath(const RunRequest& request, std::uint64_t number, std::string_view input);
// What every tile of an input's pyramid starts with, without the folder: "_output0_".
std::string tileNamePrefix(const RunRequest& request, std::uint64_t number, std::string_view input);
// The same in the output folder.
std::string tilePrefix(const RunRequest& request, std::uint64_t number, std::string_view input);
// Two inputs whose outputs would have one stem (base names with tokens: "{name}" of a.bmp in two
// folders): the first such pair, in the order given, and the stem. Numbers from firstIndex. Only
// for an operation that names outputs after each input.
struct StemClash
{
    std::string first, second, stem;
};
std::optional<StemClash> stemClash(const RunRequest& request, const std::vector<std::string>& inputs);
// One tile: the prefix, then "Z-<zoom>_X-<x>_Y-<y>.bmp".
std::string tilePath(std::string_view prefix, std::size_t zoom, std::size_t x, std::size_t y);
// The same, appended to `out`: a million tile index rows take no string each.
void appendTileName(std::string& out, std::string_view prefix, std::size_t zoom, std::size_t x, std::size_t y);
// Beside an input's tiles under `index`, each the prefix (with or without its folder) and a
// name: the tile index, the descriptor and the viewer page (engine/pyramid_index.h).
std::string tileIndexName(std::string_view prefix);
std::string descriptorName(std::string_view prefix);
std::string viewerPageName(std::string_view prefix);
// The viewer's library, once in the output folder, which every viewer page there loads.
inline constexpr const char* kViewerLibraryName = "velmora-viewer.js";
std::string viewerLibraryPath(const RunRequest& request);
// The histogram's report.
std::string reportPath(const RunRequest& request);
// A tile's name as a pattern for other programs: the prefix, then "Z-{zoom}_X-{x}_Y-{y}.bmp".
std::string tileNamePattern(std::string_view prefix);

// The parse twins of the names above. The prefix (a stem, for an image) that `name`, a file
// name without folder, has when it is a name of `kind`; for the report and the viewer's library,
// an empty prefix when it is theirs; nothing when it is not such a name.
std::optional<std::string_view> prefixOf(OutputKind kind, std::string_view name);
// The number of the input whose output of `kind` has `prefix` (as prefixOf gives it) under the
// request's base name; nothing when no input's does.
std::optional<std::uint64_t> stemNumber(const RunRequest& request, OutputKind kind, std::string_view prefix);

// The pyramid of one input. Level n (zoom n) has a tile at every x, y where n × n base tiles
// fit from there, stepped by one base tile; each of its pixels is the mean of an n × n block.
struct TileGrid
{
    std::size_t cropX = 0, cropY = 0; // the base tile
    std::size_t across = 0, down = 0; // base tiles
    std::size_t levels = 0;           // zooms 1 .. levels
    std::size_t zoomMin = 1;          // the lowest zoom written: those below are left out
    // The input's columns at the right and rows at the top of the picture that no tile covers.
    std::int32_t marginColumns = 0, marginRows = 0;

    // The tiles across and down at `zoom`.
    std::size_t columnsAt(std::size_t zoom) const { return across - zoom + 1; }
    std::size_t rowsAt(std::size_t zoom) const { return down - zoom + 1; }
    std::uint64_t tilesAt(std::size_t zoom) const { return std::uint64_t(columnsAt(zoom)) * rowsAt(zoom); }
    // The tiles written: those of zooms zoomMin .. levels.
    std::uint64_t tiles() const;
};

// The grid of an input `width` × `height`; nothing when no tile fits (a tile of no pixels, one
// larger than the picture, or no level). A zoomMin past the levels writes no tile.
std::optional<TileGrid> tileGrid(const RunRequest& request, std::int32_t width, std::int32_t height);

// File sizes, from the header the output copies (`headerBytes` long).
std::uint64_t grayOutputSize(std::size_t headerBytes, std::int32_t width, std::int32_t height);
std::uint64_t reducedOutputSize(std::size_t headerBytes, std::int32_t width, std::int32_t height, std::int32_t factor);
std::uint64_t tileSize(std::size_t headerBytes, const TileGrid& grid);

// The most a reduction's block side is taken as: past it, no picture has a block.
inline constexpr std::int32_t kMaxFactor = 65536;

} // namespace velmora
