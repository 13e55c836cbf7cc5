#pragma once

// BMP files built in the tests, with rows padded as files store them.

#include "platform/bytes.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace velmora::test {

using Pixel8 = std::function<std::uint8_t(int x, int row)>;
struct Bgr
{
    std::uint8_t b, g, r;
};
using Pixel24 = std::function<Bgr(int x, int row)>;

// The header of an uncompressed file of `bits` (8 or 24) per pixel, `headerBytes` long: file
// header, 40-byte info header and, for 8 bits, the 256 gray levels as palette (as much of it as
// fits), zeros after. Its size fields count rows of whole 4-byte words. The one header writer of
// the tests, the benchmarks' and samples' pictures and the fuzz seeds.
Bytes bmpHeader(int width, int height, int bits, std::size_t headerBytes);
// Appends one stored row: the pixel bytes, then `fill` up to a whole 4-byte word.
void appendRow(Bytes& file, std::span<const std::uint8_t> pixels, std::uint8_t fill);

// A 24-bit file with a 54-byte header. Fill bytes are 0xAB, so a writer that copies them shows.
Bytes makeBmp24(int width, int height, const Pixel24& pixel);
// An 8-bit file with a 1078-byte header and a gray palette; fill bytes 0xAB.
Bytes makeBmp8(int width, int height, const Pixel8& pixel);
// An 8-bit file with the given header length (>= 1078 keeps byte 11 non-zero).
Bytes makeBmp8WithHeader(int width, int height, std::size_t headerBytes, const Pixel8& pixel);
// An 8-bit picture of pseudo-random values, the same for the same seed: no pixel predicts
// another, so a misplaced window or a wrong mean shows.
Bytes noisyBmp8(int width, int height, unsigned seed, std::size_t headerBytes = 1078);
// The grayscale template: an 8-bit header of 1078 bytes with the 256 gray levels as palette.
// Its file-size and image-size fields hold `marker` so tests can tell copied from written.
Bytes makeTemplate(std::uint32_t marker = 0);

// How an RLE8 stream is written, besides the runs of one value and the absolute runs (raw
// pixels, padded to a whole word) that every stream has. Pixels a stream skips decode as 0, so
// only stretches of 0 are skipped.
struct Rle8Style
{
    bool deltas = false;        // a stretch of three 0 pixels or more is skipped by a delta: across, or up a row
    bool endLinesEarly = false; // a row whose rest is 0 ends at once with its end of line
    bool endEarly = false;      // the picture's rest of 0 pixels is left to an early end of bitmap
    bool lastEndOfLine = true;  // the last row has its end of line too
    bool endOfBitmap = true;    // the stream ends with an end of bitmap, not just with the file
};
// The RLE8 stream of an 8-bit picture, bottom row first.
Bytes encodeRle8(int width, int height, const Pixel8& pixel, const Rle8Style& style = {});
// The picture makeBmp8 gives, stored as RLE8: the same header with compression 1 and sizes of
// its stream.
Bytes makeRle8(int width, int height, const Pixel8& pixel, const Rle8Style& style = {});
// An uncompressed file (makeBmp8, makeBmp24, ...) stored top-down: the height negative, the
// rows in the other order.
Bytes storedTopDown(const Bytes& bottomUp);
// The picture makeBmp24 gives, 32 bits a pixel, the fourth byte of each `alpha`: uncompressed
// (compression 0) or with BITFIELDS (3) of the standard masks, in an info header of `info`
// bytes (the masks after a 40-byte one).
Bytes makeBmp32(int width, int height, const Pixel24& pixel, std::uint32_t compression = 0, std::uint32_t info = 40,
                std::uint8_t alpha = 0xFF);

// Bytes at..at+n of b (to its end when n is past it), for matching a few at a time.
Bytes slice(const Bytes& b, std::size_t at, std::size_t n = SIZE_MAX);

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool exists(const std::string& path);

} // namespace velmora::test
