#include "engine/input/bmp_layout.h"
#include "engine/ops/histogram_read.h"
#include "engine/threads/thread_budget.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/reference_ops.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace velmora::test {
namespace {

    using ::testing::Each;

    using Counts = std::array<std::uint64_t, 256>;

    // Notes which threads read; with `meet`, holds every read until reads have come from two
    // threads, so that a second thread is sure to take part. Past `failFrom`, reads fail.
    class ThreadedFiles : public PosixFiles
    {
    public:
        // `meet`: the reading threads each read waits for, so that every one of them reads.
        explicit ThreadedFiles(std::size_t meet, std::uint64_t failFrom = UINT64_MAX)
            : m_meet(meet)
            , m_failFrom(failFrom)
        {
        }

        FileStatus readAt(const FileHandle& file, std::uint64_t offset, std::span<std::uint8_t> into) override
        {
            {
                std::unique_lock lock(m_mutex);
                m_readers.insert(std::this_thread::get_id());
                m_met.notify_all();
                // Bounded, so that a reader that never comes fails the test instead of hanging it.
                m_met.wait_for(lock, std::chrono::seconds(20), [&] { return m_readers.size() >= m_meet; });
            }
            if (offset >= m_failFrom)
                return { EIO };
            return PosixFiles::readAt(file, offset, into);
        }
        std::size_t readers()
        {
            const std::lock_guard lock(m_mutex);
            return m_readers.size();
        }

    private:
        std::size_t m_meet;
        std::uint64_t m_failFrom;
        std::mutex m_mutex;
        std::condition_variable m_met;
        std::set<std::thread::id> m_readers;
    };

    // The tally as the batch run takes it: the header in memory, the rest read from the file a
    // piece at a time. `claimed` stands for a size the file no longer has.
    bool tallyFromFile(HistogramReader& reader, WorkingState& ws, const Bytes& file,
                       std::optional<std::size_t> claimed = std::nullopt, FilePort* through = nullptr)
    {
        TempDir dir;
        writeFile(dir / "in.bmp", file);
        PosixFiles posix;
        FilePort& files = through ? *through : posix;
        const FileHandle handle = files.openRead(dir / "in.bmp");
        ws.InputImage = slice(file, 0, 26);
        ws.InputSize = static_cast<std::uint32_t>(claimed.value_or(file.size()));
        ws.ImageWidth = u16le(file.data() + kWidthAt);
        return static_cast<bool>(reader.tally(ws, files, handle));
    }

    Counts tallyFromFile(const Bytes& file)
    {
        ThreadBudget budget(0); // every processor
        HistogramReader reader(budget);
        WorkingState ws;
        EXPECT_TRUE(tallyFromFile(reader, ws, file));
        return ws.ColorNum;
    }

    Counts countsOf(const std::map<int, std::uint64_t>& nonZero)
    {
        Counts c{};
        for (const auto& [value, n] : nonZero)
            c[std::size_t(value)] = n;
        return c;
    }

    Counts sum(Counts a, const Counts& b)
    {
        for (std::size_t v = 0; v < a.size(); ++v)
            a[v] += b[v];
        return a;
    }

    Bytes with(Bytes b, std::initializer_list<std::uint8_t> tail)
    {
        b.insert(b.end(), tail);
        return b;
    }

    Bytes withOffset(Bytes b, std::uint16_t offset)
    {
        putU16le(&b[kDataOffsetAt], offset);
        return b;
    }

    // Pixel values 10 + x + 20 * row; every fill byte is 0xAB.
    std::uint8_t ramp(int x, int row) { return std::uint8_t(10 + x + 20 * row); }

    struct TallyCase
    {
        const char* name;
        std::function<Bytes()> file;
        std::map<int, std::uint64_t> counts; // every other value: 0
    };
    void PrintTo(const TallyCase& c, std::ostream* os) { *os << c.name; }

