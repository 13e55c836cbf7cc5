// What the progress port hears of a run, and a stop asked for through it.

#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"

#include <functional>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

    struct RecordingProgress : ProgressPort
    {
        struct Call
        {
            std::int64_t input, inputs;
            std::string name;
            std::uint64_t tiles, tilesTotal, written;
        };
        std::vector<Call> calls;
        // Answers each call; while it gives true the run goes on, else the stop is asked for
        // as the window's Stop button asks, between outputs.
        std::function<bool(const Call&)> answer;
        StopRequest* stop = nullptr;
        void advance(const RunProgress& w) override
        {
            calls.push_back({ w.input, w.inputs, std::string(w.name), w.tiles, w.tilesTotal, w.written });
            if (answer && !answer(calls.back()))
                stop->request();
        }
    };

    struct ProgressRun : Harness
    {
        TempDir dir;
        RecordingProgress recorder;
        ProgressRun(RunMode mode)
        {
            settings.settings.mode = mode;
            settings.settings.Dir = dir / "out";
            std::filesystem::create_directory(settings.settings.Dir);
            writeFile(dir / "BmpHeadBase.dat", makeTemplate());
            ws.StartDir = dir.path();
            progress = &recorder;
            recorder.stop = &stop;
            announceStop = true;
        }
        void addInput(const std::string& name, const Bytes& bytes)
        {
            writeFile(dir / name, bytes);
            list.add(dir / name);
        }
        std::vector<std::string> outputs() const
        {
            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
                names.push_back(e.path().filename().string());
            return names;
        }
    };

    Bytes gray8(int w, int h)
    {
        return makeBmp8(w, h, [](int x, int y) { return std::uint8_t(x * 7 + y); });
    }

    TEST(ProgressTest, HearsEveryInputBeforeItIsRead)
    {
        ProgressRun run(RunMode::toGray);
        for (const char* name : { "a.bmp", "b.bmp", "c.bmp" })
            run.addInput(name, makeBmp24(5, 3, [](int, int) { return Bgr{ 1, 2, 3 }; }));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        ASSERT_EQ(run.recorder.calls.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& c = run.recorder.calls[i];
            EXPECT_EQ(c.input, std::int64_t(i)); // finished before this one
            EXPECT_EQ(c.inputs, 3);
            EXPECT_EQ(c.written, i);
        }
        // Each call names the input about to be read, not the one before it.
        EXPECT_EQ(run.recorder.calls[0].name, run.dir / "a.bmp");
        EXPECT_EQ(run.recorder.calls[2].name, run.dir / "c.bmp");
    }

    struct GridCase
    {
        const char* name;
        int width, height;
        const char *cropX, *cropY, *zoomMax;
        std::uint64_t total; // tiles of every level
    };
    void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

    using TileProgressTest = ::testing::TestWithParam<GridCase>;

    // One call before every tile, counting the tiles written so far against the grid's total,
    // which is known before the first.
    TEST_P(TileProgressTest, CountsEveryTileAgainstTheGridsTotal)
    {
        const GridCase& c = GetParam();
        ProgressRun run(RunMode::CropImg);
        run.settings.settings.cropX = c.cropX;
        run.settings.settings.cropY = c.cropY;
        run.settings.settings.zoommax = c.zoomMax;
        run.addInput("in.bmp", gray8(c.width, c.height));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_EQ(run.outputs().size(), c.total);
        std::uint64_t next = 0;
        for (const auto& call : run.recorder.calls) {
            if (call.tilesTotal == 0)
                continue; // the call before the input
            EXPECT_EQ(call.tilesTotal, c.total);
            EXPECT_EQ(call.tiles, next++);
        }
        EXPECT_EQ(next, c.total);
    }

    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Grids, TileProgressTest, ::testing::Values(
        GridCase{ "TwoLevels",         160, 120, "80", "60", "3",  5 },
        GridCase{ "OddSizesFiveLevels", 37,  23, "5",  "4",  "9",  35 + 24 + 15 + 8 + 3 },
        GridCase{ "ThirtyTwoLevels",    64,  64, "2",  "2",  "40", 32 * 33 * 65 / 6 },
        GridCase{ "OneRowOfTiles",      50,   7, "10", "7",  "3",  5 },
        GridCase{ "NoGrid",              9,   9, "10", "10", "3",  0 }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    struct StopCase
    {
        const char* name;
        RunMode mode;
        std::size_t stopAtCall; // the call that answers "stop"
        std::size_t outputs;    // files in the output folder after the stop
        const char* where;      // the stopped box's first detail line
    };
    void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

    using ProgressStopTest = ::testing::TestWithParam<StopCase>;

    // A stop ends the run between outputs: what was written stays whole, nothing further is
    // created, and one box says where the run stopped instead of 実行終了.
    TEST_P(ProgressStopTest, EndsBetweenOutputsWithNothingCut)
    {
        const StopCase& c = GetParam();
        ProgressRun run(c.mode);
        run.settings.settings.cropX = "4";
        run.settings.settings.cropY = "4";
        for (const char* name : { "a.bmp", "b.bmp", "c.bmp" })
            run.addInput(name,
                         c.mode == RunMode::toGray ? makeBmp24(8, 8,
                                                               [](int, int) {
                                                                   return Bgr{ 9, 9, 9 };
                                                               })
                                                   : gray8(8, 8));
        run.recorder.answer = [&](const RecordingProgress::Call&) { return run.recorder.calls.size() < c.stopAtCall; };
        ASSERT_EQ(run.run(), RunEnd::Stopped);
        EXPECT_EQ(run.recorder.calls.size(), c.stopAtCall); // not asked again after the stop
        EXPECT_EQ(run.outputs().size(), c.outputs);
        for (const std::string& name : run.outputs()) {
            const Bytes out = readFile(run.dir / ("out/" + name));
            ASSERT_GE(out.size(), 6u);
            EXPECT_EQ(out.size(), std::size_t(out[2] | out[3] << 8 | out[4] << 16)) << name; // whole
        }
        ASSERT_EQ(run.messages.shown.size(), 1u);
        EXPECT_EQ(run.messages.shown[0].text, msg::text(MessageId::RunStopped));
        EXPECT_EQ(run.messages.shown[0].caption, "確認");
        EXPECT_EQ(run.messages.shown[0].owner, Owner::MainWindow);
        const std::string& detail = run.messages.shown[0].detail;
        EXPECT_EQ(detail.substr(0, detail.find('\n')), c.where);
    }

    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Modes, ProgressStopTest, ::testing::Values(
        StopCase{ "GrayBeforeTheFirst",      RunMode::toGray,        1, 0, "書き込み 0 件、スキップ 0 件、失敗 0 件" },
        StopCase{ "GrayAfterTwo",            RunMode::toGray,        3, 2, "中止した位置: 2/3 件目 b.bmp の後" },
        StopCase{ "ReduceAfterOne",          RunMode::planeminimize, 2, 1, "中止した位置: 1/3 件目 a.bmp の後" },
        // No report for a histogram that covers only some inputs.
        StopCase{ "HistogramAfterTwo",       RunMode::Histgram,      3, 0, "中止した位置: 2/3 件目 b.bmp の後" },
        // 8 x 8 in 4 x 4 tiles, zoom 3: 4 + 1 tiles an input; the call before the input, then
        // one before each tile. A stop among an input's tiles says so: that input is not done.
        StopCase{ "TilesInsideTheFirst",     RunMode::CropImg,       4, 2,
                  "中止した位置: 1/3 件目 a.bmp の途中 (タイル 2/5 枚の後)" },
        StopCase{ "TilesInsideTheSecond",    RunMode::CropImg,       10, 7,
                  "中止した位置: 2/3 件目 b.bmp の途中 (タイル 2/5 枚の後)" }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    TEST(ProgressTest, StoppedDetailSaysWhereAndHowMuch)
    {
        RunProgress where;
        where.input = 3;
        where.inputs = 12;
        where.name = "/photos/p_0003.bmp";
        where.written = 5;
        where.skipped = 2;
        EXPECT_EQ(runStoppedDetail(where, false, 1),
                  "中止した位置: 3/12 件目 p_0003.bmp の後\n書き込み 5 件、スキップ 2 件、失敗 1 件");
    }

} // namespace
} // namespace velmora::test
