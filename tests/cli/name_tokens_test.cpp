/*
 * Checks how a --basename holding {name} or {n} becomes output file names, and how such names are
 * read back. One test calls the naming functions directly on a table of stems and touches no file.
 * The others build a folder of small bitmaps with TokenFolder, run the batch program in it, and
 * look at the exit status, the error text and the files left behind. They cover names taken from
 * the inputs and the refusal of inputs whose outputs would share a name.
 */
#include "engine/ops/operation.h"
#include "engine/output/names.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmora::test {
namespace {

    using ::testing::HasSubstr;

    // One base name with the names expected for output number 7. {name} is the input's file name
    // without folder and last extension, so rel/a.b.BMP gives a.b, while /in/.bmp keeps its whole
    // name. A base name with a token gets no number or underscore added: photo_gray runs straight
    // into Z-1.
    struct StemCase
    {
        const char* basename;
        const char* input;
        const char* image; // the image output's name
        const char* tile;  // the first tile's name
    };
    // Without a token the names are as they always were; with one the base name is the stem.
    TEST(NameTokensTest, StemsAndTheirNamesBack)
    {
        // clang-format off
        const StemCase cases[] = {
            { "_output",       "/in/photo.bmp",    "_output7.bmp",     "_output7_Z-1_X-0_Y-0.bmp" },
            { "{name}_gray",   "/in/photo.bmp",    "photo_gray.bmp",   "photo_grayZ-1_X-0_Y-0.bmp" },
            { "{name}_",       "rel/a.b.BMP",      "a.b_.bmp",         "a.b_Z-1_X-0_Y-0.bmp" },
            { "{n}-{name}-{n}", "/in/.bmp",        "7-.bmp-7.bmp",     "7-.bmp-7Z-1_X-0_Y-0.bmp" },
        };
        // clang-format on
        for (const StemCase& c : cases) {
            RunRequest run;
            run.basename = c.basename;
            run.mode = RunMode::toGray;
            EXPECT_EQ(imageOutputPath(run, 7, c.input), c.image) << c.basename;
            // A name that carries the number must give back 7. One made from {name} alone has no
            // number in it, yet must still be recognised, and then counts as 0 rather than as no
            // match.
            EXPECT_EQ(outputNumberOf(run, c.image),
                      std::optional<std::uint64_t>(
                          run.basename.find("{n}") != std::string::npos || run.basename == "_output" ? 7 : 0))
                << c.basename;
            run.mode = RunMode::CropImg;
            EXPECT_EQ(tilePath(tilePrefix(run, 7, c.input), 1, 0, 0), c.tile) << c.basename;
            EXPECT_TRUE(outputNumberOf(run, c.tile).has_value()) << c.basename;
            // With {name}, a leading x could belong to another input's stem, so it is the x after
            // .bmp that rules the match out.
            EXPECT_FALSE(outputNumberOf(run, std::string("x") + c.tile + "x").has_value()) << c.basename;
        }
    }

    // Two inputs in different folders share the stem photo, which is what makes their outputs
    // collide; scan.bmp has a stem of its own and is 8-bit.
    struct TokenFolder
    {
        TempDir dir;
        TokenFolder()
        {
            writeFile(dir / "BmpHeadBase.dat", makeTemplate());
            ::mkdir((dir / "a").c_str(), 0755);
            ::mkdir((dir / "b").c_str(), 0755);
            ::mkdir((dir / "out").c_str(), 0755);
            writeFile(dir / "a/photo.bmp", makeBmp24(4, 4, [](int x, int) { return Bgr{ 1, 2, std::uint8_t(x) }; }));
            writeFile(dir / "b/photo.bmp", makeBmp24(4, 4, [](int, int y) { return Bgr{ 9, 2, std::uint8_t(y) }; }));
            writeFile(dir / "b/scan.bmp", makeBmp8(8, 8, [](int x, int y) { return std::uint8_t(x + y); }));
        }
    };

    TEST(NameTokensTest, OutputsKeepTheirInputsNames)
    {
        TokenFolder f;
        BatchResult r =
            runBatch(f.dir.path(),
                     { "--quiet", "--output-dir", "out", "--basename", "{name}_gray", "a/photo.bmp", "b/scan.bmp" });
        // scan.bmp is 8-bit: the grayscale run refuses it, and photo's output is there.
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(exists(f.dir / "out/photo_gray.bmp"));
        // Tiles of 4x4 over the 8x8 scan.bmp leave room for a second level, hence the Z-2 file.
        r = runBatch(f.dir.path(),
                     { "--quiet", "--mode", "tiles", "--crop-x", "4", "--crop-y", "4", "--output-dir", "out",
                       "--basename", "{name}_", "b/scan.bmp" });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(exists(f.dir / "out/scan_Z-1_X-0_Y-0.bmp"));
        EXPECT_TRUE(exists(f.dir / "out/scan_Z-2_X-0_Y-0.bmp"));
    }

    // Two inputs that would give one name are refused before anything is read, in a plan too.
    TEST(NameTokensTest, OneNameForTwoInputsIsRefused)
    {
        TokenFolder f;
        for (const bool plan : { false, true }) {
            // The 8-bit scan.bmp stands between the two clashing inputs. A gray run that got as
            // far as reading it would end with 1, so status 64 shows that the names are compared
            // first.
            std::vector<std::string> args = { "--output-dir", "out",        "--basename", "{name}_gray",
                                              "a/photo.bmp",  "b/scan.bmp", "b/photo.bmp" };
            if (plan)
                args.insert(args.begin(), "--plan");
            const BatchResult r = runBatch(f.dir.path(), args);
            EXPECT_EQ(r.status, 64);
            EXPECT_THAT(r.err,
                        HasSubstr("the inputs 'a/photo.bmp' and 'b/photo.bmp' give outputs of one name, "
                                  "'photo_gray' (--basename '{name}_gray')"));
            EXPECT_EQ(f.dir.names(), (std::vector<std::string>{ "BmpHeadBase.dat", "a", "b", "out" }));
            EXPECT_FALSE(exists(f.dir / "out/photo_gray.bmp"));
        }
        // With {n} they are apart.
        const BatchResult r =
            runBatch(f.dir.path(),
                     { "--quiet", "--output-dir", "out", "--basename", "{name}_{n}", "a/photo.bmp", "b/photo.bmp" });
        EXPECT_EQ(r.status, 0) << r.err;
        // {n} counts the inputs from 0, in the order given.
        EXPECT_TRUE(exists(f.dir / "out/photo_0.bmp"));
        EXPECT_TRUE(exists(f.dir / "out/photo_1.bmp"));
    }

} // namespace
} // namespace velmora::test
