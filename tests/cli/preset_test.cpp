#include "engine/run/preset.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test {
namespace {

    using ::testing::HasSubstr;
    using namespace std::string_literals;
    using namespace std::string_view_literals;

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
        run.outputDir = " /tmp/a b\\c ";
        run.basename = "x=y;#z";
        run.factor = -3;
        run.cropX = 17;
        run.zoomMax = 5;
        run.zoomMin = 2;
        run.viewer = run.index = true;
        run.existing = ExistingOutputs::Skip;
        run.log = false;
        run.endReport = false;
        run.keepGoing = true;
        run.threads = 3;
        const PresetRead read = readPreset(presetText(run), RunRequest{});
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_TRUE(read.unknownKeys.empty());
        EXPECT_EQ(read.run, run);
    }

    // A UTF-8 byte-order mark, as some editors save, is no part of the first key.
    TEST(PresetTest, AByteOrderMarkIsPassedOver)
    {
        const PresetRead read = readPreset("\xEF\xBB\xBFmode=tiles\ncrop-x=9\n", RunRequest{});
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(read.run.mode, RunMode::CropImg);
        EXPECT_EQ(read.run.cropX, 9);
    }

    struct BadCase
    {
        const char* name;
        std::string_view text;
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
        BadCase{ "TooManyThreads", "threads=1025\n",                    1, "'threads' needs a whole number from 0 to 1024, not '1025'" },
        BadCase{ "BadFlag",      "\r\n# c\r\nlog=yes\r\n",              3, "'log' needs true or false, not 'yes'" },
        BadCase{ "Twice",        "basename=a\nbasename=b\n",            2, "'basename' given twice" },
        BadCase{ "BadEscape",    "basename=a\\qb\n",                    1, "basename: unknown escape '\\q' (\\\\, \\n, \\r, \\t, \\s)" },
        BadCase{ "OpenSection",  "[velmora\n",                          1, "a section is '[name]'" },
        // The system cuts a name at a NUL: every output would take one cut name.
        BadCase{ "NulInBaseName", "mode=reduce\nbasename=a\0b\n"sv,      2, "'basename' holds a control character 0x00 at byte 2, which no file name may hold" },
        BadCase{ "TabInFolder",  "output-dir=out\\t\n",                  1, "'output-dir' holds a control character 0x09 at byte 4, which no file name may hold" },
        BadCase{ "DelInBaseName", "basename=a\x7f\n",                    1, "'basename' holds a control character 0x7F at byte 2, which no file name may hold" }),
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

    // A NUL in a preset's base name used to cut every output's name at it: one name for all,
    // the earlier outputs replaced, exit 0. Refused with its key and line, nothing written.
    TEST(PresetCliTest, AControlCharacterInANameIsAUsageError)
    {
        PresetFolder f;
        writeFile(f.dir / "b.bmp", readFile(f.dir / "a.bmp"));
        const std::string nul = "mode=reduce\noutput-dir=out\nbasename=a\0b\n"s;
        writeText(f.dir / "nul.ini", nul);
        BatchResult r = runBatch(f.dir.path(), { "--preset", "nul.ini", "--manifest", "m.tsv", "a.bmp", "b.bmp" });
        EXPECT_EQ(r.status, 64);
        EXPECT_THAT(r.err,
                    HasSubstr("velmora-batch: the preset nul.ini:3: 'basename' holds a control character 0x00 "
                              "at byte 2, which no file name may hold\n"));
        for (const auto& [option, value] : { std::pair{ "--basename", "a\nb" }, { "--output-dir", "out\t" } }) {
            r = runBatch(f.dir.path(), { option, value, "a.bmp" });
            EXPECT_EQ(r.status, 64);
            EXPECT_THAT(r.err, HasSubstr(std::string("option '") + option + "' holds a control character"));
        }
        EXPECT_EQ(f.dir.names(), (std::vector<std::string>{ "BmpHeadBase.dat", "a.bmp", "b.bmp", "nul.ini", "out" }));
        EXPECT_TRUE(std::filesystem::is_empty(f.dir / "out"));
    }

    // A newer preset's unknown keys are named, but only the first few: thousands of them would
    // make a warning of thousands of names.
    TEST(PresetCliTest, AWarningNamesAFewUnknownKeys)
    {
        PresetFolder f;
        std::string preset = "mode=reduce\n";
        for (int i = 0; i < 8; ++i)
            preset += "k" + std::to_string(i) + "=1\n";
        writeText(f.dir / "new.ini", preset);
        const BatchResult r = runBatch(f.dir.path(), { "--quiet", "--preset", "new.ini", "a.bmp" });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err,
                  "velmora-batch: the preset new.ini holds keys this version does not know, left out: "
                  "k0, k1, k2, k3, k4 and 3 more\n");
    }

    // Files named to be read whole are refused unless they are regular files of bounded lines:
    // /dev/zero ran until killed, a FIFO waited for ever, a folder read as an empty preset.
    struct UnreadableCase
    {
        const char* name;
        const char* option;
        const char* file; // made by the test: "fifo", "long"; else as given
        int status;
        const char* says;
    };
    void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }
    class UnreadableFileTest : public ::testing::TestWithParam<UnreadableCase>
    {
    };
    TEST_P(UnreadableFileTest, IsRefusedWithoutBeingReadWhole)
    {
        const UnreadableCase& c = GetParam();
        PresetFolder f;
        ASSERT_EQ(::mkfifo((f.dir / "fifo").c_str(), 0600), 0);
        // A line of 70,000 bytes after a valid first line of either kind of file.
        writeText(f.dir / "long",
                  std::string(std::string_view(c.option) == "--preset" ? "mode=reduce\n" : "") + "#"
                      + std::string(70000, 'x') + "\n");
        std::vector<std::string> args = { c.option, c.file };
        if (std::string_view(c.option) == "--preset")
            args.push_back("a.bmp");
        const BatchResult r = runBatch(f.dir.path(), args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_TRUE(std::filesystem::is_empty(f.dir / "out"));
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Files, UnreadableFileTest, ::testing::Values(
        UnreadableCase{ "PresetFolder",    "--preset", ".",         64, "cannot read the preset .: Is a directory" },
        UnreadableCase{ "PresetFifo",      "--preset", "fifo",      64, "cannot read the preset fifo: not a regular file" },
        UnreadableCase{ "PresetDevice",    "--preset", "/dev/zero", 64, "cannot read the preset /dev/zero: not a regular file" },
        UnreadableCase{ "PresetLongLine",  "--preset", "long",      64, "the preset long:2: a line longer than 65536 bytes" },
        UnreadableCase{ "VerifyFolder",    "--verify", ".",         2,  "velmora-batch: .: cannot be read: Is a directory" },
        UnreadableCase{ "VerifyFifo",      "--verify", "fifo",      2,  "velmora-batch: fifo: cannot be read: not a regular file" },
        UnreadableCase{ "VerifyDevice",    "--verify", "/dev/zero", 2,  "velmora-batch: /dev/zero: cannot be read: not a regular file" },
        UnreadableCase{ "VerifyLongLine",  "--verify", "long",      2,  "velmora-batch: long:1: a line longer than 65536 bytes" },
        UnreadableCase{ "RerunFifo",       "--rerun",  "fifo",      2,  "velmora-batch: fifo: cannot be read: not a regular file" },
        UnreadableCase{ "RerunDevice",     "--rerun",  "/dev/zero", 2,  "velmora-batch: /dev/zero: cannot be read: not a regular file" }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    // --save-preset writes as every output is written: whole under a temporary name, then
    // renamed. A failed write leaves the earlier preset as it was (it used to be left empty), and
    // a link is replaced, its target left alone (it used to be rewritten).
    TEST(PresetCliTest, SavingLeavesTheEarlierPresetOrReplacesItWhole)
    {
        PresetFolder f;
        writeText(f.dir / "p.ini", "mode=tiles\n");
        BatchResult r =
            runBatch(f.dir.path(), { "--save-preset", "p.ini", "--mode", "reduce" }, { .fileSizeLimit = 64 });
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("cannot write the preset p.ini: Disk full"));
        EXPECT_EQ(text(f.dir / "p.ini"), "mode=tiles\n");
        EXPECT_EQ(f.dir.names(), (std::vector<std::string>{ "BmpHeadBase.dat", "a.bmp", "out", "p.ini" }));

        ASSERT_EQ(::symlink("p.ini", (f.dir / "link.ini").c_str()), 0);
        r = runBatch(f.dir.path(), { "--save-preset", "link.ini", "--mode", "reduce" });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(text(f.dir / "p.ini"), "mode=tiles\n");
        EXPECT_THAT(text(f.dir / "link.ini"), HasSubstr("\nmode=reduce\n"));
        EXPECT_FALSE(std::filesystem::is_symlink(f.dir / "link.ini"));
    }

} // namespace
} // namespace velmora::test
