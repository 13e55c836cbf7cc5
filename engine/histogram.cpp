#include "engine/histogram.h"

#include "engine/bmp_layout.h"
#include "engine/messages.h"
#include "engine/operations.h"
#include "report/ewrite.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {

namespace {

    inline constexpr const char* kReportName = "_histgram.txt";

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
        // Adds what was counted to `counts` and starts again from nothing.
        void moveTo(std::array<std::uint64_t, 256>& counts)
        {
            addWord(m_word, m_repeats);
            m_word = 0;
            m_repeats = 0;
            for (std::size_t pair = 0; pair < m_pairs.size(); ++pair) {
                counts[pair & 0xFF] += m_pairs[pair];
                counts[pair >> 8] += m_pairs[pair];
                m_pairs[pair] = 0;
            }
            for (std::size_t v = 0; v < 256; ++v)
                counts[v] += std::exchange(m_single[v], 0);
        }

    private:
        void addWord(std::uint64_t v, std::uint32_t times)
        {
            m_pairs[v & 0xFFFF] += times;
            m_pairs[(v >> 16) & 0xFFFF] += times;
            m_pairs[(v >> 32) & 0xFFFF] += times;
            m_pairs[v >> 48] += times;
        }

        PrefaultedVector<std::uint32_t> m_pairs = PrefaultedVector<std::uint32_t>(65536);
        std::array<std::uint32_t, 256> m_single{};
        // The last word counted, and how many times it has come again since.
        std::uint64_t m_word = 0;
        std::uint32_t m_repeats = 0;
    };

    // Walks the bytes from the pixel-data offset on, in as many pieces as they come: the first
    // w bytes of each stride are pixels, the rest row fill. A last, partial row gives what it
    // holds.
    template <class Tally> class RowWalk
    {
    public:
        // `column` is where the first byte fed falls within its row.
        RowWalk(Tally& tally, std::size_t w, std::size_t stride, std::size_t column = 0)
            : m_w(w)
            , m_stride(stride)
            , m_column(column)
            , m_tally(tally)
        {
        }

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

    private:
        std::size_t m_w, m_stride;
        std::size_t m_column; // of the next byte, within its row
        Tally& m_tally;
    };

    // Every stored row from the pixel-data offset to the end of the file, the height not
    // consulted: bytes after the last row are a further row, and a short file gives the rows it
    // holds. Only row fill is skipped.
    struct PixelBytes
    {
        std::size_t start, size; // the file's bytes start .. size - 1 hold the rows
        std::size_t w, stride;
        bool empty() const { return w == 0 || start >= size; }
    };

    PixelBytes pixelBytes(const WorkingState& ws, std::size_t size)
    {
        const std::size_t w = ws.ImageWidth > 0 ? static_cast<std::size_t>(ws.ImageWidth) : 0;
        return { dataOffset(ws.InputImage), size, w, rowStride(w) };
    }

    // Below this many bytes a file is counted byte by byte: the pair table costs a fixed
    // quarter megabyte to fold.
    inline constexpr std::size_t kPairTallyFrom = std::size_t(1) << 20;

    // A file is read a piece at a time: large enough that a read costs little more than its
    // copy, small enough to stay in the cache while it is counted.
    inline constexpr std::size_t kPiece = std::size_t(128) << 10;

    // From this many bytes on, a file's pieces are shared with a second thread.
    inline constexpr std::size_t kSharedFrom = std::size_t(4) << 20;

    // Reads piece `i` of the rows into `piece` (kPiece bytes long, or the whole of the rows) and
    // feeds it to `tally`.
    template <class Tally>
    bool countPiece(FilePort& files, const FileHandle& file, const PixelBytes& px, std::size_t i,
                    std::span<std::uint8_t> piece, Tally& tally)
    {
        const std::size_t at = px.start + i * kPiece;
        const std::span<std::uint8_t> into(piece.data(), std::min(kPiece, px.size - at));
        if (!files.readAt(file, at, into))
            return false;
        RowWalk(tally, px.w, px.stride, (at - px.start) % px.stride).feed(into.data(), into.size());
        return true;
    }

    std::size_t pieceCount(const PixelBytes& px) { return (px.size - px.start + kPiece - 1) / kPiece; }

    // One input's pieces, handed to whichever thread asks next: a thread that starts late or
    // meets busier rows simply takes fewer.
    struct PieceQueue
    {
        FilePort& files;
        const FileHandle& file;
        PixelBytes px;
        std::size_t count = pieceCount(px);
        std::atomic<std::size_t> next = 0;
        std::atomic<bool> failed = false;
        int helping = 0; // threads other than the caller's within the queue; under Helper::mutex
    };

    // Takes pieces from the queue until none is left or a read fails, which stops every thread
    // at its next piece.
    template <class Tally> void drain(PieceQueue& queue, std::span<std::uint8_t> piece, Tally& tally)
    {
        for (;;) {
            const std::size_t i = queue.next.fetch_add(1);
            if (i >= queue.count)
                return;
            if (!countPiece(queue.files, queue.file, queue.px, i, piece, tally)) {
                queue.failed = true;
                queue.next = queue.count;
                return;
            }
        }
    }

} // namespace

