#pragma once

// BMP files built in the tests, with rows padded as files store them.

#include "platform/bytes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::test {

using Pixel8 = std::function<std::uint8_t(int x, int row)>;
struct Bgr
{
    std::uint8_t b, g, r;
};
using Pixel24 = std::function<Bgr(int x, int row)>;

// A 24-bit file with a 54-byte header. Fill bytes are 0xAB, so a writer that copies them shows.
Bytes makeBmp24(int width, int height, const Pixel24& pixel);
// An 8-bit file with a 1078-byte header and a gray palette; fill bytes 0xAB.
Bytes makeBmp8(int width, int height, const Pixel8& pixel);
// An 8-bit file with the given header length (>= 1078 keeps byte 11 non-zero).
Bytes makeBmp8WithHeader(int width, int height, std::size_t headerBytes, const Pixel8& pixel);
// The grayscale template: an 8-bit header of 1078 bytes with the 256 gray levels as palette.
// Its file-size and image-size fields hold `marker` so tests can tell copied from written.
Bytes makeTemplate(std::uint32_t marker = 0);

// Bytes at..at+n of b (to its end when n is past it), for matching a few at a time.
Bytes slice(const Bytes& b, std::size_t at, std::size_t n = SIZE_MAX);

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool exists(const std::string& path);

} // namespace velmora::test
