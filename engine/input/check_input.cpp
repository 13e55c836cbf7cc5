#include "engine/input/check_input.h"

#include "engine/input/bmp_decode.h"
#include "engine/input/bmp_layout.h"
#include "engine/input/png_input.h"
#include "engine/input/tiff_input.h"
#include "platform/messages.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace velmora {

namespace {
    // Byte 11 is the high byte of the pixel-data offset: 0 for a 24-bit file without palette
    // (offset 54), 4 for an 8-bit file with 256 palette entries (offset 1078).
    bool kindByteFits(std::span<const std::uint8_t> header, bool expect8)
    {
        return expect8 == (header[kKindByteAt] != 0);
    }

    bool topDown(std::span<const std::uint8_t> header)
    {
        return static_cast<std::int32_t>(u32le(header.data() + kHeightAt)) < 0;
    }

    // The info headers whose BITFIELDS masks lie at byte 54: the 40-byte one (masks after it)
    // and those that hold them (52, 56, 108 and 124 bytes). A 64-byte header's compression 3 is
    // another method altogether.
    bool masksAt54(std::uint32_t info) { return info == 40 || info == 52 || info == 56 || info == 108 || info == 124; }

    // BITFIELDS that say what BI_RGB says of a 32-bit pixel: blue, green, red, a byte each.
    bool standardMasks(std::span<const std::uint8_t> header)
    {
        return header.size() >= kBlueMaskAt + 4 && masksAt54(u32le(header.data() + kInfoSizeAt))
            && u32le(header.data() + kRedMaskAt) == 0x00FF0000 && u32le(header.data() + kGreenMaskAt) == 0x0000FF00
            && u32le(header.data() + kBlueMaskAt) == 0x000000FF;
    }

