#include "engine/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmora::test {
namespace {

    using ::testing::HasSubstr;

    Bytes rgb()
    {
        return makeBmp24(3, 2, [](int x, int) { return Bgr{ 0, 3, std::uint8_t(3 * x) }; });
    }

    struct CliFolder
    {
        TempDir dir;
        CliFolder()
        {
            writeFile(dir / "BmpHeadBase.dat", makeTemplate());
            writeFile(dir / "a.bmp", rgb());
            writeFile(dir / "b.bmp", rgb());
        }
    };

    TEST(BatchCliTest, GrayRunWritesNumberedOutputsAndReportsTheEnd)
    {
        CliFolder f;
        const BatchResult r = runBatch(f.dir.path(), { "a.bmp", "b.bmp" });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "確認: 実行終了\n");
        EXPECT_EQ(readFile(f.dir / "_output1.bmp").size(), 1078u + 2 * 4);
        const Bytes out = readFile(f.dir / "_output0.bmp");
        EXPECT_EQ(slice(out, 1078, 4), (Bytes{ 1, 2, 3, 255 }));
    }

    TEST(BatchCliTest, OptionsNameTheFolderAndTheBaseName)
    {
        CliFolder f;
        ::mkdir((f.dir / "out").c_str(), 0755);
        const BatchResult r =
            runBatch(f.dir.path(), { "--quiet", "--output-dir=out", "--basename", "gray_", "--", "a.bmp" });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(exists(f.dir / "out/gray_0.bmp"));
    }

    TEST(BatchCliTest, ExitStatusTellsHowTheRunEnded)
    {
        CliFolder f;
        writeFile(f.dir / "eight.bmp", makeBmp8(4, 4, [](int, int) { return std::uint8_t(1); }));
        writeFile(f.dir / "_output1.bmp", Bytes{ 1 });
        ::chmod((f.dir / "_output1.bmp").c_str(), 0444);

        BatchResult r = runBatch(f.dir.path(), { "a.bmp", "eight.bmp", "b.bmp" });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  std::string("INPUT FILE 1: ") + msg::kWrongKind
                      + "\n  eight.bmp: 8-bit; grayscale reads 24-bit, uncompressed\n");

        r = runBatch(f.dir.path(), { "a.bmp", "missing.bmp" });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  std::string("確認: ") + msg::kCannotOpenInput + "\n  missing.bmp: No such file or directory\n");
        EXPECT_FALSE(exists(f.dir / "missing.bmp"));

        r = runBatch(f.dir.path(), { "a.bmp", "b.bmp" });
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("確認: ") + msg::kCannotOpenOutput + "\n確認: 実行終了\n");
    }

    TEST(BatchCliTest, KeepGoingTriesEveryInputAndListsTheFailures)
    {
        CliFolder f;
        writeFile(f.dir / "eight.bmp", makeBmp8(4, 4, [](int, int) { return std::uint8_t(1); }));
        const BatchResult r = runBatch(f.dir.path(), { "--keep-going", "a.bmp", "eight.bmp", "b.bmp", "missing.bmp" });
        EXPECT_EQ(r.status, 1);
        // A failed input leaves its number unused.
        EXPECT_EQ(f.dir.names(),
                  (std::vector<std::string>{ "BmpHeadBase.dat", "_output0.bmp", "_output2.bmp", "a.bmp", "b.bmp",
                                             "eight.bmp" }));
        EXPECT_EQ(readFile(f.dir / "_output2.bmp"), readFile(f.dir / "_output0.bmp"));
        const std::string kind = "eight.bmp: 8-bit; grayscale reads 24-bit, uncompressed";
        const std::string missing = "missing.bmp: No such file or directory";
        EXPECT_EQ(r.err,
                  std::string("INPUT FILE 1: ") + msg::kWrongKind + "\n  " + kind + "\n確認: " + msg::kCannotOpenInput
                      + "\n  " + missing + "\n確認: 実行終了\n" + "velmora-batch: 2 of 4 inputs failed:\n  " + kind
                      + "\n  " + missing + "\n");
    }

    TEST(BatchCliTest, UsageErrorsGiveAHintAndStatus64)
    {
        CliFolder f;
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{ {},
                                                    { "--bogus", "a.bmp" },
                                                    { "--factor", "two", "a.bmp" },
                                                    { "--mode", "blur", "a.bmp" },
                                                    { "--crop-x" },
                                                    { "-x", "a.bmp" } }) {
            const BatchResult r = runBatch(f.dir.path(), args);
            EXPECT_EQ(r.status, 64);
            EXPECT_THAT(r.err, HasSubstr("Try 'velmora-batch --help'"));
        }
        const BatchResult help = runBatch(f.dir.path(), { "--help" });
        EXPECT_EQ(help.status, 0);
        EXPECT_THAT(help.out, HasSubstr("--mode gray|reduce|histogram|tiles"));
    }

} // namespace
} // namespace velmora::test
