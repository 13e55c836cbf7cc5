/*
 * Runs whole grayscale conversions on BMP files built in a temporary folder and checks the bytes
 * and messages that come out. A GrayRun first writes the template file, then inputs are written
 * and listed, then run() converts them, and the results are read back from disk or from the
 * recorded messages. An output is the template's header and palette, with dimensions and sizes
 * written in, followed by one byte per pixel in rows filled up to a multiple of four. With the
 * full 256-colour template the rows start at byte 1078: 14 + 40 + 256 * 4.
 */
#include "engine/input/bmp_layout.h"
#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test {
namespace {

    using ::testing::ElementsAre;
    using ::testing::ElementsAreArray;

    // A grayscale run in a folder of its own, the template beside the inputs.
    struct GrayRun : Harness
    {
        TempDir dir;
        GrayRun(const Bytes& tmpl = makeTemplate(0xABABABAB))
        {
            // Both settings name the one temporary folder: the start folder's template is looked
            // for there, and output() reads the results from there.
            ws.StartDir = dir.path();
            settings.settings.Dir = dir.path();
            writeFile(dir / "BmpHeadBase.dat", tmpl);
        }
        // The file is on disk before the list names it. Call this before run(); the first input
        // added gives _output0.bmp.
        void addInput(const std::string& name, const Bytes& bytes, bool isSelected = true)
        {
            writeFile(dir / name, bytes);
            list.add(dir / name, isSelected);
        }
        // Outputs are numbered from 0. A second run() on the same GrayRun writes the same names
        // again, so this returns the latest result.
        Bytes output(int n) { return readFile(dir / ("_output" + std::to_string(n) + ".bmp")); }
    };

    // Strides are row lengths rounded up to a multiple of 4: width 5 needs 15 bytes of input,
    // stored as 16, and 5 bytes of output, stored as 8.
    struct RowCase
    {
        int width;
        std::size_t inStride, outStride;
    };
    // GoogleTest finds this by its name and argument type and uses it to show the parameter when a
    // case fails.
    void PrintTo(const RowCase& c, std::ostream* os) { *os << "width " << c.width; }

    class GrayRowTest : public ::testing::TestWithParam<RowCase>
    {
    };
    TEST_P(GrayRowTest, RowsKeepStoredOrderAndAreFilledWith255)
    {
        const RowCase c = GetParam();
        GrayRun run;
        // Rows differ, so a flip would show; the fill bytes of the input are 0xAB.
        run.addInput("in.bmp", makeBmp24(c.width, 2, [](int x, int row) {
                         // Values run from 0 to 14, so no pixel can be taken for the 255 fill. The
                         // three channels are equal, so their mean is v itself and rounding plays
                         // no part here.
                         const auto v = std::uint8_t(10 * row + x);
                         return Bgr{ v, v, v };
                     }));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        const Bytes out = run.output(0);
        // Must stop the test on a mismatch, since the loops below index into the rows through a
        // raw pointer.
        ASSERT_EQ(out.size(), 1078 + 2 * c.outStride);
        for (int row = 0; row < 2; ++row) {
            const auto* p = out.data() + 1078 + std::size_t(row) * c.outStride;
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(p[x], 10 * row + x);
            // Width 5 checks columns 5 to 7 here; width 4 has no fill, so the loop does not run.
            for (std::size_t x = std::size_t(c.width); x < c.outStride; ++x)
                EXPECT_EQ(p[x], 255);
        }
        // Checks the input stride listed in the case against rowStride: width 2 is 6 bytes of
        // pixels, stored as 8.
        EXPECT_EQ(rowStride(3 * std::size_t(c.width)), c.inStride);
    }
    INSTANTIATE_TEST_SUITE_P(WidthMod4, GrayRowTest,
                             ::testing::Values(RowCase{ 4, 12, 4 }, RowCase{ 5, 16, 8 }, RowCase{ 2, 8, 4 },
                                               RowCase{ 3, 12, 4 }));

    TEST(GrayscaleTest, MeanOfTheThreeBytesIsTruncated)
    {
        GrayRun run;
        // The sums are 61, 764, 2 and 765. Divided by 3 and cut, they give 20, 254, 0 and 255;
        // rounding to nearest would give 255 for the second and 1 for the third. Sums above 255
        // also show that the addition is wider than a byte.
        const Bgr colours[] = { { 10, 20, 31 }, { 255, 255, 254 }, { 0, 1, 1 }, { 255, 255, 255 } };
        run.addInput("in.bmp", makeBmp24(4, 1, [&](int x, int) { return colours[x]; }));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_THAT(slice(run.output(0), 1078), ElementsAre(20, 254, 0, 255));
    }