    // The info header's size, bit count and compression, as the mode reads them: 8-bit,
    // uncompressed or RLE8 (bottom-up: an RLE8 stream has no top-down form); or for grayscale
    // 24-bit uncompressed, 32-bit uncompressed or with the standard masks.
    bool fieldsFit(std::span<const std::uint8_t> header, bool expect8)
    {
        if (u32le(header.data() + kInfoSizeAt) < kMinInfoHeader)
            return false;
        const std::uint16_t bits = u16le(header.data() + kBitCountAt);
        const std::uint32_t compression = u32le(header.data() + kCompressionAt);
        if (expect8)
            return bits == 8
                && (compression == kCompressionNone || (compression == kCompressionRle8 && !topDown(header)));
        if (bits == 24)
            return compression == kCompressionNone;
        return bits == 32
            && (compression == kCompressionNone || (compression == kCompressionBitfields && standardMasks(header)));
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

    // What a file that does not start with "BM" is, by the signature it starts with: its header
    // fields would be numbers of another format, and say nothing.
    std::string notBmp(std::span<const std::uint8_t> header)
    {
        struct Signature
        {
            const char* name;
            std::string_view bytes;
            std::size_t at = 0;
        };
        using namespace std::string_view_literals;
        static constexpr Signature kSignatures[] = {
            { "PNG", "\x89PNG\r\n\x1a\n"sv },
            { "JPEG", "\xFF\xD8\xFF"sv },
            { "GIF", "GIF8"sv },
            { "TIFF", "II*\0"sv },
            { "TIFF", "MM\0*"sv },
            { "WebP", "WEBP"sv, 8 },
            { "PDF", "%PDF"sv },
            { "ZIP", "PK\x03\x04"sv },
            { "gzip", "\x1F\x8B"sv },
        };
        for (const Signature& s : kSignatures)
            if (header.size() >= s.at + s.bytes.size()
                && std::equal(s.bytes.begin(), s.bytes.end(), header.begin() + static_cast<std::ptrdiff_t>(s.at),
                              [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
                return std::string("not a BMP: ") + s.name + " signature";
        return "not a BMP";
    }

    std::string hex32(std::uint32_t v)
    {
        char text[11];
        std::snprintf(text, sizeof text, "0x%08X", v);
        return text;
    }
} // namespace

bool InputKindFits(std::span<const std::uint8_t> header, bool expect8)
{
    if (header.size() < kMinKindHeader || header[0] != 'B' || header[1] != 'M')
        return false;
    return fieldsFit(header, expect8) && kindByteFits(header, expect8);
}

std::string DescribeInputKind(std::span<const std::uint8_t> header)
{
    if (header.size() >= 2 && (header[0] != 'B' || header[1] != 'M'))
        return notBmp(header);
    if (header.size() < kMinKindHeader)
        return "header cut short";
    const std::uint32_t info = u32le(header.data() + kInfoSizeAt);
    if (info == 12)
        return "core header";
    if (info < kMinInfoHeader)
        return std::to_string(info) + "-byte info header";
    std::string kind = std::to_string(u16le(header.data() + kBitCountAt)) + "-bit";
    if (const std::uint32_t compression = u32le(header.data() + kCompressionAt)) {
        kind += ", " + compressionName(compression) + " compressed";
        if (compression == kCompressionBitfields) {
            if (!masksAt54(info))
                kind += " in a " + std::to_string(info) + "-byte info header";
            else if (header.size() >= kBlueMaskAt + 4)
                kind += " with masks " + hex32(u32le(header.data() + kRedMaskAt)) + ", "
                    + hex32(u32le(header.data() + kGreenMaskAt)) + ", " + hex32(u32le(header.data() + kBlueMaskAt));
        }
    }
    if (topDown(header))
        kind += ", top-down";
    return kind;
}

bool CheckInputFormat(std::int32_t position, std::span<const std::uint8_t> header, bool expect8, MessagePort& messages,
                      std::string_view shownPath)
{
    if (InputKindFits(header, expect8))
        return true;
    const std::string caption = msg::text(MessageId::InputFileCaption) + std::to_string(position);
    std::string detail(shownPath);
    detail += ": ";
    detail += DescribeInputKind(header);
    // Where only byte 11 disagrees (a palette of other than 256 entries), the offset tells why.
    if (header.size() >= kMinKindHeader && header[0] == 'B' && header[1] == 'M' && fieldsFit(header, expect8))
        detail += ", pixel data at byte " + std::to_string(dataOffset(header));
    detail += expect8 ? "; this operation reads 8-bit, uncompressed or RLE8"
                      : "; grayscale reads 24-bit, and 32-bit uncompressed or with standard BITFIELDS";
    messages.show(MessageId::WrongKind, caption, Owner::MainWindow, detail);
    return false;
}

bool CheckInput(std::int32_t position, std::span<const std::uint8_t> in, std::uint64_t fileSize, InputNeeds needs,
                MessagePort& messages, std::string_view shownPath)
{
    const auto refuse = [&](MessageId text, const std::string& why) {
        messages.show(text, msg::text(MessageId::Confirm), Owner::MainWindow, std::string(shownPath) + ": " + why);
        return false;
    };
    // The kind is told by the fields up to the compression, which also hold the width and height
    // read below: a file without them has no header to speak of.
    if (in.size() < kMinKindHeader)
        return refuse(MessageId::HeaderCut, std::to_string(in.size()) + " bytes, too short for a header");
    if (isPng(in))
        return CheckPngInput(position, in, needs, messages, shownPath);
    if (isTiffSummary(in))
        return CheckTiffInput(position, in, needs, messages, shownPath);
    if (!CheckInputFormat(position, in, needs.eightBit, messages, shownPath))
        return false;
    // Width and height are read as 16 bits; a file that needs more lies outside what the
    // operations handle. A top-down file's negative height is its rows' order, its size the
    // height's magnitude.
    const auto width = static_cast<std::int32_t>(u32le(in.data() + kWidthAt));
    const auto height = static_cast<std::int32_t>(u32le(in.data() + kHeightAt));
    if (width < 0 || width > 0xFFFF || height > 0xFFFF || height < -0xFFFF)
        return refuse(MessageId::SizeOutOfRange,
                      std::to_string(width) + " × " + std::to_string(height) + " pixels"
                          + (height < 0 ? ", top-down" : ""));

    // The pixel data starts where bytes 10-13 say, past the headers (and a 40-byte info header's
    // BITFIELDS masks) and within the first 64 KiB, all of which an output copies as its header:
    // an offset inside the headers would make pixels of header bytes, and one past 64 KiB was
    // read as its low 16 bits, making pixels of the bytes between.
    const std::uint32_t offset = u32le(in.data() + kDataOffsetAt);
    const std::uint32_t info = u32le(in.data() + kInfoSizeAt);
    const std::uint64_t headers = std::uint64_t(kInfoSizeAt) + info
        + (info == kMinInfoHeader && u32le(in.data() + kCompressionAt) == kCompressionBitfields ? 12 : 0);
    if (offset > kMaxDataOffset)
        return refuse(MessageId::HeaderCut,
                      "pixel data at byte " + std::to_string(offset) + ", past the " + std::to_string(kMaxDataOffset)
                          + " bytes a header may take");
    if (offset < headers)
        return refuse(MessageId::HeaderCut,
                      "pixel data at byte " + std::to_string(offset) + ", inside the " + std::to_string(headers)
                          + " bytes of the file and info headers");

    const StoredPicture picture = storedPicture(in, fileSize);
    const std::uint64_t h = picture.height;
    if (!needs.everyRow)
        return true; // what the file holds is read, whatever the header says
    // An RLE8 stream's length is known once it is walked (CheckRle8Stream).
    const std::uint64_t needed = picture.dataAt + (picture.rle8 ? 0 : h * picture.storedStride());
    if (needed > fileSize)
        return refuse(MessageId::RowsCut,
                      "its header asks for " + std::to_string(needed) + " bytes, the file holds "
                          + std::to_string(fileSize));
    return true;
}

bool CheckRle8Stream(std::int32_t position, const StoredPicture& picture, FilePort& files, const FileHandle& file,
                     Bytes& piece, MessagePort& messages, std::string_view shownPath, PixelCounts* counts)
{
    if (!picture.rle8)
        return true;
    Rle8Rows stream(files, file, picture, piece);
    if (stream.check(counts))
        return true;
    const std::string detail = std::string(shownPath) + ": ";
    if (!stream.fault())
        messages.show(MessageId::ReadFailed, msg::text(MessageId::Confirm), Owner::MainWindow,
                      detail + reasonText(stream.error()));
    else if (stream.fault()->cut)
        messages.show(MessageId::RowsCut, msg::text(MessageId::Confirm), Owner::MainWindow,
                      detail + stream.fault()->what);
    else
        messages.show(MessageId::WrongKind, msg::text(MessageId::InputFileCaption) + std::to_string(position),
                      Owner::MainWindow, detail + "8-bit, RLE8 compressed; " + stream.fault()->what);
    return false;
}

} // namespace velmora
