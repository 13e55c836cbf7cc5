#include "engine/bmp_layout.h"
#include "engine/messages.h"
#include "engine/operations.h"
#include "engine/output_file.h"

#include <limits>

namespace velmora {

namespace {
    inline constexpr const char* kTemplateName = "BmpHeadBase.dat";

    // The template's bytes, or nothing after a failure it has shown.
    std::optional<Bytes> readTemplate(const WorkingState& ws, RunContext& ctx)
    {
        const auto fail = [&](const char* text) -> std::optional<Bytes> {
            ctx.outputFailed = true;
            ctx.messages.show(text, msg::kConfirm, Owner::MainWindow);
            return std::nullopt;
        };
        // The separator always goes in, also after a folder that ends in one.
        const std::string path = ws.StartDir + kPathSeparator + kTemplateName;
        FileHandle file = ctx.files.openRead(path);
        if (!file)
            return fail(msg::kCannotOpenTemplate);
        const std::optional<std::uint64_t> size = ctx.files.size(file);
        if (!size || *size > std::numeric_limits<std::uint32_t>::max())
            return fail(msg::kReadFailed);
        Bytes bytes(static_cast<std::size_t>(*size));
        if (!ctx.files.readAll(file, bytes))
            return fail(msg::kReadFailed);
        // A template must hold its own header, and that header every field an output gets.
        const std::optional<std::uint16_t> n = readU16le(bytes, kDataOffsetAt);
        if (!n || *n > bytes.size() || *n < kMinCopiedHeader)
            return fail(msg::kReadFailed);
        bytes.resize(*n);
        return bytes;
    }
} // namespace

bool WriteGrayscale(const WorkingState& ws, RunContext& ctx, const std::string& name)
{
    const std::string path = joinOutputPath(ctx.settings.read().Dir, name);
    FileHandle out = createOutput(ctx, path, msg::kCannotOpenOutput);
    if (!out)
        return false;
    // A missing template leaves the empty output just created: the user sees which outputs
    // it cost.
    const std::optional<Bytes> header = readTemplate(ws, ctx);
    if (!header)
        return false;

    const std::size_t w = static_cast<std::size_t>(ws.ImageWidth);
    const std::size_t h = static_cast<std::size_t>(ws.ImageHeight);
    const std::size_t inStride = rowStride(3 * w);
    const std::size_t outStride = rowStride(w);
    Bytes output(static_cast<std::size_t>(gray8Length(header->size(), w, h)));
    std::uint8_t* dst = startGray8Output(*header, w, h, output);
    // CheckInputLayout has seen that every row lies inside the input.
    const std::uint8_t* src = ws.InputImage.data() + dataOffset(ws.InputImage);
    for (std::size_t r = 0; r < h; ++r, src += inStride, dst += outStride) {
        for (std::size_t x = 0; x < w; ++x) {
            // The three bytes weigh alike and the mean is truncated: no gamma, no rounding.
            const unsigned sum = unsigned(src[3 * x]) + src[3 * x + 1] + src[3 * x + 2];
            dst[x] = static_cast<std::uint8_t>(sum / 3);
        }
        for (std::size_t x = w; x < outStride; ++x)
            dst[x] = 255;
    }
    return writeOutput(ctx, std::move(out), path, output);
}

} // namespace velmora
