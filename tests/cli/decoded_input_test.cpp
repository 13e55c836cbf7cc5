// Inputs stored in the forms other programs write (RLE8, top-down, 32-bit) give, in every
// operation that takes them, the very bytes their uncompressed bottom-up twin gives.

#include "engine/input/bmp_layout.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace velmora::test {
namespace {

    // Every file a run left in its folder, by name.
    std::vector<std::pair<std::string, Bytes>> outputsOf(const TempDir& dir)
    {
        std::vector<std::pair<std::string, Bytes>> files;
        for (const std::string& name : dir.names())
            if (name != "in.bmp" && name != "BmpHeadBase.dat")
                files.emplace_back(name, readFile(dir / name));
        return files;
    }

    // Runs `args` on `input` in a folder of its own; the outputs it left there.
    std::vector<std::pair<std::string, Bytes>> run(const Bytes& input, const std::vector<std::string>& args)
    {
        TempDir dir;
        writeFile(dir / "BmpHeadBase.dat", makeTemplate());
        writeFile(dir / "in.bmp", input);
        std::vector<std::string> all = args;
        all.push_back("in.bmp");
        const BatchResult r = runBatch(dir.path(), all);
        EXPECT_EQ(r.status, 0) << r.err;
        return outputsOf(dir);
    }

