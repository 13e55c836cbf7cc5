#include "engine/ops/reduce.h"

#include "engine/input/bmp_layout.h"
#include "engine/input/input_rows.h"
#include "engine/ops/operations.h"
#include "engine/output/names.h"
#include "engine/output/output_file.h"
#include "engine/threads/band_share.h"
#include "platform/messages.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora {

BlockMean::BlockMean(std::uint64_t cells) : m_cells(cells)
{
    // Past 2^23 cells the rounding of m can no longer be absorbed by every sum up to 255 × cells.
    if (cells == 0 || cells >= (std::uint64_t(1) << 23))
        return;
    const std::uint64_t m = ((std::uint64_t(1) << kShift) + cells - 1) / cells;
    // (sum × m) >> kShift never falls as the sum grows, so it is exact for every sum when it is
    // exact on both sides of every step of the quotient.
    for (std::uint64_t q = 1; q <= 255; ++q) {
        if (((q * cells - 1) * m) >> kShift != q - 1 || ((q * cells) * m) >> kShift != q)
            return;
    }
    m_multiplier = m;
}

namespace {

    void reduceByTwo(const std::uint8_t* src, std::size_t srcStride, std::size_t width, std::size_t rows,
                     std::uint8_t* dst, std::size_t dstStride)
    {
        for (std::size_t i = 0; i < rows; ++i, src += 2 * srcStride, dst += dstStride) {
            const std::uint8_t* a = src;
            const std::uint8_t* b = src + srcStride;
            for (std::size_t j = 0; j < width; ++j) {
                const unsigned sum = unsigned(a[2 * j]) + a[2 * j + 1] + b[2 * j] + b[2 * j + 1];
                dst[j] = static_cast<std::uint8_t>(sum >> 2);
            }
        }
    }

    // Adds `count` rows of `span` bytes each to the column sums.
    void addRows(std::uint32_t* column, const std::uint8_t* src, std::size_t srcStride, std::size_t span,
                 std::size_t count)
    {
        for (std::size_t k = 0; k < count; ++k, src += srcStride) {
            for (std::size_t c = 0; c < span; ++c)
                column[c] += src[c];
        }
    }

    // One output row from the column sums of its band of rows: the sums across each block.
    void emitBlocks(const std::uint32_t* column, std::size_t width, std::uint32_t factor, const BlockMean& mean,
                    std::uint8_t* dst)
    {
        for (std::size_t j = 0; j < width; ++j, column += factor) {
            std::uint64_t sum = 0;
            for (std::uint32_t l = 0; l < factor; ++l)
                sum += column[l];
            dst[j] = mean(sum);
        }
    }

    // Column sums of each band of `factor` rows first, in a loop over whole rows the compiler
    // vectorises, then the block sums across them.
    void reduceByAny(const std::uint8_t* src, std::size_t srcStride, std::size_t width, std::size_t rows,
                     std::uint32_t factor, std::uint8_t* dst, std::size_t dstStride)
    {
        const BlockMean mean(std::uint64_t(factor) * factor);
        const std::size_t span = width * factor;
        // A column sum is at most 255 × 65535 when the factor fits a 16-bit image: 32 bits hold it.
        std::vector<std::uint32_t> column(span);
        for (std::size_t i = 0; i < rows; ++i, dst += dstStride, src += factor * srcStride) {
            std::fill(column.begin(), column.end(), 0u);
            addRows(column.data(), src, srcStride, span, factor);
            emitBlocks(column.data(), width, factor, mean, dst);
        }
    }

} // namespace

void reduceRows(const std::uint8_t* src, std::size_t srcStride, std::size_t width, std::size_t rows,
                std::uint32_t factor, std::uint8_t* dst, std::size_t dstStride)
{
    if (width == 0 || rows == 0)
        return;
    if (factor == 1) {
        for (std::size_t i = 0; i < rows; ++i)
            std::memcpy(dst + i * dstStride, src + i * srcStride, width);
    } else if (factor == 2) {
        reduceByTwo(src, srcStride, width, rows, dst, dstStride);
    } else {
        reduceByAny(src, srcStride, width, rows, factor, dst, dstStride);
    }
}

std::optional<Bytes> ReduceImage(std::span<const std::uint8_t> source, std::int64_t factor)
{
    const std::optional<std::uint16_t> n = readU16le(source, kDataOffsetAt);
    if (factor < 1 || !n || *n < kMinCopiedHeader || *n > source.size())
        return std::nullopt;
    const std::size_t w = u16le(source.data() + kWidthAt);
    const std::size_t h = u16le(source.data() + kHeightAt);
    const std::size_t stride = rowStride(w);
    if (gray8Length(*n, w, h) > source.size())
        return std::nullopt;

    // A factor past the image leaves no block: the result is the header alone.
    const std::size_t f = static_cast<std::size_t>(std::min<std::int64_t>(factor, 65536));
    const std::size_t outW = w / f;
    const std::size_t outH = h / f;
    const std::size_t outStride = rowStride(outW);
    Bytes out(static_cast<std::size_t>(gray8Length(*n, outW, outH)));
    std::uint8_t* dst = startGray8Output(source.first(*n), outW, outH, out);
    reduceRows(source.data() + *n, stride, outW, outH, static_cast<std::uint32_t>(f), dst, outStride);
    for (std::size_t i = 0; i < outH; ++i)
        std::memset(dst + i * outStride + outW, 255, outStride - outW);
    return out;
}

