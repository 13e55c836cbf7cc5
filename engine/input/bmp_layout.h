#pragma once

// The BMP bytes Velmora reads and writes. Multi-byte fields are little-endian.
//
//   bytes       field               read                           in every output
//   0-1         signature           never                          copied
//   2-5         file size           never                          the output's own length
//   6-9         reserved            never                          copied
//   10-13       pixel-data offset   as 32 bits: past the headers   copied
//                                   and below 65536 in an input;
//                                   byte 11 alone tells 8-bit
//                                   (non-zero) from 24-bit (zero)
//   14-17       info header size    must be 40 or more in an       copied
//                                   input (12, a core header, has
//                                   other fields below)
//   18-19       width               as 16 bits                     the output's width
//   20-21       width, high half    must be 0 in an input          copied
//   22-23       height              as 32 bits: negative in a      the output's height
//   24-25       height, high half   top-down input, its magnitude  copied (0 once decoded)
//                                   at most 65535
//   26-27       planes              never                          copied
//   28-29       bit count           24 or 32 in a grayscale        copied (24 for 32 once
//                                   input, 8 in any other          decoded)
//   30-33       compression         0 (none); 1 (RLE8) in an       copied (0 once decoded)
//                                   8-bit input, 3 (BITFIELDS)
//                                   in a 32-bit one (bmp_decode.h)
//   34-37       image data size     never                          the output's row bytes
//   38-45       resolutions         never                          copied
//   46-49       colours used        in the template: 0 (256) to    copied
//                                   256 palette entries
//   50-N        important colours,  the template's palette must    copied
//               palette (at 14 +    lie inside its N bytes
//               info header size)
//   N onward    pixel rows, in stored order, each padded to a multiple of 4 bytes; rows Velmora
//               writes are padded with 255.

#include "platform/bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace velmora {

inline constexpr std::size_t kFileSizeAt = 2;
inline constexpr std::size_t kDataOffsetAt = 10;
inline constexpr std::size_t kKindByteAt = 11;
inline constexpr std::size_t kInfoSizeAt = 14;
inline constexpr std::size_t kWidthAt = 18;
inline constexpr std::size_t kWidthHighAt = 20;
inline constexpr std::size_t kHeightAt = 22;
inline constexpr std::size_t kHeightHighAt = 24;
inline constexpr std::size_t kBitCountAt = 28;
inline constexpr std::size_t kCompressionAt = 30;
inline constexpr std::size_t kImageSizeAt = 34;
inline constexpr std::size_t kColoursUsedAt = 46;
// The kind of an input is told by the fields up to its compression, so an input must hold them
// all (the width and height among them).
inline constexpr std::size_t kMinKindHeader = kCompressionAt + 4;
// The smallest info header with the bit count and compression where Velmora reads them.
inline constexpr std::uint32_t kMinInfoHeader = 40;
// A header we copy must have room for every field we write into it.
inline constexpr std::size_t kMinCopiedHeader = kImageSizeAt + 4;

// The 16-bit little-endian field at `at`, or nothing when the buffer is too short to hold it.
constexpr std::optional<std::uint16_t> readU16le(std::span<const std::uint8_t> b, std::size_t at)
{
    if (at > b.size() || b.size() - at < 2) // not `at + 2 > b.size()`: that sum can wrap
        return std::nullopt;
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Callers have checked the size: these index plainly.
constexpr std::uint16_t u16le(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
constexpr std::uint32_t u32le(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}
constexpr void putU16le(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void putU32le(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Stored rows occupy whole 4-byte words.
constexpr std::size_t rowStride(std::size_t rowBytes) { return (rowBytes + 3) / 4 * 4; }
static_assert(rowStride(5) == 8 && rowStride(15) == 16 && rowStride(0) == 0);

// The largest pixel-data offset an input may have: its header is read as the first 64 KiB at
// most, and is what an output copies.
inline constexpr std::uint32_t kMaxDataOffset = 0xFFFF;
// The pixel-data offset, bytes 10-13; at most kMaxDataOffset in an input CheckInput() accepted.
constexpr std::size_t dataOffset(std::span<const std::uint8_t> b) { return u32le(b.data() + kDataOffsetAt); }

// The length of an 8-bit image of w × h pixels behind an N-byte header.
constexpr std::uint64_t gray8Length(std::size_t headerBytes, std::uint64_t w, std::uint64_t h)
{
    return headerBytes + h * rowStride(w);
}

// Starts an 8-bit output of w × h pixels in `out`: the first header.size() bytes of the source
// header, with the width and height patched in as 16 bits, the file-size field set to the
// output's whole length and the image-size field to the length of its rows. Returns a pointer
// to where the first row goes. out must hold gray8Length(header.size(), w, h) bytes and the
// header at least kMinCopiedHeader bytes.
std::uint8_t* startGray8Output(std::span<const std::uint8_t> header, std::uint64_t w, std::uint64_t h,
                               std::span<std::uint8_t> out);
// The same header alone, for an output written a band at a time: out must hold header.size()
// bytes.
void putGray8Header(std::span<const std::uint8_t> header, std::uint64_t w, std::uint64_t h,
                    std::span<std::uint8_t> out);

} // namespace velmora
