#pragma once

#include "engine/ports.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// What an operation needs of its inputs.
struct InputNeeds
{
    bool eightBit = false; // 8 bits a pixel (palette or RLE8); else 24 or 32
    bool everyRow = true;  // every pixel row in the file; else what the file holds is read
};

// Whether the header says the input is of the kind the mode reads: an info header of at least
// 40 bytes; 8 bits a pixel, uncompressed or RLE8, and a non-zero byte 11 for the 8-bit modes;
// 24 bits uncompressed or 32 bits (bmp_decode.h) and a zero byte 11 for grayscale. False for a
// header shorter than kMinKindHeader.
bool InputKindFits(std::span<const std::uint8_t> header, bool expect8);
// What the header says the input is, in a few words: "24-bit", "8-bit, RLE8 compressed",
// "core header".
std::string DescribeInputKind(std::span<const std::uint8_t> header);
// Passes when InputKindFits(). Otherwise shows the kind message under "INPUT FILE <position>",
// with the file and what its header says in the detail line.
bool CheckInputFormat(std::int32_t position, std::span<const std::uint8_t> header, bool expect8, MessagePort& messages,
                      std::string_view shownPath);

// The one check of an input, in this order: a header holding every field up to the compression,
// the kind the operation reads (CheckInputFormat), width and height within 16 bits, and (where
// `needs` asks for it) every pixel row. `head` is the file's first bytes,
// `fileSize` its whole size. Shows the first refusal, with the file and what is wrong in the
// detail line, and returns false.
bool CheckInput(std::int32_t position, std::span<const std::uint8_t> head, std::uint64_t fileSize, InputNeeds needs,
                MessagePort& messages, std::string_view shownPath);

} // namespace velmora
