#include "engine/input/bmp_layout.h"
#include "engine/input/input_rows.h"
#include "engine/ops/operations.h"
#include "engine/output/names.h"
#include "engine/output/output_file.h"
#include "engine/threads/band_share.h"
#include "platform/messages.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace velmora {

namespace {
    inline constexpr const char* kInstalledTemplate = "../share/velmora/BmpHeadBase.dat";
    // The cannot-open text, shared with the reduction, speaks of the reduction image.
    inline constexpr std::string_view kGrayOutput = " (the grayscale output)";
    // The compiler vectorises this loop for AVX2, whose shuffles take the bytes three apart; the
    // plain x86-64 build cannot, so a copy of each is made and the processor picks at start. The
    // pick runs before ThreadSanitizer's runtime is up, which its instrumented code cannot.
#if defined(__SANITIZE_THREAD__)
#define VELMORA_GRAY_CLONES
#else
#define VELMORA_GRAY_CLONES __attribute__((target_clones("avx2", "default")))
#endif
    VELMORA_GRAY_CLONES void grayRow(const std::uint8_t* __restrict src, std::uint8_t* __restrict dst, std::size_t w)
    {
        for (std::size_t x = 0; x < w; ++x) {
            // The three bytes weigh alike and the mean is truncated: no gamma, no rounding.
            const unsigned sum = unsigned(src[3 * x]) + src[3 * x + 1] + src[3 * x + 2];
            dst[x] = static_cast<std::uint8_t>(sum / 3);
        }
    }

    // Why the template's header (at least kMinCopiedHeader bytes) is no 8-bit palette header,
    // or nothing when it is one: the signature, an info header of 40 bytes or more, 8 bits a
    // pixel, no compression, and a colour table of at most 256 entries inside the header.
    std::optional<std::string> notGrayTemplate(std::span<const std::uint8_t> h)
    {
        if (h[0] != 'B' || h[1] != 'M')
            return "no BM signature";
        const std::uint32_t info = u32le(h.data() + kInfoSizeAt);
        if (info < kMinInfoHeader)
            return "an info header of " + std::to_string(info) + " bytes";
        const std::uint16_t bits = u16le(h.data() + kBitCountAt);
        if (bits != 8)
            return std::to_string(bits) + "-bit";
        if (const std::uint32_t method = u32le(h.data() + kCompressionAt); method != 0)
            return "8-bit, compressed (method " + std::to_string(method) + ")";
        // The colour table follows the info header; its 40 bytes hold the colours used.
        const std::uint64_t table = kInfoSizeAt + std::uint64_t(info);
        if (h.size() < table)
            return "a header of " + std::to_string(h.size()) + " bytes, too short for its " + std::to_string(info)
                + "-byte info header";
        const std::uint32_t used = u32le(h.data() + kColoursUsedAt);
        const std::uint64_t colours = used == 0 ? 256 : used;
        if (colours > 256)
            return "8-bit with " + std::to_string(colours) + " colours";
        if (table + 4 * colours > h.size())
            return "8-bit, its " + std::to_string(colours) + " colours past the end of its " + std::to_string(h.size())
                + "-byte header";
        return std::nullopt;
    }
    OutputEntry grayEntry(const RunRequest& request, std::uint64_t number, std::string_view input)
    {
        OutputEntry entry{ OutputKind::Image, imageOutputPath(request, number, input) };
        entry.cannotOpen = MessageId::CannotOpenOutput;
        entry.about = kGrayOutput;
        return entry;
    }
} // namespace

void ListGrayscale(const RunRequest& request, const InputFacts& input, OutputSink& sink)
{
    OutputEntry entry = grayEntry(request, input.number, input.path);
    entry.size = grayOutputSize(input.templateBytes, input.width, input.height);
    sink.output(entry);
}

