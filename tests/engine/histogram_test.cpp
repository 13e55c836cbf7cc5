/*
 * Checks the histogram at three depths: the divisor text and the clipping of one block, then
 * ShowHistogram over counts set by hand, then whole runs that read BMP files from disk. Show
 * builds the request and context for a direct call, while HistogramRun goes through the run
 * harness; both leave counts, canvas, messages and the report _histgram.txt for the test to
 * compare. The expected side is rebuilt separately by expectedReport for the text and by bar for
 * one column of pixels, which blueRows reads back from the canvas. Settings, counts and fake
 * failures must be in place before run is called, because the request is made from the settings
 * there.
 */
#include "engine/input/bmp_layout.h"
#include "engine/ops/histogram.h"
#include "engine/output/image_canvas.h"
#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace velmora::test {
namespace {

    using ::testing::Each;
    using ::testing::ElementsAre;
    using ::testing::Field;
    using ::testing::HasSubstr;

    using Counts = std::array<std::uint64_t, 256>;

    // Spreads a sparse list over all 256 values; a value not listed counts 0. Keys must lie in 0
    // to 255, since the index is not checked.
    Counts countsOf(const std::map<int, std::uint64_t>& nonZero)
    {
        Counts c{};
        for (const auto& [value, n] : nonZero)
            c[std::size_t(value)] = n;
        return c;
    }

    // Takes its own copy of the bytes, so the tail can be appended without touching the caller's
    // file image.
    Bytes with(Bytes b, std::initializer_list<std::uint8_t> tail)
    {
        b.insert(b.end(), tail);
        return b;
    }

    // The number is cut to its low eight bits: 300 - 256 = 44, 999 - 3 × 256 = 231, and -1 wraps
    // to 255. Text that is not wholly a number gives 1, so "2x" is 1 and not 2. Multiples of 256
    // do come out as 0, which the block painter below has to cope with.
    TEST(HistogramDivisorTest, LowEightBitsOfTheScalingText)
    {
        // clang-format off
        const std::pair<const char*, int> cases[] = {
            { "1", 1 }, { "257", 1 }, { "", 1 }, { "abc", 1 }, { "2x", 1 },
            { "255", 255 }, { "300", 44 }, { "999", 231 }, { "-1", 255 }, { "-99", 157 },
            { "0", 0 }, { "256", 0 }, { "512", 0 }, { "768", 0 } };
        // clang-format on
        for (const auto& [text, divisor] : cases)
            EXPECT_EQ(histogramDivisor(text), divisor) << '"' << text << '"';
    }

    // Records the rectangles asked for, to see the clipping FillGraphRect does itself.
    struct RecordingCanvas : GraphCanvas
    {
        // Right and bottom are exclusive, so the block covers right - left columns and bottom -
        // top rows. The defaulted comparison is what ElementsAre uses.
        struct Fill
        {
            Rgb colour;
            int left, top, right, bottom;
            bool operator==(const Fill&) const = default;
        };
        std::vector<Fill> fills;
        // The size FillGraphRect has to clip against. The arguments of fillRect are stored as they
        // arrive, so an edge outside 513 × 353 would show up in the comparison instead of being
        // hidden by the canvas.
        int width() const override { return 513; }
        int height() const override { return 353; }
        void fillRect(Rgb colour, int left, int top, int right, int bottom) override
        {
            fills.push_back({ colour, left, top, right, bottom });
        }
    };
    // GoogleTest finds this by argument-dependent lookup and prints the edges instead of raw bytes
    // when a case fails.
    void PrintTo(const RecordingCanvas::Fill& f, std::ostream* os)
    {
        *os << "{" << f.left << ", " << f.top << ", " << f.right << ", " << f.bottom << "}";
    }

    // One call and its outcome. h is the count before division and 64 bits wide, so the largest
    // case, UINT64_MAX, would expose any narrowing to a smaller type on the way to a row number.
    struct RectCase
    {
        const char* name;
        std::int32_t x, y, w;
        std::uint64_t h;
        std::uint8_t divisor;
        std::optional<RecordingCanvas::Fill> fill; // nothing: no fill at all
    };
    void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

