/*
 * Reads what a header says of how its pixels are stored, writes the header of the equivalent
 * uncompressed bottom-up picture, and decodes RLE8 streams into that picture's rows. The RLE8
 * decoder keeps its place (file piece, column, row) between calls, so bands asked for in rising
 * order cost one walk of the stream. Reading a band and checking the whole stream share one
 * decoding loop, which differs only in whether it stores pixels, counts them or does neither. A
 * failed read leaves an error number and a malformed stream leaves a fault, so a caller that gets
 * false can tell them apart.
 */
#include "engine/input/bmp_decode.h"

#include "engine/input/png_input.h"
#include "engine/input/tiff_input.h"

#include <algorithm>
#include <cstring>

namespace velmora {

StoredPicture storedPicture(std::span<const std::uint8_t> header, std::uint64_t fileSize)
{
    // The foreign forms go first: their bytes at the BMP field offsets mean something else.
    if (isPng(header))
        return pngStoredPicture(header, fileSize);
    if (isTiffSummary(header))
        return tiffStoredPicture(header, fileSize);
    StoredPicture p;
    const std::uint8_t* b = header.data();
    p.rle8 = u32le(b + kCompressionAt) == kCompressionRle8;
    p.bits = u16le(b + kBitCountAt);
    // The low 16 bits are the whole width, since CheckInput() refuses a BMP wider than 65535.
    p.width = u16le(b + kWidthAt);
    const auto height = static_cast<std::int32_t>(u32le(b + kHeightAt));
    p.topDown = height < 0;
    // Widened to 64 bits before negating, as the lowest 32-bit value has no positive counterpart
    // in 32 bits. A stored 0xFFFFFFFE is -2 and gives 2 rows, top-down.
    p.height = p.topDown ? static_cast<std::size_t>(-std::int64_t(height)) : static_cast<std::size_t>(height);
    p.dataAt = dataOffset(header);
    p.fileSize = fileSize;
    return p;
}

std::string storedFormText(std::span<const std::uint8_t> header)
{
    if (isPng(header))
        return pngHeader(header) && pngHeader(header)->interlace != 0 ? "decoded from PNG, interlaced"
                                                                      : "decoded from PNG";
    if (isTiff(header))
        return tiffFormText(header);
    if (header.size() < kMinKindHeader)
        return {};
    // The file size plays no part in the text, so 0 will do.
    const StoredPicture p = storedPicture(header, 0);
    std::string text;
    const auto add = [&](const char* part) { text.append(text.empty() ? "" : ", ").append(part); };
    if (p.rle8)
        add("decoded from RLE8");
    if (p.topDown)
        add("top-down");
    if (p.bits == 32)
        add("32-bit");
    return text;
}

void putEquivalentHeader(std::span<std::uint8_t> header, const StoredPicture& picture)
{
    std::uint8_t* b = header.data();
    // Counted with stride(), not storedStride(), because a 32-bit input loses its fourth byte: at
    // 5 pixels wide a stored row takes 20 bytes, the picture's row 16.
    const std::uint64_t rows = std::uint64_t(picture.stride()) * picture.height;
    putU32le(b + kFileSizeAt, picture.dataAt + rows);
    putU32le(b + kHeightAt, picture.height);
    if (picture.bits == 32)
        putU16le(b + kBitCountAt, 24);
    putU32le(b + kCompressionAt, kCompressionNone);
    // A header may end right after its compression field, at byte 34, and then has no room for
    // this one.
    if (header.size() >= kImageSizeAt + 4)
        putU32le(b + kImageSizeAt, rows);
}

Bytes twinHeader(const StoredPicture& picture, std::span<const std::uint8_t> palette)
{
    const bool eight = picture.bits == 8;
    // 1078 bytes with a palette, 54 without. Byte 11, the offset's second byte, is thus 4 or 0,
    // which is how kindByteFits() tells the two kinds apart.
    const std::size_t headerBytes = eight ? 54 + 4 * 256 : 54;
    const std::uint64_t rows = std::uint64_t(picture.stride()) * picture.height;
    Bytes b(headerBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    putU32le(&b[kFileSizeAt], headerBytes + rows);
    putU32le(&b[kDataOffsetAt], headerBytes);
    putU32le(&b[kInfoSizeAt], kMinInfoHeader);
    putU32le(&b[kWidthAt], picture.width);
    putU32le(&b[kHeightAt], picture.height);
    putU16le(&b[26], 1); // planes
    putU16le(&b[kBitCountAt], eight ? 8 : 24);
    putU32le(&b[kImageSizeAt], rows);
    putU32le(&b[38], 2835); // 72 dots an inch across and down: a PNG's own resolution is not kept
    putU32le(&b[42], 2835);
    if (eight) {
        putU32le(&b[kColoursUsedAt], 256);
        const std::size_t colours = std::min<std::size_t>(256, palette.size() / 3);
        for (std::size_t i = 0; i < 256; ++i) {
            std::uint8_t* entry = &b[54 + 4 * i];
            // The fourth byte of an entry, and whole entries past the given colours, keep the 0
            // the buffer was filled with.
            if (palette.empty()) {
                entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);
            } else if (i < colours) {
                entry[0] = palette[3 * i + 2];
                entry[1] = palette[3 * i + 1];
                entry[2] = palette[3 * i];
            }
        }
    }
    return b;
}

namespace {
    // Large enough that a read costs little beside its decoding, small enough to stay in the cache.
    constexpr std::size_t kStreamPiece = std::size_t(64) << 10;

