#pragma once

// One fuzz input as a PNG or TIFF file: the reader's check of its head, in the 8-bit modes and
// in grayscale, then the decoding of whatever the check passes, counting its pixels as a
// histogram does, as the run reads an input. No output is made: the operations downstream of
// the twin's rows are the BMP targets' to fuzz.

#include <cstddef>
#include <cstdint>

namespace velmora::fuzz {

void decodeOne(const std::uint8_t* data, std::size_t size);

} // namespace velmora::fuzz