    class FillGraphRectTest : public ::testing::TestWithParam<RectCase>
    {
    };
    TEST_P(FillGraphRectTest, PaintsTheBlockClippedToThePicture)
    {
        const RectCase& c = GetParam();
        RecordingCanvas canvas;
        // With y = 10 the exclusive bottom edge is 354 - 10 = 344; a count of 100 with divisor 7
        // gives 14 whole rows, so the top is 330. With y = 0 the edge would be 354 and is cut to
        // 353 while the top stays at 351, which leaves two of three rows.
        FillGraphRect(canvas, kBlue, c.x, c.y, c.w, c.h, c.divisor);
        if (c.fill) {
            EXPECT_THAT(canvas.fills, ElementsAre(*c.fill));
        } else {
            // An empty block must cause no call at all; a call with an empty rectangle would fail
            // here.
            EXPECT_TRUE(canvas.fills.empty());
        }
    }
    // Rows count from 0 at the top of 353; a block standing on row y (1 = bottom) ends at 353 - y.
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Blocks, FillGraphRectTest, ::testing::Values(
        RectCase{ "Mark",                   4,   9, 2, 1,          1,   RecordingCanvas::Fill{ kBlue, 4, 344, 6, 345 } },
        RectCase{ "BarOfHundred",           4,  10, 2, 100,        1,   RecordingCanvas::Fill{ kBlue, 4, 244, 6, 344 } },
        RectCase{ "DivisorTruncates",       4,  10, 2, 100,        7,   RecordingCanvas::Fill{ kBlue, 4, 330, 6, 344 } },
        RectCase{ "CountBelowDivisor",      4,  10, 2, 6,          7,   std::nullopt },
        RectCase{ "ZeroCount",              4,  10, 2, 0,          1,   std::nullopt },
        RectCase{ "DivisorZeroIs256",       4,  10, 2, 512,        0,   RecordingCanvas::Fill{ kBlue, 4, 342, 6, 344 } },
        RectCase{ "ExactlyToTheTop",        4,  10, 2, 344,        1,   RecordingCanvas::Fill{ kBlue, 4, 0, 6, 344 } },
        RectCase{ "CutAtTheTop",            4,  10, 2, 345,        1,   RecordingCanvas::Fill{ kBlue, 4, 0, 6, 344 } },
        RectCase{ "Largest64BitCount",      4,  10, 2, UINT64_MAX, 1,   RecordingCanvas::Fill{ kBlue, 4, 0, 6, 344 } },
        RectCase{ "PastTheRightEdge",     512,  10, 2, 3,          1,   RecordingCanvas::Fill{ kBlue, 512, 341, 513, 344 } },
        RectCase{ "WhollyRight",          513,  10, 2, 3,          1,   std::nullopt },
        RectCase{ "LeftOfThePicture",      -2,  10, 2, 3,          1,   std::nullopt },
        RectCase{ "BelowThePicture",        0,   0, 2, 3,          1,   RecordingCanvas::Fill{ kBlue, 0, 351, 2, 353 } },
        RectCase{ "AboveThePicture",        0, 400, 2, 3,          1,   std::nullopt }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    // ShowHistogram over given counts, with a report folder of its own.
    struct Show
    {
        TempDir dir;
        WorkingState ws;
        FaultyFiles files;
        RecordingMessages messages;
        MutableSettings settings;
        ImageCanvas canvas{ kGraphWidth, kGraphHeight };
        // Copied out of the context, which lives only as long as one call of run.
        bool outputFailed = false;

        Show() { settings.settings.Dir = dir.path(); }
        // Makes a fresh request and context from the current settings on each call. A null canvas
        // asks for the report alone.
        void run(GraphCanvas* on)
        {
            RunContext ctx(files, messages, settings);
            const RunRequest request = RunRequest::fromSettings(settings.settings);
            ctx.outputDir = request.outputDir;
            ShowHistogram(request, ws.ColorNum, ctx, on);
            outputFailed = ctx.outputFailed();
        }
        void run() { run(&canvas); }
        // Reads from dir and not from the folder in the settings, so it does not follow a test
        // that points Dir elsewhere.
        std::string report() const
        {
            const Bytes b = readFile(dir / "_histgram.txt");
            return std::string(b.begin(), b.end());
        }
    };

    // The report as it should be to the byte: 256 lines ending in CR LF, then the total with no
    // line end. The total is summed in 64 bits, as the counts themselves may pass 32.
    std::string expectedReport(const Counts& counts)
    {
        std::string r;
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < 256; ++i) {
            r += "COLORNUM[" + std::to_string(i) + "]=" + std::to_string(counts[i]) + "\r\n";
            total += counts[i];
        }
        return r + "ALL PIXEL = " + std::to_string(total);
    }

