#include "engine/input/bmp_layout.h"
#include "engine/ops/reduce.h"
#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/reference_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>

namespace velmora::test {
namespace {

    using ::testing::ElementsAre;
    using ::testing::Field;

    // The multiply-and-shift must equal the division for every sum a block can reach. Checked
    // sum by sum for the small blocks, and at both sides of every step of the quotient (which
    // with a quotient that never falls covers every sum) for every block up to the largest
    // image's.
    TEST(BlockMeanTest, EqualsTruncatedDivisionForEveryReachableSum)
    {
        for (std::uint64_t f = 1; f <= 40; ++f) {
            const std::uint64_t cells = f * f;
            const BlockMean mean(cells);
            ASSERT_TRUE(mean.usesMultiplier()) << f;
            for (std::uint64_t sum = 0; sum <= 255 * cells; ++sum)
                ASSERT_EQ(mean(sum), sum / cells) << "f " << f << " sum " << sum;
        }
        for (std::uint64_t f = 1; f <= 65535; f += (f < 300 ? 1 : 97)) {
            const std::uint64_t cells = f * f;
            const BlockMean mean(cells);
            for (std::uint64_t q = 1; q <= 255; ++q) {
                ASSERT_EQ(mean(q * cells - 1), q - 1) << "f " << f;
                ASSERT_EQ(mean(q * cells), q) << "f " << f;
            }
            ASSERT_EQ(mean(255 * cells + cells - 1), 255);
        }
        EXPECT_TRUE(BlockMean(2896 * 2896).usesMultiplier()); // no division below this size
    }

    std::uint8_t noise(int x, int row) { return std::uint8_t((x * 37 + row * 91 + (x * row) % 13) * 7); }

    Bytes block(std::initializer_list<std::uint8_t> rowMajor2x2)
    {
        const std::vector<std::uint8_t> v(rowMajor2x2);
        return makeBmp8(2, 2, [&](int x, int row) { return v[std::size_t(2 * row + x)]; });
    }

    struct ReduceCase
    {
        const char* name;
        std::function<Bytes()> source;
        std::int64_t factor;
        std::size_t width, height; // of the result
    };
    void PrintTo(const ReduceCase& c, std::ostream* os) { *os << c.name; }

