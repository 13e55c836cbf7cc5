/*
 * Builds the two texts that map a pyramid's tiles back to source pixels: a JSON descriptor and the
 * rows of a tab-separated index. The JSON is written by hand: JsonObject and Inline append
 * straight to one shared string, so a nested object has to be closed before its parent writes the
 * next key. tileWindow does the geometry for the index rows, while the descriptor states the same
 * formula in its window_note text, so a change to one has to be made in the other. Names pass
 * through appendJsonString in the descriptor and escapeField in the index.
 */
#include "engine/output/pyramid_index.h"

#include "platform/escapes.h"

#include <charconv>

namespace velmora {

namespace {

    void appendNumber(std::string& out, std::uint64_t value)
    {
        // The longest 64-bit values take 20 characters, 18446744073709551615 and
        // -9223372036854775808 alike, so to_chars can't run out of room and its error code needs
        // no look. It writes no terminating null, hence the append by range.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
    }
    void appendNumber(std::string& out, std::int64_t value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
    }

    // The length of the UTF-8 sequence starting at `at`, or 0 when it is not one (a stray
    // continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
    std::size_t utf8Length(std::string_view s, std::size_t at)
    {
        // Going through unsigned char matters: where char is signed, bytes from 0x80 up would
        // compare as negative.
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
        const unsigned char c = byte(at);
        if (c < 0x80)
            return 1;
        std::size_t n = 0;
        // The range allowed for the second byte. Four lead bytes narrow it below; later bytes
        // always have the full 0x80 to 0xBF.
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 are left out because they could only start overlong forms of ASCII.
        if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            // E0 followed by less than A0 would be an overlong form of something that fits two
            // bytes.
            if (c == 0xE0)
                lo = 0xA0;
            // ED followed by A0 or more would encode a surrogate, U+D800 to U+DFFF.
            if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            // F0 followed by less than 90 would be an overlong form of something that fits three
            // bytes.
            if (c == 0xF0)
                lo = 0x90;
            // F4 followed by 90 or more would lie past U+10FFFF.
            if (c == 0xF4)
                hi = 0x8F;
        } else
            return 0;
        // `at` has to lie inside `s`, so the subtraction can't wrap; this check also covers the
        // reads of the following bytes.
        if (s.size() - at < n)
            return 0;
        if (byte(at + 1) < lo || byte(at + 1) > hi)
            return 0;
        for (std::size_t i = 2; i < n; ++i)
            if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
                return 0;
        return n;
    }

    void appendJsonString(std::string& out, std::string_view s)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        out += '"';
        for (std::size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c == '\n')
                out += "\\n";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\r')
                out += "\\r";
            else if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else if (c >= 0x80) {
                const std::size_t n = utf8Length(s, i);
                if (n == 0) {
                    out += "\xEF\xBF\xBD"; // U+FFFD
                    // Only the one bad byte is replaced, so what follows is looked at afresh. For
                    // E2 82 and then a quote, both bytes become U+FFFD and the quote is still
                    // escaped, not swallowed by the broken sequence.
                    ++i;
                    continue;
                }
                out.append(s.substr(i, n));
                i += n;
                continue;
            } else
                out += static_cast<char>(c);
            ++i;
        }
        out += '"';
    }

    // Writes `"key": ` and the value, with a comma before every key but the first of an object.
    class JsonObject
    {
    public:
        // The opening brace is written at once and there is no closing destructor: close() has to
        // be called. `indent` is that of the line the object starts on; its keys stand two spaces
        // deeper.
        JsonObject(std::string& out, std::string indent) : m_out(out), m_indent(std::move(indent)) { m_out += "{"; }
        // Leaves the value to the caller, who has to append exactly one before the next key: a
        // nested object, an array or a bare null.
        JsonObject& key(std::string_view name)
        {
            m_out += m_first ? "\n" : ",\n";
            m_first = false;
            m_out += m_indent;
            m_out += "  ";
            appendJsonString(m_out, name);
            m_out += ": ";
            return *this;
        }
        JsonObject& number(std::string_view name, std::uint64_t value)
        {
            key(name);
            appendNumber(m_out, value);
            return *this;
        }
        JsonObject& text(std::string_view name, std::string_view value)
        {
            key(name);
            appendJsonString(m_out, value);
            return *this;
        }
        void close()
        {
            m_out += "\n";
            m_out += m_indent;
            m_out += "}";
        }
        std::string innerIndent() const { return m_indent + "  "; }

    private:
        std::string& m_out;
        std::string m_indent;
        bool m_first = true;
    };

    // A small object on one line: {"a": 1, "b": 2}.
    struct Inline
    {
        std::string& out;
        bool first = true;
        // Used as a temporary: each call returns the same object, which lives to the end of the
        // full expression, so a chain has to finish with close() in that statement.
        explicit Inline(std::string& o) : out(o) { out += "{"; }
        Inline& number(std::string_view name, std::int64_t value)
        {
            next(name);
            appendNumber(out, value);
            return *this;
        }
        Inline& text(std::string_view name, std::string_view value)
        {
            next(name);
            appendJsonString(out, value);
            return *this;
        }
        void next(std::string_view name)
        {
            if (!first)
                out += ", ";
            first = false;
            appendJsonString(out, name);
            out += ": ";
        }
        void close() { out += "}"; }
    };

    // For Inline and TileWindow, which hold signed numbers. Exact for values up to 2^63 − 1.
    std::int64_t signedSize(std::size_t v) { return static_cast<std::int64_t>(v); }

} // namespace

