#include "engine/histogram.h"

#include "engine/bmp_layout.h"
#include "engine/messages.h"
#include "engine/operations.h"
#include "report/ewrite.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace velmora {

namespace {

    inline constexpr const char* kReportName = "_histgram.txt";

    // Below this many bytes a file is counted byte by byte: the pair table costs a fixed
    // quarter megabyte to clear and fold.
    inline constexpr std::size_t kPairTallyFrom = std::size_t(1) << 20;

    // Counts bytes one at a time into four tables in turn: with one table, a run of equal bytes
    // makes every increment wait for the store of the one before. An entry never exceeds the
    // input's size, which is below 2^32.
    class ByteTally
    {
    public:
        void count(const std::uint8_t* p, std::size_t n)
        {
            for (; n >= 4; p += 4, n -= 4) {
                ++m_t[0][p[0]];
                ++m_t[1][p[1]];
                ++m_t[2][p[2]];
                ++m_t[3][p[3]];
            }
            for (; n > 0; --n)
                ++m_t[0][*p++];
        }
        void addTo(std::array<std::uint64_t, 256>& counts) const
        {
            for (std::size_t v = 0; v < 256; ++v)
                counts[v] += std::uint64_t(m_t[0][v]) + m_t[1][v] + m_t[2][v] + m_t[3][v];
        }

    private:
        std::array<std::array<std::uint32_t, 256>, 4> m_t{};
    };

    // Counts 8-byte words as four byte pairs in a table of all 65536 pairs, folded into the 256
    // values at the end: half the increments of a byte table. A word equal to the one before,
    // as in any flat area, is only counted in a register and added with its repeats when the
    // run ends, so a run of equal bytes never waits on its own stores. An entry never exceeds
    // the number of words, below 2^29.
    class PairTally
    {
    public:
        void count(const std::uint8_t* p, std::size_t n)
        {
            for (; n >= 8; p += 8, n -= 8) {
                std::uint64_t v;
                std::memcpy(&v, p, 8); // the byte order does not matter: every pair is folded
                if (v == m_word) {
                    ++m_repeats;
                    continue;
                }
                if (m_repeats != 0) {
                    addWord(m_word, m_repeats);
                    m_repeats = 0;
                }
                m_word = v;
                addWord(v, 1);
            }
            for (; n > 0; --n)
                ++m_single[*p++];
        }
        void addTo(std::array<std::uint64_t, 256>& counts)
        {
            addWord(m_word, m_repeats);
            m_repeats = 0;
            for (std::size_t pair = 0; pair < m_pairs.size(); ++pair) {
                counts[pair & 0xFF] += m_pairs[pair];
                counts[pair >> 8] += m_pairs[pair];
            }
            for (std::size_t v = 0; v < 256; ++v)
                counts[v] += m_single[v];
        }

    private:
        void addWord(std::uint64_t v, std::uint32_t times)
        {
            m_pairs[v & 0xFFFF] += times;
            m_pairs[(v >> 16) & 0xFFFF] += times;
            m_pairs[(v >> 32) & 0xFFFF] += times;
            m_pairs[v >> 48] += times;
        }

        std::vector<std::uint32_t> m_pairs = std::vector<std::uint32_t>(65536);
        std::array<std::uint32_t, 256> m_single{};
        // The last word counted, and how many times it has come again since.
        std::uint64_t m_word = 0;
        std::uint32_t m_repeats = 0;
    };

    // Walks the bytes from the pixel-data offset on, in as many pieces as they come: the first
    // w bytes of each stride are pixels, the rest row fill. A last, partial row gives what it
    // holds.
    template <class Tally>
    class RowWalk
    {
    public:
        RowWalk(std::size_t w, std::size_t stride) : m_w(w), m_stride(stride) { }

        void feed(const std::uint8_t* p, std::size_t n)
        {
            if (m_stride == m_w) {
                m_tally.count(p, n);
                return;
            }
            while (n > 0) {
                std::size_t k;
                if (m_column < m_w) {
                    k = std::min(n, m_w - m_column);
                    m_tally.count(p, k);
                } else {
                    k = std::min(n, m_stride - m_column);
                }
                p += k;
                n -= k;
                m_column += k;
                if (m_column == m_stride)
                    m_column = 0;
            }
        }
        void addTo(std::array<std::uint64_t, 256>& counts) { m_tally.addTo(counts); }

    private:
        std::size_t m_w, m_stride;
        std::size_t m_column = 0; // of the next byte, within its row
        Tally m_tally;
    };

    // Every stored row from the pixel-data offset to the end of the file, the height not
    // consulted: bytes after the last row are a further row, and a short file gives the rows it
    // holds. Only row fill is skipped. `read` hands the walk the bytes from `start` to `size`
    // and says whether it could.
    template <class Read>
    bool tallyFile(WorkingState& ws, std::size_t start, std::size_t size, Read read)
    {
        if (ws.ImageWidth <= 0 || start >= size)
            return true; // a width of 0 has no pixel in any row: nothing to count
        const std::size_t w = static_cast<std::size_t>(ws.ImageWidth);
        const std::size_t stride = rowStride(w);
        if (size - start < kPairTallyFrom) {
            RowWalk<ByteTally> walk(w, stride);
            if (!read(walk))
                return false;
            walk.addTo(ws.ColorNum);
        } else {
            RowWalk<PairTally> walk(w, stride);
            if (!read(walk))
                return false;
            walk.addTo(ws.ColorNum);
        }
        return true;
    }