    TEST(GrayscaleTest, HeaderIsTheTemplatesWithDimensionsAndSizesWritten)
    {
        Bytes tmpl = makeTemplate(0xABABABAB);
        // Width is a 32-bit field at byte 18 and height one at byte 22. Bytes 20 and 25 lie in
        // their upper halves, so these marks must survive into the output.
        tmpl[20] = 0x11; // the high halves are copied, not cleared
        tmpl[25] = 0x22;
        GrayRun run(tmpl);
        // 300 needs two bytes, 1 * 256 + 44, so both written bytes of the width are put to use. It
        // is a multiple of 4 too, so the rows have no fill.
        run.addInput("in.bmp", makeBmp24(300, 2, [](int, int) { return Bgr{ 0, 0, 0 }; }));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        const Bytes out = run.output(0);
        ASSERT_EQ(out.size(), 1078u + 2 * 300);
        EXPECT_THAT(std::span(out).subspan(18, 8), ElementsAre(44, 1, 0x11, 0, 2, 0, 0, 0x22));
        // Sizes are the output's own: 1678 bytes in all, 600 of rows.
        EXPECT_THAT(std::span(out).subspan(2, 4), ElementsAre(0x8E, 0x06, 0, 0));
        EXPECT_THAT(std::span(out).subspan(34, 4), ElementsAre(0x58, 0x02, 0, 0));
        // Skips just the bytes the conversion writes: file size at 2 to 5, low halves of width and
        // height at 18 and 22, and image size at 34 to 37. The rest must equal the template.
        for (std::size_t i = 0; i < 1078; ++i)
            if ((i < 2 || i > 5) && i != 18 && i != 19 && i != 22 && i != 23 && (i < 34 || i > 37)) {
                ASSERT_EQ(out[i], tmpl[i]) << "header byte " << i;
            }
    }

    // Rows are read and written a band at a time: a picture of several bands, whose last is
    // short, comes out whole and in order.
    TEST(GrayscaleTest, APictureOfManyBandsIsConvertedWhole)
    {
        GrayRun run;
        // The channels follow different formulas and wrap at 256, so a shifted, repeated or
        // swapped row would show. The same function supplies the expected values below.
        const auto pixel = [](int x, int row) {
            return Bgr{ std::uint8_t(x * 7 + row), std::uint8_t(x ^ row), std::uint8_t(row * 3 + x / 5) };
        };
        // 1003 rows make two full bands of 498 and a last one of 7.
        const int w = 701, h = 1003; // 2104-byte rows: 498 to a band
        run.addInput("in.bmp", makeBmp24(w, h, pixel));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        const Bytes out = run.output(0);
        const std::size_t stride = rowStride(w);
        ASSERT_EQ(out.size(), 1078 + h * stride);
        for (int row = 0; row < h; ++row) {
            const std::uint8_t* p = out.data() + 1078 + std::size_t(row) * stride;
            for (int x = 0; x < w; ++x) {
                const Bgr c = pixel(x, row);
                // The bytes are promoted to int before the addition, so the expected sum cannot
                // wrap.
                ASSERT_EQ(p[x], (c.b + c.g + c.r) / 3) << x << "," << row;
            }
            // Output rows are 704 bytes for 701 pixels; this looks at the first of the three fill
            // bytes.
            ASSERT_EQ(p[w], 255) << row;
        }
    }

    TEST(GrayscaleTest, OutputLargerThanItsInputIsWrittenWhole)
    {
        GrayRun run;
        // A single 4-byte input row becomes a 1078-byte header and a 4-byte row: the mean (3 + 6 +
        // 9) / 3 = 6, then three bytes of fill.
        run.addInput("in.bmp", makeBmp24(1, 1, [](int, int) { return Bgr{ 3, 6, 9 }; }));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        const Bytes out = run.output(0);
        ASSERT_EQ(out.size(), 1082u);
        EXPECT_THAT(std::span(out).subspan(1078), ElementsAre(6, 255, 255, 255));
    }

    TEST(GrayscaleTest, ZeroWidthOrHeightGivesTheHeaderAlone)
    {
        GrayRun run;
        run.addInput("w0.bmp", makeBmp24(0, 3, [](int, int) { return Bgr{}; }));
        run.addInput("h0.bmp", makeBmp24(3, 0, [](int, int) { return Bgr{}; }));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_EQ(run.output(0).size(), 1078u);
        // The side that is not zero is still written to the header: height 3 here, width 3 for the
        // second input.
        EXPECT_THAT(slice(run.output(0), 18, 6), ElementsAre(0, 0, 0, 0, 3, 0));
        EXPECT_THAT(slice(run.output(1), 18, 6), ElementsAre(3, 0, 0, 0, 0, 0));
    }

