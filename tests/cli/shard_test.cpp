// A batch split into shards, each its own velmora-batch started by GNU parallel with the number
// of its first input or its shard number, gives the folder one run over the whole batch gives.

#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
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

        // --shard takes the arithmetic over: every task gets the same list and its own number;
        // eight inputs in five shards, so the slices differ in length.
        std::filesystem::create_directory(dir / "fifths");
        const std::string sharded = "cd '" + dir.path() + "' && parallel --will-cite -q -j 5 '" + batchProgram()
            + "' --quiet --mode " + c.mode + options + " --output-dir fifths --shard {}/5 in*.bmp ::: 1 2 3 4 5";
        ASSERT_EQ(std::system(sharded.c_str()), 0) << sharded;
        EXPECT_EQ(std::system(("diff -r '" + (dir / "one") + "' '" + (dir / "fifths") + "'").c_str()), 0);
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Modes, ShardTest, ::testing::Values(
        ShardCase{ "gray",   {} },
        ShardCase{ "reduce", { "--factor", "3" } },
        ShardCase{ "tiles",  { "--crop-x", "10", "--crop-y", "10", "--zoom-max", "2" } }),
        [](const auto& p) { return std::string(p.param.mode); });
    // clang-format on

    // A histogram's shards each write their table; the tables summed are the one run's report,
    // table and statistics.
    TEST(ShardTest, HistogramShardsSumToOneRun)
    {
        TempDir dir;
        std::string inputs;
        for (int i = 0; i < 7; ++i) {
            const std::string name = "h" + std::to_string(i) + ".bmp";
            writeFile(dir / name, makeBmp8(9 + i, 5, [i](int x, int row) { return std::uint8_t(x * i + row); }));
            inputs += " " + name;
        }
        for (const char* folder : { "one", "parts", "summed" })
            std::filesystem::create_directory(dir / folder);
        const std::string run = "cd '" + dir.path() + "' && '" + batchProgram() + "' --quiet --mode histogram ";
        ASSERT_EQ(std::system((run + "--output-dir one --table one/t.tsv --stats one/s.tsv" + inputs).c_str()), 0);
        const std::string shards = "cd '" + dir.path() + "' && parallel --will-cite -j 4 '" + batchProgram()
            + "' --quiet --mode histogram --no-log --output-dir parts --table parts/{}.tsv --shard {}/4" + inputs
            + " ::: 1 2 3 4";
        ASSERT_EQ(std::system(shards.c_str()), 0);
        ASSERT_EQ(std::system((run
                               + "--output-dir summed --table summed/t.tsv --stats summed/s.tsv --sum-tables "
                                 "parts/1.tsv parts/2.tsv parts/3.tsv parts/4.tsv")
                                  .c_str()),
                  0);
        EXPECT_EQ(std::system(("diff -r '" + (dir / "one") + "' '" + (dir / "summed") + "'").c_str()), 0);
    }

    // A task past the files has nothing to do, which is no failure; a shard that is no slice is
    // a usage error.
    TEST(ShardTest, EmptyAndMalformedShards)
    {
        TempDir dir;
        writeFile(dir / "a.bmp", makeBmp8(20, 10, [](int x, int) { return std::uint8_t(x); }));
        const BatchResult empty = runBatch(dir.path(), { "--mode", "reduce", "--shard", "2/3", "a.bmp" });
        EXPECT_EQ(empty.status, 0) << empty.err;
        EXPECT_EQ(empty.err, "velmora-batch: shard 2/3 holds no input: nothing to do\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
        const BatchResult last = runBatch(dir.path(), { "--quiet", "--mode", "reduce", "--shard", "3/3", "a.bmp" });
        EXPECT_EQ(last.status, 0) << last.err;
        EXPECT_TRUE(exists(dir / "_output0.bmp"));
        for (const char* bad : { "0/3", "4/3", "1/0", "1", "1/", "/3", "a/b", "1/3x", "-1/3" })
            EXPECT_EQ(runBatch(dir.path(), { "--shard", bad, "a.bmp" }).status, 64) << bad;
        EXPECT_EQ(runBatch(dir.path(), { "--mode", "histogram", "--sum-tables", "--shard", "1/2", "t.tsv" }).status,
                  64);
    }

    // Every shard is given the whole list, so each refuses a {name} clash between inputs of
    // different shards, as one run refuses it: each used to exit 0, the later replacing the
    // earlier's output.
    TEST(ShardTest, ANameClashAcrossShardsIsRefusedInEach)
    {
        TempDir dir;
        for (const char* folder : { "a", "b" }) {
            std::filesystem::create_directory(dir / folder);
            writeFile(dir / (std::string(folder) + "/photo.bmp"),
                      makeBmp8(20, 10, [](int x, int) { return std::uint8_t(x); }));
        }
        for (const char* shard : { "1/2", "2/2" }) {
            for (const bool plan : { false, true }) {
                std::vector<std::string> args = { "--mode",  "reduce", "--basename",  "{name}_r",
                                                  "--shard", shard,    "a/photo.bmp", "b/photo.bmp" };
                if (plan)
                    args.insert(args.begin(), "--plan");
                const BatchResult r = runBatch(dir.path(), args);
                EXPECT_EQ(r.status, 64) << shard << (plan ? " --plan" : "");
                EXPECT_THAT(r.err,
                            ::testing::HasSubstr("the inputs 'a/photo.bmp' and 'b/photo.bmp' give outputs of "
                                                 "one name, 'photo_r'"));
            }
        }
        EXPECT_EQ(dir.names(), (std::vector<std::string>{ "a", "b" }));
    }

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