    class TallyTest : public ::testing::TestWithParam<TallyCase>
    {
    };
    TEST_P(TallyTest, CountsPixelsFromTheOffsetToTheEnd)
    {
        const TallyCase& c = GetParam();
        EXPECT_EQ(tallyFromFile(c.file()), countsOf(c.counts));
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Layouts, TallyTest, ::testing::Values(
        // Row length 8: columns 6 and 7 are fill and not counted.
        TallyCase{ "WidthSixSkipsRowFill",        [] { return makeBmp8(6, 2, ramp); },
                   { {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1},
                     {30, 1}, {31, 1}, {32, 1}, {33, 1}, {34, 1}, {35, 1} } },
        TallyCase{ "WidthEightCountsEveryByte",   [] { return makeBmp8(8, 1, [](int, int) { return std::uint8_t(0xAB); }); },
                   { {0xAB, 8} } },
        // Two bytes after the last row are columns 0 and 1 of a further row.
        TallyCase{ "TrailingBytesAreAFurtherRow", [] { return with(makeBmp8(6, 1, ramp), { 7, 7 }); },
                   { {7, 2}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1} } },
        TallyCase{ "TrailingFillIsSkipped",       [] { return with(makeBmp8(2, 1, ramp), { 7, 7, 9, 9, 5 }); },
                   { {7, 2}, {5, 1}, {10, 1}, {11, 1} } },
        TallyCase{ "HeightIsNotConsulted",        [] { Bytes b = makeBmp8(3, 3, ramp); putU16le(&b[kHeightAt], 1); return b; },
                   { {10, 1}, {11, 1}, {12, 1}, {30, 1}, {31, 1}, {32, 1}, {50, 1}, {51, 1}, {52, 1} } },
        TallyCase{ "CutFileGivesTheRowsItHolds",  [] { return slice(makeBmp8(3, 3, ramp), 0, 1078 + 4 + 2); },
                   { {10, 1}, {11, 1}, {12, 1}, {30, 1}, {31, 1} } },
        // The palette is never counted, but a shorter header moves the walk onto it.
        TallyCase{ "OffsetIsBytesTenAndEleven",   [] { return withOffset(makeBmp8(4, 1, ramp), 1076); },
                   { {0, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {0xFF, 1} } },
        TallyCase{ "OffsetAtTheEndAddsNothing",   [] { return withOffset(makeBmp8(4, 1, ramp), 1082); }, {} },
        TallyCase{ "OffsetBeyondTheEndAddsNothing", [] { return withOffset(makeBmp8(4, 1, ramp), 0xFFFF); }, {} },
        TallyCase{ "NoRowsAddNothing",            [] { return makeBmp8(4, 0, ramp); }, {} },
        TallyCase{ "WidthZeroAddsNothing",        [] { return with(makeBmp8(0, 2, ramp), { 1, 2, 3, 4 }); }, {} }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    // Large inputs are counted by pairs, in pieces of 128 KiB that end inside rows, and inside
    // their fill for some widths.
    TEST(HistogramReaderTest, LargeInputsAgreeWithThePlainWalk)
    {
        std::uint32_t noise = 1;
        const auto pixel = [&](int x, int row) -> std::uint8_t {
            noise = noise * 1664525u + 1013904223u;
            if (row % 7 < 3)
                return std::uint8_t(row);
            if (x % 64 < 20)
                return std::uint8_t(x / 8);
            return std::uint8_t(noise >> 24);
        };
        for (int width : { 1021, 1024, 1027 }) {
            const Bytes file = with(makeBmp8(width, 1100, pixel), { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
            ASSERT_GT(file.size(), std::size_t(1) << 20);
            EXPECT_EQ(tallyFromFile(file), referenceHistogram(file)) << "width " << width;
        }
    }

    TEST(HistogramReaderTest, AddsToWhatIsThere)
    {
        ThreadBudget budget(0); // every processor
        HistogramReader reader(budget);
        WorkingState ws;
        ws.ColorNum[10] = 5;
        ws.ColorNum[200] = 3'000'000'000;
        ASSERT_TRUE(tallyFromFile(reader, ws, makeBmp8(2, 1, ramp)));
        EXPECT_EQ(ws.ColorNum, countsOf({ { 10, 6 }, { 11, 1 }, { 200, 3'000'000'000 } }));
    }

    // From 4 MiB of rows on, a second thread takes pieces of 128 KiB too, and one more for every
    // further 4 MiB, as many as the reader may use; the counts are the same however many count.
    TEST(HistogramReaderTest, FilesSharedBetweenThreadsAgreeWithThePlainWalk)
    {
        std::uint32_t noise = 7;
        const auto pixel = [&](int x, int row) -> std::uint8_t {
            noise = noise * 1664525u + 1013904223u;
            return row % 5 == 0 ? std::uint8_t(x / 16) : std::uint8_t(noise >> 24);
        };
        // Widths with and without row fill; with fill, most pieces start inside a row.
        for (int width : { 2048, 2051 }) {
            const Bytes file = with(makeBmp8(width, 4200, pixel), { 1, 2, 3 });
            ASSERT_GT(file.size() - 1078, std::size_t(8) << 20);
            const PixelCounts expected = referenceHistogram(file);
            // Eight asked for, three used: 8 MiB and more, but less than 12.
            for (const auto& [threads, readers] : { std::pair{ 1u, 1u }, { 2u, 2u }, { 8u, 3u } }) {
                ThreadedFiles files(readers);
                ThreadBudget budget(threads);
                HistogramReader reader(budget);
                WorkingState ws;
                ASSERT_TRUE(tallyFromFile(reader, ws, file, std::nullopt, &files));
                EXPECT_EQ(files.readers(), readers) << threads << " threads";
                EXPECT_EQ(ws.ColorNum, expected) << "width " << width << ", " << threads << " threads";
            }
        }
    }

    TEST(HistogramReaderTest, AReadFailingOnEitherThreadAddsNothing)
    {
        const Bytes large = makeBmp8(2500, 2000, [](int x, int row) { return std::uint8_t(x ^ row); });
        ThreadBudget budget(2);
        HistogramReader reader(budget);
        {
            ThreadedFiles failing(2, std::uint64_t(3) << 20);
            WorkingState ws;
            EXPECT_FALSE(tallyFromFile(reader, ws, large, std::nullopt, &failing));
            EXPECT_EQ(failing.readers(), 2u);
            EXPECT_THAT(ws.ColorNum, Each(0u));
        }
        // Neither thread's table keeps what it counted of the failed input.
        ThreadedFiles files(2);
        WorkingState ws;
        ASSERT_TRUE(tallyFromFile(reader, ws, large, std::nullopt, &files));
        EXPECT_EQ(ws.ColorNum, referenceHistogram(large));
    }

    // One reader serves a whole run: what one input leaves in its tables must not reach the
    // next, whether that input was read in full or its read failed part way.
    TEST(HistogramReaderTest, OneReaderCountsInputAfterInput)
    {
        const auto pixel = [](int x, int row) { return std::uint8_t(x * 3 + row); };
        const Bytes small = makeBmp8(100, 10, pixel);
        const Bytes mid = makeBmp8(1500, 1500, pixel);
        const Bytes large = makeBmp8(2500, 2000, pixel);
        ThreadBudget budget(0); // every processor
        HistogramReader reader(budget);
        WorkingState ws;
        for (const Bytes* file : { &large, &mid, &small, &large })
            ASSERT_TRUE(tallyFromFile(reader, ws, *file));
        EXPECT_EQ(ws.ColorNum,
                  sum(sum(referenceHistogram(large), referenceHistogram(mid)),
                      sum(referenceHistogram(small), referenceHistogram(large))));

        // A file cut since its size was taken: the read fails and adds nothing.
        for (const Bytes* file : { &large, &mid, &small }) {
            WorkingState failed;
            EXPECT_FALSE(tallyFromFile(reader, failed, *file, file->size() + 1));
            EXPECT_THAT(failed.ColorNum, Each(0u));
        }
        WorkingState after;
        ASSERT_TRUE(tallyFromFile(reader, after, large));
        EXPECT_EQ(after.ColorNum, referenceHistogram(large));
    }

} // namespace
} // namespace velmora::test
