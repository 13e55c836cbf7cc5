/*
 * Runs the tile mode end to end on generated 8-bit bitmaps and checks the files it leaves in a
 * folder. A TileRun sets the mode, folder and sizes, takes inputs through addInput(), is started
 * with run(), and is then read back through outputs(). Successful runs are compared with
 * referenceTiles(), which works from the same input bytes and settings. The remaining tests give
 * settings that yield no tile, or make a create or a write fail, and check which tiles, messages
 * and failure flag are left.
 */
#include "engine/input/bmp_layout.h"
#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/reference_ops.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>

namespace velmora::test {
namespace {

    using ::testing::ElementsAre;
    using ::testing::Field;
    using ::testing::IsEmpty;

    // A tile run in a folder of its own; outputs go to out/, apart from the inputs.
    struct TileRun : Harness
    {
        TempDir dir;
        std::string out;
        // The three sizes are passed on as text, as the settings hold them, so a case can also
        // give something that is no number. The output folder has to exist before a test runs or
        // puts a file of its own there.
        TileRun(const std::string& cropX, const std::string& cropY, const std::string& zoomMax)
        {
            settings.settings.mode = RunMode::CropImg;
            out = dir / "out";
            std::filesystem::create_directory(out);
            settings.settings.Dir = out;
            settings.settings.cropX = cropX;
            settings.settings.cropY = cropY;
            settings.settings.zoommax = zoomMax;
        }
        // Writes the file first and then lists its path; the order of these calls decides the
        // number in _output0_, _output1_ and so on.
        void addInput(const std::string& name, const Bytes& bytes)
        {
            writeFile(dir / name, bytes);
            list.add(dir / name);
        }
        std::vector<std::string> outputs() const
        {
            std::vector<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(out))
                names.push_back(e.path().filename().string());
            // A directory_iterator gives names in no fixed order, so they are sorted before being
            // compared with a list.
            std::sort(names.begin(), names.end());
            return names;
        }
    };

    // One picture with its settings; files is the tile count worked out by hand. Level n has (w /
    // cropX - n + 1) * (h / cropY - n + 1) tiles, with whole-number division. For 640 x 480 and
    // tiles of 80 x 60 the grid is 8 x 8, so three levels give 64 + 49 + 36. Levels end at zoomMax
    // or once either factor reaches 0: 100 x 50 with 30 x 20 has a 3 x 2 grid, so 6 + 2 and no
    // third level.
    struct PyramidCase
    {
        const char* name;
        int w, h;
        const char *cropX, *cropY, *zoomMax;
        std::size_t files;
    };
    void PrintTo(const PyramidCase& c, std::ostream* os) { *os << c.name; }