    void expectSameOutputs(const Bytes& input, const Bytes& twin, const std::vector<std::string>& args)
    {
        const auto expected = run(twin, args);
        ASSERT_FALSE(expected.empty());
        const auto got = run(input, args);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, expected[i].first);
            EXPECT_TRUE(got[i].second == expected[i].second) << got[i].first << " differs from its twin's";
        }
    }

    struct Picture8
    {
        const char* name;
        int w, h;
        Pixel8 pixel;
        Rle8Style style;
    };
    void PrintTo(const Picture8& p, std::ostream* os) { *os << p.name; }

    std::uint8_t ramp(int x, int row) { return static_cast<std::uint8_t>(x * 37 + row * 11 + 1); }
    // Stretches of 0 within rows, rows of 0 and runs, for deltas and early ends of line.
    std::uint8_t patchy(int x, int row)
    {
        if (row % 4 == 2 || (x >= 3 && x < 9))
            return 0;
        return x % 5 < 3 ? 200 : static_cast<std::uint8_t>(x + row);
    }
    // The upper rows all 0, for an end of bitmap well before the last row.
    std::uint8_t lowerHalf(int x, int row) { return row < 3 ? static_cast<std::uint8_t>(10 + x) : 0; }

    // clang-format off
    const Picture8 kPictures8[] = {
        { "OddWidth",          7,  5, ramp,                                                      {} },
        { "OnePixelRows",      1,  6, ramp,                                                      {} },
        { "OneRow",            9,  1, ramp,                                                      { .lastEndOfLine = false } },
        { "RunsEndingAtRowEnd", 8, 4, [](int x, int) { return std::uint8_t(x < 4 ? 10 : 20); },  {} },
        { "OddAbsoluteRuns",  11,  3, ramp,                                                      {} },
        { "Deltas",           13,  9, patchy,                                                    { .deltas = true } },
        { "EarlyEndsOfLine",  13,  9, patchy,                                                    { .endLinesEarly = true } },
        { "EarlyEndOfBitmap",  6,  7, lowerHalf,                                                 { .deltas = true, .endEarly = true } },
        { "NoEndOfBitmap",     5,  4, ramp,                                                      { .lastEndOfLine = false, .endOfBitmap = false } },
        // Longer than a run's 255 pixels, and over a mebibyte: several bands, and tiles going
        // back to the picture's first row for each level.
        { "ManyBands",      1203, 1001, [](int x, int row) { return std::uint8_t(x / 300 == row / 250 ? 0 : (x * row) >> 9); },
                                                                                                 { .deltas = true, .endLinesEarly = true } },
    };
    // clang-format on

    std::vector<std::vector<std::string>> eightBitRuns(const Picture8& p)
    {
        const std::string cropX = std::to_string(std::max(1, p.w / 3)), cropY = std::to_string(std::max(1, p.h / 3));
        return {
            { "--mode", "reduce", "--factor", "2" },
            { "--mode", "reduce", "--factor", "3" },
            { "--mode", "tiles", "--crop-x", cropX, "--crop-y", cropY, "--zoom-max", "3" },
            { "--mode", "histogram", "--table", "counts.tsv" },
        };
    }

    using EightBitTest = ::testing::TestWithParam<Picture8>;
    TEST_P(EightBitTest, Rle8GivesWhatItsUncompressedTwinGives)
    {
        const Picture8& p = GetParam();
        const Bytes twin = makeBmp8(p.w, p.h, p.pixel);
        const Bytes rle8 = makeRle8(p.w, p.h, p.pixel, p.style);
        ASSERT_LT(rle8.size(), twin.size() + 4 * p.h + 64); // the encoder's own sanity, not the decoder's
        for (const auto& args : eightBitRuns(p))
            expectSameOutputs(rle8, twin, args);
    }
    TEST_P(EightBitTest, TopDownGivesWhatItsBottomUpTwinGives)
    {
        const Picture8& p = GetParam();
        const Bytes twin = makeBmp8(p.w, p.h, p.pixel);
        for (const auto& args : eightBitRuns(p))
            expectSameOutputs(storedTopDown(twin), twin, args);
    }
    INSTANTIATE_TEST_SUITE_P(Pictures, EightBitTest, ::testing::ValuesIn(kPictures8),
                             [](const auto& p) { return std::string(p.param.name); });

    struct Picture24
    {
        const char* name;
        std::function<Bytes(const Bytes& twin, int w, int h, const Pixel24&)> make;
    };
    void PrintTo(const Picture24& p, std::ostream* os) { *os << p.name; }

    // clang-format off
    const Picture24 kForms24[] = {
        { "TopDown24",              [](const Bytes& t, int, int, const Pixel24&) { return storedTopDown(t); } },
        { "Rgb32",                  [](const Bytes&, int w, int h, const Pixel24& p) { return makeBmp32(w, h, p, 0, 40, 0x00); } },
        { "Rgb32V4Header",          [](const Bytes&, int w, int h, const Pixel24& p) { return makeBmp32(w, h, p, 0, 108, 0x80); } },
        { "Bitfields32",            [](const Bytes&, int w, int h, const Pixel24& p) { return makeBmp32(w, h, p, 3, 40, 0xFF); } },
        { "Bitfields32V5Header",    [](const Bytes&, int w, int h, const Pixel24& p) { return makeBmp32(w, h, p, 3, 124, 0x12); } },
        { "Bitfields32V5TopDown",   [](const Bytes&, int w, int h, const Pixel24& p) { return storedTopDown(makeBmp32(w, h, p, 3, 124, 0x34)); } },
        { "Rgb32TopDown",           [](const Bytes&, int w, int h, const Pixel24& p) { return storedTopDown(makeBmp32(w, h, p, 0, 40, 0xFF)); } },
    };
    // clang-format on

    using GrayTest = ::testing::TestWithParam<Picture24>;
    TEST_P(GrayTest, GivesTheGrayscaleOfItsUncompressedBottomUpTwin)
    {
        const auto colour = [](int x, int row) {
            return Bgr{ std::uint8_t(x * 51 + row), std::uint8_t(255 - x * 3), std::uint8_t(row * 40 + 7) };
        };
        for (const auto& [w, h] : { std::pair{ 1, 1 }, { 1, 6 }, { 7, 1 }, { 5, 3 }, { 33, 17 }, { 700, 600 } }) {
            SCOPED_TRACE(std::to_string(w) + " × " + std::to_string(h));
            const Bytes twin = makeBmp24(w, h, colour);
            expectSameOutputs(GetParam().make(twin, w, h, colour), twin, { "--mode", "gray" });
        }
    }
    INSTANTIATE_TEST_SUITE_P(Forms, GrayTest, ::testing::ValuesIn(kForms24),
                             [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace velmora::test
