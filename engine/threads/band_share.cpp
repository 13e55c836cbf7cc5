#include "engine/threads/band_share.h"

#include "engine/threads/worker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>

namespace velmora {

namespace {

    // What the threads of one output share, whatever they make: the next piece of work nobody
    // has taken, and whether the output is over.
    struct Shared
    {
        explicit Shared(std::size_t n) : count(n) { }

        std::size_t count;
        std::atomic<std::size_t> next = 0; // the next band or sequence nobody has taken
        std::mutex lock;
        std::condition_variable changed;
        std::size_t turn = 0; // the band or sequence to write next
        bool over = false;    // the output ended, early or not: nobody takes or makes more
        std::exception_ptr thrown{};

        void fail(std::exception_ptr e)
        {
            const std::lock_guard held(lock);
            thrown = std::move(e);
            over = true;
            changed.notify_all();
        }
    };

    // Every worker is waited for on every way out, so none makes a piece into what is gone.
    struct Join
    {
        Shared& shared;
        std::span<const std::unique_ptr<Worker>> workers;
        ~Join()
        {
            {
                const std::lock_guard held(shared.lock);
                shared.over = true;
            }
            shared.changed.notify_all();
            for (const std::unique_ptr<Worker>& worker : workers)
                worker->wait();
        }
    };

    // The bands the workers have made, each waiting for its turn to be written by the owning
    // thread.
    struct Bands : Shared
    {
        using Shared::Shared;
        struct Made
        {
            std::size_t band;
            std::span<const std::uint8_t> bytes;
            int error; // the read's reason where it failed, else 0
        };
        std::vector<Made> made; // by workers, not yet written

        // A worker's share: takes bands while any is left and hands each over, then waits for
        // its bytes to be written before its buffers take the next.
        void work(InputRows& rows, const BandShare::Make& make)
        {
            try {
                for (;;) {
                    const std::size_t band = next.fetch_add(1);
                    if (band >= count)
                        return;
                    {
                        const std::lock_guard held(lock);
                        if (over)
                            return;
                    }
                    const std::span<const std::uint8_t> bytes = make(band, rows);
                    std::unique_lock held(lock);
                    made.push_back({ band, bytes, rows.failed() ? rows.error() : 0 });
                    changed.notify_all();
                    changed.wait(held, [&] { return over || turn > band; });
                    if (over)
                        return;
                }
            } catch (...) {
                fail(std::current_exception());
            }
        }
    };

    // The pieces of the sequences the workers are making, each kept until its turn to be put by
    // the owning thread.
    struct Sequences : Shared
    {
        using Shared::Shared;

        struct Made
        {
            std::deque<Bytes> pieces;
            std::size_t bytes = 0; // in pieces
            bool ended = false;
            int error = 0; // the read's reason where one failed
        };
        std::vector<Made> made = std::vector<Made>(count);
        std::size_t kept = 0;     // bytes of the pieces waiting to be put
        std::vector<Bytes> spare; // pieces put, for the next copies: their pages are there
        std::size_t mostKept = 0;

        // Whether a piece of `bytes` may wait now. The sequence whose turn it is may keep a quarter
        // of the bound of its own, which this thread takes from, so it always goes on; the others
        // wait while all that waits is at the bound. A piece larger than its share waits alone.
        bool room(std::size_t sequence, std::size_t bytes) const
        {
            if (sequence == turn)
                return made[turn].bytes == 0 || made[turn].bytes + bytes <= BandShare::kSequenceBound / 4;
            return kept == 0 || kept + bytes <= BandShare::kSequenceBound;
        }

