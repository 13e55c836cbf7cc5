#include "engine/ops/histogram_read.h"

#include "engine/input/bmp_layout.h"
#include "engine/input/histogram_count.h"
#include "engine/threads/worker.h"

#include <algorithm>
#include <atomic>

namespace velmora {

namespace {

    // A file is read a piece at a time: large enough that a read costs little more than its
    // copy, small enough to stay in the cache while it is counted. Copied, not mapped: mapping
    // the same pages cost about as much as copying them when measured, and a file cut short
    // while mapped raises SIGBUS where a read simply comes back short.
    inline constexpr std::size_t kPiece = std::size_t(128) << 10;

    // From this many bytes of rows on, a file's pieces are shared with a second thread, and with
    // one more for every further this many.
    inline constexpr std::size_t kSharedFrom = std::size_t(4) << 20;

    // One input's pixel rows as the file holds them, handed out a piece at a time to whichever
    // thread asks next: a thread that starts late or meets busier rows simply takes fewer.
    // Every stored row from the pixel-data offset to the end of the file counts, the height not
    // consulted: bytes after the last row are a further row, and a short file gives the rows it
    // holds.
    struct PieceQueue
    {
        FilePort& files;
        const FileHandle& file;
        std::size_t start, end; // the file's bytes start .. end - 1 hold the rows
        RowShape rows;
        std::size_t count = (end - start + kPiece - 1) / kPiece;
        std::atomic<std::size_t> next = 0;
        // The first failed read's reason, whichever thread met it; 0 while none has failed.
        std::atomic<int> error = 0;

        // Reads pieces into `piece` and hands each to `count` until none is left or a read fails,
        // which stops every thread at its next piece.
        template <class Count> void drain(std::span<std::uint8_t> piece, Count&& countPiece)
        {
            for (;;) {
                const std::size_t i = next.fetch_add(1);
                if (i >= count)
                    return;
                const std::size_t at = start + i * kPiece;
                const std::span<std::uint8_t> into = piece.first(std::min(kPiece, end - at));
                if (const FileStatus read = files.readAt(file, at, into); !read) {
                    int none = 0;
                    error.compare_exchange_strong(none, read.error);
                    next = count;
                    return;
                }
                countPiece(std::span<const std::uint8_t>(into), (at - start) % rows.stride);
            }
        }
    };

} // namespace

// A thread's share of the work: a piece to read into and a table to count in, kept from input
// to input so that a batch touches their memory once.
struct HistogramReader::Counter
{
    PrefaultedVector<std::uint8_t> piece = PrefaultedVector<std::uint8_t>(kPiece);
    PairCounts counts;

    void drain(PieceQueue& queue)
    {
        queue.drain(piece, [&](std::span<const std::uint8_t> bytes, std::size_t column) {
            counts.count(bytes, queue.rows, column);
        });
    }
};

HistogramReader::HistogramReader(ThreadBudget& budget) : m_budget(budget) { }

HistogramReader::~HistogramReader() = default;

FileStatus HistogramReader::tally(WorkingState& ws, FilePort& files, const FileHandle& file)
{
    if (ws.InputImage.size() < kDataOffsetAt + 2)
        return {};
    const std::size_t width = ws.ImageWidth > 0 ? static_cast<std::size_t>(ws.ImageWidth) : 0;
    const std::size_t start = dataOffset(ws.InputImage), end = ws.InputSize;
    if (width == 0 || start >= end)
        return {}; // a width of 0 has no pixel in any row: nothing to count
    PieceQueue queue{ files, file, start, end, RowShape{ width, rowStride(width) } };

    const std::size_t bytes = end - start;
    if (bytes < kPairCountsFrom) {
        PixelCounts counts{};
        Bytes piece(std::min(kPiece, bytes)); // no larger than the file: small ones are many
        queue.drain(piece, [&](std::span<const std::uint8_t> b, std::size_t column) {
            countPixels(b, queue.rows, column, counts);
        });
        if (const int error = queue.error.load())
            return { error };
        for (std::size_t v = 0; v < counts.size(); ++v)
            ws.ColorNum[v] += counts[v];
        return {};
    }

    if (m_counters.empty())
        m_counters.push_back(std::make_unique<Counter>());
    // A second thread from kSharedFrom bytes on, and one more for every kSharedFrom after: a
    // small file is not worth waking many.
    const std::size_t sharers = std::min<std::size_t>(m_budget.threads(), 1 + bytes / kSharedFrom);
    while (m_counters.size() < sharers) {
        std::unique_ptr<Worker> worker = Worker::start(m_budget);
        if (!worker)
            break; // the run's other work holds the rest of its threads, or the system has none
        m_workers.push_back(std::move(worker));
        m_counters.push_back(std::make_unique<Counter>());
    }
    const std::size_t counters = std::min(sharers, m_counters.size());
    {
        // Waited for on every way out, so no worker reads from a queue that is gone.
        struct Join
        {
            std::span<const std::unique_ptr<Worker>> workers;
            ~Join()
            {
                for (const std::unique_ptr<Worker>& worker : workers)
                    worker->wait();
            }
        } join{ std::span(m_workers).first(counters - 1) };
        for (std::size_t i = 1; i < counters; ++i)
            m_workers[i - 1]->post([&queue, counter = m_counters[i].get()] { counter->drain(queue); });
        m_counters[0]->drain(queue);
    }

    // Each counter's table is added once: the sums are exact whichever thread counted what.
    const int error = queue.error.load();
    for (std::size_t i = 0; i < counters; ++i) {
        if (error)
            m_counters[i]->counts.clear();
        else
            m_counters[i]->counts.moveTo(ws.ColorNum);
    }
    return { error };
}

} // namespace velmora