    // Column x as drawn: true where it is blue; checks the rest is white but the red mark.
    std::vector<bool> blueRows(const ImageCanvas& c, int x)
    {
        std::vector<bool> blue;
        for (int y = 0; y < c.height(); ++y) {
            const Rgb p = c.pixel(x, y);
            blue.push_back(p == kBlue);
            // Row 344 is tested before the blue test below, so a bar reaching down into the red
            // line fails. The line spans columns 0 to 511, the 256 values at two columns each, and
            // column 512 stays white.
            if (y == 344) {
                EXPECT_EQ(p, x < 512 ? kRed : kWhite) << x << "," << y;
            } else if (p != kBlue) {
                EXPECT_EQ(p, kWhite) << x << "," << y;
            }
        }
        return blue;
    }
    // The rows 344 - q to 343 and nothing else.
    std::vector<bool> bar(int q)
    {
        std::vector<bool> blue(353, false);
        // A bar of 100 covers rows 244 to 343. Anything above 344 would start at a negative row,
        // so it is held at row 0, just as the graph cuts it at the top; q = 0 leaves the loop
        // empty.
        for (int y = std::max(344 - q, 0); y < 344; ++y)
            blue[std::size_t(y)] = true;
        return blue;
    }

    TEST(ShowHistogramTest, AllZeroGivesTheRedLineAndAReportOfZeros)
    {
        Show s;
        s.run();
        for (int y = 0; y < 353; ++y)
            for (int x = 0; x < 513; ++x)
                ASSERT_EQ(s.canvas.pixel(x, y), y == 344 && x <= 511 ? kRed : kWhite) << x << "," << y;
        const std::string r = s.report();
        EXPECT_EQ(r, expectedReport({}));
        // Spelled out literally, so that a mistake in expectedReport cannot agree with the same
        // mistake in the report.
        EXPECT_EQ(r.substr(0, 30), "COLORNUM[0]=0\r\nCOLORNUM[1]=0\r\n");
        EXPECT_THAT(r, HasSubstr("\r\nCOLORNUM[255]=0\r\nALL PIXEL = 0"));
        EXPECT_EQ(r.substr(r.size() - 13), "ALL PIXEL = 0"); // no line end after the total
        EXPECT_TRUE(s.messages.shown.empty());
        EXPECT_FALSE(s.outputFailed);
    }

    TEST(ShowHistogramTest, ReportHoldsEveryCountAndTheTotalInFull)
    {
        Show s;
        s.ws.ColorNum[7] = 1234;
        s.ws.ColorNum[10] = 10;
        // The largest signed 32-bit number, followed by one that does not fit in 32 bits even
        // unsigned. The total, 1234 + 10 + 2147483647 + 5000000000 = 7147484891, needs 64 bits
        // too.
        s.ws.ColorNum[254] = 2147483647;
        s.ws.ColorNum[255] = 5'000'000'000;
        s.run(nullptr);
        const std::string r = s.report();
        EXPECT_EQ(r, expectedReport(s.ws.ColorNum));
        EXPECT_THAT(r, HasSubstr("\r\nCOLORNUM[6]=0\r\nCOLORNUM[7]=1234\r\nCOLORNUM[8]=0\r\n"));
        EXPECT_THAT(r, HasSubstr("\r\nCOLORNUM[254]=2147483647\r\nCOLORNUM[255]=5000000000\r\nALL "));
        EXPECT_TRUE(r.ends_with("\r\nALL PIXEL = 7147484891"));
    }

