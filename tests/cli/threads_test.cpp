// A run on several threads makes what the same run on one makes: the same files under the same
// names, the same messages in the same order, the same record and exit status, and nothing of
// an input after the one a run ends at.

#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

    std::string contents(const std::string& path)
    {
        const Bytes bytes = readFile(path);
        return std::string(bytes.begin(), bytes.end());
    }

    void writeText(const std::string& path, std::string_view text) { writeFile(path, Bytes(text.begin(), text.end())); }

    // Inputs are made by name: "g" a 24-bit picture, "e" an 8-bit one, "x" a file that is no
    // BMP, "-" a name with no file; "G", "T" (stored top-down) and "E" are large ones, whose bands
    // are shared among the threads.
    struct ThreadsCase
    {
        const char* name;
        std::string kinds;
        std::vector<std::string> options;
        // Names made folders in the output folder before the run: outputs that cannot be made.
        std::vector<std::string> blocked = {};
        // Names of outputs there before the run, holding a few bytes.
        std::vector<std::string> existing = {};
        bool noTemplate = false;
    };
    void PrintTo(const ThreadsCase& c, std::ostream* os) { *os << c.name; }

    class ThreadsTest : public ::testing::TestWithParam<ThreadsCase>
    {
    };

    // One folder per run, alike but for the run's threads: the paths in messages and records
    // are then the same, relative to it.
    BatchResult runIn(const std::string& root, const ThreadsCase& c, const std::string& threads)
    {
        std::filesystem::create_directories(root + "/out");
        if (!c.noTemplate)
            writeFile(root + "/BmpHeadBase.dat", makeTemplate());
        std::vector<std::string> args = { "--threads", threads, "--output-dir", "out", "--manifest", "run.tsv" };
        args.insert(args.end(), c.options.begin(), c.options.end());
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            const std::string name = "in" + std::to_string(i) + ".bmp";
            const int w = 17 + 9 * int(i), h = 13 + 5 * int(i);
            if (c.kinds[i] == 'g')
                writeFile(root + "/" + name, makeBmp24(w, h, [i](int x, int row) {
                              return Bgr{ std::uint8_t(x * 7 + i), std::uint8_t(row * 3), std::uint8_t(x ^ row) };
                          }));
            else if (c.kinds[i] == 'e')
                writeFile(root + "/" + name, noisyBmp8(w, h, unsigned(i)));
            else if (c.kinds[i] == 'G' || c.kinds[i] == 'T') {
                const Bytes large = makeBmp24(2400, 1801, [i](int x, int row) {
                    return Bgr{ std::uint8_t(x * 7 + i), std::uint8_t(row * 3), std::uint8_t(x ^ row) };
                });
                writeFile(root + "/" + name, c.kinds[i] == 'T' ? storedTopDown(large) : large);
            } else if (c.kinds[i] == 'E')
                writeFile(root + "/" + name, noisyBmp8(4001, 3203, unsigned(i)));
            else if (c.kinds[i] == 'x')
                writeText(root + "/" + name, "not a picture at all");
            args.push_back(name);
        }
        for (const std::string& b : c.blocked)
            std::filesystem::create_directories(root + "/out/" + b);
        for (const std::string& e : c.existing)
            writeText(root + "/out/" + e, "kept");
        return runBatch(root, args);
    }

    TEST_P(ThreadsTest, FourThreadsMakeWhatOneMakes)
    {
        const ThreadsCase& c = GetParam();
        TempDir dir;
        const BatchResult one = runIn(dir / "one", c, "1");
        const BatchResult four = runIn(dir / "four", c, "4");
        // Messages and manifests name their own folders.
        const auto asOne = [&](std::string text) {
            for (std::size_t at = 0; (at = text.find(dir / "four", at)) != std::string::npos;)
                text.replace(at, (dir / "four").size(), dir / "one");
            return text;
        };
        EXPECT_EQ(four.status, one.status);
        EXPECT_EQ(asOne(four.err), one.err);
        EXPECT_EQ(four.out, one.out);
        EXPECT_EQ(std::system(("diff -r '" + (dir / "one/out") + "' '" + (dir / "four/out") + "'").c_str()), 0);
        const std::string manifest = contents(dir / "one/run.tsv");
        const std::string other = asOne(contents(dir / "four/run.tsv"));
        EXPECT_TRUE(other == manifest) << other << "\n\n" << manifest;
        EXPECT_FALSE(manifest.empty());
    }

    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Batches, ThreadsTest, ::testing::Values(
        ThreadsCase{ "GrayOfSeven",               "ggggggg", { "--mode", "gray" } },
        ThreadsCase{ "ReduceEndsAtARefusedInput", "eeexeee", { "--mode", "reduce", "--factor", "3" } },
        ThreadsCase{ "ReduceGoesOnPastIt",        "ee-exee", { "--mode", "reduce", "--factor", "2", "--keep-going" } },
        ThreadsCase{ "LargeGrayInBands",          "GT",      { "--mode", "gray" } },
        ThreadsCase{ "LargeReductionsInBands",    "EE",      { "--mode", "reduce", "--factor", "3" } },
        // Its levels made on the threads at once; a tile in the way ends it in its third.
        ThreadsCase{ "LargePyramidInLevels",      "E",       { "--mode", "tiles", "--crop-x", "300", "--crop-y", "200",
                                                               "--zoom-max", "4", "--index" },
                                                             { "_output0_Z-3_X-5_Y-2.bmp" } },
        ThreadsCase{ "GrayWithAnOutputBlocked",   "ggggg",   { "--mode", "gray" }, { "_output2.bmp" } },
        ThreadsCase{ "GrayWithoutItsTemplate",    "ggg",     { "--mode", "gray" }, {}, {}, true },
        // Every output's name is an input's: each is refused, and the inputs stay.
        ThreadsCase{ "OutputsOverTheInputs",      "eeee",    { "--mode", "reduce", "--output-dir", ".",
                                                               "--basename", "in", "--keep-going" } },
        ThreadsCase{ "PyramidsWithTheirFiles",    "eeeee",   { "--mode", "tiles", "--crop-x", "6", "--crop-y", "5",
                                                               "--zoom-max", "3", "--viewer" } },
        // A tile in the way ends its pyramid there, as one thread would.
        ThreadsCase{ "PyramidCutByABlockedTile",  "eeee",    { "--mode", "tiles", "--crop-x", "6", "--crop-y", "5",
                                                               "--index" }, { "_output1_Z-1_X-1_Y-0.bmp" } },
        ThreadsCase{ "PyramidsKeepingOutputs",    "eeee",    { "--mode", "tiles", "--crop-x", "8", "--crop-y", "8",
                                                               "--existing", "skip" },
                                                             {}, { "_output0_Z-1_X-0_Y-0.bmp", "_output2_Z-2_X-0_Y-0.bmp" } }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

} // namespace
} // namespace velmora::test