std::optional<Bytes> ReadTemplate(const std::string& startDir, const std::string& programDir, FilePort& files,
                                  MessagePort& messages)
{
    // The separator always goes in, also after a folder that ends in one.
    std::string path = startDir + kPathSeparator + kTemplateName;
    const auto fail = [&](MessageId text, const std::string& why) -> std::optional<Bytes> {
        messages.show(text, msg::text(MessageId::Confirm), Owner::MainWindow, why);
        return std::nullopt;
    };
    FileResult<FileHandle> opened = files.openRead(path);
    int error = opened.error;
    // The start folder's template wins. Only when it holds none at all does the installed one
    // stand in, and then the build's own copy beside the program (a program run from the build
    // tree has no installed one): one found that cannot be read is reported, not skipped.
    for (const char* fallback : { kInstalledTemplate, kTemplateName }) {
        if (error != ENOENT || programDir.empty())
            break;
        const std::string candidate = programDir + kPathSeparator + fallback;
        opened = files.openRead(candidate);
        if (opened.error != ENOENT) {
            path = candidate;
            error = opened.error;
        }
    }
    const FileHandle file = std::move(*opened);
    if (!file) {
        if (error == ENOENT)
            return fail(MessageId::CannotOpenTemplate,
                        std::string(kTemplateName) + " in " + startDir + ": " + reasonText(error));
        return fail(MessageId::CannotOpenTemplate, path + ": " + reasonText(error));
    }
    const FileResult<std::uint64_t> size = files.size(file);
    if (!size)
        return fail(MessageId::ReadFailed, path + ": " + reasonText(size.error));
    if (*size > std::numeric_limits<std::uint32_t>::max())
        return fail(MessageId::ReadFailed, path + ": " + reasonText(fileerr::kTooLarge));
    Bytes bytes(static_cast<std::size_t>(*size));
    if (const FileStatus read = files.readAll(file, bytes); !read)
        return fail(MessageId::ReadFailed, path + ": " + reasonText(read.error));
    // A template must hold its own header, and that header every field an output gets.
    const std::optional<std::uint16_t> n = readU16le(bytes, kDataOffsetAt);
    if (!n)
        return fail(MessageId::ReadFailed,
                    path + ": " + std::to_string(bytes.size()) + " bytes, too short for a header");
    if (*n > bytes.size())
        return fail(MessageId::ReadFailed,
                    path + ": " + std::to_string(bytes.size()) + " bytes, its header claims " + std::to_string(*n));
    if (*n < kMinCopiedHeader)
        return fail(MessageId::ReadFailed,
                    path + ": a header of " + std::to_string(*n) + " bytes, too short for its sizes");
    bytes.resize(*n);
    // Outputs keep the template's bit count and palette and hold one byte a pixel: any other
    // header would label them wrongly (a 24-bit template gave "24-bit" files of 8-bit rows).
    if (const std::optional<std::string> why = notGrayTemplate(bytes))
        return fail(MessageId::ReadFailed, path + ": " + *why + ", not an 8-bit palette header");
    return bytes;
}

bool WriteGrayscale(const RunRequest& request, const InputJob& job, RunContext& ctx, InputRows& rows,
                    std::span<const std::uint8_t> header)
{
    OutputFile out(ctx, grayEntry(request, job.number, job.path), request.existing);
    if (out.kept())
        return true;
    if (!out)
        return false;

    const std::size_t w = static_cast<std::size_t>(job.width);
    const std::size_t h = static_cast<std::size_t>(job.height);
    const std::size_t outStride = rowStride(w);
    const std::size_t band = std::max<std::size_t>(1, rows.bandRows(1, h));
    const auto make = [&](std::size_t k, InputRows& from) -> std::span<const std::uint8_t> {
        const std::size_t r = k * band;
        const std::size_t count = std::min(band, h - r);
        // The header goes out with the first band: a picture of one band is one write.
        const std::size_t lead = r == 0 ? header.size() : 0;
        const std::span<std::uint8_t> buffer = from.output(lead + count * outStride);
        if (lead != 0)
            putGray8Header(header, w, h, buffer);
        // CheckInput has seen that every row lies inside the input; a file cut since fails here.
        const std::uint8_t* src = from.read(r, count).data();
        if (from.failed())
            return {};
        std::uint8_t* dst = buffer.data() + lead;
        for (std::size_t i = 0; i < count; ++i, src += from.stride(), dst += outStride) {
            grayRow(src, dst, w);
            for (std::size_t x = w; x < outStride; ++x)
                dst[x] = 255;
        }
        return buffer;
    };
    // A picture of no rows is still one band: its header.
    const std::size_t bands = std::max<std::size_t>(1, (h + band - 1) / band);
    if (!makeBands(ctx.bands, bands, std::uint64_t(h) * rows.stride(), rows, make,
                   [&](std::span<const std::uint8_t> bytes) { return out.write(bytes); }))
        return false;
    return out.commit();
}

} // namespace velmora