    TEST(ShowHistogramTest, BarsStandOnTheRedLineAndAreCutAtTheTop)
    {
        Show s;
        s.ws.ColorNum[0] = 1;
        s.ws.ColorNum[1] = 100;
        s.ws.ColorNum[2] = 343;
        s.ws.ColorNum[3] = 344;
        // Far more than the picture's height: the bar must look exactly like the one for 344, the
        // first count that reaches the top.
        s.ws.ColorNum[4] = 3'000'000'000;
        s.ws.ColorNum[255] = 20;
        s.settings.settings.log = false;
        s.run();
        // Pairs of a left column and its rows. Value v starts at column 2v, so 510 belongs to
        // value 255, and 10 to value 5, which has no count.
        const std::pair<int, int> columns[] = { { 0, 1 },   { 2, 100 }, { 4, 343 },  { 6, 344 },
                                                { 8, 344 }, { 10, 0 },  { 510, 20 }, { 512, 0 } };
        for (const auto& [x, q] : columns) {
            EXPECT_EQ(blueRows(s.canvas, x), bar(q)) << "column " << x;
            // The second column of a bar must match the first. Column 512 is the last of the
            // picture and has no neighbour to read.
            if (x < 512) {
                EXPECT_EQ(blueRows(s.canvas, x + 1), bar(q)) << "column " << x + 1;
            }
        }
    }

    // 511 is picked to tell neighbouring divisors apart: 511 / 255 gives 2 rows but 511 / 256 only
    // 1, and rounding up instead of truncating would give 2 there as well. Divisor 44 gives 11,
    // and divisor 1 gives 511, cut to 344.
    struct ScaleCase
    {
        const char* name;
        const char* scalling;
        int rows; // of a bar of 511
    };
    void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