    // Rows as the user counts them: from 1, at the bottom, as the file stores them.
    std::string rowText(std::size_t y, std::size_t h)
    {
        return "row " + std::to_string(y + 1) + " of " + std::to_string(h) + " from the bottom";
    }
} // namespace

Rle8Rows::Rle8Rows(FilePort& files, const FileHandle& file, const StoredPicture& picture, Bytes& piece)
    : m_files(files)
    , m_file(file)
    , m_picture(picture)
    , m_piece(piece)
    , m_pieceAt(picture.dataAt)
{
    // The buffer only grows, so one passed from input to input is not allocated again. It must
    // hold the longest item of a stream whole, 258 bytes (a literal run of 255), or need() could
    // not satisfy it.
    if (m_piece.size() < kStreamPiece)
        m_piece.resize(kStreamPiece);
}

// Dropping the buffered bytes makes the next need() read from the start of the pixel data. An
// earlier error or fault is kept.
void Rle8Rows::restart()
{
    m_pieceAt = m_picture.dataAt;
    m_pos = m_len = 0;
    m_x = m_y = m_next = 0;
    m_ended = false;
}

// Whether the last row is full, so that a stream may stop without an end of bitmap. With 2 rows of
// 3 pixels, that is from row index 1, column index 3 on.
bool Rle8Rows::complete() const
{
    const std::size_t w = m_picture.width, h = m_picture.height;
    return m_y >= h || w == 0 || (m_y + 1 == h && m_x >= w);
}

bool Rle8Rows::refuse(std::uint64_t at, std::string what, bool cut)
{
    m_fault = Rle8Fault{ at, cut, std::move(what) };
    return false;
}

// Makes n unread bytes available at m_pos. Unread bytes move to the front of the piece, so
// pointers taken into it earlier must be taken again, while offset() stays the same. False with
// m_error still 0 means the file ended first.
bool Rle8Rows::need(std::size_t n)
{
    if (m_len - m_pos >= n)
        return true;
    const std::size_t rest = m_len - m_pos;
    std::memmove(m_piece.data(), m_piece.data() + m_pos, rest);
    m_pieceAt += m_pos;
    m_pos = 0;
    m_len = rest;
    const std::uint64_t have = m_pieceAt + m_len;
    if (have >= m_picture.fileSize)
        return false;
    const std::size_t more =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_piece.size() - m_len, m_picture.fileSize - have));
    if (const FileStatus read = m_files.readAt(m_file, have, { m_piece.data() + m_len, more }); !read) {
        m_error = read.error;
        return false;
    }
    m_len += more;
    return m_len >= n;
}

