#pragma once

#include "engine/input/input_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace velmora {

class ThreadBudget;
class Worker;

// The bands of one large output made on several threads at once. Other threads read and compute
// bands into buffers of their own while the thread that owns the output writes them, in their
// order, and computes bands itself between writes. Everything the output does to the outside
// (its writes, the record's pieces, a failure's message) happens on the owning thread, as it
// would with no other thread: the window's message boxes open only on its own thread.
class BandShare
{
public:
    // From this many bytes of input rows on, an output's bands are shared with a second thread,
    // and with one more for every further this many: a small picture is not worth waking many.
    static constexpr std::uint64_t kSharedFrom = std::uint64_t(4) << 20;

    // Up to the budget's threads, this one included; the others are taken from it at the first
    // output large enough to share, as many as it has left, and kept for the run.
    explicit BandShare(ThreadBudget& budget);
    ~BandShare();
    BandShare(const BandShare&) = delete;
    BandShare& operator=(const BandShare&) = delete;

    // Up to `threads` of them for the next outputs, this one included, while other work keeps
    // the rest busy.
    void limit(unsigned threads) { m_limit = std::max(threads, 1u); }

    // Band `band` of the output, made from `rows` into rows.output(): the bytes to write. After a
    // failed read rows.failed() is set and what is returned is not written.
    using Make = std::function<std::span<const std::uint8_t>(std::size_t band, InputRows& rows)>;
    // Writes the next band; false ends the output (a failed write, a stop).
    using Put = std::function<bool(std::span<const std::uint8_t> bytes)>;

    // Makes bands 0 … bands - 1 and puts each in order, sharing them among the threads when
    // `rowBytes` (the input rows they read) is large enough and the rows can be read by several
    // threads. False where one thread doing it alone would have stopped: at the first band
    // whose read failed (its reason then in `rows`), or whose put failed; the bands before it are
    // put, none after.
    bool run(std::size_t bands, std::uint64_t rowBytes, InputRows& rows, const Make& make, const Put& put);

    // As run(), on one thread, for a run given no share.
    static bool alone(std::size_t bands, InputRows& rows, const Make& make, const Put& put);

    // Sequences of pieces, each made in its order on one thread, such as the rows of tiles of
    // one pyramid level, whose sums carry from row to row. `emit` hands a piece over; false once
    // the output has ended, and the sequence's work should end.
    using Emit = std::function<bool(std::span<const std::uint8_t> piece)>;
    // Makes sequence `sequence` from `rows`, emitting its pieces in order. False after a failed
    // read (rows.failed() then set) or a false emit.
    using MakeSequence = std::function<bool(std::size_t sequence, InputRows& rows, const Emit& emit)>;
    // Puts piece `piece` of `sequence`; false ends the output.
    using PutPiece = std::function<bool(std::size_t sequence, std::size_t piece, std::span<const std::uint8_t> bytes)>;
    // The bytes of pieces that may wait, for all threads together: a thread waits beyond it. The
    // sequence whose turn it is may keep a quarter of it besides, which the owner takes from.
    static constexpr std::size_t kSequenceBound = std::size_t(16) << 20;

    // Makes sequences 0 … count - 1, each on whichever thread takes it first, and puts every
    // piece of every sequence in order on this thread, as one thread making them in turn would.
    // Sequences are shared when `rowBytes`, the input rows one sequence reads, is large enough
    // and the rows can be read by several threads. False where that one thread would have
    // stopped: at a failed read (its reason then in `rows`) or a failed put.
    bool runSequences(std::size_t count, std::uint64_t rowBytes, InputRows& rows, const MakeSequence& make,
                      const PutPiece& put);
    static bool sequencesAlone(std::size_t count, InputRows& rows, const MakeSequence& make, const PutPiece& put);

    // The most bytes of pieces that waited at once in the last runSequences(): for the tests of
    // the bound.
    std::size_t mostKept() const { return m_mostKept; }

private:
    // Starts workers for up to `wanted` threads in all; how many there are for this output.
    std::size_t workersFor(std::uint64_t wanted);

    ThreadBudget& m_budget;
    unsigned m_threads;
    unsigned m_limit = m_threads;
    std::size_t m_mostKept = 0;
    std::vector<std::unique_ptr<BandBuffers>> m_buffers; // each worker's, kept from output to output
    std::vector<std::unique_ptr<Worker>> m_workers;
};

// Runs `make` and `put` over the bands through `share`, or alone without one.
inline bool makeBands(BandShare* share, std::size_t bands, std::uint64_t rowBytes, InputRows& rows,
                      const BandShare::Make& make, const BandShare::Put& put)
{
    return share ? share->run(bands, rowBytes, rows, make, put) : BandShare::alone(bands, rows, make, put);
}

inline bool makeSequences(BandShare* share, std::size_t count, std::uint64_t rowBytes, InputRows& rows,
                          const BandShare::MakeSequence& make, const BandShare::PutPiece& put)
{
    return share ? share->runSequences(count, rowBytes, rows, make, put)
                 : BandShare::sequencesAlone(count, rows, make, put);
}

} // namespace velmora