    class ShowHistogramScaleTest : public ::testing::TestWithParam<ScaleCase>
    {
    };
    TEST_P(ShowHistogramScaleTest, OnlyTheBarsAreDivided)
    {
        const ScaleCase& c = GetParam();
        Show s;
        s.ws.ColorNum[3] = 511;
        s.settings.settings.scalling = c.scalling;
        s.run();
        EXPECT_EQ(blueRows(s.canvas, 6), bar(c.rows));
        EXPECT_EQ(blueRows(s.canvas, 7), bar(c.rows));
        // Column 8 is the first of value 4, which has no count, so the bar for 3 must stop after
        // two columns.
        EXPECT_EQ(blueRows(s.canvas, 8), bar(0));
        EXPECT_THAT(s.report(), HasSubstr("COLORNUM[3]=511\r\n")); // the report is never scaled
        EXPECT_TRUE(s.messages.shown.empty());
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Texts, ShowHistogramScaleTest, ::testing::Values(
        ScaleCase{ "One",            "1",   344 },
        ScaleCase{ "TwoFiftySeven",  "257", 344 },
        ScaleCase{ "Empty",          "",    344 },
        ScaleCase{ "NotANumber",     "x",   344 },
        ScaleCase{ "ThreeHundred",   "300", 11 },  // 44
        ScaleCase{ "MinusOne",       "-1",  2 },   // 255
        ScaleCase{ "Zero",           "0",   1 },   // 256
        ScaleCase{ "TwoFiftySix",    "256", 1 },
        ScaleCase{ "SevenSixtyEight","768", 1 }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    struct DrawCase
    {
        const char* name;
        GraphScale scale;
        std::map<int, std::uint64_t> counts;
        // Keyed by pixel value like counts, not by column.
        std::map<int, int> rows; // of each bar drawn; the others none
    };
    void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

    class DrawHistogramScaleTest : public ::testing::TestWithParam<DrawCase>
    {
    };
    // Every pixel of the graph, at a scale chosen on the canvas: ShowHistogram asks the canvas,
    // the report stays as it is, and the divisor (3) plays no part.
    TEST_P(DrawHistogramScaleTest, DrawsEveryPixel)
    {
        const DrawCase& c = GetParam();
        Show s;
        // The scale belongs to the canvas, so the canvas is replaced before the run; the request
        // carries only the divisor text.
        s.canvas = ImageCanvas(kGraphWidth, kGraphHeight, c.scale);
        s.ws.ColorNum = countsOf(c.counts);
        // Under Fit and Log this text must change nothing: a count of 500 against a tallest of
        // 1000 stays 172 rows, and 1 gives 0.344, raised to 1. Under GraphScale::Divisor it does
        // count: 5 / 3 = 1, 6 / 3 = 2, and 1500 / 3 = 500 is cut to 344.
        s.settings.settings.scalling = "3";
        s.run();
        for (int x = 0; x < kGraphWidth; ++x) {
            // Both columns of a bar share x / 2. A value missing from rows must show no blue, and
            // neither may the last column, 512.
            const auto rows = c.rows.find(x / 2);
            ASSERT_EQ(blueRows(s.canvas, x), bar(x < 512 && rows != c.rows.end() ? rows->second : 0)) << "column " << x;
        }
        EXPECT_EQ(s.report(), expectedReport(s.ws.ColorNum));
    }
    // Fit: 344 × count / tallest; log: 344 × ln(1 + count) / ln(1 + tallest); both rounded, and
    // never under one row for a count above 0.
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Scales, DrawHistogramScaleTest, ::testing::Values(
        DrawCase{ "Fit", GraphScale::Fit,
                  { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 5 }, { 10, 500 }, { 20, 999 }, { 30, 1000 } },
                  { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 2 }, { 10, 172 }, { 20, 344 }, { 30, 344 } } },
        DrawCase{ "Log", GraphScale::Log,
                  { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 5 }, { 10, 500 }, { 20, 999 }, { 30, 1000 } },
                  { { 1, 35 }, { 2, 55 }, { 3, 69 }, { 4, 89 }, { 10, 310 }, { 20, 344 }, { 30, 344 } } },
        DrawCase{ "FitPast2To63", GraphScale::Fit,
                  { { 0, 1ull << 63 }, { 128, 1ull << 62 }, { 255, 1 } },
                  { { 0, 344 }, { 128, 172 }, { 255, 1 } } },
        DrawCase{ "LogPast2To63", GraphScale::Log,
                  { { 0, 1ull << 63 }, { 128, 1ull << 62 }, { 255, 1 } },
                  { { 0, 344 }, { 128, 339 }, { 255, 5 } } },
        DrawCase{ "FitOfNothing", GraphScale::Fit, {}, {} },
        DrawCase{ "LogOfNothing", GraphScale::Log, {}, {} },
        DrawCase{ "DivisorCutsAtTheTop", GraphScale::Divisor,
                  { { 1, 5 }, { 2, 6 }, { 3, 1500 } },
                  { { 1, 1 }, { 2, 2 }, { 3, 344 } } }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    TEST(ShowHistogramTest, WithoutCanvasOnlyTheReportIsWritten)
    {
        Show s;
        s.ws.ColorNum[1] = 2;
        s.run(nullptr);
        EXPECT_EQ(s.report(), expectedReport(s.ws.ColorNum));
        // A drawn graph has white or blue here, never 0, so this tells an untouched canvas from a
        // drawn one.
        EXPECT_EQ(s.canvas.pixel(0, 0), Rgb(0)); // untouched
    }

