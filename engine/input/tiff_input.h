#pragma once

// TIFF and BigTIFF inputs, read through libtiff, first page only. The kinds read are those
// whose twin (bmp_decode.h) is a picture Velmora already reads, with contiguous samples (or one
// sample a pixel), stored in strips or tiles, uncompressed or compressed with LZW, Deflate,
// PackBits or JPEG:
//
//   TIFF                               twin                          read by
//   8-bit gray (min-is-black)          8-bit, the 256 gray levels    reduction, histogram, tiles
//   8-bit palette                      8-bit, the TIFF's colour map; reduction, histogram, tiles
//                                      the indices are the values
//   8-bit RGB, or YCbCr under JPEG     24-bit                        grayscale
//   8-bit RGBA (RGB and one extra)     24-bit, the fourth ignored    grayscale
//
// Anything else (16-bit, floating-point, 1- to 4-bit, CMYK, separate planes, other methods) is
// refused with what it is and what to convert it to.
//
// A TIFF's first directory may lie anywhere in the file, so its head cannot tell its kind as a
// BMP's or a PNG's does: readTiffHead() replaces the head read of a TIFF by a summary of that
// directory, which the check, storedPicture() and the plan then read as they read a header.

#include "engine/input/bmp_decode.h"
#include "engine/input/check_input.h"
#include "engine/input/png_input.h"
#include "platform/bytes.h"
#include "platform/ports.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora {

// Whether `head` starts with a TIFF or BigTIFF signature (a file's first bytes, not a summary).
bool isTiff(std::span<const std::uint8_t> head);
// Whether `head` is a summary readTiffHead() made.
bool isTiffSummary(std::span<const std::uint8_t> head);

// When `head` (the file's first bytes) starts a TIFF, replaces it by the summary of the file's
// first directory, as libtiff reads it from `file`, or of why it could not be read. Leaves any
// other head as it is.
void readTiffHead(FilePort& files, const FileHandle& file, std::uint64_t fileSize, Bytes& head);

// The stored form of a TIFF whose summary CheckTiffInput() accepted.
StoredPicture tiffStoredPicture(std::span<const std::uint8_t> summary, std::uint64_t fileSize);
// "decoded from TIFF", with ", first of several pages" where there are more.
std::string tiffFormText(std::span<const std::uint8_t> summary);

// The check of a TIFF input from its summary (CheckInput() hands it one), as CheckPngInput()'s.
bool CheckTiffInput(std::int32_t position, std::span<const std::uint8_t> summary, InputNeeds needs,
                    MessagePort& messages, std::string_view shownPath);

// Decodes the first page of the TIFF in `file` as decodePng() decodes a PNG: `palette` gets its
// colour map (red, green, blue a colour, 8 bits each; empty for gray), then each row, top row
// first, goes to `row`. Memory holds a strip, or a row of tiles.
bool decodeTiff(FilePort& files, const FileHandle& file, const StoredPicture& picture, Bytes& palette,
                const TwinRowSink& row, StreamFault& fault);

} // namespace velmora