namespace {

    // The output rows of a reduction, read a band of input rows at a time. A band holds whole
    // blocks where one fits; a block taller than a band is summed a band at a time.
    bool reduceInBands(RunContext& ctx, OutputFile& out, InputRows& rows, std::span<const std::uint8_t> header,
                       std::size_t w, std::size_t h, std::size_t f)
    {
        const std::size_t outW = w / f;
        const std::size_t outH = h / f;
        const std::size_t outStride = rowStride(outW);
        const auto factor = static_cast<std::uint32_t>(f);
        if (outH == 0) {
            // A factor past the image leaves no block: the header alone.
            const std::span<std::uint8_t> buffer = rows.output(header.size());
            putGray8Header(header, outW, outH, buffer);
            return out.write(buffer);
        }
        // A block taller than a band makes one output row a step.
        const bool tall = f * rows.stride() > InputRows::kBandBytes;
        if (!tall) {
            const std::size_t blocksPerBand = rows.bandRows(f, outH * f) / f;
            const auto make = [&](std::size_t k, InputRows& from) -> std::span<const std::uint8_t> {
                const std::size_t i = k * blocksPerBand;
                const std::size_t count = std::min(blocksPerBand, outH - i);
                // The header goes out with the first band: a picture of one band is one write.
                const std::size_t lead = i == 0 ? header.size() : 0;
                const std::span<std::uint8_t> buffer = from.output(lead + count * outStride);
                if (lead != 0)
                    putGray8Header(header, outW, outH, buffer);
                const std::uint8_t* src = from.read(i * f, count * f).data();
                if (from.failed())
                    return {};
                std::uint8_t* dst = buffer.data() + lead;
                reduceRows(src, from.stride(), outW, count, factor, dst, outStride);
                for (std::size_t r = 0; r < count; ++r)
                    std::memset(dst + r * outStride + outW, 255, outStride - outW);
                return buffer;
            };
            return makeBands(ctx.bands, (outH + blocksPerBand - 1) / blocksPerBand,
                             std::uint64_t(outH) * f * rows.stride(), rows, make,
                             [&](std::span<const std::uint8_t> bytes) { return out.write(bytes); });
        }
        const BlockMean mean(std::uint64_t(f) * f);
        std::vector<std::uint32_t> column;
        for (std::size_t i = 0; i < outH; ++i) {
            const std::size_t lead = i == 0 ? header.size() : 0;
            const std::span<std::uint8_t> buffer = rows.output(lead + outStride);
            if (lead != 0)
                putGray8Header(header, outW, outH, buffer);
            std::uint8_t* dst = buffer.data() + lead;
            const std::size_t band = rows.bandRows(1, f);
            column.assign(outW * f, 0u);
            for (std::size_t k = 0; k < f; k += band) {
                const std::size_t n = std::min(band, f - k);
                const std::uint8_t* src = rows.read(i * f + k, n).data();
                if (rows.failed())
                    return false;
                addRows(column.data(), src, rows.stride(), outW * f, n);
                // A block of many bands takes long: a stop is heard between them.
                if (ctx.stopping())
                    return false;
            }
            emitBlocks(column.data(), outW, factor, mean, dst);
            std::memset(dst + outW, 255, outStride - outW);
            if (!out.write(buffer))
                return false;
        }
        return true;
    }

} // namespace

namespace {
    OutputEntry reducedEntry(const RunRequest& request, std::uint64_t number, std::string_view input)
    {
        OutputEntry entry{ OutputKind::Image, imageOutputPath(request, number, input) };
        entry.cannotOpen = MessageId::CannotOpenOutput;
        // No block has fewer than one pixel: refused before any file is touched.
        if (request.factor < 1)
            entry.refusal = MessageId::BadFactor;
        return entry;
    }
} // namespace

void ListPlaneMinimized(const RunRequest& request, const InputFacts& input, OutputSink& sink)
{
    OutputEntry entry = reducedEntry(request, input.number, input.path);
    if (!entry.refusal)
        entry.size = reducedOutputSize(input.headerBytes, input.width, input.height, request.factor);
    sink.output(entry);
}

bool WritePlaneMinimized(const RunRequest& request, const InputJob& job, RunContext& ctx, InputRows& rows)
{
    const std::int32_t factor = request.factor;
    const OutputEntry entry = reducedEntry(request, job.number, job.path);
    const auto refuse = [&](MessageId text) {
        ctx.failOutput(entry.path, true, text, msg::text(MessageId::Confirm), Owner::MainWindow, std::string_view());
        return false;
    };
    if (entry.refusal)
        return refuse(*entry.refusal);
    // CheckInput has seen that the input holds its header and every row, so this does not
    // fail; were it to, no file has been touched yet.
    const std::optional<std::uint16_t> n = readU16le(job.header, kDataOffsetAt);
    if (!n || *n < kMinCopiedHeader || *n > job.header.size())
        return refuse(MessageId::RowsCut);
    OutputFile out(ctx, entry, request.existing);
    if (out.kept())
        return true;
    if (!out)
        return false;
    // A factor past the image leaves no block: the result is the header alone.
    const std::size_t f = static_cast<std::size_t>(std::min(factor, kMaxFactor));
    return reduceInBands(ctx, out, rows, job.header.first(*n), static_cast<std::size_t>(job.width),
                         static_cast<std::size_t>(job.height), f)
        && out.commit();
}

} // namespace velmora
