#include "engine/band_share.h"

#include "engine/worker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>

namespace velmora {

namespace {

    // What the threads of one output share: the next band anyone may take, and the bands the
    // workers have made, each waiting for its turn to be written by the owning thread.
    struct Bands
    {
        explicit Bands(std::size_t bands) : count(bands) { }

        std::size_t count;
        std::atomic<std::size_t> next = 0; // the next band nobody has taken
        std::mutex lock;
        std::condition_variable changed;
        std::size_t turn = 0; // the band to write next
        bool over = false;    // the output ended early: nobody takes or makes more
        struct Made
        {
            std::size_t band;
            std::span<const std::uint8_t> bytes;
            int error; // the read's reason where it failed, else 0
        };
        std::vector<Made> made; // by workers, not yet written
        std::exception_ptr thrown{};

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
                const std::lock_guard held(lock);
                thrown = std::current_exception();
                over = true;
                changed.notify_all();
            }
        }
    };

} // namespace

BandShare::BandShare(unsigned threads) : m_threads(std::max(threads, 1u)) { }

BandShare::~BandShare() = default;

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
    const std::uint64_t wanted = std::min<std::uint64_t>({ m_threads, 1 + rowBytes / kSharedFrom, count });
    if (wanted < 2 || !rows.shareable())
        return alone(count, rows, make, put);
    while (m_workers.size() + 1 < wanted) {
        try {
            m_buffers.push_back(std::make_unique<BandBuffers>());
            m_workers.push_back(std::make_unique<Worker>());
        } catch (const std::system_error&) {
            m_buffers.resize(m_workers.size());
            m_threads = static_cast<unsigned>(m_workers.size() + 1); // no more threads to be had
            break;
        }
    }
    const std::size_t workers = std::min<std::size_t>(wanted - 1, m_workers.size());
    if (workers == 0)
        return alone(count, rows, make, put);

    Bands bands(count);
    // Every worker is waited for on every way out, so none makes a band into what is gone.
    struct Join
    {
        Bands& bands;
        std::span<const std::unique_ptr<Worker>> workers;
        ~Join()
        {
            {
                const std::lock_guard held(bands.lock);
                bands.over = true;
            }
            bands.changed.notify_all();
            for (const std::unique_ptr<Worker>& worker : workers)
                worker->wait();
        }
    } join{ bands, std::span(m_workers).first(workers) };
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

} // namespace velmora