bool TallyHistogram(WorkingState& ws)
{
    const std::size_t size = std::min<std::size_t>(ws.InputSize, ws.InputImage.size());
    if (size < kDataOffsetAt + 2)
        return true;
    const PixelBytes px = pixelBytes(ws, size);
    if (px.empty())
        return true; // a width of 0 has no pixel in any row: nothing to count
    const std::uint8_t* data = ws.InputImage.data() + px.start;
    if (size - px.start < kPairTallyFrom) {
        ByteTally tally;
        RowWalk(tally, px.w, px.stride).feed(data, size - px.start);
        tally.addTo(ws.ColorNum);
    } else {
        PairTally tally;
        RowWalk(tally, px.w, px.stride).feed(data, size - px.start);
        tally.moveTo(ws.ColorNum);
    }
    return true;
}

// A thread's share of the work: a piece to read into and a table to count in, kept from input
// to input so that a batch touches their memory once.
struct HistogramReader::Lane
{
    PrefaultedVector<std::uint8_t> piece = PrefaultedVector<std::uint8_t>(kPiece);
    PairTally tally;
};

// Reading a piece is a copy the kernel makes, and counting it costs about as much again: a
// second thread takes pieces of each large input too, so on two cores both go at once. It
// lives as long as the reader, since starting a thread can take milliseconds, longer than an
// input takes to count; the caller never waits for it to come.
struct HistogramReader::Helper
{
    Lane lane;
    std::mutex mutex;
    std::condition_variable offer, finish;
    PieceQueue* queue = nullptr; // the input on offer
    std::uint64_t offers = 0;
    bool stop = false;
    std::jthread thread; // last: it starts once every member it uses is there

    Helper() : thread([this] { run(); }) { }
    ~Helper()
    {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        offer.notify_one();
    }

    // Offers a queue to the helper, if there is one, for the length of a scope; taken back on
    // every way out, so the helper never reads from a queue that is gone.
    class Sharing
    {
    public:
        Sharing(Helper* helper, PieceQueue& queue) : m_helper(helper), m_queue(queue)
        {
            if (m_helper)
                m_helper->share(m_queue);
        }
        ~Sharing()
        {
            if (m_helper)
                m_helper->withdraw(m_queue);
        }
        Sharing(const Sharing&) = delete;
        Sharing& operator=(const Sharing&) = delete;

    private:
        Helper* m_helper;
        PieceQueue& m_queue;
    };

private:
    void share(PieceQueue& q)
    {
        {
            const std::lock_guard lock(mutex);
            queue = &q;
            ++offers;
        }
        offer.notify_one();
    }
    // Once this returns, the helper is outside `q` and its table may be read.
    void withdraw(PieceQueue& q)
    {
        std::unique_lock lock(mutex);
        queue = nullptr;
        finish.wait(lock, [&] { return q.helping == 0; });
    }

    void run()
    {
        std::uint64_t taken = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            offer.wait(lock, [&] { return stop || (queue != nullptr && offers != taken); });
            if (stop)
                return;
            PieceQueue& q = *queue;
            taken = offers;
            ++q.helping;
            lock.unlock();
            drain(q, lane.piece, lane.tally);
            lock.lock();
            --q.helping;
            finish.notify_one();
        }
    }
};

HistogramReader::HistogramReader() = default;

HistogramReader::~HistogramReader() = default;

bool HistogramReader::tally(WorkingState& ws, FilePort& files, const FileHandle& file)
{
    if (ws.InputImage.size() < kDataOffsetAt + 2)
        return true;
    const PixelBytes px = pixelBytes(ws, ws.InputSize);
    if (px.empty())
        return true;
    PieceQueue queue{ files, file, px };
    const std::size_t bytes = px.size - px.start;
    if (bytes < kPairTallyFrom) {
        ByteTally tally;
        Bytes piece(std::min(kPiece, bytes)); // no larger than the file: small ones are many
        drain(queue, piece, tally);
        if (queue.failed)
            return false;
        tally.addTo(ws.ColorNum);
        return true;
    }

    if (!m_lane)
        m_lane = std::make_unique<Lane>();
    const bool shared = bytes >= kSharedFrom;
    if (shared && !m_helper && !m_noHelper) {
        try {
            m_helper = std::make_unique<Helper>();
        } catch (const std::system_error&) {
            m_noHelper = true; // no thread to be had: this one reads every piece
        }
    }
    Helper* helper = shared ? m_helper.get() : nullptr;
    {
        const Helper::Sharing sharing(helper, queue);
        drain(queue, m_lane->piece, m_lane->tally);
    }

    const bool read = !queue.failed;
    std::array<std::uint64_t, 256> unread{}; // where the counts of a failed read go
    m_lane->tally.moveTo(read ? ws.ColorNum : unread);
    if (helper)
        helper->lane.tally.moveTo(read ? ws.ColorNum : unread);
    return read;
}

std::uint8_t histogramDivisor(std::string_view scalling)
{
    return static_cast<std::uint8_t>(wholeNumber(scalling) & 0xFF);
}

bool FillGraphRect(GraphCanvas& canvas, Rgb colour, std::int32_t x, std::int32_t y, std::int32_t w, std::uint64_t h,
                   std::uint8_t divisor)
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