        void work(InputRows& rows, const BandShare::MakeSequence& make)
        {
            try {
                for (;;) {
                    const std::size_t sequence = next.fetch_add(1);
                    if (sequence >= count)
                        return;
                    const auto emit = [&](std::span<const std::uint8_t> piece) {
                        Bytes copy;
                        {
                            const std::lock_guard held(lock);
                            if (!spare.empty()) {
                                copy = std::move(spare.back());
                                spare.pop_back();
                            }
                        }
                        copy.assign(piece.begin(), piece.end());
                        std::unique_lock held(lock);
                        changed.wait(held, [&] { return over || room(sequence, piece.size()); });
                        if (over)
                            return false;
                        made[sequence].pieces.push_back(std::move(copy));
                        made[sequence].bytes += piece.size();
                        kept += piece.size();
                        mostKept = std::max(mostKept, kept);
                        changed.notify_all();
                        return true;
                    };
                    const bool whole = make(sequence, rows, emit);
                    const std::lock_guard held(lock);
                    made[sequence].ended = true;
                    made[sequence].error = !whole && rows.failed() ? rows.error() : 0;
                    changed.notify_all();
                    if (over)
                        return;
                }
            } catch (...) {
                fail(std::current_exception());
            }
        }
    };

} // namespace

BandShare::BandShare(ThreadBudget& budget) : m_budget(budget), m_threads(budget.threads()) { }

BandShare::~BandShare() = default;

std::size_t BandShare::workersFor(std::uint64_t wanted)
{
    while (m_workers.size() + 1 < wanted) {
        std::unique_ptr<Worker> worker = Worker::start(m_budget);
        if (!worker)
            break; // the run's other work holds the rest of its threads, or the system has none
        m_buffers.push_back(std::make_unique<BandBuffers>());
        m_workers.push_back(std::move(worker));
    }
    return std::min<std::size_t>(wanted - 1, m_workers.size());
}

bool BandShare::alone(std::size_t bands, InputRows& rows, const Make& make, const Put& put)
{
    for (std::size_t band = 0; band < bands; ++band) {
        const std::span<const std::uint8_t> bytes = make(band, rows);
        if (rows.failed() || !put(bytes))
            return false;
    }
    return true;
}

bool BandShare::run(std::size_t count, std::uint64_t rowBytes, InputRows& rows, const Make& make, const Put& put)
{
    const std::uint64_t wanted = std::min<std::uint64_t>({ m_threads, m_limit, 1 + rowBytes / kSharedFrom, count });
    if (wanted < 2 || !rows.shareable())
        return alone(count, rows, make, put);
    const std::size_t workers = workersFor(wanted);
    if (workers == 0)
        return alone(count, rows, make, put);

    Bands bands(count);
    const Join join{ bands, std::span(m_workers).first(workers) };
    for (std::size_t i = 0; i < workers; ++i)
        m_workers[i]->post([&bands, &rows, &make, buffers = m_buffers[i].get()] {
            InputRows own(rows, *buffers);
            bands.work(own, make);
        });

    // This thread writes the bands in order: each as a worker hands it over, or made here while
    // the one whose turn it is is still being made elsewhere. Its own reads fail into rows of its
    // own: a read failure counts only in its turn, after every band before it is written.
    InputRows own(rows, rows.buffers());
    constexpr std::size_t kNone = SIZE_MAX;
    std::size_t mine = kNone; // a band made here, waiting for its turn
    std::span<const std::uint8_t> mineBytes;
    for (;;) {
        std::span<const std::uint8_t> bytes;
        int error = 0;
        bool turn = false;
        {
            std::unique_lock held(bands.lock);
            for (;;) {
                if (bands.thrown)
                    std::rethrow_exception(bands.thrown);
                if (bands.turn == count)
                    return true;
                if (mine == bands.turn) {
                    bytes = mineBytes;
                    error = own.error();
                    mine = kNone;
                    turn = true;
                    break;
                }
                const auto ready = std::find_if(bands.made.begin(), bands.made.end(),
                                                [&](const Bands::Made& m) { return m.band == bands.turn; });
                if (ready != bands.made.end()) {
                    bytes = ready->bytes;
                    error = ready->error;
                    bands.made.erase(ready);
                    turn = true;
                    break;
                }
                if (mine == kNone && bands.next.load() < count)
                    break; // nothing to write yet: a band is made here meanwhile
                bands.changed.wait(held);
            }
        }
        if (!turn) {
            if (const std::size_t band = bands.next.fetch_add(1); band < count) {
                mineBytes = make(band, own);
                mine = band;
            }
            continue;
        }
        // Written outside the lock: the workers go on making bands meanwhile.
        if (error != 0) {
            rows.fail(error);
            return false;
        }
        if (!put(bytes))
            return false;
        {
            const std::lock_guard held(bands.lock);
            ++bands.turn;
        }
        bands.changed.notify_all();
    }
}

bool BandShare::sequencesAlone(std::size_t count, InputRows& rows, const MakeSequence& make, const PutPiece& put)
{
    for (std::size_t sequence = 0; sequence < count; ++sequence) {
        std::size_t piece = 0;
        if (!make(sequence, rows, [&](std::span<const std::uint8_t> bytes) { return put(sequence, piece++, bytes); }))
            return false;
    }
    return true;
}

bool BandShare::runSequences(std::size_t count, std::uint64_t rowBytes, InputRows& rows, const MakeSequence& make,
                             const PutPiece& put)
{
    const std::uint64_t wanted = std::min<std::uint64_t>({ m_threads, m_limit, 1 + rowBytes / kSharedFrom, count });
    if (wanted < 2 || !rows.shareable())
        return sequencesAlone(count, rows, make, put);
    const std::size_t workers = workersFor(wanted);
    if (workers == 0)
        return sequencesAlone(count, rows, make, put);

    m_mostKept = 0;
    Sequences sequences(count);
    const Join join{ sequences, std::span(m_workers).first(workers) };
    for (std::size_t i = 0; i < workers; ++i)
        m_workers[i]->post([&sequences, &rows, &make, buffers = m_buffers[i].get()] {
            InputRows own(rows, *buffers);
            sequences.work(own, make);
        });

    // Each sequence in turn: made here where no worker has taken it yet, or its pieces put as
    // its worker hands them over. A worker's failed read counts only in its turn.
    for (std::size_t sequence = 0; sequence < count; ++sequence) {
        std::size_t piece = 0;
        const Emit direct = [&](std::span<const std::uint8_t> bytes) { return put(sequence, piece++, bytes); };
        if (std::size_t untaken = sequence; sequences.next.compare_exchange_strong(untaken, sequence + 1)) {
            if (!make(sequence, rows, direct))
                return false;
        } else {
            for (;;) {
                Bytes bytes;
                {
                    std::unique_lock held(sequences.lock);
                    Sequences::Made& made = sequences.made[sequence];
                    sequences.changed.wait(held,
                                           [&] { return sequences.thrown || !made.pieces.empty() || made.ended; });
                    if (sequences.thrown)
                        std::rethrow_exception(sequences.thrown);
                    if (made.pieces.empty()) {
                        if (made.error != 0) {
                            rows.fail(made.error);
                            return false;
                        }
                        break;
                    }
                    bytes = std::move(made.pieces.front());
                    made.pieces.pop_front();
                    sequences.kept -= bytes.size();
                    made.bytes -= bytes.size();
                }
                sequences.changed.notify_all();
                if (!direct(bytes))
                    return false;
                const std::lock_guard held(sequences.lock);
                sequences.spare.push_back(std::move(bytes));
            }
        }
        {
            const std::lock_guard held(sequences.lock);
            sequences.turn = sequence + 1;
            m_mostKept = sequences.mostKept;
        }
        sequences.changed.notify_all();
    }
    return true;
}

} // namespace velmora
