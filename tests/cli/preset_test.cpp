#include "engine/preset.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace velmora::test {
namespace {

    using ::testing::HasSubstr;

    std::string text(const std::string& path)
    {
        const Bytes b = readFile(path);
        return std::string(b.begin(), b.end());
    }
    void writeText(const std::string& path, const std::string& s) { writeFile(path, Bytes(s.begin(), s.end())); }

    // Every setting, odd names included, comes back as it was written.
    TEST(PresetTest, WhatIsWrittenReadsBack)
    {
        RunRequest run;
        run.mode = RunMode::CropImg;
        run.outputDir = " /tmp/a b\\c\n";
        run.basename = "x=y;#z\t";
        run.factor = -3;
        run.cropX = 17;
        run.zoomMax = 5;
        run.zoomMin = 2;
        run.viewer = run.index = true;
        run.existing = ExistingOutputs::Skip;
        run.log = false;
        run.endReport = false;
        run.keepGoing = true;
        const PresetRead read = readPreset(presetText(run), RunRequest{});
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_TRUE(read.unknownKeys.empty());
        EXPECT_EQ(read.run, run);
    }

    struct BadCase
    {
        const char* name;
        const char* text;
        std::size_t line;
        const char* error;
    };
    class MalformedPresetTest : public ::testing::TestWithParam<BadCase>
    {
    };
    TEST_P(MalformedPresetTest, IsRefusedWithItsLine)
    {
        const BadCase& c = GetParam();
        const PresetRead read = readPreset(c.text, RunRequest{});
        EXPECT_EQ(read.errorLine, c.line);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.run, RunRequest{}); // nothing of it taken
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Cases, MalformedPresetTest, ::testing::Values(
        BadCase{ "NoEquals",     "[velmora]\nmode gray\n",              2, "not a 'key=value' line" },
        BadCase{ "BadNumber",    "[velmora]\nmode=tiles\ncrop-x=8O\n",  3, "'crop-x' needs a whole number, not '8O'" },
        BadCase{ "BadMode",      "mode=sepia\n",                        1, "unknown mode 'sepia' (gray, reduce, histogram or tiles)" },
        BadCase{ "BadFlag",      "\r\n# c\r\nlog=yes\r\n",              3, "'log' needs true or false, not 'yes'" },
        BadCase{ "Twice",        "basename=a\nbasename=b\n",            2, "'basename' given twice" },
        BadCase{ "BadEscape",    "basename=a\\qb\n",                    1, "basename: unknown escape '\\q' (\\\\, \\n, \\r, \\t, \\s)" },
        BadCase{ "OpenSection",  "[velmora\n",                          1, "a section is '[name]'" }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    struct PresetFolder
    {
        TempDir dir;
        PresetFolder()
        {
            writeFile(dir / "BmpHeadBase.dat", makeTemplate());
            writeFile(dir / "a.bmp", makeBmp8(16, 8, [](int x, int y) { return std::uint8_t(x * 16 + y); }));
            ::mkdir((dir / "out").c_str(), 0755);
        }
    };

    // --save-preset writes what the options say and runs nothing; --preset runs with it, the
    // options after it overriding it, and a newer preset's keys are named and left out.
    TEST(PresetCliTest, SavedPresetRunsAndOptionsAfterItOverride)
    {
        PresetFolder f;
        BatchResult r = runBatch(f.dir.path(),
                                 { "--save-preset", "p.ini", "--mode", "tiles", "--crop-x", "4", "--crop-y", "4",
                                   "--basename", "t_", "--output-dir", "out" });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(f.dir.names(), (std::vector<std::string>{ "BmpHeadBase.dat", "a.bmp", "out", "p.ini" }));
        const std::string preset = text(f.dir / "p.ini");
        EXPECT_THAT(preset, HasSubstr("\nmode=tiles\n"));
        EXPECT_THAT(preset, HasSubstr("\noutput-dir=" + (f.dir / "out") + "\n")); // absolute

        r = runBatch(f.dir.path(), { "--quiet", "--preset", "p.ini", "--basename", "u_", "a.bmp" });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(exists(f.dir / "out/u_0_Z-1_X-0_Y-0.bmp"));
        EXPECT_FALSE(exists(f.dir / "out/t_0_Z-1_X-0_Y-0.bmp"));

        // Options before --preset are what it replaces.
        r = runBatch(f.dir.path(), { "--quiet", "--basename", "v_", "--preset", "p.ini", "a.bmp" });
        EXPECT_TRUE(exists(f.dir / "out/t_0_Z-1_X-0_Y-0.bmp"));

        writeText(f.dir / "new.ini", preset + "sharpen=3\n[later]\nx=1\n");
        r = runBatch(f.dir.path(), { "--quiet", "--preset", "new.ini", "--basename", "w_", "a.bmp" });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err,
                  "velmora-batch: the preset new.ini holds keys this version does not know, left out: "
                  "sharpen, later/x\n");
        EXPECT_TRUE(exists(f.dir / "out/w_0_Z-1_X-0_Y-0.bmp"));

        // The window's 失敗しても続行 is the preset's keep-going: the run goes past a refused input.
        std::string on = preset;
        on.replace(on.find("keep-going=false"), 16, "keep-going=true");
        writeText(f.dir / "on.ini", on);
        writeFile(f.dir / "rgb.bmp", makeBmp24(2, 2, [](int, int) { return Bgr{ 1, 2, 3 }; }));
        r = runBatch(f.dir.path(), { "--quiet", "--preset", "on.ini", "--basename", "k_", "rgb.bmp", "a.bmp" });
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(exists(f.dir / "out/k_1_Z-1_X-0_Y-0.bmp"));
        r = runBatch(f.dir.path(), { "--save-preset", "kept.ini", "--keep-going" });
        EXPECT_THAT(text(f.dir / "kept.ini"), HasSubstr("\nkeep-going=true\n"));
    }

    TEST(PresetCliTest, AMalformedOrMissingPresetIsAUsageError)
    {
        PresetFolder f;
        writeText(f.dir / "bad.ini", "[velmora]\nfactor=two\n");
        BatchResult r = runBatch(f.dir.path(), { "--preset", "bad.ini", "a.bmp" });
        EXPECT_EQ(r.status, 64);
        EXPECT_THAT(r.err,
                    HasSubstr("velmora-batch: the preset bad.ini:2: 'factor' needs a whole number, not 'two'\n"));
        r = runBatch(f.dir.path(), { "--preset", "none.ini", "a.bmp" });
        EXPECT_EQ(r.status, 64);
        EXPECT_THAT(r.err, HasSubstr("cannot read the preset none.ini: No such file or directory"));
        // Settings a run would refuse are refused when saved too; nothing is written.
        r = runBatch(f.dir.path(), { "--save-preset", "p.ini", "--basename", "a/b" });
        EXPECT_EQ(r.status, 64);
        r = runBatch(f.dir.path(), { "--save-preset", "p.ini", "a.bmp" });
        EXPECT_EQ(r.status, 64);
        EXPECT_FALSE(exists(f.dir / "p.ini"));
        EXPECT_EQ(f.dir.names(), (std::vector<std::string>{ "BmpHeadBase.dat", "a.bmp", "bad.ini", "out" }));
    }

} // namespace
} // namespace velmora::test