    class PyramidTest : public ::testing::TestWithParam<PyramidCase>
    {
    };
    // Every tile, byte for byte, against cutting each window out and reducing it.
    TEST_P(PyramidTest, EveryTileEqualsItsReducedWindow)
    {
        const PyramidCase& c = GetParam();
        TileRun run(c.cropX, c.cropY, c.zoomMax);
        // The last argument depends on the size alone, 640 * 131 + 480 = 84320 for the first case,
        // so a failing case can be repeated with the same picture.
        const Bytes input = noisyBmp8(c.w, c.h, unsigned(c.w * 131 + c.h));
        run.addInput("in.bmp", input);
        ASSERT_EQ(run.run(), RunEnd::Completed);
        const auto expected = referenceTiles(input, wholeNumber(c.cropX), wholeNumber(c.cropY), wholeNumber(c.zoomMax));
        // Checks the reference against the hand count; if it came back empty, the loop below would
        // compare nothing and pass.
        ASSERT_EQ(expected.size(), c.files);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : expected) {
            names.push_back("_output0_" + name);
            EXPECT_EQ(readFile(run.out + "/_output0_" + name), bytes) << name;
        }
        std::sort(names.begin(), names.end());
        // The loop finds missing or wrong tiles; comparing the whole listing also finds files that
        // should not be there.
        EXPECT_EQ(run.outputs(), names);
        EXPECT_FALSE(run.outputFailed);
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Grids, PyramidTest, ::testing::Values(
        PyramidCase{ "DefaultsOnVga",             640, 480, "80", "60", "3", 64 + 49 + 36 },
        // The 10 right columns and 10 last rows are in no tile; rows carry 2 bytes of fill.
        PyramidCase{ "TwoLevelsWithFill",         100, 50,  "30", "20", "3", 6 + 2 },
        // Tile sizes that n does not divide: block starts of neighbouring tiles interleave.
        PyramidCase{ "OddTilesDeepLevels",        61,  47,  "7",  "5",  "9", 8 * 9 + 7 * 8 + 6 * 7 + 5 * 6 + 4 * 5 + 3 * 4 + 2 * 3 + 1 * 2 },
        PyramidCase{ "ZoomCutToTheGrid",          40,  90,  "9",  "10", "99", 4 * 9 + 3 * 8 + 2 * 7 + 1 * 6 },
        PyramidCase{ "ZoomNotANumberIsOne",       40,  40,  "10", "10", "x", 16 },
        PyramidCase{ "SmallTilesManyLevels",      24,  22,  "1",  "2",  "12", 1364 },
        // The input is read a few megabytes of rows at a time: a picture larger than that, read
        // on and started afresh at every level, and tiles taller than that.
        PyramidCase{ "PictureLargerThanItsWindow", 2101, 2100, "700", "699", "3", 9 + 4 + 1 },
        PyramidCase{ "TilesTallerThanTheWindow",   4100, 2300, "2050", "1100", "2", 4 + 1 }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    // Random pictures and settings, odd widths and levels up to 20 among them: every tile of the
    // fast path against cutting and reducing its window.
    TEST(PyramidTest, RandomSettingsMatchTheWindowReference)
    {
        // A fixed seed, and mt19937 gives the same sequence on every platform. The draws follow
        // one another in order, so adding or moving one changes the pictures and settings of the
        // later rounds.
        std::mt19937 rng(11);
        for (int round = 0; round < 12; ++round) {
            const bool deep = round < 2; // a grid of 21 × 21 base tiles, so 20 levels fit
            const int cropX = int(rng() % 4) + 1, cropY = int(rng() % 4) + 1;
            const int w = deep ? 21 * cropX + int(rng() % 4) : int(rng() % 60) + 1;
            // Outside the deep rounds a side may be as small as 1, less than a crop of up to 4;
            // the grid is then empty and the run has to write as many files as the reference,
            // none.
            const int h = deep ? 21 * cropY + int(rng() % 3) : int(rng() % 60) + 1;
            const int zoomMax = deep ? 20 : int(rng() % 8) + 1;
            TileRun run(std::to_string(cropX), std::to_string(cropY), std::to_string(zoomMax));
            const Bytes input = noisyBmp8(w, h, unsigned(rng()));
            run.addInput("in.bmp", input);
            ASSERT_EQ(run.run(), RunEnd::Completed);
            const auto expected = referenceTiles(input, cropX, cropY, zoomMax);
            ASSERT_EQ(run.outputs().size(), expected.size()) << w << "x" << h << " crop " << cropX << "x" << cropY;
            for (const auto& [name, bytes] : expected)
                ASSERT_EQ(readFile(run.out + "/_output0_" + name), bytes)
                    << name << " of " << w << "x" << h << " crop " << cropX << "x" << cropY;
        }
    }

    // Settings that leave no tile in a picture of 20 x 10.
    struct NoTileCase
    {
        const char *cropX, *cropY, *zoomMax;
    };
    class NoTileTest : public ::testing::TestWithParam<NoTileCase>
    {
    };
    TEST_P(NoTileTest, WritesNothingAndIsNoFailure)
    {
        const NoTileCase& c = GetParam();
        TileRun run(c.cropX, c.cropY, c.zoomMax);
        run.addInput("in.bmp", noisyBmp8(20, 10, 1));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_THAT(run.outputs(), IsEmpty());
        // The closing message has to be the only one: a setting that yields no tile is not
        // reported as an error.
        EXPECT_THAT(run.messages.shown, ElementsAre(Field(&Shown::text, msg::text(MessageId::RunOver))));
        EXPECT_FALSE(run.outputFailed);
    }
    // Each row spoils one setting: a crop or zoom of zero or below, or a tile one pixel larger
    // than the picture, 21 against a width of 20 and 11 against a height of 10.
    INSTANTIATE_TEST_SUITE_P(Settings, NoTileTest,
                             ::testing::Values(NoTileCase{ "0", "5", "3" }, NoTileCase{ "5", "0", "3" },
                                               NoTileCase{ "-5", "5", "3" }, NoTileCase{ "5", "-1", "3" },
                                               NoTileCase{ "5", "5", "0" }, NoTileCase{ "5", "5", "-2" },
                                               NoTileCase{ "21", "5", "3" }, NoTileCase{ "5", "11", "3" }));

    TEST(TileFailureTest, ACreateFailureStopsThisInputsTilesOnly)
    {
        TileRun run("10", "10", "2"); // 4 + 1 tiles for the first input
        // The count starts at 0: 0 is the folder check, 1 and 2 are the tiles X-0 and X-1 of the
        // first row, and 3 is X-0 of the second row, which fails.
        run.files.failCreateAt = 3;   // the first is the output folder's check
        run.addInput("a.bmp", noisyBmp8(20, 20, 2));
        run.addInput("b.bmp", noisyBmp8(10, 10, 3));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_THAT(run.messages.shown,
                    ElementsAre(AllOf(Field(&Shown::text, msg::text(MessageId::CannotOpenTile)),
                                      Field(&Shown::caption, msg::text(MessageId::Confirm)),
                                      Field(&Shown::owner, Owner::MainWindow)),
                                Field(&Shown::text, msg::text(MessageId::RunOver))));
        // The first input keeps its two finished tiles and gets no more, not even at level 2. The
        // second input still runs, and its 10 x 10 picture gives one tile.
        EXPECT_EQ(run.outputs(),
                  std::vector<std::string>(
                      { "_output0_Z-1_X-0_Y-0.bmp", "_output0_Z-1_X-1_Y-0.bmp", "_output1_Z-1_X-0_Y-0.bmp" }));
        EXPECT_TRUE(run.outputFailed);
    }

    TEST(TileFailureTest, AWriteFailureLeavesNoPartialTileAndStops)
    {
        TileRun run("10", "10", "2");
        // Also counted from 0, so writes 0 to 3 are the level 1 tiles.
        run.files.failWriteAt = 4; // the level-2 tile, after the four of level 1
        run.addInput("a.bmp", noisyBmp8(20, 20, 4));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_THAT(run.messages.shown,
                    ElementsAre(AllOf(Field(&Shown::text, msg::text(MessageId::WriteFailed)),
                                      Field(&Shown::caption, msg::text(MessageId::WriteFailedCaption)),
                                      Field(&Shown::owner, Owner::None)),
                                Field(&Shown::text, msg::text(MessageId::RunOver))));
        EXPECT_EQ(run.outputs().size(), 4u);
        // The file had been created when its write failed, so its absence shows that it was taken
        // away again.
        EXPECT_FALSE(exists(run.out + "/_output0_Z-2_X-0_Y-0.bmp"));
    }

    TEST(TileFailureTest, AReadOnlyTileStaysAndStopsTheInput)
    {
        TileRun run("10", "10", "1");
        const std::string held = run.out + "/_output0_Z-1_X-1_Y-0.bmp";
        writeFile(held, { 9, 9 });
        // Replaces the whole mode, so the write permission is gone for the owner too.
        std::filesystem::permissions(held, std::filesystem::perms::owner_read);
        run.addInput("a.bmp", noisyBmp8(30, 10, 5));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_EQ(readFile(held), Bytes({ 9, 9 }));
        // Tiles go from left to right, so X-2 would have come after the one refused.
        EXPECT_FALSE(exists(run.out + "/_output0_Z-1_X-2_Y-0.bmp"));
        EXPECT_EQ(run.messages.shown.at(0).text, msg::text(MessageId::CannotOpenTile));
    }

} // namespace
} // namespace velmora::test