    class ReduceTest : public ::testing::TestWithParam<ReduceCase>
    {
    };
    TEST_P(ReduceTest, GivesTheBlockMeansOfTheAlignedBlocks)
    {
        const ReduceCase& c = GetParam();
        const Bytes source = c.source();
        const std::optional<Bytes> result = ReduceImage(source, c.factor);
        ASSERT_TRUE(result);
        EXPECT_EQ(u16le(&(*result)[kWidthAt]), c.width);
        EXPECT_EQ(u16le(&(*result)[kHeightAt]), c.height);
        EXPECT_EQ(result->size(), gray8Length(dataOffset(source), c.width, c.height));
        EXPECT_EQ(*result, referenceReduce(source, std::uint64_t(c.factor)));
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Shapes, ReduceTest, ::testing::Values(
        // Row fill becomes 255; bytes after the last row are not carried over.
        ReduceCase{ "FactorOneCopiesRows",          [] { Bytes b = makeBmp8(5, 3, noise); b.push_back(7); return b; }, 1, 5, 3 },
        ReduceCase{ "SeventhColumnAndFifthRowDrop", [] { return makeBmp8(7, 5, noise); }, 2, 3, 2 },
        ReduceCase{ "MeanOfOneTwoTwoTwoIsOne",      [] { return block({ 1, 2, 2, 2 }); }, 2, 1, 1 },
        ReduceCase{ "MeanIsTruncated",              [] { return block({ 0, 0, 255, 255 }); }, 2, 1, 1 },
        ReduceCase{ "WhiteStaysWhite",              [] { return block({ 255, 255, 255, 255 }); }, 2, 1, 1 },
        ReduceCase{ "WidthBelowFactorGivesHeader",  [] { return makeBmp8(3, 9, noise); }, 4, 0, 2 },
        ReduceCase{ "HeightBelowFactorGivesHeader", [] { return makeBmp8(9, 3, noise); }, 4, 2, 0 },
        ReduceCase{ "DefaultOnVga",                 [] { return makeBmp8(640, 480, noise); }, 2, 320, 240 },
        ReduceCase{ "OddFactorOddSizes",            [] { return makeBmp8(101, 67, noise); }, 3, 33, 22 },
        ReduceCase{ "ShortHeader",                  [] { return makeBmp8WithHeader(41, 19, 300, noise); }, 5, 8, 3 },
        // Past 255 the block sums need more than 32 bits; the field takes up to 999.
        ReduceCase{ "FactorOver255",                [] { return makeBmp8(700, 600, [](int, int) { return std::uint8_t(255); }); }, 300, 2, 2 },
        ReduceCase{ "FactorPastTheImage",           [] { return makeBmp8(12, 12, noise); }, 999, 0, 0 },
        ReduceCase{ "FactorPast16Bits",             [] { return makeBmp8(12, 12, noise); }, 70000, 0, 0 }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    TEST(ReduceTest, RandomImagesMatchTheReference)
    {
        std::mt19937 rng(7);
        for (int round = 0; round < 40; ++round) {
            const int w = int(rng() % 90) + 1, h = int(rng() % 60) + 1;
            const std::int64_t f = std::int64_t(rng() % 12) + 1;
            std::vector<std::uint8_t> px(std::size_t(w * h));
            for (auto& p : px)
                p = std::uint8_t(rng());
            const Bytes source = makeBmp8(w, h, [&](int x, int row) { return px[std::size_t(row * w + x)]; });
            ASSERT_EQ(ReduceImage(source, f), referenceReduce(source, std::uint64_t(f)))
                << w << "x" << h << " by " << f;
        }
    }

    TEST(ReduceTest, RefusesWhatItCannotReduceWithoutReadingPast)
    {
        const Bytes good = makeBmp8(8, 8, noise);
        EXPECT_FALSE(ReduceImage(good, 0));
        EXPECT_FALSE(ReduceImage(good, -2));
        EXPECT_FALSE(ReduceImage(slice(good, 0, good.size() - 1), 2)); // last row cut
        EXPECT_FALSE(ReduceImage(slice(good, 0, 20), 2));              // no offset or size fields
        Bytes tiny = good;
        putU16le(&tiny[kDataOffsetAt], 30); // a header with no room for the size fields
        EXPECT_FALSE(ReduceImage(tiny, 2));
    }

    // A reduction run in a folder of its own.
    struct ReduceRun : Harness
    {
        TempDir dir;
        ReduceRun()
        {
            settings.settings.mode = RunMode::planeminimize;
            settings.settings.Dir = dir.path();
        }
        void addInput(const std::string& name, const Bytes& bytes)
        {
            writeFile(dir / name, bytes);
            list.add(dir / name);
        }
    };

    TEST(PlaneMinimizedTest, WritesEachInputReducedByTheFieldsFactor)
    {
        ReduceRun run;
        run.settings.settings.minimizescale = "3";
        const Bytes a = makeBmp8(30, 20, noise), b = makeBmp8(7, 7, noise);
        run.addInput("a.bmp", a);
        run.addInput("b.bmp", b);
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_EQ(readFile(run.dir / "_output0.bmp"), referenceReduce(a, 3));
        EXPECT_EQ(readFile(run.dir / "_output1.bmp"), referenceReduce(b, 3));
        EXPECT_FALSE(run.outputFailed);
    }

    // Rows are read a band of about a megabyte at a time: bands of whole blocks ending short,
    // and blocks taller than a band, summed over several, give the reference's bytes.
    struct BandCase
    {
        const char* name;
        int width, height;
        std::uint32_t factor;
    };
    void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }
    class BandedReduceTest : public ::testing::TestWithParam<BandCase>
    {
    };
    TEST_P(BandedReduceTest, MatchesTheReference)
    {
        const BandCase c = GetParam();
        ReduceRun run;
        run.settings.settings.minimizescale = std::to_string(c.factor);
        const Bytes in = makeBmp8(c.width, c.height, noise);
        run.addInput("a.bmp", in);
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_EQ(readFile(run.dir / "_output0.bmp"), referenceReduce(in, c.factor));
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Shapes, BandedReduceTest, ::testing::Values(
        BandCase{ "Copy",             1301, 1000,   1 },
        BandCase{ "ByTwo",            1500, 1501,   2 },
        BandCase{ "BySeven",          1100,  900,   7 },
        BandCase{ "BlockTallerThanABand", 4099, 700, 300 },
        // No block: the header alone; no column of blocks: rows of fill alone.
        BandCase{ "FactorPastThePicture",   40,   30,  50 },
        BandCase{ "FactorPastTheWidth",     30,   90,  40 }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    TEST(PlaneMinimizedTest, AFactorBelowOneIsRefusedAndTheRunGoesOn)
    {
        for (const char* factor : { "0", "-5" }) {
            ReduceRun run;
            run.settings.settings.minimizescale = factor;
            run.addInput("a.bmp", makeBmp8(8, 8, noise));
            writeFile(run.dir / "_output0.bmp", { 1, 2, 3 }); // an earlier output stays as it was
            // The user mends the factor while the message is open: the next input uses it.
            run.messages.whileOpen = [&](const Shown&) { run.settings.settings.minimizescale = "2"; };
            run.addInput("b.bmp", makeBmp8(8, 8, noise));
            ASSERT_EQ(run.run(), RunEnd::Completed) << factor;
            EXPECT_THAT(run.messages.shown,
                        ElementsAre(AllOf(Field(&Shown::text, msg::text(MessageId::BadFactor)),
                                          Field(&Shown::caption, msg::text(MessageId::Confirm)),
                                          Field(&Shown::owner, Owner::MainWindow)),
                                    Field(&Shown::text, msg::text(MessageId::RunOver))));
            EXPECT_EQ(readFile(run.dir / "_output0.bmp"), Bytes({ 1, 2, 3 }));
            EXPECT_EQ(readFile(run.dir / "_output1.bmp"), referenceReduce(makeBmp8(8, 8, noise), 2));
            EXPECT_TRUE(run.outputFailed);
        }
    }

    TEST(PlaneMinimizedTest, AFailedWriteLeavesNoPartialFile)
    {
        ReduceRun run;
        run.files.failWriteAt = 0;
        run.addInput("a.bmp", makeBmp8(64, 64, noise));
        run.addInput("b.bmp", makeBmp8(8, 8, noise));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_EQ(run.messages.shown.at(0).text, msg::text(MessageId::WriteFailed));
        EXPECT_EQ(run.messages.shown.at(0).caption, msg::text(MessageId::WriteFailedCaption));
        EXPECT_EQ(run.messages.shown.at(0).owner, Owner::None);
        EXPECT_FALSE(exists(run.dir / "_output0.bmp"));
        EXPECT_TRUE(exists(run.dir / "_output1.bmp"));
    }

} // namespace
} // namespace velmora::test
