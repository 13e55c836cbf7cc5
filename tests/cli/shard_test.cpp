// A batch split into shards, each its own velmora-batch started by GNU parallel with the number
// of its first input, gives the folder one run over the whole batch gives.

#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

    struct ShardCase
    {
        const char* mode;
        std::vector<std::string> options;
    };
    void PrintTo(const ShardCase& c, std::ostream* os) { *os << c.mode; }

    class ShardTest : public ::testing::TestWithParam<ShardCase>
    {
    };

    TEST_P(ShardTest, ThreeShardsThroughParallelEqualOneRun)
    {
        const ShardCase& c = GetParam();
        TempDir dir;
        writeFile(dir / "BmpHeadBase.dat", makeTemplate());
        std::vector<std::string> inputs;
        // Eight inputs in shards of three: the last shard is short, and names pass ten.
        for (int i = 0; i < 8; ++i) {
            const std::string name = "in " + std::to_string(i) + ".bmp"; // a space, quoted through the shell
            writeFile(dir / name,
                      std::string(c.mode) == "gray"
                          ? makeBmp24(30 + i, 21,
                                      [i](int x, int row) {
                                          return Bgr{ std::uint8_t(x * i), std::uint8_t(row), 9 };
                                      })
                          : makeBmp8(40 + i, 33, [i](int x, int row) { return std::uint8_t(x * row + i); }));
            inputs.push_back(name);
        }
        std::filesystem::create_directory(dir / "one");
        std::filesystem::create_directory(dir / "shards");

        std::vector<std::string> args = { "--quiet", "--mode", c.mode, "--output-dir", "one" };
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), inputs.begin(), inputs.end());
        ASSERT_EQ(runBatch(dir.path(), args).status, 0);

        std::string options;
        for (const std::string& o : c.options)
            options += " " + o;
        const std::string command = "cd '" + dir.path() + "' && printf '%s\\n' in*.bmp | parallel --will-cite -j 3 "
            + "--xargs -N 3 '" + batchProgram() + "' --quiet --mode " + c.mode + options
            + " --output-dir shards --first-index '$(( ({#} - 1) * 3 ))' {}";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(std::system(("diff -r '" + (dir / "one") + "' '" + (dir / "shards") + "'").c_str()), 0);
        EXPECT_GE(std::distance(std::filesystem::directory_iterator(dir / "one"), {}), 8);
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Modes, ShardTest, ::testing::Values(
        ShardCase{ "gray",   {} },
        ShardCase{ "reduce", { "--factor", "3" } },
        ShardCase{ "tiles",  { "--crop-x", "10", "--crop-y", "10", "--zoom-max", "2" } }),
        [](const auto& p) { return std::string(p.param.mode); });
    // clang-format on

    TEST(ShardTest, FirstIndexNumbersTheOutputsAndTheirTiles)
    {
        TempDir dir;
        writeFile(dir / "a.bmp", makeBmp8(20, 10, [](int x, int) { return std::uint8_t(x); }));
        const BatchResult r = runBatch(dir.path(),
                                       { "--quiet", "--mode", "tiles", "--crop-x", "10", "--crop-y", "10", "--zoom-max",
                                         "1", "--first-index", "41", "a.bmp" });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(exists(dir / "_output41_Z-1_X-1_Y-0.bmp"));
        for (const char* bad : { "-1", "x", "", "99999999999999999999" })
            EXPECT_EQ(runBatch(dir.path(), { "--first-index", bad, "a.bmp" }).status, 64) << bad;
    }

} // namespace
} // namespace velmora::test
