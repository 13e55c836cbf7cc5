// Inputs anyone can hand velmora-batch, in every mode: each is refused with its reason or
// handled, and none is read past, crashes, or leaves a stray output.

#include "engine/input/bmp_layout.h"
#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

    using ::testing::UnorderedElementsAre;

    enum class Outcome { Ok, HeaderCut, RowsCut, SizeOutOfRange, WrongKind, BrokenStream };

    enum class Mode { Gray, Reduce, Tiles, Histogram };

    // `kind` is what the wrong-kind detail line says the header is.
    std::string stderrOf(Outcome o, Mode mode, const char* kind)
    {
        const auto confirm = [](const char* text) {
            return std::string(msg::text(MessageId::Confirm)) + ": " + text + "\n";
        };
        switch (o) {
        case Outcome::Ok:
            return confirm(msg::text(MessageId::RunOver));
        case Outcome::HeaderCut:
            return confirm(msg::text(MessageId::HeaderCut));
        case Outcome::RowsCut:
            return confirm(msg::text(MessageId::RowsCut));
        case Outcome::SizeOutOfRange:
            return confirm(msg::text(MessageId::SizeOutOfRange));
        case Outcome::WrongKind:
            return std::string(msg::text(MessageId::InputFileCaption)) + "0: " + msg::text(MessageId::WrongKind)
                + "\n  in.bmp: " + kind
                + (mode == Mode::Gray ? "; grayscale reads 24-bit, and 32-bit uncompressed or with standard BITFIELDS\n"
                                      : "; this operation reads 8-bit, uncompressed or RLE8\n");
        case Outcome::BrokenStream:
            return std::string(msg::text(MessageId::InputFileCaption)) + "0: " + msg::text(MessageId::WrongKind) + "\n";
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
    // 2^bits entries up to 8 bits, rows of w·bits/8 bytes, raised to whole words. A compressed
    // one is given as many bytes, more than its compressed rows would take.
    Bytes otherDepth(int bits, int w, int h, std::uint32_t compression = 0)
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
        putU32le(&b[30], compression);
        return b;
    }
    // A file with the 12-byte core header of the oldest layout: 16-bit width, height, planes and
    // bit count from byte 18, a 3-byte palette entry each.
    Bytes coreHeader(int bits, int w, int h)
    {
        const std::size_t palette = bits <= 8 ? std::size_t(3) << bits : 0;
        const std::size_t stride = rowStride((std::size_t(w) * std::size_t(bits) + 7) / 8);
        Bytes b(26 + palette + stride * std::size_t(h), 0x5A);
        b[0] = 'B';
        b[1] = 'M';
        putU32le(&b[2], b.size());
        putU32le(&b[10], 26 + palette);
        putU32le(&b[14], 12);
        putU16le(&b[18], std::uint32_t(w));
        putU16le(&b[20], std::uint32_t(h));
        putU16le(&b[22], 1);
        putU16le(&b[24], std::uint32_t(bits));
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
        const char* kind = ""; // what the header says, where an outcome is WrongKind
    };

    // clang-format off
    const Row kRows[] = {
        { "Empty",              [](bool) { return Bytes(); },                         Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        // The one header check: the kind is told by the compression field, bytes 30-33, so a file
        // that ends before its last byte has no header to tell it by, and one that holds it has.
        { "Cut33",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 33); }, Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        { "Cut34",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 34); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "Cut53",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 53); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "Cut54",              [](bool e) { return cut(e ? gray(6, 4) : rgb(5, 3), 54); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "CutInPalette",       [](bool e) { return e ? cut(gray(6, 4), 600) : cut(rgb(5, 3), 40); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "CutInLastRow",       [](bool e) { return cutLast(e ? gray(6, 4) : rgb(5, 3)); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "OffsetPastTheEnd",   [](bool e) { return e ? set16(gray(6, 4), 10, 2000) : set16(rgb(5, 3), 10, 200); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        // Byte 11 tells the kind: 65535 makes any file 8-bit.
        { "Offset65535",        [](bool e) { return set16(e ? gray(6, 4) : rgb(5, 3), 10, 65535); }, Outcome::WrongKind, Outcome::RowsCut, Outcome::Ok, "24-bit, pixel data at byte 65535" },
        // The offset is bytes 10-13: one past 64 KiB was read as its low 16 bits, the bytes
        // between made pixels; one inside the headers made pixels of header bytes.
        { "OffsetPast64KiB",    [](bool e) { return set32(e ? gray(6, 4) : rgb(5, 3), 10, 65536 + (e ? 1078 : 54)); }, Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        { "OffsetInTheHeaders", [](bool e) { return e ? set32(gray(6, 4), 14, 1100) : set16(rgb(5, 3), 10, 14); }, Outcome::HeaderCut, Outcome::HeaderCut, Outcome::HeaderCut },
        { "WidthZero",          [](bool e) { return e ? gray(0, 4) : rgb(0, 3); },   Outcome::Ok, Outcome::Ok, Outcome::Ok },
        { "HeightZero",         [](bool e) { return e ? gray(6, 0) : rgb(5, 0); },   Outcome::Ok, Outcome::Ok, Outcome::Ok },
        { "WidthOne",           [](bool e) { return e ? gray(1, 4) : rgb(1, 3); },   Outcome::Ok, Outcome::Ok, Outcome::Ok },
        { "HeightOne",          [](bool e) { return e ? gray(6, 1) : rgb(5, 1); },   Outcome::Ok, Outcome::Ok, Outcome::Ok },
        { "Width65535",         [](bool e) { return set16(e ? gray(6, 4) : rgb(5, 3), 18, 65535); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "Height65535",        [](bool e) { return set16(e ? gray(6, 4) : rgb(5, 3), 22, 65535); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "WidthUpperBytesSet", [](bool e) { return set32(e ? gray(6, 4) : rgb(5, 3), 18, 0x10006); }, Outcome::SizeOutOfRange, Outcome::SizeOutOfRange, Outcome::SizeOutOfRange },
        { "HeightUpperBytesSet",[](bool e) { return set32(e ? gray(6, 4) : rgb(5, 3), 22, 0x01000003); }, Outcome::SizeOutOfRange, Outcome::SizeOutOfRange, Outcome::SizeOutOfRange },
        { "TopDown",            [](bool e) { return storedTopDown(e ? gray(6, 4) : rgb(5, 3)); }, Outcome::Ok, Outcome::Ok, Outcome::Ok },
        { "TopDownTallerThanRows", [](bool e) { return set32(e ? gray(6, 4) : rgb(5, 3), 22, std::uint32_t(-5)); }, Outcome::RowsCut, Outcome::RowsCut, Outcome::Ok },
        { "TopDown65536",       [](bool e) { return set32(e ? gray(6, 4) : rgb(5, 3), 22, std::uint32_t(-65536)); }, Outcome::SizeOutOfRange, Outcome::SizeOutOfRange, Outcome::SizeOutOfRange },
        // Whatever their byte 11, other depths and compressions are refused before anything
        // is read or written: averaged as pixels, their bytes made stripes.
        { "OneBit",             [](bool) { return otherDepth(1, 16, 8); },            Outcome::WrongKind, Outcome::WrongKind, Outcome::WrongKind, "1-bit" },
        { "FourBit",            [](bool) { return otherDepth(4, 16, 8); },            Outcome::WrongKind, Outcome::WrongKind, Outcome::WrongKind, "4-bit" },
        { "SixteenBit",         [](bool) { return otherDepth(16, 16, 8); },           Outcome::WrongKind, Outcome::WrongKind, Outcome::WrongKind, "16-bit" },
        { "ThirtyTwoBit",       [](bool) { return otherDepth(32, 16, 8); },           Outcome::Ok, Outcome::WrongKind, Outcome::WrongKind, "32-bit" },
        { "Rle8",               [](bool) { return makeRle8(16, 8, ramp); },           Outcome::WrongKind, Outcome::Ok, Outcome::Ok, "8-bit, RLE8 compressed" },
        // Runs of 90 pixels of 0x5A in rows of 16: read as pixels, a striped picture.
        { "Rle8Broken",         [](bool) { return otherDepth(8, 16, 8, 1); },         Outcome::WrongKind, Outcome::BrokenStream, Outcome::BrokenStream, "8-bit, RLE8 compressed" },
        { "Rle8Cut",            [](bool) { return cutLast(makeRle8(16, 8, ramp)); },  Outcome::WrongKind, Outcome::RowsCut, Outcome::RowsCut, "8-bit, RLE8 compressed" },
        { "Rle8TopDown",        [](bool) { return set32(makeRle8(16, 8, ramp), 22, std::uint32_t(-8)); }, Outcome::WrongKind, Outcome::WrongKind, Outcome::WrongKind, "8-bit, RLE8 compressed, top-down" },
        { "Rle4",               [](bool) { return otherDepth(4, 16, 8, 2); },         Outcome::WrongKind, Outcome::WrongKind, Outcome::WrongKind, "4-bit, RLE4 compressed" },
        { "Bitfields24",        [](bool) { return otherDepth(24, 16, 8, 3); },        Outcome::WrongKind, Outcome::WrongKind, Outcome::WrongKind, "24-bit, BITFIELDS compressed with masks 0x5A5A5A5A, 0x5A5A5A5A, 0x5A5A5A5A" },
        { "CoreHeader24",       [](bool) { return coreHeader(24, 16, 8); },           Outcome::WrongKind, Outcome::WrongKind, Outcome::WrongKind, "core header" },
        { "CoreHeader8",        [](bool) { return coreHeader(8, 16, 8); },            Outcome::WrongKind, Outcome::WrongKind, Outcome::WrongKind, "core header" },
        { "OnePixel24Bit",      [](bool) { return rgb(1, 1); },                       Outcome::Ok, Outcome::WrongKind, Outcome::WrongKind, "24-bit" },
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
        bool output = false;
        for (const std::string& name : dir.names())
            output |= name.starts_with("_output");
        if (expected == Outcome::Ok && mode != Mode::Histogram && !output) {
            // A picture smaller than one tile gives none: the run says it wrote nothing.
            EXPECT_EQ(
                r.err,
                stderrOf(expected, mode, row.kind)
                    + "velmora-batch: 0 outputs written\nvelmora-batch: 書き込み 0 件、スキップ 0 件、失敗 0 件\n");
        } else {
            // The last line sums the run up: one output or none, the input failed or not.
            const std::size_t last = r.err.rfind("velmora-batch: ");
            ASSERT_NE(last, std::string::npos) << r.err;
            const std::string err = r.err.substr(0, last);
            if (expected == Outcome::Ok)
                EXPECT_THAT(r.err.substr(last), ::testing::EndsWith(" 件、スキップ 0 件、失敗 0 件\n"));
            else
                EXPECT_EQ(r.err.substr(last), "velmora-batch: 書き込み 0 件、スキップ 0 件、失敗 1 件\n");
            if (expected == Outcome::Ok || expected == Outcome::WrongKind) {
                EXPECT_EQ(err, stderrOf(expected, mode, row.kind));
            } else {
                // The detail line names the file; what it says of the sizes is the checks' own test.
                const std::size_t detail = err.find("\n  in.bmp: ");
                ASSERT_NE(detail, std::string::npos) << r.err;
                EXPECT_EQ(err.substr(0, detail + 1), stderrOf(expected, mode, row.kind));
                EXPECT_EQ(err.find('\n', detail + 1), err.size() - 1);
            }
        }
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

    // A bad template is said once, before any output is made, and ends the run as an input
    // would: every input after it would meet the same template.
    struct TemplateRow
    {
        const char* name;
        std::function<std::optional<Bytes>()> make; // nothing: no template at all
        const char* text;
        const char* why; // after "<path>: " in the detail line; nullptr: the missing template's
    };
    // clang-format off
    const TemplateRow kTemplates[] = {
        { "Missing",          [] { return std::nullopt; },                              msg::text(MessageId::CannotOpenTemplate), nullptr },
        { "Empty",            [] { return Bytes(); },                                   msg::text(MessageId::ReadFailed), "0 bytes, too short for a header" },
        { "ShorterThan12",    [] { return cut(makeTemplate(), 11); },                   msg::text(MessageId::ReadFailed), "11 bytes, too short for a header" },
        { "ShorterThanItsN",  [] { return cut(makeTemplate(), 1077); },                 msg::text(MessageId::ReadFailed), "1077 bytes, its header claims 1078" },
        { "NTooSmallForSizes",[] { return set16(cut(makeTemplate(), 30), 10, 30); },    msg::text(MessageId::ReadFailed), "a header of 30 bytes, too short for its sizes" },
        // Outputs keep the template's header: anything but an 8-bit palette header mislabels them.
        { "TwentyFourBit",    [] { return bmpHeader(0, 0, 24, 54); },                   msg::text(MessageId::ReadFailed), "24-bit, not an 8-bit palette header" },
        { "NoSignature",      [] { return set16(makeTemplate(), 0, 0); },               msg::text(MessageId::ReadFailed), "no BM signature, not an 8-bit palette header" },
        { "CoreHeader",       [] { return set32(makeTemplate(), 14, 12); },             msg::text(MessageId::ReadFailed), "an info header of 12 bytes, not an 8-bit palette header" },
        { "Rle8",             [] { return set32(makeTemplate(), 30, 1); },              msg::text(MessageId::ReadFailed), "8-bit, compressed (method 1), not an 8-bit palette header" },
        { "InfoPastN",        [] { return set16(cut(makeTemplate(), 40), 10, 40); },    msg::text(MessageId::ReadFailed), "a header of 40 bytes, too short for its 40-byte info header, not an 8-bit palette header" },
        { "PalettePastN",     [] { return set16(cut(makeTemplate(), 600), 10, 600); },  msg::text(MessageId::ReadFailed), "8-bit, its 256 colours past the end of its 600-byte header, not an 8-bit palette header" },
        { "TooManyColours",   [] { return set32(makeTemplate(), 46, 257); },            msg::text(MessageId::ReadFailed), "8-bit with 257 colours, not an 8-bit palette header" },
    };
    // clang-format on

    class BadTemplateTest : public ::testing::TestWithParam<TemplateRow>
    {
    };
    TEST_P(BadTemplateTest, IsSaidOnceAndEndsTheRunBeforeAnyOutput)
    {
        const TemplateRow& row = GetParam();
        TempDir dir;
        if (const std::optional<Bytes> t = row.make())
            writeFile(dir / "BmpHeadBase.dat", *t);
        std::vector<std::string> args;
        for (int i = 0; i < 50; ++i) {
            args.push_back("in" + std::to_string(i) + ".bmp");
            writeFile(dir / args.back(), rgb(5, 3));
        }
        // Not the built program: it would find the build's own template beside it.
        TempDir bin;
        ChildSetup setup;
        setup.program = batchCopyIn(bin.path());
        const BatchResult r = runBatch(dir.path(), args, setup);
        EXPECT_EQ(r.status, 1);
        const std::string detail = row.why
            ? dir / "BmpHeadBase.dat" + ": " + row.why
            : "BmpHeadBase.dat in " + dir.path() + ": ファイルまたはフォルダが存在しません";
        EXPECT_EQ(r.err, std::string(msg::text(MessageId::Confirm)) + ": " + row.text + "\n  " + detail + "\n");
        EXPECT_FALSE(exists(dir / "_output0.bmp"));
        EXPECT_EQ(dir.names().size(), row.make() ? 51u : 50u);
    }
    INSTANTIATE_TEST_SUITE_P(Templates, BadTemplateTest, ::testing::ValuesIn(kTemplates),
                             [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace velmora::test
