// The bands of one output shared among threads: written in their order and on the owning thread
// whatever the threads, and an output that ends at a band (a failed read, a failed write, a
// throw) has exactly the bands before it written, as one thread would have.

#include "engine/threads/band_share.h"
#include "engine/threads/thread_budget.h"
#include "tests/support/fakes.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

    struct Share
    {
        PosixFiles files;
        FileHandle file; // the bands here make their bytes without reading
        BandBuffers buffers;
        // Members are built in the order they are declared, so files, file and buffers must stay
        // above rows, which is built from them.
        InputRows rows{ files, file, 0, 4, buffers };
        std::vector<std::size_t> written;
        std::vector<std::thread::id> writers;

        // Each band is its number; a few take longer, so that later ones are made before them.
        static std::span<const std::uint8_t> number(std::size_t band, InputRows& from)
        {
            // Bands 3, 10, 17 and so on sleep 300 microseconds, long enough for another thread to
            // finish the bands after them first.
            if (band % 7 == 3)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            // The bytes go into the rows passed to the call, not into one Share's own, because
            // several bands may be in the making at once.
            const std::span<std::uint8_t> out = from.output(sizeof band);
            std::memcpy(out.data(), &band, sizeof band);
            return out;
        }

        // failPutAt is the band whose write reports failure; the default SIZE_MAX is no band's
        // number, so all writes succeed.
        bool run(BandShare& share, std::size_t bands, const BandShare::Make& make, std::size_t failPutAt = SIZE_MAX)
        {
            // The gigabyte is only claimed, with no such data behind it. The size tells the run
            // how much work there is: just below kSharedFrom the bands stay on the calling thread.
            return share.run(bands, std::uint64_t(1) << 30, rows, make, [&](std::span<const std::uint8_t> bytes) {
                std::size_t band = 0;
                std::memcpy(&band, bytes.data(), sizeof band);
                // No lock guards these lists, so the run must call this on one thread at a time.
                // The band is recorded before the result is returned, so a refused band is in the
                // list too.
                written.push_back(band);
                writers.push_back(std::this_thread::get_id());
                return band != failPutAt;
            });
        }
    };

    // The bands before `end`, which is itself left out: upTo(3) is { 0, 1, 2 }.
    std::vector<std::size_t> upTo(std::size_t end)
    {
        std::vector<std::size_t> bands(end);
        for (std::size_t i = 0; i < end; ++i)
            bands[i] = i;
        return bands;
    }

    TEST(BandShareTest, BandsAreWrittenInOrderOnTheOwningThread)
    {
        for (const unsigned threads : { 1u, 2u, 3u, 8u }) {
            ThreadBudget budget(threads);
            BandShare share(budget);
            // Twice: the second output reuses the first one's threads and buffers.
            for (const std::size_t bands : { 100u, 41u }) {
                Share s;
                ASSERT_TRUE(s.run(share, bands, Share::number)) << threads;
                EXPECT_EQ(s.written, upTo(bands)) << threads;
                for (const std::thread::id writer : s.writers)
                    EXPECT_EQ(writer, std::this_thread::get_id());
            }
        }
    }

    TEST(BandShareTest, AnOutputEndsAtItsFirstFailedBand)
    {
        for (const unsigned threads : { 1u, 4u }) {
            ThreadBudget budget(threads);
            BandShare share(budget);
            {
                // Two reads fail: the earlier band's reason is the output's, whichever came first.
                Share s;
                // fail marks the rows but a band is still returned after it, so the run has to
                // look at the rows' state, not at the bytes, to leave band 37 unwritten.
                const auto make = [](std::size_t band, InputRows& from) {
                    if (band == 60)
                        from.fail(EIO);
                    else if (band == 37)
                        from.fail(ESTALE);
                    return Share::number(band, from);
                };
                EXPECT_FALSE(s.run(share, 100, make));
                EXPECT_EQ(s.written, upTo(37)) << threads;
                // The reason is read from the rows the run was given, even when another thread
                // made the band that failed.
                EXPECT_EQ(s.rows.error(), ESTALE);
            }
            {
                Share s;
                EXPECT_FALSE(s.run(share, 100, Share::number, 20));
                // Band 20 is recorded and then refused, hence the 21 entries 0 to 20. The rows
                // stay unfailed, which tells a failed write from a failed read.
                EXPECT_EQ(s.written, upTo(21)) << threads;
                EXPECT_FALSE(s.rows.failed());
            }
            {
                Share s;
                const auto make = [](std::size_t band, InputRows& from) {
                    if (band == 5)
                        throw std::bad_alloc();
                    return Share::number(band, from);
                };
                // The exception must reach the caller whichever thread threw it. Bands 0 to 4 are
                // the most that can have been written by then.
                EXPECT_THROW(s.run(share, 100, make), std::bad_alloc);
                EXPECT_LE(s.written.size(), 5u);
            }
        }
    }

    // Sequence s has 5·(s + 1) pieces of `bytes` bytes, each saying which sequence and piece it
    // is; `fail` makes a read fail at one of them.
    struct Pieces
    {
        using Spot = std::pair<std::size_t, std::size_t>;
        // At least 16: the sequence number fills bytes 0 to 7 and the piece number bytes 8 to 15.
        std::size_t bytes = 16;
        std::vector<std::pair<Spot, int>> fails = {};
        std::size_t failPutAt = SIZE_MAX; // as a count of puts
        std::chrono::microseconds perPut{};
        std::vector<Spot> put = {};
        std::vector<std::thread::id> putters = {};

        bool run(BandShare& share, InputRows& rows, std::size_t sequences)
        {
            const auto make = [&](std::size_t sequence, InputRows& from, const BandShare::Emit& emit) {
                // One buffer serves the whole sequence and is overwritten after each emit, so a
                // piece kept for later has to be copied before emit returns. Otherwise the
                // comparison in the put below would find a later piece's numbers.
                Bytes piece(bytes);
                for (std::size_t i = 0; i < 5 * (sequence + 1); ++i) {
                    for (const auto& [at, error] : fails)
                        if (at == Spot{ sequence, i }) {
                            from.fail(error);
                            return false;
                        }
                    std::memcpy(piece.data(), &sequence, sizeof sequence);
                    std::memcpy(piece.data() + 8, &i, sizeof i);
                    // A false from emit means no more pieces are wanted, and make passes it on at
                    // once.
                    if (!emit(piece))
                        return false;
                }
                return true;
            };
            return share.runSequences(sequences, std::uint64_t(1) << 30, rows, make,
                                      [&](std::size_t sequence, std::size_t piece, std::span<const std::uint8_t> b) {
                                          // Slows the owning thread, so that the others get ahead
                                          // of it and their pieces pile up.
                                          std::this_thread::sleep_for(perPut);
                                          Spot said;
                                          std::memcpy(&said.first, b.data(), 8);
                                          std::memcpy(&said.second, b.data() + 8, 8);
                                          EXPECT_EQ(said, (Spot{ sequence, piece }));
                                          put.push_back(said);
                                          putters.push_back(std::this_thread::get_id());
                                          // The size already counts this piece: with failPutAt 23
                                          // the 23rd put is recorded and then refused.
                                          return put.size() != failPutAt;
                                      });
        }
    };

    // All the pieces of the sequences before `sequence`, then the first `piece` of that one.
    // allUpTo(3, 2) is 5 + 10 + 15 + 2 = 32 spots; allUpTo(7, 0) is the whole of sequences 0 to 6,
    // 140 spots.
    std::vector<Pieces::Spot> allUpTo(std::size_t sequence, std::size_t piece)
    {
        std::vector<Pieces::Spot> spots;
        for (std::size_t s = 0; s <= sequence; ++s)
            for (std::size_t i = 0; i < (s < sequence ? 5 * (s + 1) : piece); ++i)
                spots.emplace_back(s, i);
        return spots;
    }

    TEST(BandShareTest, SequencesArePutInOrderOnTheOwningThread)
    {
        for (const unsigned threads : { 1u, 2u, 4u }) {
            ThreadBudget budget(threads);
            BandShare share(budget);
            for (int twice = 0; twice < 2; ++twice) {
                Share s;
                Pieces p;
                ASSERT_TRUE(p.run(share, s.rows, 7)) << threads;
                EXPECT_EQ(p.put, allUpTo(7, 0)) << threads;
                for (const std::thread::id putter : p.putters)
                    EXPECT_EQ(putter, std::this_thread::get_id());
            }
        }
    }

    TEST(BandShareTest, SequencesEndAtTheFirstFailureInTheirOrder)
    {
        for (const unsigned threads : { 1u, 4u }) {
            ThreadBudget budget(threads);
            BandShare share(budget);
            {
                Share s;
                // Sequence 5 fails at its very first piece and may do so before sequence 3 reaches
                // its third. The earlier place in the order still decides both the pieces put and
                // the error.
                Pieces p{ .fails = { { { 5, 0 }, EIO }, { { 3, 2 }, ESTALE } } };
                EXPECT_FALSE(p.run(share, s.rows, 7));
                EXPECT_EQ(p.put, allUpTo(3, 2)) << threads;
                EXPECT_EQ(s.rows.error(), ESTALE);
            }
            {
                Share s;
                Pieces p{ .failPutAt = 23 };
                EXPECT_FALSE(p.run(share, s.rows, 7));
                EXPECT_EQ(p.put.size(), 23u) << threads;
                EXPECT_FALSE(s.rows.failed());
            }
        }
    }

    // Pieces made ahead of a slow owner wait within the bound, the turn's quarter besides.
    TEST(BandShareTest, PiecesMadeAheadStayWithinTheBound)
    {
        ThreadBudget budget(4);
        BandShare share(budget);
        Share s;
        // Six sequences make 5 * 21 = 105 pieces of a megabyte, each held up for half a
        // millisecond when put.
        Pieces p{ .bytes = std::size_t(1) << 20, .perPut = std::chrono::microseconds(500) };
        ASSERT_TRUE(p.run(share, s.rows, 6));
        EXPECT_LE(share.mostKept(), BandShare::kSequenceBound + BandShare::kSequenceBound / 4 + p.bytes);
        EXPECT_GE(share.mostKept(), BandShare::kSequenceBound / 2); // the threads did work ahead
    }

    TEST(BandShareTest, SmallOrUnshareableRowsStayOnOneThread)
    {
        ThreadBudget budget(4);
        BandShare share(budget);
        Share s;
        std::vector<std::thread::id> makers;
        const auto make = [&](std::size_t band, InputRows& from) {
            makers.push_back(std::this_thread::get_id()); // unguarded: a second thread here is a race
            return Share::number(band, from);
        };
        // One byte below the threshold keeps all 50 bands on the caller, although the budget would
        // allow four threads.
        ASSERT_TRUE(share.run(50, BandShare::kSharedFrom - 1, s.rows, make, [](auto) { return true; }));
        EXPECT_EQ(makers, std::vector<std::thread::id>(50, std::this_thread::get_id()));
    }

} // namespace
} // namespace velmora::test
