// Inputs anyone can hand velmora-batch, in every mode: each is refused with its reason or
// handled, and none is read past, crashes, or leaves a stray output.

#include "engine/bmp_layout.h"
#include "engine/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

    using ::testing::UnorderedElementsAre;

    enum class Outcome { Ok, HeaderCut, RowsCut, SizeOutOfRange, WrongKind };

    std::string stderrOf(Outcome o)
    {
        const auto confirm = [](const char* text) { return std::string(msg::kConfirm) + ": " + text + "\n"; };
        switch (o) {
        case Outcome::Ok:
            return confirm(msg::kRunOver);
        case Outcome::HeaderCut:
            return confirm(msg::kHeaderCut);
        case Outcome::RowsCut:
            return confirm(msg::kRowsCut);
        case Outcome::SizeOutOfRange:
            return confirm(msg::kSizeOutOfRange);
        case Outcome::WrongKind:
            return std::string(msg::kInputFileCaption) + "0: " + msg::kWrongKind + "\n";
        }
        return {};
    }

    std::uint8_t ramp(int x, int row) { return std::uint8_t(x + 7 * row); }
    Bytes rgb(int w, int h)
    {
        return makeBmp24(w, h, [](int x, int row) { return Bgr{ 1, std::uint8_t(x), std::uint8_t(row) }; });
    }
    Bytes gray(int w, int h) { return makeBmp8(w, h, ramp); }

    // A file of another bit depth as a paint program writes it: 54-byte header, a palette of
    // 2^bits entries up to 8 bits, rows of w·bits/8 bytes, raised to whole words.
    Bytes otherDepth(int bits, int w, int h)
    {
        const std::size_t palette = bits <= 8 ? std::size_t(4) << bits : 0;
        const std::size_t stride = rowStride((std::size_t(w) * std::size_t(bits) + 7) / 8);
        Bytes b(54 + palette + stride * std::size_t(h), 0x5A);
        b[0] = 'B';
        b[1] = 'M';
        putU32le(&b[2], b.size());
        putU32le(&b[10], 54 + palette);
        putU32le(&b[14], 40);
        putU32le(&b[18], std::uint32_t(w));
        putU32le(&b[22], std::uint32_t(h));
        putU16le(&b[26], 1);
        putU16le(&b[28], std::uint32_t(bits));
        return b;
    }

    Bytes set16(Bytes b, std::size_t at, std::uint32_t v)
    {
        putU16le(&b[at], v);
        return b;
    }
    Bytes set32(Bytes b, std::size_t at, std::uint32_t v)
    {
        putU32le(&b[at], v);
        return b;
    }
    Bytes cut(const Bytes& b, std::size_t n) { return slice(b, 0, n); }
    Bytes cutLast(const Bytes& b) { return slice(b, 0, b.size() - 1); }

    enum class Mode { Gray, Reduce, Tiles, Histogram };
    const char* modeName(Mode m)
    {
        switch (m) {
        case Mode::Gray:
            return "gray";
        case Mode::Reduce:
            return "reduce";
        case Mode::Tiles:
            return "tiles";
        case Mode::Histogram:
            return "histogram";
        }
        return "";
    }

    // One kind of malformed file. `make` builds it from the kind of file the mode takes (24-bit
    // for gray, 8-bit otherwise); the outcomes are for gray, for reduce and tiles, and for the
    // histogram, which reads what the file holds.
    struct Row
    {
        const char* name;
        std::function<Bytes(bool eight)> make;
        Outcome gray, eightBit, histogram;
    };

    // clang-format off
    const Row kRows[] = {
        { "Empty",              [](bool) { return Bytes(); },                         Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        { "Cut1",               [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 1); },  Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        { "Cut10",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 10); }, Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        { "Cut11",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 11); }, Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        { "Cut12",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 12); }, Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        { "Cut18",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 18); }, Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        { "Cut22",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 22); }, Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        { "Cut23",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 23); }, Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        { "Cut24",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 24); }, Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        { "Cut53",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 53); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "Cut54",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 54); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "CutInPalette",       [](bool e) { return e ? cut(gray(6, 4), 600) : cut(rgb(5, 3), 40); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "CutInLastRow",       [](bool e) { return cutLast(e ? gray(6, 4) : rgb(5, 3)); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "OffsetPastTheEnd",   [](bool e) { return e ? set16(gray(6, 4), 10, 2000) : set16(rgb(5, 3), 10, 200); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        // Byte 11 tells the kind: 65535 makes any file 8-bit.
        { "Offset65535",        [](bool e) { return set16(e ? gray(6, 4) : rgb(5, 3), 10, 65535); }, Outcome::WrongKind, Outcome::RowsCut, Outcome::Ok },
        { "WidthZero",          [](bool e) { return e ? gray(0, 4) : rgb(0, 3); },   Outcome::Ok, Outcome::Ok, Outcome::Ok },
        { "HeightZero",         [](bool e) { return e ? gray(6, 0) : rgb(5, 0); },   Outcome::Ok, Outcome::Ok, Outcome::Ok },
        { "WidthOne",           [](bool e) { return e ? gray(1, 4) : rgb(1, 3); },   Outcome::Ok, Outcome::Ok, Outcome::Ok },
        { "HeightOne",          [](bool e) { return e ? gray(6, 1) : rgb(5, 1); },   Outcome::Ok, Outcome::Ok, Outcome::Ok },
        { "Width65535",         [](bool e) { return set16(e ? gray(6, 4) : rgb(5, 3), 18, 65535); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "Height65535",        [](bool e) { return set16(e ? gray(6, 4) : rgb(5, 3), 22, 65535); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "WidthUpperBytesSet", [](bool e) { return set32(e ? gray(6, 4) : rgb(5, 3), 18, 0x10006); }, Outcome::SizeOutOfRange, Outcome::SizeOutOfRange, Outcome::SizeOutOfRange },
        { "HeightUpperBytesSet",[](bool e) { return set32(e ? gray(6, 4) : rgb(5, 3), 22, 0x01000003); }, Outcome::SizeOutOfRange, Outcome::SizeOutOfRange, Outcome::SizeOutOfRange },
        { "TopDown",            [](bool e) { return set32(e ? gray(6, 4) : rgb(5, 3), 22, std::uint32_t(-4)); }, Outcome::SizeOutOfRange, Outcome::SizeOutOfRange, Outcome::SizeOutOfRange },
        // Other depths keep byte 11 at 0, so they pass for 24-bit: read as such when they
        // hold enough bytes, refused when they do not.
        { "OneBit",             [](bool) { return otherDepth(1, 16, 8); },            Outcome::RowsCut, Outcome::WrongKind, Outcome::WrongKind },
        { "FourBit",            [](bool) { return otherDepth(4, 16, 8); },            Outcome::RowsCut, Outcome::WrongKind, Outcome::WrongKind },
        { "SixteenBit",         [](bool) { return otherDepth(16, 16, 8); },           Outcome::RowsCut, Outcome::WrongKind, Outcome::WrongKind },
        { "ThirtyTwoBit",       [](bool) { return otherDepth(32, 16, 8); },           Outcome::Ok, Outcome::WrongKind, Outcome::WrongKind },
        { "OnePixel24Bit",      [](bool) { return rgb(1, 1); },                       Outcome::Ok, Outcome::WrongKind, Outcome::WrongKind },
    };
    // clang-format on

    class MalformedInputTest : public ::testing::TestWithParam<std::tuple<Mode, Row>>
    {
    };
    TEST_P(MalformedInputTest, IsRefusedWithItsReasonOrHandled)
    {
        const auto& [mode, row] = GetParam();
        const Outcome expected = mode == Mode::Gray ? row.gray : mode == Mode::Histogram ? row.histogram : row.eightBit;
        TempDir dir;
        writeFile(dir / "BmpHeadBase.dat", makeTemplate());
        const Bytes input = row.make(mode != Mode::Gray);
        writeFile(dir / "in.bmp", input);

        const BatchResult r =
            runBatch(dir.path(), { "--mode", modeName(mode), "--crop-x", "2", "--crop-y", "2", "in.bmp" });
        EXPECT_EQ(r.err, stderrOf(expected));
        EXPECT_EQ(readFile(dir / "in.bmp"), input);
        if (expected != Outcome::Ok) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(dir.names(), (std::vector<std::string>{ "BmpHeadBase.dat", "in.bmp" }));
            return;
        }
        EXPECT_EQ(r.status, 0);
        if (mode == Mode::Gray || mode == Mode::Reduce) {
            EXPECT_TRUE(exists(dir / "_output0.bmp"));
        } else if (mode == Mode::Histogram) {
            EXPECT_TRUE(exists(dir / "_histgram.txt"));
        }
    }
    INSTANTIATE_TEST_SUITE_P(
        Inputs, MalformedInputTest,
        ::testing::Combine(::testing::Values(Mode::Gray, Mode::Reduce, Mode::Tiles, Mode::Histogram),
                           ::testing::ValuesIn(kRows)),
        [](const auto& p) { return std::string(modeName(std::get<0>(p.param))) + "_" + std::get<1>(p.param).name; });

    // A bad template costs the output it was to fill, and nothing else: the run goes on.
    struct TemplateRow
    {
        const char* name;
        std::function<std::optional<Bytes>()> make; // nothing: no template at all
        const char* text;
    };
    // clang-format off
    const TemplateRow kTemplates[] = {
        { "Missing",          [] { return std::nullopt; },                              msg::kCannotOpenTemplate },
        { "Empty",            [] { return Bytes(); },                                   msg::kReadFailed },
        { "ShorterThan12",    [] { return cut(makeTemplate(), 11); },                   msg::kReadFailed },
        { "ShorterThanItsN",  [] { return cut(makeTemplate(), 1077); },                 msg::kReadFailed },
        { "NTooSmallForSizes",[] { return set16(cut(makeTemplate(), 30), 10, 30); },    msg::kReadFailed },
    };
    // clang-format on

    class BadTemplateTest : public ::testing::TestWithParam<TemplateRow>
    {
    };
    TEST_P(BadTemplateTest, EndsThatOutputsWorkOnly)
    {
        const TemplateRow& row = GetParam();
        TempDir dir;
        if (const std::optional<Bytes> t = row.make())
            writeFile(dir / "BmpHeadBase.dat", *t);
        writeFile(dir / "in.bmp", rgb(5, 3));
        const BatchResult r = runBatch(dir.path(), { "in.bmp" });
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err,
                  std::string(msg::kConfirm) + ": " + row.text + "\n" + msg::kConfirm + ": " + msg::kRunOver + "\n");
        EXPECT_EQ(readFile(dir / "_output0.bmp"), Bytes());
    }
    INSTANTIATE_TEST_SUITE_P(Templates, BadTemplateTest, ::testing::ValuesIn(kTemplates),
                             [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace velmora::test
