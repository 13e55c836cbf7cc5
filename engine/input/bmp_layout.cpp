#include "engine/input/bmp_layout.h"

#include <cassert>
#include <cstring>

namespace velmora {

std::uint8_t* startGray8Output(std::span<const std::uint8_t> header, std::uint64_t w, std::uint64_t h,
                               std::span<std::uint8_t> out)
{
    assert(out.size() >= gray8Length(header.size(), w, h));
    putGray8Header(header, w, h, out);
    return out.data() + header.size();
}

void putGray8Header(std::span<const std::uint8_t> header, std::uint64_t w, std::uint64_t h, std::span<std::uint8_t> out)
{
    const std::uint64_t length = gray8Length(header.size(), w, h);
    assert(header.size() >= kMinCopiedHeader && out.size() >= header.size());
    std::memcpy(out.data(), header.data(), header.size());
    std::uint8_t* p = out.data();
    // Outputs carry their dimensions in 16 bits; the high halves stay as the source had them.
    putU16le(p + kWidthAt, static_cast<std::uint32_t>(w & 0xFFFF));
    putU16le(p + kHeightAt, static_cast<std::uint32_t>(h & 0xFFFF));
    // Sizes are written as the output's own, not copied: readers such as ImageMagick refuse a
    // file whose size fields claim more than it holds.
    putU32le(p + kFileSizeAt, length);
    putU32le(p + kImageSizeAt, length - header.size());
}

} // namespace velmora