    TEST(ShowHistogramTest, ReportThatCannotOpenStillGetsTheWholeGraph)
    {
        Show s;
        writeFile(s.dir / "file", { 1 });
        s.settings.settings.Dir = s.dir / "file"; // a folder path through a regular file
        s.ws.ColorNum[0] = 50;
        s.run();
        // One message for the failed opening, then one for each write tried after it: 256 value
        // lines and the total. The failure does not cut the writing short.
        ASSERT_EQ(s.messages.shown.size(), 1u + 257u);
        EXPECT_EQ(s.messages.shown[0].text, msg::text(MessageId::CannotOpenReport));
        EXPECT_EQ(s.messages.shown[0].caption, "ErrorIniSave()");
        for (std::size_t i = 1; i < s.messages.shown.size(); ++i) {
            ASSERT_EQ(s.messages.shown[i].text, msg::text(MessageId::WriteFailed)) << i;
            ASSERT_EQ(s.messages.shown[i].caption, "ErroeIniSave()") << i;
        }
        EXPECT_THAT(s.messages.shown, Each(Field(&Shown::owner, Owner::None)));
        // The bar and the end of the red line together show that drawing went on to the last value
        // after all those messages.
        EXPECT_EQ(blueRows(s.canvas, 0), bar(50));
        EXPECT_EQ(s.canvas.pixel(511, 344), kRed);
        EXPECT_TRUE(s.outputFailed);
    }

    TEST(ShowHistogramTest, AFailedFlushLeavesNoReport)
    {
        // A fake failure stores half of its line, and the next flush writes the line again
        // whole: what is on disk then is no report, so none is kept.
        Show s;
        // Must be set before run, which passes this same object to the context.
        s.files.failWriteAt = 5;
        s.ws.ColorNum[5] = 77;
        s.run();
        // The failure is reported once, and leaving no report behind adds no message of its own.
        ASSERT_EQ(s.messages.shown.size(), 1u);
        EXPECT_EQ(s.messages.shown[0].caption, "ErroeIniSave()");
        EXPECT_TRUE(s.outputFailed);
        EXPECT_FALSE(exists(s.dir / "_histgram.txt"));
        EXPECT_EQ(s.canvas.pixel(10, 344), kRed); // the graph is drawn all the same
    }

    // A histogram run in a folder of its own.
    struct HistogramRun : Harness
    {
        TempDir dir;
        ImageCanvas canvas{ kGraphWidth, kGraphHeight };
        HistogramRun()
        {
            settings.settings.mode = RunMode::Histgram;
            settings.settings.Dir = dir.path();
        }
        // Writes the file and appends it to the list, so inputs stand in the order of the calls.
        // With isSelected false the file exists and is listed but must not be counted.
        void addInput(const std::string& name, const Bytes& bytes, bool isSelected = true)
        {
            writeFile(dir / name, bytes);
            list.add(dir / name, isSelected);
        }
        std::string report() const
        {
            const Bytes b = readFile(dir / "_histgram.txt");
            return std::string(b.begin(), b.end());
        }
    };

    TEST(HistogramRunTest, FilesOfDifferentLayoutsAreSummed)
    {
        HistogramRun run;
        run.addInput("a.bmp", makeBmp8(6, 2, [](int, int) { return std::uint8_t(1); }));
        run.addInput("skipped.bmp", makeBmp8(4, 4, [](int, int) { return std::uint8_t(9); }), false);
        // Each of the five rows holds 0, 1, 2, so each value counts 5. The byte appended after
        // them is counted as one more pixel of value 2.
        run.addInput("b.bmp", with(makeBmp8WithHeader(3, 5, 1024, [](int x, int) { return std::uint8_t(x); }), { 2 }));
        ASSERT_EQ(run.run(&run.canvas), RunEnd::Completed);
        // Value 1 gets the 6 × 2 pixels of the first file and 5 from the other. Value 9 must be
        // absent, as its file is not selected.
        const Counts expected = countsOf({ { 0, 5 }, { 1, 12 + 5 }, { 2, 5 + 1 } });
        EXPECT_EQ(run.ws.ColorNum, expected);
        EXPECT_EQ(run.report(), expectedReport(expected));
        EXPECT_EQ(blueRows(run.canvas, 2), bar(17));
        EXPECT_FALSE(run.outputFailed);

        // The next run starts from zero.
        run.list.selected = { false, false, true };
        ASSERT_EQ(run.run(&run.canvas), RunEnd::Completed);
        // Only the third file ran, so the 12 pixels of the first must be gone from value 1.
        EXPECT_EQ(run.ws.ColorNum, countsOf({ { 0, 5 }, { 1, 5 }, { 2, 6 } }));
    }

