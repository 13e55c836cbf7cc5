#pragma once

#include "platform/ports.h"

#include <cstdint>
#include <span>
#include <string>

namespace velmora {

// One input as its operation gets it: checked, open, its header read. Lives for that input's
// work only; what the run keeps between inputs is in the RunContext.
struct InputJob
{
    std::int32_t position = 0; // its place among the inputs walked, from 0 ("INPUT FILE n")
    std::uint64_t number = 0;  // the number its outputs carry
    std::string path;          // as the run was given it
    const FileHandle* file = nullptr;
    std::span<const std::uint8_t> header; // the file's first bytes, every header up to its pixels
    std::int32_t width = 0, height = 0;
    std::uint64_t fileSize = 0;
    bool topDown = false; // stored top row first; the operations see its bottom-up twin
};

} // namespace velmora
