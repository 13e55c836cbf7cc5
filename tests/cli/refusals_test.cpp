// Command lines that would write nothing, write outside the output folder or write one name
// twice are refused before anything is read or written.

#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmora::test {
namespace {

    using ::testing::HasSubstr;

    struct RefusalCase
    {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    };

    class RefusalTest : public ::testing::TestWithParam<RefusalCase>
    {
    };

    TEST_P(RefusalTest, RefusedAsAUsageErrorWithNothingWritten)
    {
        TempDir dir;
        writeFile(dir / "a.bmp", makeBmp8(40, 30, [](int x, int y) { return std::uint8_t(x + y); }));
        ::mkdir((dir / "out").c_str(), 0755);
        std::vector<std::string> args = GetParam().args;
        args.push_back("a.bmp");
        const BatchResult r = runBatch(dir.path(), args);
        EXPECT_EQ(r.status, 64) << r.err;
        EXPECT_THAT(r.err, HasSubstr(GetParam().says));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{ "a.bmp", "out" }));
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
    }

    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Cases, RefusalTest, ::testing::Values(
        RefusalCase{ "BaseNameWithAFolder",   { "--mode", "reduce", "--output-dir", "out", "--basename", "../x_" },
                     "'--basename' needs a file name without '/'" },
        RefusalCase{ "CropXZero",             { "--mode", "tiles", "--crop-x", "0" },   "'--crop-x' needs a whole number from 1" },
        RefusalCase{ "CropYNegative",         { "--mode", "tiles", "--crop-y", "-5" },  "'--crop-y' needs a whole number from 1" },
        RefusalCase{ "CropPastAnyInput",      { "--mode", "tiles", "--crop-x", "70000" }, "'--crop-x'" },
        RefusalCase{ "ManifestOverAnOutput",  { "--mode", "reduce", "--output-dir", "out", "--manifest", "out/_output0.bmp" },
                     "'--manifest' names an output of the run itself" },
        RefusalCase{ "ManifestOverATile",     { "--mode", "tiles", "--output-dir", "out", "--manifest", "out/_output0_Z-1_X-0_Y-0.bmp" },
                     "'--manifest' names an output of the run itself" },
        RefusalCase{ "TableOverTheReport",    { "--mode", "histogram", "--output-dir", "out", "--table", "out/_histgram.txt" },
                     "'--table' names an output of the run itself" },
        RefusalCase{ "TableAndGraphOneFile",  { "--mode", "histogram", "--table", "out/t", "--graph", "out/./t" },
                     "options '--table' and '--graph' name one file" },
        RefusalCase{ "ManifestAndTableOneFile", { "--mode", "histogram", "--manifest", "m.tsv", "--table", "out/../m.tsv" },
                     "options '--manifest' and '--table' name one file" }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    // Names that only look alike are no clash: another base name, a number past the run's.
    TEST(RefusalTest, NamesBesideTheOutputsAreNoClash)
    {
        TempDir dir;
        writeFile(dir / "a.bmp", makeBmp8(4, 4, [](int, int) { return std::uint8_t(1); }));
        for (const char* manifest : { "_output1.bmp", "_outputs0.bmp", "_output0.bmp.tsv" }) {
            const BatchResult r =
                runBatch(dir.path(), { "--quiet", "--mode", "reduce", "--manifest", manifest, "a.bmp" });
            EXPECT_EQ(r.status, 0) << manifest << ": " << r.err;
        }
    }

} // namespace
} // namespace velmora::test