    TEST(HistogramRunTest, NothingSelectedStillDrawsAndReports)
    {
        HistogramRun run;
        run.addInput("a.bmp", makeBmp8(4, 4, [](int, int) { return std::uint8_t(3); }), false);
        run.ws.ColorNum[3] = 99; // a previous run's count is cleared
        ASSERT_EQ(run.run(&run.canvas), RunEnd::Completed);
        EXPECT_EQ(run.canvas.pixel(0, 344), kRed);
        // The lowest row of the bar for value 3: blue here would mean the old 99 had been drawn.
        EXPECT_EQ(run.canvas.pixel(6, 343), kWhite);
        EXPECT_EQ(run.canvas.pixel(512, 0), kWhite);
        EXPECT_EQ(run.report(), expectedReport({}));
        ASSERT_EQ(run.messages.shown.size(), 1u);
        EXPECT_EQ(run.messages.shown[0].text, msg::text(MessageId::RunOver));
    }

    // Two runs with the log off: the first must not create a report, the second must leave an
    // existing one byte for byte.
    TEST(HistogramRunTest, WithoutLogNoReportIsTouched)
    {
        HistogramRun run;
        run.settings.settings.log = false;
        run.addInput("a.bmp", makeBmp8(4, 4, [](int, int) { return std::uint8_t(3); }));
        ASSERT_EQ(run.run(&run.canvas), RunEnd::Completed);
        EXPECT_FALSE(exists(run.dir / "_histgram.txt"));

        writeFile(run.dir / "_histgram.txt", { 'o', 'l', 'd' });
        ASSERT_EQ(run.run(&run.canvas), RunEnd::Completed);
        EXPECT_EQ(run.report(), "old");
        // 4 × 4 pixels from one run; 32 rows would mean the two runs had been added together.
        EXPECT_EQ(blueRows(run.canvas, 6), bar(16)); // the graph is drawn all the same
        EXPECT_THAT(run.messages.shown, Each(Field(&Shown::text, msg::text(MessageId::RunOver))));
    }

    TEST(HistogramRunTest, ReportNeverReplacesAnInputOfTheRun)
    {
        HistogramRun run;
        const Bytes input = makeBmp8(4, 4, [](int, int) { return std::uint8_t(3); });
        // Puts the input at the very path the report would be written to.
        run.addInput("_histgram.txt", input);
        ASSERT_EQ(run.run(&run.canvas), RunEnd::Completed);
        EXPECT_EQ(readFile(run.dir / "_histgram.txt"), input);
        // The refusal comes first and the end-of-run message after it: the run still completes and
        // draws its graph, and only outputFailed records that the report was not written.
        ASSERT_EQ(run.messages.shown.size(), 2u);
        EXPECT_EQ(run.messages.shown[0].text, msg::text(MessageId::OutputIsInput));
        EXPECT_EQ(run.messages.shown[0].caption, "確認");
        EXPECT_EQ(run.messages.shown[1].text, msg::text(MessageId::RunOver));
        EXPECT_EQ(blueRows(run.canvas, 6), bar(16));
        EXPECT_TRUE(run.outputFailed);
    }

    TEST(HistogramRunTest, RunThatStopsAtAnInputDrawsNothing)
    {
        HistogramRun run;
        writeFile(run.dir / "_histgram.txt", { 'o', 'l', 'd' });
        run.addInput("a.bmp", makeBmp8(4, 4, [](int, int) { return std::uint8_t(3); }));
        // A 24-bit image ends the run with InputFailed. It stands second, so an input has already
        // been read by then and a partial result could have been shown.
        run.addInput("rgb.bmp", makeBmp24(2, 2, [](int, int) { return Bgr{}; }));
        ASSERT_EQ(run.run(&run.canvas), RunEnd::InputFailed);
        EXPECT_EQ(run.canvas.pixel(0, 344), Rgb(0));
        // The old report must survive as well: neither half of the output may come from a run that
        // did not finish.
        EXPECT_EQ(run.report(), "old");
    }

} // namespace
} // namespace velmora::test