TileWindow tileWindow(const TileGrid& grid, std::int32_t sourceHeight, std::size_t zoom, std::size_t x, std::size_t y)
{
    // With 256 × 256 base tiles and a source 1000 high, zoom 2, x 1, y 0 gives left 256, width
    // 512, height 512 and top 1000 − 256 × 2 = 488, so the window ends at the picture's bottom
    // row. The position steps by one base tile at every zoom, so at zoom 2 neighbouring windows
    // overlap by half. `top` stays at or above 0 only while cropY × (y + zoom) is no more than the
    // source height.
    TileWindow w;
    w.left = signedSize(grid.cropX * x);
    w.width = signedSize(grid.cropX * zoom);
    w.height = signedSize(grid.cropY * zoom);
    // Tiles count rows from the bottom of the picture as shown, a top-down input's too (it is
    // tiled as its bottom-up twin): row r from the bottom is shown at height − 1 − r.
    w.top = sourceHeight - signedSize(grid.cropY * (y + zoom));
    return w;
}

std::string pyramidDescriptor(const TileGrid& grid, const PyramidSource& source, const PyramidWritten& written)
{
    std::string out;
    JsonObject top(out, "");
    top.text("format", "velmora-pyramid").number("version", 1);

    // key() leaves the line at the colon, and the nested object's brace goes right after it.
    top.key("source");
    JsonObject src(out, top.innerIndent());
    src.text("file", source.file)
        .number("width", static_cast<std::uint64_t>(source.width))
        .number("height", static_cast<std::uint64_t>(source.height))
        .number("bytes", source.bytes);
    // A missing hash is written as a JSON null, so a reader can tell it from a hash value and
    // still finds the key.
    if (source.sha256.empty()) {
        src.key("sha256");
        out += "null";
    } else
        src.text("sha256", source.sha256);
    src.text("row_order", source.topDown ? "top-down" : "bottom-up");
    src.close();

    top.key("tile");
    Inline(out).number("width", signedSize(grid.cropX)).number("height", signedSize(grid.cropY)).close();
    top.key("grid");
    Inline(out)
        .number("columns", signedSize(grid.across))
        .number("rows", signedSize(grid.down))
        .number("levels", signedSize(grid.levels))
        .number("zoom_min", signedSize(grid.zoomMin))
        .close();

    top.key("levels");
    out += "[";
    std::uint64_t tiles = 0;
    bool first = true;
    // Both ends count: `levels` is itself the last zoom written. The tiles are summed on the way
    // for the total that follows the array.
    for (std::size_t zoom = grid.zoomMin; zoom <= grid.levels; ++zoom) {
        out += first ? "\n    " : ",\n    ";
        first = false;
        tiles += grid.tilesAt(zoom);
        Inline(out)
            .number("zoom", signedSize(zoom))
            .number("columns", signedSize(grid.columnsAt(zoom)))
            .number("rows", signedSize(grid.rowsAt(zoom)))
            .number("window_width", signedSize(grid.cropX * zoom))
            .number("window_height", signedSize(grid.cropY * zoom))
            .number("step_x", signedSize(grid.cropX))
            .number("step_y", signedSize(grid.cropY))
            .number("tiles", static_cast<std::int64_t>(grid.tilesAt(zoom)))
            .close();
    }
    // With no level written the array closes on the same line, as [].
    out += first ? "]" : "\n  ]";
    top.number("tiles", tiles);
    top.text("name_pattern", tileNamePattern(written.prefix));
    top.text("y_axis", "stored-rows");
    top.text("y_axis_note",
             "Y counts tile rows in the order the file stores its pixel rows: Y-0 holds the first stored rows, "
             "the bottom of the picture as it is shown, whether the source is stored bottom-up or top-down (a "
             "top-down source is tiled as the same picture stored bottom-up). X counts from the left.");
    top.text("window_note",
             "The tile index gives each tile's window of source pixels in display coordinates: origin at the "
             "top-left of the picture as it is shown, y growing downward. left = step_x * x, width = "
             "window_width, height = window_height, and top = source height - step_y * (y + zoom), for a "
             "top-down source too. Cropping the source at the window and "
             "reducing the crop by the zoom, each pixel the truncated mean of a zoom x zoom block, gives the "
             "tile's pixels.");

    top.key("margins");
    out += "[";
    // What the base tiles cover, measured from the left and from the bottom. A source 1000 wide
    // with 3 columns of 256 covers 768, leaving a right margin at left 768, 232 wide.
    const std::int64_t coveredWidth = signedSize(grid.cropX * grid.across);
    const std::int64_t coveredHeight = signedSize(grid.cropY * grid.down);
    bool anyMargin = false;
    if (source.width > coveredWidth) {
        out += "\n    ";
        Inline(out)
            .text("side", "right")
            .number("left", coveredWidth)
            .number("top", 0)
            .number("width", source.width - coveredWidth)
            .number("height", source.height)
            .close();
        anyMargin = true;
    }
    // This strip is only as wide as the covered columns. The right margin runs the full height and
    // already holds the corner, so no pixel is listed twice.
    if (source.height > coveredHeight) {
        out += anyMargin ? ",\n    " : "\n    ";
        Inline(out)
            .text("side", "top")
            .number("left", 0)
            .number("top", 0)
            .number("width", coveredWidth)
            .number("height", source.height - coveredHeight)
            .close();
        anyMargin = true;
    }
    out += anyMargin ? "\n  ]" : "]";
    top.text("margins_note",
             "Source pixels that fall in no tile, in display coordinates: the columns at the right and the "
             "rows at the top of the picture that the base tiles do not fill.");
    top.text("tiles_index", tileIndexName(written.prefix));
    if (written.viewer)
        top.text("viewer", viewerPageName(written.prefix));
    top.close();
    out += "\n";
    return out;
}

// The prefix is escaped here once, not for every row, and appendTileName then builds on the
// escaped form.
TileIndexRows::TileIndexRows(const TileGrid& grid, std::int32_t sourceHeight, std::string_view prefix)
    : m_grid(grid)
    , m_height(sourceHeight)
    , m_prefix(escapeField(prefix))
{
}

// The fields have to stay in the order of kTileIndexHeader. The casts to std::uint64_t choose the
// overload, since std::size_t may be a different type that matches neither exactly; the window's
// fields take the signed one.
void TileIndexRows::append(std::string& out, std::size_t zoom, std::size_t x, std::size_t y) const
{
    const TileWindow w = tileWindow(m_grid, m_height, zoom, x, y);
    appendNumber(out, std::uint64_t(zoom));
    out += '\t';
    appendNumber(out, std::uint64_t(x));
    out += '\t';
    appendNumber(out, std::uint64_t(y));
    out += '\t';
    appendTileName(out, m_prefix, zoom, x, y);
    out += '\t';
    appendNumber(out, w.left);
    out += '\t';
    appendNumber(out, w.top);
    out += '\t';
    appendNumber(out, w.width);
    out += '\t';
    appendNumber(out, w.height);
    out += '\n';
}

} // namespace velmora
