#include "engine/output/names.h"

#include "engine/input/bmp_layout.h"

#include <algorithm>

namespace velmora {

namespace {
    constexpr std::string_view kNameToken = "{name}", kNumberToken = "{n}";

    // Whether `name` is what the pattern (a base name with tokens) gives for some input: the
    // number of {n} when it holds one, else 0.
    std::optional<std::uint64_t> matchStem(std::string_view pattern, std::string_view name)
    {
        if (pattern.empty())
            return name.empty() ? std::optional<std::uint64_t>(0) : std::nullopt;
        if (pattern.starts_with(kNameToken)) {
            // Any file name, at least one character, no '/'.
            for (std::size_t n = 1; n <= name.size() && name[n - 1] != '/'; ++n)
                if (const auto rest = matchStem(pattern.substr(kNameToken.size()), name.substr(n)))
                    return rest;
            return std::nullopt;
        }
        if (pattern.starts_with(kNumberToken)) {
            std::size_t digits = 0;
            while (digits < name.size() && digits < 19 && name[digits] >= '0' && name[digits] <= '9')
                ++digits;
            for (std::size_t n = digits; n >= 1; --n) {
                if (n > 1 && name[0] == '0')
                    continue;
                if (matchStem(pattern.substr(kNumberToken.size()), name.substr(n)))
                    return std::stoull(std::string(name.substr(0, n)));
            }
            return std::nullopt;
        }
        if (name.empty() || name.front() != pattern.front())
            return std::nullopt;
        return matchStem(pattern.substr(1), name.substr(1));
    }

    void replaceAll(std::string& text, std::string_view token, const std::string& by)
    {
        for (std::size_t at = 0; (at = text.find(token, at)) != std::string::npos; at += by.size())
            text.replace(at, token.size(), by);
    }
} // namespace

bool hasNameTokens(std::string_view basename)
{
    return basename.find(kNameToken) != std::string_view::npos || basename.find(kNumberToken) != std::string_view::npos;
}

std::string outputStem(const RunRequest& request, std::uint64_t number, std::string_view input)
{
    if (!hasNameTokens(request.basename))
        return request.basename + std::to_string(number);
    std::string_view name = input.substr(input.find_last_of('/') + 1);
    // "photo.bmp" is "photo"; a name that is all extension (".bmp") stays whole.
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    std::string stem = request.basename;
    replaceAll(stem, kNumberToken, std::to_string(number));
    replaceAll(stem, kNameToken, std::string(name));
    return stem;
}

std::string imageOutputPath(const RunRequest& request, std::uint64_t number, std::string_view input)
{
    return joinOutputPath(request.outputDir, outputStem(request, number, input) + ".bmp");
}

std::string tileNamePrefix(const RunRequest& request, std::uint64_t number, std::string_view input)
{
    return outputStem(request, number, input) + (hasNameTokens(request.basename) ? "" : "_");
}

std::string tilePrefix(const RunRequest& request, std::uint64_t number, std::string_view input)
{
    return joinOutputPath(request.outputDir, tileNamePrefix(request, number, input));
}

std::optional<StemClash> stemClash(const RunRequest& request, const std::vector<std::string>& inputs)
{
    if (!hasNameTokens(request.basename) || request.mode == RunMode::Histgram)
        return std::nullopt;
    std::vector<std::pair<std::string, std::size_t>> stems;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        stems.emplace_back(outputStem(request, request.firstIndex + i, inputs[i]), i);
    std::sort(stems.begin(), stems.end());
    std::optional<StemClash> first;
    std::size_t firstAt = 0;
    // Sorted by stem, then place: equal stems lie together, the earlier input first.
    for (std::size_t i = 1; i < stems.size(); ++i) {
        if (stems[i].first != stems[i - 1].first || (first && stems[i].second >= firstAt))
            continue;
        first = StemClash{ inputs[stems[i - 1].second], inputs[stems[i].second], stems[i].first };
        firstAt = stems[i].second;
    }
    return first;
}

std::string tilePath(std::string_view prefix, std::size_t zoom, std::size_t x, std::size_t y)
{
    std::string path;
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

std::optional<std::uint64_t> outputNumberOf(const RunRequest& request, std::string_view name)
{
    if (request.mode == RunMode::Histgram)
        return name == kReportName && request.log ? std::optional<std::uint64_t>(0) : std::nullopt;
    if (hasNameTokens(request.basename)) {
        // The stem is the base name filled in; what follows it says what kind of file it is.
        const std::vector<std::string_view> rests = request.mode == RunMode::CropImg
            ? std::vector<std::string_view>{ "Z-", "tiles.tsv", "pyramid.json", "viewer.html" }
            : std::vector<std::string_view>{ ".bmp" };
        for (std::size_t at = name.size(); at-- > 0;) {
            const std::string_view rest = name.substr(at);
            const bool fits = std::any_of(rests.begin(), rests.end(), [&](std::string_view r) {
                return r == "Z-" ? rest.starts_with(r) && rest.ends_with(".bmp") : rest == r;
            });
            if (fits)
                if (const auto number = matchStem(request.basename, name.substr(0, at)))
                    return number;
        }
        return std::nullopt;
    }
    if (!name.starts_with(request.basename))
        return std::nullopt;
    name.remove_prefix(request.basename.size());
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
        ++digits;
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
    for (std::size_t n = zoomMin; n <= levels; ++n)
        total += tilesAt(n);
    return total;
}

std::optional<TileGrid> tileGrid(const RunRequest& request, std::int32_t width, std::int32_t height)
{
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
    const std::uint64_t f = std::uint64_t(std::clamp(factor, 1, kMaxFactor));
    return gray8Length(headerBytes, std::uint64_t(width) / f, std::uint64_t(height) / f);
}

std::uint64_t tileSize(std::size_t headerBytes, const TileGrid& grid)
{
    return gray8Length(headerBytes, grid.cropX, grid.cropY);
}

} // namespace velmora