    // A file is read a piece at a time: large enough that a read costs little more than its
    // copy, small enough to stay in the cache while it is counted.
    inline constexpr std::size_t kPiece = std::size_t(128) << 10;

} // namespace

bool TallyHistogram(WorkingState& ws)
{
    const std::size_t size = std::min<std::size_t>(ws.InputSize, ws.InputImage.size());
    if (size < kDataOffsetAt + 2)
        return true;
    const std::size_t start = dataOffset(ws.InputImage);
    tallyFile(ws, start, size, [&](auto& walk) {
        walk.feed(ws.InputImage.data() + start, size - start);
        return true;
    });
    return true;
}

bool TallyHistogramFile(WorkingState& ws, FilePort& files, const FileHandle& file)
{
    if (ws.InputImage.size() < kDataOffsetAt + 2)
        return true;
    const std::size_t start = dataOffset(ws.InputImage);
    const std::size_t size = ws.InputSize;
    return tallyFile(ws, start, size, [&](auto& walk) {
        Bytes piece(std::min(kPiece, size - start));
        for (std::size_t at = start; at < size;) {
            const std::span<std::uint8_t> into(piece.data(), std::min(piece.size(), size - at));
            if (!files.readAt(file, at, into))
                return false;
            walk.feed(into.data(), into.size());
            at += into.size();
        }
        return true;
    });
}

std::uint8_t histogramDivisor(std::string_view scalling)
{
    return static_cast<std::uint8_t>(wholeNumber(scalling) & 0xFF);
}

bool FillGraphRect(GraphCanvas& canvas, Rgb colour, std::int32_t x, std::int32_t y, std::int32_t w,
                   std::uint64_t h, std::uint8_t divisor)
{
    const std::uint64_t q = h / (divisor == 0 ? 256u : divisor);
    // Rows from 0 at the top: the block covers top .. bottom - 1, its lowest row H - y.
    const std::int64_t height = canvas.height(), width = canvas.width();
    const std::int64_t bottom = height - y + 1;
    if (q == 0 || bottom <= 0)
        return true;
    // Clipped before it is subtracted: a count of any size only reaches the top row.
    const std::int64_t top = q >= std::uint64_t(bottom) ? 0 : bottom - std::int64_t(q);
    const std::int64_t left = std::clamp<std::int64_t>(x, 0, width);
    const std::int64_t right = std::clamp<std::int64_t>(std::int64_t(x) + w, 0, width);
    const std::int64_t lowest = std::min(bottom, height);
    if (left >= right || top >= lowest)
        return true;
    canvas.fillRect(colour, int(left), int(top), int(right), int(lowest));
    return true;
}

bool ShowHistogram(const WorkingState& ws, RunContext& ctx, GraphCanvas* canvas)
{
    // Read once, before anything is shown: the fields may change while a box is open.
    const RunSettings settings = ctx.settings.read();
    const std::uint8_t divisor = histogramDivisor(settings.scalling);
    if (canvas)
        canvas->fillRect(kWhite, 0, 0, canvas->width(), canvas->height());

    std::optional<EWrite> report; // made only when the report is wanted
    if (settings.log) {
        // The writer deletes what the name stands for, and a selected file may bear it.
        if (ctx.isInput(joinOutputPath(settings.Dir, kReportName))) {
            ctx.outputFailed = true;
            ctx.messages.show(msg::kOutputIsInput, msg::kConfirm, Owner::MainWindow);
        } else {
            report.emplace(settings.Dir, kReportName, ctx.files, ctx.messages);
            if (!report->isOpen())
                ctx.outputFailed = true;
        }
    }

    bool flushFailed = false;
    std::uint64_t total = 0;
    for (std::int32_t i = 0; i < 256; ++i) {
        const std::uint64_t count = ws.ColorNum[std::size_t(i)];
        if (report) {
            // Each line goes to the file on its own; a failed one stays ahead of the next.
            report->AddText("COLORNUM[");
            report->AddNumber(std::uint64_t(i));
            report->AddText("]=");
            report->AddNumber(count);
            report->AddText("\r\n");
            flushFailed |= !report->Flush();
        }
        total += count;
        if (canvas) {
            FillGraphRect(*canvas, kRed, 2 * i, 9, 2, 1, 1);
            FillGraphRect(*canvas, kBlue, 2 * i, 10, 2, count, divisor);
        }
    }
    if (report) {
        report->AddText("ALL PIXEL = ");
        report->AddNumber(total);
        flushFailed |= !report->Flush();
        // A failed write may have stored part of a line that a later flush wrote again whole:
        // such a file is no report.
        if (flushFailed) {
            ctx.outputFailed = true;
            report->Discard();
        }
    }
    return true;
}

} // namespace velmora