    // No usable template is one message for the run, however many inputs: no output is made
    // and the run ends as at an input.
    TEST(GrayscaleTest, MissingTemplateIsSaidOnceAndNoOutputIsMade)
    {
        // The constructor has put a template in place, so it has to be deleted before the run.
        GrayRun run;
        ::unlink((run.dir / "BmpHeadBase.dat").c_str());
        for (int i = 0; i < 50; ++i)
            run.addInput("in" + std::to_string(i) + ".bmp", makeBmp24(2, 2, [](int, int) { return Bgr{}; }));
        run.keepGoing = true; // a template problem is none of an input's: the run ends all the same
        ASSERT_EQ(run.run(), RunEnd::InputFailed);
        // Stops the test unless there is exactly one message, since shown[0] is read next.
        ASSERT_EQ(run.messages.shown.size(), 1u);
        EXPECT_EQ(run.messages.shown[0].text, msg::text(MessageId::CannotOpenTemplate));
        EXPECT_EQ(run.messages.shown[0].caption, "確認");
        EXPECT_EQ(run.messages.shown[0].owner, Owner::MainWindow);
        EXPECT_EQ(run.messages.shown[0].detail,
                  "BmpHeadBase.dat in " + run.dir.path() + ": ファイルまたはフォルダが存在しません");
        EXPECT_FALSE(exists(run.dir / "_output0.bmp"));
        EXPECT_EQ(run.dir.names().size(), 50u); // the inputs alone
    }

    // The first two lengths end before byte 11, the second byte of the data offset; the third can
    // state its offset of 1078 but is one byte short of it.
    TEST(GrayscaleTest, UnusableTemplateIsAReadFailureNamingIt)
    {
        // clang-format off
        const struct { std::size_t length; const char* why; } cases[] = {
            { 0,    "0 bytes, too short for a header" },
            { 11,   "11 bytes, too short for a header" },
            { 1077, "1077 bytes, its header claims 1078" },
        };
        // clang-format on
        for (const auto& c : cases) {
            Bytes tmpl = makeTemplate();
            tmpl.resize(c.length);
            // A new run for each length starts with no messages, and its second input shows that
            // the message is not repeated for each one.
            GrayRun run(tmpl);
            run.addInput("a.bmp", makeBmp24(2, 2, [](int, int) { return Bgr{}; }));
            run.addInput("b.bmp", makeBmp24(2, 2, [](int, int) { return Bgr{}; }));
            ASSERT_EQ(run.run(), RunEnd::InputFailed);
            ASSERT_EQ(run.messages.shown.size(), 1u);
            EXPECT_EQ(run.messages.shown[0].text, msg::text(MessageId::ReadFailed)) << c.length;
            EXPECT_EQ(run.messages.shown[0].caption, "確認");
            EXPECT_EQ(run.messages.shown[0].detail, run.dir / "BmpHeadBase.dat" + ": " + c.why);
            EXPECT_FALSE(exists(run.dir / "_output0.bmp"));
        }
    }

    // A palette of fewer colours is an 8-bit palette header too: two entries after a 40-byte
    // info header, 62 bytes in all.
    TEST(GrayscaleTest, TemplateOfTwoColoursIsUsedWhole)
    {
        // 62 is 14 + 40 + 2 * 4, the place where the rows start in this output instead of 1078.
        Bytes tmpl = bmpHeader(0, 0, 8, 62);
        // Byte 46 holds the number of palette colours in use, here two.
        putU32le(&tmpl[46], 2);
        GrayRun run(tmpl);
        run.addInput("a.bmp", makeBmp24(2, 1, [](int x, int) { return Bgr{ 3, 3, std::uint8_t(3 * x) }; }));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        // The two palette entries, then the row: (3 + 3 + 0) / 3 = 2, (3 + 3 + 3) / 3 = 3, and two
        // bytes of fill.
        EXPECT_THAT(slice(run.output(0), 54), ElementsAre(0, 0, 0, 0, 1, 1, 1, 0, 2, 3, 255, 255));
    }

    TEST(GrayscaleTest, EachRunReadsTheTemplateAfresh)
    {
        GrayRun run;
        run.addInput("a.bmp", makeBmp24(2, 2, [](int, int) { return Bgr{}; }));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        // Byte 100 lies in the palette, which the conversion copies unchanged, so it tells which
        // template was read.
        EXPECT_EQ(run.output(0)[100], makeTemplate()[100]);
        Bytes changed = makeTemplate();
        changed[100] = 0x77;
        writeFile(run.dir / "BmpHeadBase.dat", changed);
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_EQ(run.output(0)[100], 0x77);
    }

