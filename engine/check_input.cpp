#include "engine/bmp_layout.h"
#include "engine/messages.h"
#include "engine/operations.h"

namespace velmora {

namespace {
    // Byte 11 is the high byte of the pixel-data offset: 0 for a 24-bit file without palette
    // (offset 54), 4 for an 8-bit file with 256 palette entries (offset 1078).
    bool kindByteFits(std::span<const std::uint8_t> header, bool expect8)
    {
        return expect8 == (header[kKindByteAt] != 0);
    }

    // The info header's size, bit count and compression, as the mode reads them.
    bool fieldsFit(std::span<const std::uint8_t> header, bool expect8)
    {
        return u32le(header.data() + kInfoSizeAt) >= kMinInfoHeader
            && u16le(header.data() + kBitCountAt) == (expect8 ? 8 : 24) && u32le(header.data() + kCompressionAt) == 0;
    }

    std::string compressionName(std::uint32_t compression)
    {
        switch (compression) {
        case 1:
            return "RLE8";
        case 2:
            return "RLE4";
        case 3:
            return "BITFIELDS";
        case 4:
            return "JPEG";
        case 5:
            return "PNG";
        case 6:
            return "ALPHABITFIELDS";
        }
        return "method " + std::to_string(compression);
    }
} // namespace

bool InputKindFits(std::span<const std::uint8_t> header, bool expect8)
{
    if (header.size() < kMinKindHeader)
        return false;
    return fieldsFit(header, expect8) && kindByteFits(header, expect8);
}

std::string DescribeInputKind(std::span<const std::uint8_t> header)
{
    if (header.size() < kMinKindHeader)
        return "header cut short";
    const std::uint32_t info = u32le(header.data() + kInfoSizeAt);
    if (info == 12)
        return "core header";
    if (info < kMinInfoHeader)
        return std::to_string(info) + "-byte info header";
    std::string kind = std::to_string(u16le(header.data() + kBitCountAt)) + "-bit";
    if (const std::uint32_t compression = u32le(header.data() + kCompressionAt))
        kind += ", " + compressionName(compression) + " compressed";
    return kind;
}

bool CheckInputFormat(std::int32_t position, std::span<const std::uint8_t> header, bool expect8, MessagePort& messages,
                      std::string_view shownPath)
{
    if (InputKindFits(header, expect8))
        return true;
    const std::string caption = msg::kInputFileCaption + std::to_string(position);
    std::string detail(shownPath);
    detail += ": ";
    detail += DescribeInputKind(header);
    // Where only byte 11 disagrees (a palette of other than 256 entries), the offset tells why.
    if (header.size() >= kMinKindHeader && fieldsFit(header, expect8))
        detail += ", pixel data at byte " + std::to_string(dataOffset(header));
    detail += expect8 ? "; this operation reads 8-bit, uncompressed" : "; grayscale reads 24-bit, uncompressed";
    messages.show(msg::kWrongKind, caption, Owner::MainWindow, detail);
    return false;
}
bool CheckInput(std::int32_t position, std::span<const std::uint8_t> in, std::uint64_t fileSize, RunMode mode,
                MessagePort& messages, std::string_view shownPath)
{
    const auto refuse = [&](const char* text, const std::string& why) {
        messages.show(text, msg::kConfirm, Owner::MainWindow, std::string(shownPath) + ": " + why);
        return false;
    };
    // The kind is told by the fields up to the compression, which also hold the width and height
    // read below: a file without them has no header to speak of.
    if (in.size() < kMinKindHeader)
        return refuse(msg::kHeaderCut, std::to_string(in.size()) + " bytes, too short for a header");
    if (!CheckInputFormat(position, in, mode != RunMode::toGray, messages, shownPath))
        return false;
    // Width and height are read as 16 bits; a file that needs more, or a top-down file (a
    // negative height), lies outside what the operations handle.
    if (in[kWidthHighAt] | in[kWidthHighAt + 1] | in[kHeightHighAt] | in[kHeightHighAt + 1]) {
        const auto width = static_cast<std::int32_t>(u32le(in.data() + kWidthAt));
        const auto height = static_cast<std::int32_t>(u32le(in.data() + kHeightAt));
        return refuse(msg::kSizeOutOfRange,
                      std::to_string(width) + " × " + std::to_string(height) + " pixels"
                          + (height < 0 ? ", top-down" : ""));
    }

    const std::uint64_t w = u16le(in.data() + kWidthAt);
    const std::uint64_t h = u16le(in.data() + kHeightAt);
    const std::uint64_t start = dataOffset(in);
    std::uint64_t needed = 0;
    switch (mode) {
    case RunMode::toGray:
        needed = start + h * rowStride(3 * w);
        break;
    case RunMode::planeminimize:
    case RunMode::CropImg:
        needed = gray8Length(start, w, h);
        break;
    case RunMode::Histgram:
        return true; // the tally walks what the file holds, whatever the header says
    }
    if (needed > fileSize)
        return refuse(msg::kRowsCut,
                      "its header asks for " + std::to_string(needed) + " bytes, the file holds "
                          + std::to_string(fileSize));
    return true;
}

} // namespace velmora
