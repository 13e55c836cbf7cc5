#include "engine/bmp_layout.h"
#include "engine/messages.h"
#include "engine/operations.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>
#include <ostream>

namespace velmora::test {
namespace {

    struct KindCase
    {
        const char* name;
        int dataOffset;
        bool expect8;
        bool passes;
    };
    void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

    using CheckInputFormatTest = ::testing::TestWithParam<KindCase>;
    TEST_P(CheckInputFormatTest, AcceptsOnlyTheKindOfTheMode)
    {
        const KindCase& c = GetParam();
        RecordingMessages port;
        EXPECT_EQ(CheckInputFormat(2, std::uint8_t(c.dataOffset >> 8), c.expect8, port), c.passes);
        if (c.passes) {
            EXPECT_TRUE(port.shown.empty());
        } else {
            ASSERT_EQ(port.shown.size(), 1u);
            EXPECT_EQ(port.shown[0].caption, "INPUT FILE 2");
            EXPECT_EQ(port.shown[0].text, msg::kWrongKind);
            EXPECT_EQ(port.shown[0].owner, Owner::MainWindow);
        }
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Kinds, CheckInputFormatTest, ::testing::Values(
        KindCase{ "Rgb24InGrayMode",              54, false, true  },
        KindCase{ "Rgb24InEightBitMode",          54, true,  false },
        KindCase{ "FullPaletteInEightBitMode",  1078, true,  true  },
        KindCase{ "FullPaletteInGrayMode",      1078, false, false },
        KindCase{ "SixteenColoursInEightBitMode", 118, true,  false },
        KindCase{ "SixteenColoursInGrayMode",    118, false, true  }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    struct LayoutCase
    {
        const char* name;
        RunMode mode;
        std::function<Bytes()> make;
        const char* refusal; // nullptr: accepted
    };
    void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

    Bytes gray8(int w, int h)
    {
        return makeBmp8(w, h, [](int, int) { return std::uint8_t(5); });
    }
    Bytes rgb(int w, int h)
    {
        return makeBmp24(w, h, [](int, int) { return Bgr{ 1, 2, 3 }; });
    }
    Bytes cut(Bytes b, std::size_t n)
    {
        b.resize(n);
        return b;
    }
    Bytes withByte(Bytes b, std::size_t at, std::uint8_t v)
    {
        b[at] = v;
        return b;
    }

    using CheckInputLayoutTest = ::testing::TestWithParam<LayoutCase>;
    TEST_P(CheckInputLayoutTest, RefusesWhatTheModeWouldReadPastOrMisread)
    {
        const LayoutCase& c = GetParam();
        WorkingState ws;
        ws.InputImage = c.make();
        RecordingMessages port;
        EXPECT_EQ(CheckInputLayout(ws, c.mode, port), c.refusal == nullptr);
        if (c.refusal) {
            ASSERT_EQ(port.shown.size(), 1u);
            EXPECT_EQ(port.shown[0].text, c.refusal);
            EXPECT_EQ(port.shown[0].caption, "確認");
            EXPECT_EQ(port.shown[0].owner, Owner::MainWindow);
        }
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Layouts, CheckInputLayoutTest, ::testing::Values(
        LayoutCase{ "WholeRgb",             RunMode::toGray,        [] { return rgb(5, 3); },                         nullptr },
        LayoutCase{ "Empty",                RunMode::toGray,        [] { return Bytes(); },                           msg::kHeaderCut },
        LayoutCase{ "CutInHeightField",     RunMode::CropImg,       [] { return cut(gray8(4, 4), 24); },              msg::kHeaderCut },
        LayoutCase{ "RgbLastRowCut",        RunMode::toGray,        [] { return cut(rgb(5, 3), 54 + 16 * 3 - 1); },   msg::kRowsCut },
        LayoutCase{ "RgbOffsetPastEnd",     RunMode::toGray,        [] { return withByte(rgb(1, 1), 10, 200); },     msg::kRowsCut },
        LayoutCase{ "EightBitLastRowCut",   RunMode::planeminimize, [] { return cut(gray8(5, 3), 1078 + 8 * 3 - 1); }, msg::kRowsCut },
        LayoutCase{ "EightBitPaletteCut",   RunMode::CropImg,       [] { return cut(gray8(5, 3), 500); },             msg::kRowsCut },
        LayoutCase{ "HistogramTakesCutRows", RunMode::Histgram,     [] { return cut(gray8(5, 3), 500); },             nullptr },
        LayoutCase{ "WidthHighBytesSet",    RunMode::planeminimize, [] { return withByte(gray8(4, 4), 20, 1); },     msg::kSizeOutOfRange },
        LayoutCase{ "TopDown",              RunMode::Histgram,      [] { return withByte(withByte(gray8(4, 4), 24, 0xFF), 25, 0xFF); }, msg::kSizeOutOfRange }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

} // namespace
} // namespace velmora::test
