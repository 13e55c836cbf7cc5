/*
 * Derives output names, tile grids and file sizes from a run's request and a picture's dimensions.
 * Each numbered name starts from one stem, the basename followed by the number, and the pyramid's
 * names extend it with an underscore. The parser going back from a name to its number relies on
 * that same pattern, so a change to how names are built must be made there too.
 */
#include "engine/outputs.h"

#include "engine/bmp_layout.h"

#include <algorithm>

namespace velmora {

std::string outputStem(const RunRequest& request, std::uint64_t number)
{
    return request.basename + std::to_string(number);
}

std::string imageOutputPath(const RunRequest& request, std::uint64_t number)
{
    return joinOutputPath(request.outputDir, outputStem(request, number) + ".bmp");
}

std::string tilePrefix(const RunRequest& request, std::uint64_t number)
{
    return joinOutputPath(request.outputDir, outputStem(request, number) + "_");
}

std::string tilePath(std::string_view prefix, std::size_t zoom, std::size_t x, std::size_t y)
{
    std::string path;
    // The fixed text takes 12 characters, which leaves 20 for the three numbers before the string
    // has to grow.
    path.reserve(prefix.size() + 32);
    path.append(prefix).append("Z-").append(std::to_string(zoom));
    path.append("_X-").append(std::to_string(x));
    path.append("_Y-").append(std::to_string(y)).append(".bmp");
    return path;
}

std::string tileIndexName(std::string_view prefix) { return std::string(prefix) + "tiles.tsv"; }
std::string descriptorName(std::string_view prefix) { return std::string(prefix) + "pyramid.json"; }
std::string viewerPageName(std::string_view prefix) { return std::string(prefix) + "viewer.html"; }
std::string viewerLibraryPath(const RunRequest& request)
{
    return joinOutputPath(request.outputDir, kViewerLibraryName);
}

std::string reportPath(const RunRequest& request) { return joinOutputPath(request.outputDir, kReportName); }

// Strips the basename, then the digits, and matches what remains against the endings the request's
// mode can write. With basename "_output" in CropImg mode, "_output12_Z-1_X-0_Y-3.bmp" gives 12.
std::optional<std::uint64_t> outputNumberOf(const RunRequest& request, std::string_view name)
{
    // The report carries no number, so it answers 0, and only when the request asks for a log.
    if (request.mode == RunMode::Histgram)
        return name == kReportName && request.log ? std::optional<std::uint64_t>(0) : std::nullopt;
    if (!name.starts_with(request.basename))
        return std::nullopt;
    name.remove_prefix(request.basename.size());
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
        ++digits;
    // A stem never has leading zeros, so "07" is refused while "0" passes. Nineteen digits fit in
    // 64 bits, so the conversion below cannot overflow.
    if (digits == 0 || digits > 19 || (digits > 1 && name[0] == '0'))
        return std::nullopt;
    const std::uint64_t number = std::stoull(std::string(name.substr(0, digits)));
    name.remove_prefix(digits);
    const bool pyramidFile = request.index
        && (name == tileIndexName("_") || name == descriptorName("_")
            || (request.viewer && name == viewerPageName("_")));
    const bool fits = request.mode == RunMode::CropImg
        ? (name.starts_with("_Z-") && name.ends_with(".bmp")) || pyramidFile
        : name == ".bmp";
    return fits ? std::optional<std::uint64_t>(number) : std::nullopt;
}

std::uint64_t TileGrid::tiles() const
{
    std::uint64_t total = 0;
    // The sum is 0 when zoomMin lies above levels.
    for (std::size_t n = zoomMin; n <= levels; ++n)
        total += tilesAt(n);
    return total;
}

// A 250 by 130 picture with 80 by 60 tiles and zoomMax 3 gives 3 across, 2 down, 2 levels and
// margins of 10 columns and 10 rows.
std::optional<TileGrid> tileGrid(const RunRequest& request, std::int32_t width, std::int32_t height)
{
    // Rejecting these first keeps the divisions below from dividing by zero and leaves at least
    // one tile each way.
    if (request.cropX <= 0 || request.cropY <= 0 || request.zoomMax <= 0 || width < request.cropX
        || height < request.cropY)
        return std::nullopt;
    TileGrid grid;
    grid.cropX = static_cast<std::size_t>(request.cropX);
    grid.cropY = static_cast<std::size_t>(request.cropY);
    grid.across = static_cast<std::size_t>(width / request.cropX);
    grid.down = static_cast<std::size_t>(height / request.cropY);
    grid.levels = std::min({ grid.across, grid.down, static_cast<std::size_t>(request.zoomMax) });
    grid.zoomMin = static_cast<std::size_t>(std::max(1, request.zoomMin));
    grid.marginColumns = width - static_cast<std::int32_t>(grid.across) * request.cropX;
    grid.marginRows = height - static_cast<std::int32_t>(grid.down) * request.cropY;
    return grid;
}

std::uint64_t grayOutputSize(std::size_t headerBytes, std::int32_t width, std::int32_t height)
{
    return gray8Length(headerBytes, std::uint64_t(width), std::uint64_t(height));
}

std::uint64_t reducedOutputSize(std::size_t headerBytes, std::int32_t width, std::int32_t height, std::int32_t factor)
{
    // The lower bound also prevents a division by zero; the divisions round down, so width 101 at
    // factor 2 gives 50.
    const std::uint64_t f = std::uint64_t(std::clamp(factor, 1, kMaxFactor));
    return gray8Length(headerBytes, std::uint64_t(width) / f, std::uint64_t(height) / f);
}

std::uint64_t tileSize(std::size_t headerBytes, const TileGrid& grid)
{
    return gray8Length(headerBytes, grid.cropX, grid.cropY);
}

} // namespace velmora