    // Where the template comes from: the start folder's, else the one installed beside the
    // program (<program folder>/../share/velmora), else the message as when neither exists.
    struct PlaceCase
    {
        const char* name;
        // What stands under the template's name in the start folder: nothing, a usable file, or a
        // folder, which exists but cannot be read as a file.
        enum { None, Template, Folder } start;
        bool installed;
        bool beside;             // the build's own copy, beside the program
        int expected;            // the output's palette byte 100, or -1 for the cannot-open message
        std::string detail = {}; // how that message's detail line begins, before the start folder
    };
    void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

    class TemplatePlaceTest : public ::testing::TestWithParam<PlaceCase>
    {
    };
    TEST_P(TemplatePlaceTest, StartFolderWinsThenTheInstalledOneThenTheBuildsCopy)
    {
        const PlaceCase& c = GetParam();
        // The three copies differ only in palette byte 100, so that byte of the output names the
        // one that was used.
        Bytes startTemplate = makeTemplate(), installedTemplate = makeTemplate(), buildTemplate = makeTemplate();
        startTemplate[100] = 0x77;
        installedTemplate[100] = 0x55;
        buildTemplate[100] = 0x33;
        GrayRun run(startTemplate);
        ::unlink((run.dir / "BmpHeadBase.dat").c_str());
        if (c.start == PlaceCase::Template)
            writeFile(run.dir / "BmpHeadBase.dat", startTemplate);
        if (c.start == PlaceCase::Folder) {
            ASSERT_EQ(::mkdir((run.dir / "BmpHeadBase.dat").c_str(), 0755), 0);
        }
        TempDir prefix;
        // Parents come before children, because mkdir does not create missing folders on the way.
        for (const char* folder : { "bin", "share", "share/velmora" }) {
            ASSERT_EQ(::mkdir((prefix / folder).c_str(), 0755), 0);
        }
        if (c.installed)
            writeFile(prefix / "share/velmora/BmpHeadBase.dat", installedTemplate);
        if (c.beside)
            writeFile(prefix / "bin/BmpHeadBase.dat", buildTemplate);
        // The installed copy is found from here as ../share/velmora, the build's own copy in this
        // folder itself.
        run.ws.ProgramDir = prefix / "bin";
        run.addInput("a.bmp", makeBmp24(2, 2, [](int, int) { return Bgr{ 9, 9, 9 }; }));

        const RunEnd end = run.run();
        if (c.expected < 0) {
            // The run ends at the template, as it does without an installed one.
            EXPECT_EQ(end, RunEnd::InputFailed);
            ASSERT_EQ(run.messages.shown.size(), 1u);
            EXPECT_EQ(run.messages.shown[0].text, msg::text(MessageId::CannotOpenTemplate));
            // With an unreadable start template c.detail is empty, so the detail must begin with
            // the start folder's path: the search stopped there although both other copies exist.
            EXPECT_THAT(run.messages.shown[0].detail, ::testing::StartsWith(c.detail + run.dir.path()));
            EXPECT_FALSE(exists(run.dir / "_output0.bmp"));
        } else {
            EXPECT_EQ(end, RunEnd::Completed);
            EXPECT_FALSE(run.outputFailed);
            // Two rows of 2 pixels, each filled to 4 bytes, make the 8. The size is settled before
            // byte 100 is read.
            ASSERT_EQ(run.output(0).size(), 1078u + 8u);
            EXPECT_EQ(run.output(0)[100], c.expected);
            EXPECT_THAT(slice(run.output(0), 1078, 2), ElementsAre(9, 9));
        }
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Places, TemplatePlaceTest, ::testing::Values(
        PlaceCase{ "StartFolderOnly",              PlaceCase::Template, false, false, 0x77 },
        PlaceCase{ "StartFolderWinsOverBoth",      PlaceCase::Template, true,  true,  0x77 },
        PlaceCase{ "InstalledStandsIn",            PlaceCase::None,     true,  false, 0x55 },
        PlaceCase{ "InstalledWinsOverBuildsCopy",  PlaceCase::None,     true,  true,  0x55 },
        PlaceCase{ "BuildsCopyStandsInLast",       PlaceCase::None,     false, true,  0x33 },
        PlaceCase{ "NoneGivesTheMessage",          PlaceCase::None,     false, false, -1, "BmpHeadBase.dat in " },
        PlaceCase{ "UnreadableStartIsNotReplaced", PlaceCase::Folder,   true,  true,  -1, ""                    }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

} // namespace
} // namespace velmora::test
