#pragma once

// The stored forms of an input Velmora decodes, and the picture each stands for: the same
// pixels stored uncompressed, bottom row first, 8 bits a pixel for the 8-bit modes and 24 for
// grayscale. Every operation works on that picture, so an input and its uncompressed
// bottom-up twin give the same outputs, byte for byte.
//
//   stored as                 where                        decoded
//   RLE8 (compression 1)      8-bit modes                  a band of rows at a time, from the
//                                                          stream's start; pixels no run sets
//                                                          (skipped by a delta, an end of line
//                                                          or an early end of bitmap) are 0
//   top-down (height < 0)     every mode, uncompressed     a band of stored rows read from the
//                                                          file's end, its rows put in order
//   32-bit, BI_RGB or         grayscale                    each pixel's blue, green and red
//   BITFIELDS 0x00FF0000,                                  bytes kept, the fourth dropped
//   0x0000FF00, 0x000000FF
//   PNG (png_input.h)         8-bit gray or palette in     decoded whole once, before any
//                             the 8-bit modes, 8-bit RGB   output is made, into a temporary
//                             or RGBA in grayscale         file of the twin's rows read as a
//                                                          top-down file's (decoded_input.h)
//   TIFF (tiff_input.h)       as PNG, first page only      as PNG
//
// A PNG or TIFF input has no BMP header: its twin's is made by twinHeader(), here beside the rules by
// which the other forms' twins get theirs.

#include "engine/input/bmp_layout.h"
#include "engine/input/histogram_count.h"
#include "platform/bytes.h"
#include "platform/ports.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::size_t kRedMaskAt = 54; // BITFIELDS masks: after a 40-byte info header, or inside a longer one
inline constexpr std::size_t kGreenMaskAt = 58;
inline constexpr std::size_t kBlueMaskAt = 62;
// What the check reads of a header, and what a refusal describes: the fields up to the
// compression and the BITFIELDS masks.
inline constexpr std::size_t kDescribedHeader = kBlueMaskAt + 4;
inline constexpr std::uint32_t kCompressionNone = 0, kCompressionRle8 = 1, kCompressionBitfields = 3;

enum class StoredForm { Bmp, Png, Tiff };

// How an input that passed its check stores its pixel rows.
struct StoredPicture
{
    StoredForm form = StoredForm::Bmp;
    bool interlaced = false; // a PNG's Adam7 passes
    bool rle8 = false;
    bool topDown = false;
    unsigned bits = 8; // as stored: 8, 24 or 32; of a PNG, its twin's: 8 or 24
    std::size_t width = 0, height = 0;
    std::uint64_t dataAt = 0;   // the pixel-data offset, as bytes 10-11 give it; of a PNG, its twin's
    std::uint64_t fileSize = 0; // where an RLE8 stream ends at the latest

    // Bytes of one stored row, uncompressed.
    std::size_t storedStride() const { return rowStride(bits / 8 * width); }
    // Bytes of one row of the picture the operations see: 8 or 24 bits a pixel.
    std::size_t stride() const { return rowStride((bits == 8 ? 1 : 3) * width); }
    // Whether the stored rows are not the picture's rows as they stand.
    bool decoded() const { return rle8 || topDown || bits == 32 || foreign(); }
    // Whether the input is no BMP at all, and its header is its twin's (twinHeader()).
    bool foreign() const { return form != StoredForm::Bmp; }
};

// The stored form `header` describes (a header CheckInput accepted, kMinKindHeader bytes or more).
StoredPicture storedPicture(std::span<const std::uint8_t> header, std::uint64_t fileSize);

// What a plan and a manifest say of an input stored in another form: "decoded from RLE8",
// "top-down", "32-bit", joined by ", ", or "decoded from PNG" ("decoded from PNG, interlaced"),
// "decoded from TIFF" ("decoded from TIFF, first of several pages");
// empty for one read as stored, or a header too short to tell.
std::string storedFormText(std::span<const std::uint8_t> header);

// Makes `header` the equivalent picture's: compression 0, the height made positive, bit count 24
// for a 32-bit input, the image-size field stride × height and the file-size field offset +
// stride × height. Fields past the header's end are left out.
void putEquivalentHeader(std::span<std::uint8_t> header, const StoredPicture& picture);

// The header of the twin of an input that is no BMP (foreign()): a file header, a 40-byte info
// header (no compression, the height positive, 72 dots an inch, for 8 bits 256 colours used)
// and, for 8 bits, 256 palette entries of blue, green, red and 0: the first `palette.size() / 3`
// from `palette` (red, green, blue a colour, as PNG stores them), zeros after; without a
// palette the 256 gray levels. The sizes count rows of whole 4-byte words.
Bytes twinHeader(const StoredPicture& picture, std::span<const std::uint8_t> palette);

// Where an RLE8 stream breaks and how, for the refusal's detail line.
struct Rle8Fault
{
    std::uint64_t at = 0; // the file offset of the escape or run at fault
    bool cut = false;     // the stream ends before its picture does
    std::string what;
};

// An RLE8 stream decoded into the picture's rows, in bands that go up the picture; a band below
// the rows already decoded starts the stream again. Reads the file a piece at a time into
// `piece`, which it keeps for the next input.
class Rle8Rows
{
public:
    Rle8Rows(FilePort& files, const FileHandle& file, const StoredPicture& picture, Bytes& piece);

    // Rows [first, first + count) into `into` (count × stride() bytes). False when a read fails
    // (error() says why) or the stream is malformed (fault()).
    bool read(std::size_t first, std::size_t count, std::uint8_t* into);
    // Walks the whole stream, the bytes after its last row included, writing nothing: true when
    // it is sound and every read succeeded. With `counts`, a sound stream's picture is counted
    // on the way into it, each pixel as read() would give it (those no run sets are 0), so a
    // histogram needs no second walk.
    bool check(PixelCounts* counts = nullptr);

    int error() const { return m_error; }
    const std::optional<Rle8Fault>& fault() const { return m_fault; }

private:
    bool decodeUntil(std::size_t until, std::size_t first, std::uint8_t* into);
    bool need(std::size_t n);
    bool refuse(std::uint64_t at, std::string what, bool cut = false);
    void restart();
    std::uint64_t offset() const { return m_pieceAt + m_pos; }
    bool complete() const;

    FilePort& m_files;
    const FileHandle& m_file;
    StoredPicture m_picture;
    Bytes& m_piece;
    std::uint64_t m_pieceAt = 0; // the file offset of m_piece[0]
    std::size_t m_pos = 0, m_len = 0;
    std::size_t m_x = 0, m_y = 0; // where the next pixel goes; rows below m_y are done
    std::size_t m_next = 0;       // the first row not yet handed out
    bool m_ended = false;         // an end of bitmap was met, or the stream's end
    int m_error = 0;
    std::optional<Rle8Fault> m_fault;
    PixelCounts* m_tally = nullptr; // counts of the pixels set so far, during a counting check
};

// The check of an RLE8 input's stream (check_input.cpp), before any output is made: the whole
// stream is walked once. A stream cut short is refused as rows cut, a broken one as the wrong
// kind under "INPUT FILE <position>", each with the byte offset and what is wrong in the detail
// line; a failed read as a failed read. True for an input of any other form. With `counts`, a
// sound RLE8 picture's pixels are added to them (Rle8Rows::check()).
bool CheckRle8Stream(std::int32_t position, const StoredPicture& picture, FilePort& files, const FileHandle& file,
                     Bytes& piece, MessagePort& messages, std::string_view shownPath, PixelCounts* counts = nullptr);

} // namespace velmora
