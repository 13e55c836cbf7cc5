#include "engine/output/names.h"

#include "engine/input/bmp_layout.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace velmora {

namespace {
    constexpr std::string_view kNameToken = "{name}", kNumberToken = "{n}";

    // The tails that follow a stem or a tile prefix, each spelt once: the maker and the parser
    // of every name below read them from here.
    constexpr std::string_view kImageTail = ".bmp", kTileMark = "Z-", kTileIndexTail = "tiles.tsv",
                               kDescriptorTail = "pyramid.json", kViewerPageTail = "viewer.html";

    // A base name with tokens, cut into its pieces: literal text, "{name}", "{n}".
    struct Piece
    {
        enum { Text, Name, Number } kind;
        std::string_view text;
    };
    std::vector<Piece> piecesOf(std::string_view pattern)
    {
        std::vector<Piece> pieces;
        while (!pattern.empty()) {
            if (pattern.starts_with(kNameToken)) {
                pieces.push_back({ Piece::Name, {} });
                pattern.remove_prefix(kNameToken.size());
            } else if (pattern.starts_with(kNumberToken)) {
                pieces.push_back({ Piece::Number, {} });
                pattern.remove_prefix(kNumberToken.size());
            } else {
                const std::size_t next = std::min(pattern.find(kNameToken, 1), pattern.find(kNumberToken, 1));
                pieces.push_back({ Piece::Text, pattern.substr(0, next) });
                pattern.remove_prefix(std::min(next, pattern.size()));
            }
        }
        return pieces;
    }

    // The digits a "{n}" may take at the start of `name`: at most 19, no leading zero.
    std::size_t digitsAt(std::string_view name)
    {
        std::size_t digits = 0;
        while (digits < name.size() && digits < 19 && name[digits] >= '0' && name[digits] <= '9')
            ++digits;
        return digits;
    }

