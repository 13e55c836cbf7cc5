#include "engine/input/bmp_layout.h"
#include "engine/input/histogram_count.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/reference_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

    using ::testing::Each;

    // A large picture with every kind of run: flat rows (equal words), runs that start and end
    // inside a word, and noise; nine bytes after the last row start a further row.
    Bytes mixedPicture(int width)
    {
        std::uint32_t noise = 1;
        Bytes file = makeBmp8(width, 1100, [&](int x, int row) -> std::uint8_t {
            noise = noise * 1664525u + 1013904223u;
            if (row % 7 < 3)
                return std::uint8_t(row);
            if (x % 64 < 20)
                return std::uint8_t(x / 8);
            return std::uint8_t(noise >> 24);
        });
        file.insert(file.end(), { 1, 2, 3, 4, 5, 6, 7, 8, 9 });
        return file;
    }

    RowShape shapeOf(const Bytes& file)
    {
        const std::size_t w = u16le(file.data() + kWidthAt);
        return { w, rowStride(w) };
    }

    // The file's rows cut into spans of `piece` bytes, each handed to `count` with its column.
    template <class Count> void inPieces(const Bytes& file, std::size_t piece, Count&& count)
    {
        const std::span<const std::uint8_t> rows = std::span(file).subspan(dataOffset(file));
        for (std::size_t at = 0; at < rows.size(); at += piece)
            count(rows.subspan(at, std::min(piece, rows.size() - at)), at % shapeOf(file).stride);
    }

    // Both ways of counting agree with the plain walk, whatever the width and however the rows
    // are cut: pieces end inside rows, inside their fill, and inside a word or a run.
    TEST(HistogramCountTest, EveryWayOfCountingAgreesWithThePlainWalk)
    {
        for (int width : { 1021, 1024, 1027 }) {
            const Bytes file = mixedPicture(width);
            ASSERT_GT(file.size(), kPairCountsFrom);
            for (std::size_t piece :
                 { std::size_t(SIZE_MAX), std::size_t(128) << 10, std::size_t(4099), std::size_t(13) }) {
                PixelCounts bytes{}, pairs{};
                PairCounts table;
                inPieces(file, piece, [&](std::span<const std::uint8_t> span, std::size_t column) {
                    countPixels(span, shapeOf(file), column, bytes);
                    table.count(span, shapeOf(file), column);
                });
                table.moveTo(pairs);
                EXPECT_EQ(bytes, referenceHistogram(file)) << "width " << width << ", pieces of " << piece;
                EXPECT_EQ(pairs, referenceHistogram(file)) << "width " << width << ", pieces of " << piece;
            }
        }
    }

    TEST(HistogramCountTest, AFlatPictureIsOneRunFlushedAtTheEnd)
    {
        const Bytes flat = makeBmp8(1024, 1100, [](int, int) { return std::uint8_t(0); });
        PixelCounts counts{};
        PairCounts table;
        table.count(std::span(flat).subspan(dataOffset(flat)), shapeOf(flat), 0);
        table.moveTo(counts);
        PixelCounts expected{};
        expected[0] = 1024 * 1100;
        EXPECT_EQ(counts, expected);
    }

    // One table serves input after input: moveTo and clear leave nothing behind, the run in hand
    // included, and the counts are added to what is there.
    TEST(HistogramCountTest, PairCountsStartAgainFromNothing)
    {
        const Bytes file = mixedPicture(1024);
        const std::span<const std::uint8_t> rows = std::span(file).subspan(dataOffset(file));
        PairCounts table;
        table.count(rows, shapeOf(file), 0);
        table.clear();
        PixelCounts counts{};
        counts[0] = 3'000'000'000;
        table.count(rows, shapeOf(file), 0);
        table.moveTo(counts);
        PixelCounts expected = referenceHistogram(file);
        expected[0] += 3'000'000'000;
        EXPECT_EQ(counts, expected);
        PixelCounts none{};
        table.moveTo(none);
        EXPECT_THAT(none, Each(0u));
    }

    TEST(HistogramCountTest, WidthZeroCountsNothing)
    {
        const Bytes bytes{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
        PixelCounts counts{};
        countPixels(bytes, RowShape{ 0, 0 }, 0, counts);
        PairCounts table;
        table.count(bytes, RowShape{ 0, 0 }, 0);
        table.moveTo(counts);
        EXPECT_THAT(counts, Each(0u));
    }

} // namespace
} // namespace velmora::test
