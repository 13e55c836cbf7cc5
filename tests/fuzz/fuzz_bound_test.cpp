#include "engine/input/bmp_layout.h"
#include "fuzz/fuzz_run.h"
#include "tests/support/bmp_builder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace velmora::fuzz {
namespace {

    using namespace velmora::test;

    // A fuzz input: four option bytes, then the file. An RLE8 file of any declared size is a
    // header and an end of bitmap, every pixel 0: a few bytes that ask for the whole picture.
    Bytes fuzzInput(std::initializer_list<std::uint8_t> options, const Bytes& file)
    {
        Bytes b(options);
        b.insert(b.end(), file.begin(), file.end());
        return b;
    }
    Bytes emptyRle8(int width, int height)
    {
        Bytes b = bmpHeader(width, height, 8, 1078);
        putU32le(&b[kCompressionAt], 1);
        b.push_back(0);
        b.push_back(1);
        return b;
    }

    struct BoundCase
    {
        const char* name;
        Target target;
        Bytes input;
        bool skipped;
    };
    void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

    using FuzzBoundTest = ::testing::TestWithParam<BoundCase>;

    // The bound is what keeps a smoke run's time from a slow input, never what hides a refusal
    // or a small run: those still run.
    TEST_P(FuzzBoundTest, SkipsOnlyInputsAskingForMoreThanASmokeRunDoes)
    {
        const BoundCase& c = GetParam();
        EXPECT_EQ(asksTooMuch(c.target, c.input.data(), c.input.size()), c.skipped);
    }

    // Tiles options 03 02 03: tiles 2 x 1, zoom 2. Reduce option 03: factor 1, 02: factor 0.
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Inputs, FuzzBoundTest, ::testing::Values(
        BoundCase{ "TilesOfAWideRle8Picture",      Target::Tiles,     fuzzInput({ 3, 2, 3, 0 }, emptyRle8(32780, 9)),      true  },
        BoundCase{ "TilesOfASmallRle8Picture",     Target::Tiles,     fuzzInput({ 3, 2, 3, 0 }, emptyRle8(64, 9)),         false },
        BoundCase{ "ReductionOfALargeRle8Picture", Target::Reduce,    fuzzInput({ 3, 0, 0, 0 }, emptyRle8(8192, 8192)),    true  },
        BoundCase{ "RefusedFactorReadsNothing",    Target::Reduce,    fuzzInput({ 2, 0, 0, 0 }, emptyRle8(8192, 8192)),    false },
        BoundCase{ "HistogramOfAHugeRle8Picture",  Target::Histogram, fuzzInput({ 0, 0, 0, 0 }, emptyRle8(65535, 65535)),  true  },
        BoundCase{ "RowsMissingAreRefusedQuickly", Target::Tiles,     fuzzInput({ 3, 2, 3, 0 }, bmpHeader(60000, 60000, 8, 1078)), false },
        BoundCase{ "SmallGrayscale",               Target::Gray,      fuzzInput({ 0, 0, 0, 0 }, makeBmp24(5, 3, [](int, int) { return Bgr{ 1, 2, 3 }; })), false }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

} // namespace
} // namespace velmora::fuzz