    // Whether `name` is what the pattern (a base name with tokens) gives for some input: the
    // number of its first {n} when it holds one, else 0. A "{name}" is any file name of one
    // character or more, no '/'. Whether each piece can match from each place is worked out
    // once, from the end: linear in the pattern's pieces times the name's length squared, where
    // trying every split took time exponential in the tokens.
    std::optional<std::uint64_t> matchStem(std::string_view pattern, std::string_view name)
    {
        const std::vector<Piece> pieces = piecesOf(pattern);
        const std::size_t n = name.size();
        // fits[i * (n + 1) + j]: pieces i.. give exactly name[j..].
        std::vector<char> fits((pieces.size() + 1) * (n + 1), 0);
        const auto at = [&](std::size_t i, std::size_t j) -> char& { return fits[i * (n + 1) + j]; };
        at(pieces.size(), n) = 1;
        for (std::size_t i = pieces.size(); i-- > 0;) {
            for (std::size_t j = 0; j <= n; ++j) {
                const Piece& p = pieces[i];
                bool ok = false;
                if (p.kind == Piece::Text) {
                    ok = name.substr(j).starts_with(p.text) && at(i + 1, j + p.text.size());
                } else if (p.kind == Piece::Name) {
                    for (std::size_t k = j + 1; k <= n && name[k - 1] != '/' && !ok; ++k)
                        ok = at(i + 1, k);
                } else {
                    const std::size_t digits = digitsAt(name.substr(j));
                    for (std::size_t k = 1; k <= digits && !ok; ++k)
                        ok = (k == 1 || name[j] != '0') && at(i + 1, j + k);
                }
                at(i, j) = ok;
            }
        }
        if (!at(0, 0))
            return std::nullopt;
        // The way through that trying splits in order found: a name as short, a number as long
        // as the rest allows.
        std::size_t j = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const Piece& p = pieces[i];
            if (p.kind == Piece::Text) {
                j += p.text.size();
            } else if (p.kind == Piece::Name) {
                std::size_t k = j + 1;
                while (!at(i + 1, k))
                    ++k;
                j = k;
            } else {
                std::size_t k = digitsAt(name.substr(j));
                while (!((k == 1 || name[j] != '0') && at(i + 1, j + k)))
                    --k;
                return std::stoull(std::string(name.substr(j, k)));
            }
        }
        return 0;
    }

    // A tile's tail after its prefix: "Z-<zoom>_X-<x>_Y-<y>.bmp", each a decimal number.
    bool isTileTail(std::string_view tail)
    {
        for (const std::string_view mark : { kTileMark, std::string_view("_X-"), std::string_view("_Y-") }) {
            if (!tail.starts_with(mark))
                return false;
            tail.remove_prefix(mark.size());
            const std::size_t digits = digitsAt(tail);
            if (digits == 0)
                return false;
            tail.remove_prefix(digits);
        }
        return tail == kImageTail;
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
    return joinOutputPath(request.outputDir, outputStem(request, number, input).append(kImageTail));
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
    if (!hasNameTokens(request.basename))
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

void appendTileName(std::string& out, std::string_view prefix, std::size_t zoom, std::size_t x, std::size_t y)
{
    const auto number = [&out](std::size_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
    };
    out.append(prefix).append(kTileMark);
    number(zoom);
    out.append("_X-");
    number(x);
    out.append("_Y-");
    number(y);
    out.append(kImageTail);
}

std::string tilePath(std::string_view prefix, std::size_t zoom, std::size_t x, std::size_t y)
{
    std::string path;
    path.reserve(prefix.size() + 32);
    appendTileName(path, prefix, zoom, x, y);
    return path;
}

std::string tileIndexName(std::string_view prefix) { return std::string(prefix).append(kTileIndexTail); }
std::string descriptorName(std::string_view prefix) { return std::string(prefix).append(kDescriptorTail); }
std::string viewerPageName(std::string_view prefix) { return std::string(prefix).append(kViewerPageTail); }

std::string tileNamePattern(std::string_view prefix)
{
    return std::string(prefix).append(kTileMark).append("{zoom}_X-{x}_Y-{y}").append(kImageTail);
}

std::optional<std::string_view> prefixOf(OutputKind kind, std::string_view name)
{
    const auto before = [&](std::string_view tail) -> std::optional<std::string_view> {
        if (!name.ends_with(tail))
            return std::nullopt;
        return name.substr(0, name.size() - tail.size());
    };
    switch (kind) {
    case OutputKind::Image:
        return before(kImageTail);
    case OutputKind::Tile: {
        // The tail holds no second mark: the last one starts it.
        const std::size_t at = name.rfind(kTileMark);
        if (at == std::string_view::npos || !isTileTail(name.substr(at)))
            return std::nullopt;
        return name.substr(0, at);
    }
    case OutputKind::TileIndex:
        return before(kTileIndexTail);
    case OutputKind::Descriptor:
        return before(kDescriptorTail);
    case OutputKind::ViewerPage:
        return before(kViewerPageTail);
    case OutputKind::ViewerLibrary:
        return name == kViewerLibraryName ? std::optional<std::string_view>(std::string_view()) : std::nullopt;
    case OutputKind::Report:
        return name == kReportName ? std::optional<std::string_view>(std::string_view()) : std::nullopt;
    default:
        return std::nullopt; // velmora-batch's own files are named by the user
    }
}
std::string viewerLibraryPath(const RunRequest& request)
{
    return joinOutputPath(request.outputDir, kViewerLibraryName);
}

std::string reportPath(const RunRequest& request) { return joinOutputPath(request.outputDir, kReportName); }

std::optional<std::uint64_t> stemNumber(const RunRequest& request, OutputKind kind, std::string_view prefix)
{
    const bool tokens = hasNameTokens(request.basename);
    // Without tokens, a tile's or a pyramid file's prefix is the stem and "_".
    if (!tokens && kind != OutputKind::Image) {
        if (!prefix.ends_with('_'))
            return std::nullopt;
        prefix.remove_suffix(1);
    }
    if (tokens)
        return matchStem(request.basename, prefix);
    if (!prefix.starts_with(request.basename))
        return std::nullopt;
    prefix.remove_prefix(request.basename.size());
    const std::size_t digits = digitsAt(prefix);
    if (digits == 0 || digits != prefix.size() || (digits > 1 && prefix[0] == '0'))
        return std::nullopt;
    return std::stoull(std::string(prefix));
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
