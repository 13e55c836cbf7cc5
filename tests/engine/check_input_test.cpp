/*
 * Tests two checks of an input BMP on bytes built in memory: CheckInputFormat, which judges the
 * kind of picture, and CheckInput, which also judges the length of the header, the picture's size
 * and whether the rows fit in the file. Small helpers take a file by value, change one thing and
 * return it, so that they can be nested. Two tables pair such files with the expected verdict,
 * each run by one test body, and a last test compares the whole detail line for a few refusals.
 * Each case gets its own RecordingMessages, so a count of one message speaks for that case alone.
 */
#include "engine/input/bmp_layout.h"
#include "engine/input/check_input.h"
#include "engine/ops/operation.h"
#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string_view>

namespace velmora::test {
namespace {

    // A header of another kind: the info-header size, bit count and compression set as a paint
    // program would write them over a file that is otherwise whole.
    Bytes kindOf(Bytes b, std::uint32_t info, std::uint32_t bits, std::uint32_t compression = 0)
    {
        // Pixel offset, width, height and rows stay as they were. rgbFile() relabelled as 32-bit
        // thus holds 48 bytes of rows where 5 × 3 pixels of 4 bytes need 60, and CheckInputFormat
        // must still accept it: missing rows are for CheckInput to find.
        putU32le(&b[kInfoSizeAt], info);
        putU16le(&b[kBitCountAt], bits);
        putU32le(&b[kCompressionAt], compression);
        return b;
    }
    // Negates the height, which is how a BMP says that its first stored row is the top one: 3
    // becomes 0xFFFFFFFD. The rows are not reordered. That is enough for a check of the header,
    // but the picture would come out upside down in a test that compared pixels.
    Bytes topDown(Bytes b)
    {
        putU32le(&b[kHeightAt], static_cast<std::uint32_t>(-static_cast<std::int32_t>(u32le(&b[kHeightAt]))));
        return b;
    }
    // Writes the three colour masks to bytes 54 to 65. They follow a 40-byte info header there,
    // and in a 124-byte one the same bytes are its own mask fields, so one helper serves both. In
    // rgbFile() they overwrite the first pixels, which the format check doesn't mind. The file
    // must hold at least 66 bytes; Bitfields32MasksCut is cut to 60 only after the masks' place
    // has been passed over, and its detail names no masks.
    Bytes masks(Bytes b, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
    {
        putU32le(&b[54], red);
        putU32le(&b[58], green);
        putU32le(&b[62], blue);
        return b;
    }
    // Each row is 15 bytes padded to 16, so the file is 54 + 3 × 16 = 102 bytes long.
    Bytes rgbFile()
    {
        return makeBmp24(5, 3, [](int, int) { return Bgr{ 1, 2, 3 }; });
    }
    // A palette of 256 colours puts the pixel data at byte 54 + 256 × 4 = 1078. The table's
    // 16-colour files have theirs at 54 + 16 × 4 = 118 and are refused for it in 8-bit mode.
    Bytes grayFile()
    {
        return makeBmp8(5, 3, [](int, int) { return std::uint8_t(7); });
    }

    // A file of another format: its first bytes, then zeros up to a BMP's headers and more.
    Bytes startingWith(std::string_view head)
    {
        // A plain literal turned into a string_view ends at its first NUL. A head that needs the
        // bytes after one must come with its length, as the TIFF and WebP cases do: without it
        // "RIFF\x24" would be all that is left of the WebP head.
        Bytes b(head.begin(), head.end());
        // Long enough for the headers, so that a refusal is due to the first bytes and not to a
        // header cut short.
        b.resize(100);
        return b;
    }

    struct KindCase
    {
        // Used as the test's name by GoogleTest, which wants it unique in the table and made of
        // letters, digits or underscores.
        const char* name;
        // Called when the case runs, so the table holds no file bytes itself. Takes a plain
        // function such as rgbFile as well as a lambda.
        std::function<Bytes()> make;
        // True for the operations that read 8-bit pictures, false for the conversion to grayscale,
        // which reads 24-bit and 32-bit ones.
        bool expect8;
        // Only the middle of the detail; the test adds the name before it and the mode's own
        // ending after it. The pixel data's place is named when it is the reason: the file with 16
        // colours reads "8-bit, pixel data at byte 118" in 8-bit mode, but just "8-bit" in
        // grayscale, where the depth already rules it out.
        const char* kind; // what the detail line says the header is; nullptr: accepted
    };
    // Must stay in the type's namespace for GoogleTest to find it; otherwise failures show the
    // case as raw bytes.
    void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

    using CheckInputFormatTest = ::testing::TestWithParam<KindCase>;
    // Runs one file through CheckInputFormat in one mode. The same file often stands in the table
    // twice, once for each mode, so that a rule loosened for one mode shows up if it leaks into
    // the other. Standard masks are accepted at 32 bits only: the same three masks on a 24-bit
    // header are refused.
    TEST_P(CheckInputFormatTest, AcceptsOnlyTheKindOfTheModeAndNamesTheHeader)
    {
        const KindCase& c = GetParam();
        const Bytes file = c.make();
        RecordingMessages port;
        // Input number 2 is there to be found again in the caption, "INPUT FILE 2". The name has a
        // folder in it to show that the detail repeats it whole.
        EXPECT_EQ(CheckInputFormat(2, file, c.expect8, port, "photos/in.bmp"), c.kind == nullptr);
        if (c.kind == nullptr) {
            EXPECT_TRUE(port.shown.empty());
        } else {
            // Stops the test here if nothing was shown, as the next lines read the first message.
            ASSERT_EQ(port.shown.size(), 1u);
            EXPECT_EQ(port.shown[0].caption, "INPUT FILE 2");
            EXPECT_EQ(port.shown[0].text, msg::text(MessageId::WrongKind));
            EXPECT_EQ(port.shown[0].owner, Owner::MainWindow);
            // Compared as one complete string, so any change to the wording of either ending must
            // be made here too.
            EXPECT_EQ(port.shown[0].detail,
                      std::string("photos/in.bmp: ") + c.kind
                          + (c.expect8
                                 ? "; this operation reads 8-bit, uncompressed or RLE8"
                                 : "; grayscale reads 24-bit, and 32-bit uncompressed or with standard BITFIELDS"));
        }
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Kinds, CheckInputFormatTest, ::testing::Values(
        KindCase{ "Rgb24InGrayMode",              rgbFile,                                        false, nullptr },
        KindCase{ "Rgb24InEightBitMode",          rgbFile,                                        true,  "24-bit" },
        KindCase{ "FullPaletteInEightBitMode",    grayFile,                                       true,  nullptr },
        KindCase{ "FullPaletteInGrayMode",        grayFile,                                       false, "8-bit" },
        KindCase{ "V5HeaderInGrayMode",           [] { return kindOf(rgbFile(), 124, 24); },      false, nullptr },
        KindCase{ "SixteenColoursInEightBitMode", [] { return makeBmp8WithHeader(4, 2, 118, [](int, int) { return std::uint8_t(1); }); },
                                                                                                  true,  "8-bit, pixel data at byte 118" },
        KindCase{ "SixteenColoursInGrayMode",     [] { return makeBmp8WithHeader(4, 2, 118, [](int, int) { return std::uint8_t(1); }); },
                                                                                                  false, "8-bit" },
        KindCase{ "Rgb24PastByte255InGrayMode",   [] { Bytes b = rgbFile(); putU16le(&b[10], 300); return b; },
                                                                                                  false, "24-bit, pixel data at byte 300" },
        KindCase{ "Rle8InEightBitMode",           [] { return kindOf(grayFile(), 40, 8, 1); },    true,  nullptr },
        KindCase{ "Rle8InGrayMode",               [] { return kindOf(grayFile(), 40, 8, 1); },    false, "8-bit, RLE8 compressed" },
        // An RLE8 stream is stored bottom-up: a top-down one has no rows to read from the end.
        KindCase{ "Rle8TopDown",                  [] { return topDown(kindOf(grayFile(), 40, 8, 1)); }, true, "8-bit, RLE8 compressed, top-down" },
        KindCase{ "TopDownInEightBitMode",        [] { return topDown(grayFile()); },             true,  nullptr },
        KindCase{ "TopDownInGrayMode",            [] { return topDown(rgbFile()); },              false, nullptr },
        KindCase{ "TopDown24InEightBitMode",      [] { return topDown(rgbFile()); },              true,  "24-bit, top-down" },
        KindCase{ "Rgb32InGrayMode",              [] { return kindOf(rgbFile(), 40, 32); },       false, nullptr },
        KindCase{ "Rgb32InEightBitMode",          [] { return kindOf(rgbFile(), 40, 32); },       true,  "32-bit" },
        KindCase{ "Bitfields32InGrayMode",        [] { return masks(kindOf(rgbFile(), 40, 32, 3), 0x00FF0000, 0x0000FF00, 0x000000FF); },
                                                                                                  false, nullptr },
        KindCase{ "Bitfields32V5InGrayMode",      [] { return masks(kindOf(rgbFile(), 124, 32, 3), 0x00FF0000, 0x0000FF00, 0x000000FF); },
                                                                                                  false, nullptr },
        KindCase{ "Bitfields32OtherMasks",        [] { return masks(kindOf(rgbFile(), 40, 32, 3), 0xFF000000, 0x00FF0000, 0x0000FF00); },
                                                                                                  false, "32-bit, BITFIELDS compressed with masks 0xFF000000, 0x00FF0000, 0x0000FF00" },
        KindCase{ "Bitfields32MasksCut",          [] { return slice(kindOf(rgbFile(), 40, 32, 3), 0, 60); },
                                                                                                  false, "32-bit, BITFIELDS compressed" },
        KindCase{ "Bitfields32In64ByteHeader",    [] { return masks(kindOf(rgbFile(), 64, 32, 3), 0x00FF0000, 0x0000FF00, 0x000000FF); },
                                                                                                  false, "32-bit, BITFIELDS compressed in a 64-byte info header" },
        KindCase{ "Bitfields16InGrayMode",        [] { return masks(kindOf(rgbFile(), 40, 16, 3), 0xF800, 0x07E0, 0x001F); },
                                                                                                  false, "16-bit, BITFIELDS compressed with masks 0x0000F800, 0x000007E0, 0x0000001F" },
        KindCase{ "JpegInGrayMode",               [] { return kindOf(rgbFile(), 40, 0, 4); },     false, "0-bit, JPEG compressed" },
        KindCase{ "PngInEightBitMode",            [] { return kindOf(grayFile(), 40, 0, 5); },    true,  "0-bit, PNG compressed" },
        KindCase{ "Rle4InEightBitMode",           [] { return kindOf(grayFile(), 40, 4, 2); },    true,  "4-bit, RLE4 compressed" },
        KindCase{ "OneBitInEightBitMode",         [] { return kindOf(grayFile(), 40, 1); },       true,  "1-bit" },
        KindCase{ "FourBitInGrayMode",            [] { return kindOf(rgbFile(), 40, 4); },        false, "4-bit" },
        KindCase{ "SixteenBitInGrayMode",         [] { return kindOf(rgbFile(), 40, 16); },       false, "16-bit" },
        KindCase{ "BitfieldsInGrayMode",          [] { return masks(kindOf(rgbFile(), 40, 24, 3), 0x00FF0000, 0x0000FF00, 0x000000FF); },
                                                                                                  false, "24-bit, BITFIELDS compressed with masks 0x00FF0000, 0x0000FF00, 0x000000FF" },
        KindCase{ "UnknownCompressionInGrayMode", [] { return kindOf(rgbFile(), 40, 24, 99); },   false, "24-bit, method 99 compressed" },
        KindCase{ "CoreHeaderInGrayMode",         [] { return kindOf(rgbFile(), 12, 24); },       false, "core header" },
        KindCase{ "CoreHeaderInEightBitMode",     [] { return kindOf(grayFile(), 12, 8); },       true,  "core header" },
        KindCase{ "ShortInfoHeaderInGrayMode",    [] { return kindOf(rgbFile(), 16, 24); },       false, "16-byte info header" },
        // No BMP at all: its fields would be numbers of another format.
        KindCase{ "PngFile",                      [] { return startingWith("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"); },
                                                                                                  true,  "not a BMP: PNG signature" },
        KindCase{ "JpegFile",                     [] { return startingWith("\xFF\xD8\xFF\xE0\0\x10JFIF"); },
                                                                                                  false, "not a BMP: JPEG signature" },
        KindCase{ "GifFile",                      [] { return startingWith("GIF89a"); },          true,  "not a BMP: GIF signature" },
        KindCase{ "TiffFile",                     [] { return startingWith(std::string_view("MM\0*", 4)); },           false, "not a BMP: TIFF signature" },
        KindCase{ "WebpFile",                     [] { return startingWith(std::string_view("RIFF\x24\0\0\0WEBPVP8 ", 16)); },
                                                                                                  true,  "not a BMP: WebP signature" },
        KindCase{ "TextFile",                     [] { return startingWith("hello, world\n"); }, true,  "not a BMP" },
        KindCase{ "BmOnlyInItsFirstByte",         [] { Bytes b = grayFile(); b[1] = 'A'; return b; },
                                                                                                  true,  "not a BMP" },
        KindCase{ "HeaderCutBeforeCompression",   [] { return slice(rgbFile(), 0, kMinKindHeader - 1); },
                                                                                                  false, "header cut short" }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    struct LayoutCase
    {
        // Part of the generated test name, under the same rules as KindCase's.
        const char* name;
        // Decides how much of the file must be there. gray8(5, 3) cut to 500 bytes, inside its
        // palette, is refused for CropImg but accepted for Histgram, which still needs a whole
        // header and a size in range.
        RunMode mode;
        std::function<Bytes()> make;
        // The expected message text. Where a file fails on two counts this also fixes the order of
        // the checks: a 24-bit file cut to 60 bytes gives WrongKind for planeminimize, not
        // RowsCut.
        const char* refusal; // nullptr: accepted
    };
    // Shows the case by its name in GoogleTest's output.
    void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

    // Takes 1078 bytes and then h rows of w rounded up to a multiple of 4, so 5 × 3 makes 1078 + 3
    // × 8 = 1102. EightBitLastRowCut leaves 1101: the missing byte is mere padding, and the file
    // is refused all the same.
    Bytes gray8(int w, int h)
    {
        return makeBmp8(w, h, [](int, int) { return std::uint8_t(5); });
    }
    // Rows are 3 × w bytes rounded up to a multiple of 4. rgb(1, 1) comes to 54 + 4 = 58 bytes,
    // which is why a pixel offset of 200 lies past its end.
    Bytes rgb(int w, int h)
    {
        return makeBmp24(w, h, [](int, int) { return Bgr{ 1, 2, 3 }; });
    }
    // Shortens the file but leaves its header alone, so the header goes on asking for the full
    // rows. An n above the file's length would lengthen it with zeros instead.
    Bytes cut(Bytes b, std::size_t n)
    {
        b.resize(n);
        return b;
    }
    // For files whose exact length is left to the builder, such as the 32-bit and top-down ones.
    // The file must not be empty.
    Bytes cutLast(Bytes b)
    {
        b.pop_back();
        return b;
    }
    // Sets one byte of a little-endian header field, where the width starts at byte 18 and the
    // height at 22. A 1 at byte 20 adds 65536 to a width of 4 and makes it 65540. Heights of 4
    // with bytes 22, 24 and 25 set to 0, 0xFF and 0xFF read 0xFFFF0000, which is -65536.
    Bytes withByte(Bytes b, std::size_t at, std::uint8_t v)
    {
        // Not range-checked, so the position must lie inside the file.
        b[at] = v;
        return b;
    }

    using CheckInputTest = ::testing::TestWithParam<LayoutCase>;
    // Looks up what the case's operation reads and lets CheckInput judge the file by it. A refusal
    // must bring exactly one message, even for a file with more than one thing wrong.
    TEST_P(CheckInputTest, RefusesWhatTheModeWouldReadPastOrMisread)
    {
        const LayoutCase& c = GetParam();
        const Bytes file = c.make();
        RecordingMessages port;
        // The bytes passed are the whole file here, so the size beside them is simply their count.
        EXPECT_EQ(CheckInput(0, file, file.size(), operationOf(c.mode).reads, port, "in.bmp"), c.refusal == nullptr);
        if (c.refusal) {
            ASSERT_EQ(port.shown.size(), 1u);
            EXPECT_EQ(port.shown[0].text, c.refusal);
            // A wrong kind is shown under the input's number; the other refusals share one general
            // caption. The texts are compared by content, not by pointer.
            EXPECT_EQ(port.shown[0].caption,
                      std::string_view(c.refusal) == msg::text(MessageId::WrongKind) ? "INPUT FILE 0" : "確認");
            EXPECT_EQ(port.shown[0].owner, Owner::MainWindow);
            // Only the eight characters of "in.bmp: " are compared. The wording after them is
            // covered by the Kinds table and by the detail test below.
            EXPECT_EQ(port.shown[0].detail.substr(0, 8), "in.bmp: ");
        }
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Layouts, CheckInputTest, ::testing::Values(
        LayoutCase{ "WholeRgb",             RunMode::toGray,        [] { return rgb(5, 3); },                         nullptr },
        LayoutCase{ "Empty",                RunMode::toGray,        [] { return Bytes(); },                           msg::text(MessageId::HeaderCut) },
        LayoutCase{ "CutInHeightField",     RunMode::CropImg,       [] { return cut(gray8(4, 4), 24); },              msg::text(MessageId::HeaderCut) },
        // The header is checked first, whole up to the compression, before its kind or its rows.
        LayoutCase{ "CutInCompression",     RunMode::Histgram,      [] { return cut(gray8(4, 4), kMinKindHeader - 1); }, msg::text(MessageId::HeaderCut) },
        LayoutCase{ "CutAfterCompression",  RunMode::Histgram,      [] { return cut(gray8(4, 4), kMinKindHeader); },  nullptr },
        LayoutCase{ "CutAfterCompressionRgb", RunMode::toGray,      [] { return cut(rgb(5, 3), kMinKindHeader); },    msg::text(MessageId::RowsCut) },
        LayoutCase{ "WrongKindBeforeRows",  RunMode::planeminimize, [] { return cut(rgb(5, 3), 60); },                msg::text(MessageId::WrongKind) },
        LayoutCase{ "RgbLastRowCut",        RunMode::toGray,        [] { return cut(rgb(5, 3), 54 + 16 * 3 - 1); },   msg::text(MessageId::RowsCut) },
        LayoutCase{ "RgbOffsetPastEnd",     RunMode::toGray,        [] { return withByte(rgb(1, 1), 10, 200); },     msg::text(MessageId::RowsCut) },
        LayoutCase{ "EightBitLastRowCut",   RunMode::planeminimize, [] { return cut(gray8(5, 3), 1078 + 8 * 3 - 1); }, msg::text(MessageId::RowsCut) },
        LayoutCase{ "EightBitPaletteCut",   RunMode::CropImg,       [] { return cut(gray8(5, 3), 500); },             msg::text(MessageId::RowsCut) },
        LayoutCase{ "HistogramTakesCutRows", RunMode::Histgram,     [] { return cut(gray8(5, 3), 500); },             nullptr },
        LayoutCase{ "WidthHighBytesSet",    RunMode::planeminimize, [] { return withByte(gray8(4, 4), 20, 1); },     msg::text(MessageId::SizeOutOfRange) },
        LayoutCase{ "TopDownTooTall",       RunMode::Histgram,      [] { return withByte(withByte(withByte(gray8(4, 4), 22, 0), 24, 0xFF), 25, 0xFF); }, msg::text(MessageId::SizeOutOfRange) },
        LayoutCase{ "TopDown",              RunMode::planeminimize, [] { return storedTopDown(gray8(4, 4)); },        nullptr },
        LayoutCase{ "TopDownLastRowCut",    RunMode::CropImg,       [] { return cutLast(storedTopDown(gray8(4, 4))); }, msg::text(MessageId::RowsCut) },
        LayoutCase{ "Rgb32LastRowCut",      RunMode::toGray,        [] { return cutLast(makeBmp32(3, 2, [](int, int) { return Bgr{ 1, 2, 3 }; })); }, msg::text(MessageId::RowsCut) },
        // An RLE8 stream's length is its own: it is walked by CheckRle8Stream.
        LayoutCase{ "Rle8OffsetInFile",     RunMode::planeminimize, [] { return cut(makeRle8(4, 4, [](int, int) { return std::uint8_t(1); }), 1078); }, nullptr },
        LayoutCase{ "Rle8OffsetPastEnd",    RunMode::planeminimize, [] { return cut(makeRle8(4, 4, [](int, int) { return std::uint8_t(1); }), 1077); }, msg::text(MessageId::RowsCut) }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    TEST(CheckInputTest, DetailSaysWhatTheHeaderAsksAndTheFileHolds)
    {
        // clang-format off
        const struct { RunMode mode; Bytes file; const char* detail; } cases[] = {
            { RunMode::toGray,        cut(rgb(5, 3), 101),                           "in.bmp: its header asks for 102 bytes, the file holds 101" },
            { RunMode::CropImg,       cut(gray8(4, 4), 20),                          "in.bmp: 20 bytes, too short for a header" },
            { RunMode::planeminimize, withByte(withByte(withByte(gray8(4, 4), 22, 0), 24, 0xFF), 25, 0xFF), "in.bmp: 4 × -65536 pixels, top-down" },
            { RunMode::planeminimize, withByte(gray8(4, 4), 24, 1),                 "in.bmp: 4 × 65540 pixels" },
        };
        // clang-format on
        for (const auto& c : cases) {
            RecordingMessages port;
            // The mode matters here as well: each file is of the kind its operation reads, so the
            // refusal comes from length or size and not from WrongKind.
            EXPECT_FALSE(CheckInput(0, c.file, c.file.size(), operationOf(c.mode).reads, port, "in.bmp"));
            ASSERT_EQ(port.shown.size(), 1u);
            // The numbers come from the header and the file: 54 + 3 × 16 = 102 asked for against
            // 101 held. A negative height is printed with its sign and marked top-down, while a 1
            // in byte 24 turns a height of 4 into 4 + 65536 = 65540.
            EXPECT_EQ(port.shown[0].detail, c.detail);
        }
    }

} // namespace
} // namespace velmora::test
