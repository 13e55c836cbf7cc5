#pragma once

// PNG inputs, read through libpng. The kinds read are those whose twin (bmp_decode.h) is a
// picture Velmora already reads:
//
//   PNG                           twin                          read by
//   8-bit gray (colour type 0)    8-bit, the 256 gray levels    reduction, histogram, tiles
//   8-bit palette (type 3)        8-bit, the PNG's palette;     reduction, histogram, tiles
//                                 the indices are the values
//   8-bit RGB (type 2)            24-bit                        grayscale
//   8-bit RGBA (type 6)           24-bit, alpha ignored         grayscale
//
// Any other depth or colour type is refused with what it is and what to convert it to. An
// interlaced PNG is decoded whole, so only up to kMaxInterlacedBytes of its twin's rows.

#include "engine/input/bmp_decode.h"
#include "engine/input/check_input.h"
#include "platform/bytes.h"
#include "platform/ports.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::uint64_t kMaxInterlacedBytes = std::uint64_t(64) << 20;

// Whether `head` starts with the PNG signature.
bool isPng(std::span<const std::uint8_t> head);

// The fields of a PNG's IHDR chunk, which must come first, right after the signature.
struct PngHeader
{
    std::uint32_t width = 0, height = 0;
    std::uint8_t depth = 0, colour = 0, interlace = 0;
};
// The IHDR of the PNG `head` starts, or nothing when the head holds none where it must be.
std::optional<PngHeader> pngHeader(std::span<const std::uint8_t> head);

// The stored form of a PNG whose header CheckPngInput() accepted.
StoredPicture pngStoredPicture(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// The check of a PNG input (CheckInput() hands it one): an IHDR in its place, a kind the mode
// reads, width and height within 16 bits, an interlaced picture within its bound. Shows the
// first refusal as CheckInput() does, with what the file is and what to convert it to.
bool CheckPngInput(std::int32_t position, std::span<const std::uint8_t> head, InputNeeds needs, MessagePort& messages,
                   std::string_view shownPath);

// Where a PNG or TIFF stream broke, for the refusal's detail line.
struct StreamFault
{
    int error = 0;    // a read that failed, for the system's reason; else the stream is broken
    bool cut = false; // the file ends before its picture does
    std::string what;
};

// Receives each row of a decoded picture, top row first, as its twin stores it (stride()
// bytes, the padding 0); false stops the decoding.
using TwinRowSink = std::function<bool(std::span<const std::uint8_t> row)>;

// Decodes the PNG in `file` (of the form `picture`) whole: `palette` gets its PLTE (red, green,
// blue a colour; empty for gray), then each row goes to `row`. False with `fault` when a read
// fails, the stream is broken or cut, or `row` said stop (fault.what empty).
bool decodePng(FilePort& files, const FileHandle& file, const StoredPicture& picture, Bytes& palette,
               const TwinRowSink& row, StreamFault& fault);

} // namespace velmora