bool Rle8Rows::decodeUntil(std::size_t until, std::size_t first, std::uint8_t* into)
{
    // Runs may go on into a row's padding, as some writers encode whole stored rows; what they
    // put there is no pixel, as the padding of an uncompressed row is none.
    const std::size_t w = m_picture.width, h = m_picture.height, stride = m_picture.stride();
    const auto cutShort = [&]() {
        // No fault is recorded here, so the caller reports the failed read and not a broken
        // stream.
        if (m_error != 0)
            return false;
        if (m_len - m_pos == 0) // the stream's end, between two runs
            return refuse(offset(),
                          "RLE8 data ends at byte " + std::to_string(offset()) + " (the file's end) in "
                              + rowText(m_y, h) + ", with no end of bitmap",
                          true);
        return refuse(offset(),
                      "RLE8 data cut at byte " + std::to_string(offset())
                          + ": the file ends inside the run or escape that starts there",
                      true);
    };
    const auto pastPicture = [&](const char* what) {
        return refuse(offset(),
                      "RLE8 data broken at byte " + std::to_string(offset()) + ": " + what + " after the last row");
    };
    const auto pastRow = [&](std::size_t n) {
        return refuse(offset(),
                      "RLE8 data broken at byte " + std::to_string(offset()) + ": a run of " + std::to_string(n)
                          + " pixels from column " + std::to_string(m_x + 1) + " passes the end of " + rowText(m_y, h)
                          + " (" + std::to_string(w) + " pixels wide, " + std::to_string(stride)
                          + " with its padding)");
    };
    // Only an end of line or a delta moves to another row; a full row stays current until one
    // comes. A delta may jump past `until`, and the next band then starts with rows already left
    // at 0.
    while (m_y < until && !m_ended) {
        if (!need(2)) {
            // A stream may end without an end of bitmap only between two items and with the
            // picture full; a single byte left over is refused.
            if (m_error == 0 && m_len == m_pos && complete()) {
                m_ended = true;
                break;
            }
            return cutShort();
        }
        const std::uint8_t* p = m_piece.data() + m_pos;
        const std::size_t n = p[0], code = p[1];
        if (n != 0) { // a run of n pixels of one value
            if (m_y >= h)
                return pastPicture("a run");
            // m_x never exceeds stride, so the subtraction can't wrap. At width 5 (stride 8) and
            // m_x 3, a run of 5 passes and one of 6 is refused; of the 5, only 2 are counted, the
            // rest being padding.
            if (n > stride - m_x)
                return pastRow(n);
            // Rows below `first` are decoded to keep the position right, but not stored.
            if (into != nullptr && m_y >= first)
                std::memset(into + (m_y - first) * stride + m_x, static_cast<int>(code), n);
            if (m_tally != nullptr && m_x < w)
                (*m_tally)[code] += std::min(n, w - m_x);
            m_x += n;
            m_pos += 2;
            continue;
        }
        switch (code) {
        case 0: // end of line
            if (m_y >= h)
                return pastPicture("an end of line");
            m_x = 0;
            ++m_y;
            m_pos += 2;
            break;
        case 1: // end of bitmap: what no run set stays 0
            m_ended = true;
            m_pos += 2;
            break;
        case 2: { // delta: right and up
            if (!need(4))
                return cutShort();
            // Taken again, since need(4) may have moved the bytes.
            p = m_piece.data() + m_pos;
            const std::size_t dx = p[2], dy = p[3];
            if (m_y >= h)
                return pastPicture("a delta");
            // dy may bring m_y exactly to h, after which only an end of bitmap or the stream's end
            // is accepted.
            if (dx > stride - m_x || dy > h - m_y)
                return refuse(offset(),
                              "RLE8 data broken at byte " + std::to_string(offset()) + ": a delta of "
                                  + std::to_string(dx) + " across and " + std::to_string(dy) + " up from column "
                                  + std::to_string(m_x + 1) + " of " + rowText(m_y, h) + " leaves the picture ("
                                  + std::to_string(w) + " × " + std::to_string(h) + ")");
            m_x += dx;
            m_y += dy;
            m_pos += 4;
            break;
        }
        default: { // code pixels as they are, padded to a whole 16-bit word
            // 3 pixels take 2 + 3 + 1 = 6 bytes, and 4 pixels also take 6.
            const std::size_t length = 2 + code + (code & 1);
            if (!need(length))
                return cutShort();
            if (m_y >= h)
                return pastPicture("a run");
            if (code > stride - m_x)
                return pastRow(code);
            if (into != nullptr && m_y >= first)
                std::memcpy(into + (m_y - first) * stride + m_x, m_piece.data() + m_pos + 2, code);
            if (m_tally != nullptr && m_x < w) {
                const std::uint8_t* q = m_piece.data() + m_pos + 2;
                for (const std::uint8_t* end = q + std::min(code, w - m_x); q < end; ++q)
                    ++(*m_tally)[*q];
            }
            m_x += code;
            m_pos += length;
            break;
        }
        }
    }
    return true;
}

bool Rle8Rows::read(std::size_t first, std::size_t count, std::uint8_t* into)
{
    // Cleared first, because the decoder writes only pixels that runs set.
    std::memset(into, 0, count * m_picture.stride());
    // The stream can't be walked backwards: after rows 0 to 9, asking for row 10 goes on, asking
    // for row 5 starts over.
    if (first < m_next)
        restart();
    if (!decodeUntil(first + count, first, into))
        return false;
    m_next = first + count;
    return true;
}

bool Rle8Rows::check(PixelCounts* counts)
{
    restart();
    // Counted apart from `counts`, so a stream that proves broken halfway adds nothing to the
    // caller's totals.
    PixelCounts set{};
    m_tally = counts != nullptr ? &set : nullptr;
    // One row past the picture: there only an end of bitmap, or the stream's end, may come.
    const bool sound = decodeUntil(m_picture.height + 1, 0, nullptr);
    // Cleared before returning: it points at a local, and a later read() would count into it.
    m_tally = nullptr;
    restart();
    if (sound && counts != nullptr) {
        // No pixel is set twice (runs and deltas only move on), so what no run set is the rest.
        std::uint64_t setPixels = 0;
        for (const std::uint64_t n : set)
            setPixels += n;
        // In a 4 × 3 picture where runs set 10 pixels, the other 2 are added to value 0.
        set[0] += std::uint64_t(m_picture.width) * m_picture.height - setPixels;
        for (std::size_t v = 0; v < set.size(); ++v)
            (*counts)[v] += set[v];
    }
    return sound;
}

} // namespace velmora
