/*
 * Runs the batch program on small pictures in a temporary folder and checks its exit status, its
 * messages and the files it leaves. A test usually starts from CliFolder, adds the files its case
 * needs, passes the folder and arguments to runBatch, then reads the result. Obstacles such as a
 * read-only file or a link have to be in place before that call. The expected statuses are 0 for a
 * good run, 1 when an input fails, 2 when only an output fails and 64 for wrong arguments. Runs
 * within one test share the folder, so a later one meets the outputs of an earlier one.
 */
#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"
#include "tests/support/whole_number_cases.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmora::test {
namespace {

    using ::testing::HasSubstr;

    // Each row holds blue 0, green 3 and red 3x, so the channel sums are 3, 6 and 9, and a third
    // of each is 1, 2, 3: the gray bytes the first test expects.
    Bytes rgb()
    {
        return makeBmp24(3, 2, [](int x, int) { return Bgr{ 0, 3, std::uint8_t(3 * x) }; });
    }

    // a.bmp and b.bmp get the same bytes, so tests can compare their outputs with each other. The
    // template gives gray runs a header file in their own folder.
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
        EXPECT_EQ(r.err, "確認: 実行終了\nvelmora-batch: 書き込み 2 件、スキップ 0 件、失敗 0 件\n");
        // 1078 is 14 + 40 bytes of headers and 256 palette entries of 4 bytes. Two rows of 3
        // pixels follow, each padded to 4 bytes, which makes 1086; the padding byte is expected to
        // be 255.
        EXPECT_EQ(readFile(f.dir / "_output1.bmp").size(), 1078u + 2 * 4);
        const Bytes out = readFile(f.dir / "_output0.bmp");
        EXPECT_EQ(slice(out, 1078, 4), (Bytes{ 1, 2, 3, 255 }));
    }

    TEST(BatchCliTest, OptionsNameTheFolderAndTheBaseName)
    {
        CliFolder f;
        ::mkdir((f.dir / "out").c_str(), 0755);
        // The arguments mix both spellings, a value after an equals sign and a value as the next
        // argument, and close the options with a double dash. The folder is made first, since a
        // missing output folder fails the run.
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
        // This read-only file sits at the name the second input's output gets. The first two runs
        // stop at their second input before they reach it, so only the third run meets it.
        writeFile(f.dir / "_output1.bmp", Bytes{ 1 });
        ::chmod((f.dir / "_output1.bmp").c_str(), 0444);

        BatchResult r = runBatch(f.dir.path(), { "a.bmp", "eight.bmp", "b.bmp" });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(
            r.err,
            std::string("INPUT FILE 1: ") + msg::text(MessageId::WrongKind)
                + "\n  eight.bmp: 8-bit; grayscale reads 24-bit, and 32-bit uncompressed or with standard BITFIELDS\n"
                + "velmora-batch: 書き込み 1 件、スキップ 0 件、失敗 1 件\n");

        r = runBatch(f.dir.path(), { "a.bmp", "missing.bmp" });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  std::string("確認: ") + msg::text(MessageId::CannotOpenInput)
                      + "\n  missing.bmp: ファイルまたはフォルダが存在しません\n"
                      + "velmora-batch: 書き込み 1 件、スキップ 0 件、失敗 1 件\n");
        EXPECT_FALSE(exists(f.dir / "missing.bmp"));

        // Both inputs are good, so the failure is on the output side alone: status 2 instead of 1.
        // The end-of-run line is printed too, which the two input failures above do not have.
        r = runBatch(f.dir.path(), { "a.bmp", "b.bmp" });
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err,
                  std::string("確認: ") + msg::text(MessageId::CannotOpenOutput)
                      + "\n  _output1.bmp (the grayscale output): 読み取り専用のファイルです\n確認: 実行終了\n"
                        "velmora-batch: 書き込み 1 件、スキップ 0 件、失敗 1 件\n");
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
        const std::string kind =
            "eight.bmp: 8-bit; grayscale reads 24-bit, and 32-bit uncompressed or with standard BITFIELDS";
        const std::string missing = "missing.bmp: ファイルまたはフォルダが存在しません";
        // Each failure is told twice, when it happens and again in the closing list, in the order
        // of the inputs. Using the same two strings in both places makes the test insist on the
        // same wording.
        EXPECT_EQ(r.err,
                  std::string("INPUT FILE 1: ") + msg::text(MessageId::WrongKind) + "\n  " + kind
                      + "\n確認: " + msg::text(MessageId::CannotOpenInput) + "\n  " + missing + "\n確認: 実行終了\n"
                      + "velmora-batch: 2 of 4 inputs failed:\n  " + kind + "\n  " + missing + "\n"
                      + "velmora-batch: 書き込み 2 件、スキップ 0 件、失敗 2 件\n");
    }

    // The closing list of a run that went on names its failed outputs too, with their folder,
    // whatever step failed: the create here, the write on a full disk.
    TEST(BatchCliTest, KeepGoingListsTheFailedOutputsToo)
    {
        CliFolder f;
        ::mkdir((f.dir / "out").c_str(), 0755);
        // a.bmp comes first, so its output is number 0 and meets this read-only file. missing.bmp
        // uses up 1, b.bmp succeeds as 2 and big.bmp gets 3, so three outputs are tried for four
        // inputs.
        writeFile(f.dir / "out/_output0.bmp", Bytes{ 1 });
        ::chmod((f.dir / "out/_output0.bmp").c_str(), 0444);
        // As 8-bit gray, 80 × 80 pixels take 1078 + 6400 = 7478 bytes, over the 4096 allowed to
        // the run, while b.bmp's output needs 1086 and fits. The size limit makes the write fail
        // as a full disk would.
        writeFile(f.dir / "big.bmp", makeBmp24(80, 80, [](int x, int) { return Bgr{ 1, 2, std::uint8_t(x) }; }));
        const BatchResult r =
            runBatch(f.dir.path(),
                     { "--quiet", "--keep-going", "--output-dir", "out", "a.bmp", "missing.bmp", "b.bmp", "big.bmp" },
                     { .fileSizeLimit = 4096 });
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(
            r.err,
            ::testing::EndsWith("velmora-batch: 1 of 4 inputs failed:\n"
                                "  missing.bmp: ファイルまたはフォルダが存在しません\n"
                                "velmora-batch: 2 of 3 outputs failed:\n"
                                "  out/_output0.bmp (the grayscale output): 読み取り専用のファイルです\n"
                                "  out/_output3.bmp: ディスクの空き容量が足りません\n")); // --quiet: no summary line
    }

    // A run whose inputs give no output at all (smaller than one tile) is no failure, but it says
    // so last, also when quiet.
    TEST(BatchCliTest, ARunThatWritesNothingSaysSoLast)
    {
        CliFolder f;
        writeFile(f.dir / "small.bmp", makeBmp8(8, 8, [](int, int) { return std::uint8_t(1); }));
        BatchResult r = runBatch(f.dir.path(), { "--mode", "tiles", "small.bmp", "small.bmp" });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err,
                  "確認: 実行終了\nvelmora-batch: 0 outputs written\nvelmora-batch: 書き込み 0 件、スキップ 0 件、失敗 "
                  "0 件\n");
        r = runBatch(f.dir.path(), { "--quiet", "--mode", "tiles", "small.bmp" });
        EXPECT_EQ(r.err, "velmora-batch: 0 outputs written\n");
        // A crop of 8 × 8 fits the picture exactly, so there is something to write and the notice
        // must be gone.
        r = runBatch(f.dir.path(), { "--quiet", "--mode", "tiles", "--crop-x", "8", "--crop-y", "8", "small.bmp" });
        EXPECT_EQ(r.err, "");
    }

    // A value a mode does not use is ignored, as the window ignores its greyed fields: only the
    // settings the mode uses are checked (engine/run/settings.h).
    TEST(BatchCliTest, ValuesTheModeDoesNotUseAreIgnored)
    {
        CliFolder f;
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{ { "--factor", "0" },
                                                    { "--mode", "gray", "--crop-x", "0" },
                                                    { "--mode", "reduce", "--crop-y", "70000", "--zoom-min", "9" },
                                                    { "--mode", "reduce", "--index" },
                                                    { "--viewer" },
                                                    { "--mode", "histogram", "--basename", "../x_" } }) {
            std::vector<std::string> planned = args;
            planned.insert(planned.end(), { "--plan", "a.bmp" });
            const BatchResult r = runBatch(f.dir.path(), planned);
            // Only status 64 is ruled out, not asked to be 0: a.bmp is 24-bit, and a histogram
            // run, for one, fails on it with status 1 for reasons that have nothing to do with the
            // options.
            EXPECT_NE(r.status, 64) << args.front() << ": " << r.err;
            EXPECT_THAT(r.err, ::testing::Not(HasSubstr("option '"))) << args.front();
        }
        EXPECT_EQ(f.dir.names(), (std::vector<std::string>{ "BmpHeadBase.dat", "a.bmp", "b.bmp" }));
    }

    // Arguments are judged before work starts, so each case must give status 64 and the hint,
    // without the end-of-run text, and leave the folder as it was. The factor 0 refused here with
    // reduce passes in the test above, where the mode has no use for it; --plan does not soften
    // the check.
    TEST(BatchCliTest, UsageErrorsGiveAHintAndStatus64)
    {
        CliFolder f;
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{ {},
                                                    { "--bogus", "a.bmp" },
                                                    { "--factor", "two", "a.bmp" },
                                                    { "--mode", "reduce", "--factor", "0", "a.bmp" },
                                                    { "--plan", "--mode", "reduce", "--factor", "-2", "a.bmp" },
                                                    { "--mode", "blur", "a.bmp" },
                                                    { "--crop-x" },
                                                    { "-x", "a.bmp" } }) {
            const BatchResult r = runBatch(f.dir.path(), args);
            EXPECT_EQ(r.status, 64);
            EXPECT_THAT(r.err, HasSubstr("Try 'velmora-batch --help'"));
            EXPECT_THAT(r.err, ::testing::Not(HasSubstr(msg::text(MessageId::RunOver))));
        }
        // A factor below 1 is named with its value, before any input is read.
        const BatchResult zero = runBatch(f.dir.path(), { "--mode", "reduce", "--factor", "0", "a.bmp" });
        EXPECT_THAT(zero.err, HasSubstr("option '--factor' needs a whole number of 1 or more, not 0"));
        EXPECT_EQ(f.dir.names(), (std::vector<std::string>{ "BmpHeadBase.dat", "a.bmp", "b.bmp" }));
        const BatchResult help = runBatch(f.dir.path(), { "--help" });
        EXPECT_EQ(help.status, 0);
        EXPECT_THAT(help.out, HasSubstr("--mode gray|reduce|histogram|tiles"));
    }

    // The graph as a PNG of the window's picture size: big-endian width and height in IHDR.
    TEST(BatchCliTest, GraphSavesThePictureOfAHistogramRun)
    {
        CliFolder f;
        writeFile(f.dir / "eight.bmp", makeBmp8(5, 4, [](int x, int) { return std::uint8_t(x); }));
        BatchResult r = runBatch(f.dir.path(), { "--quiet", "--mode", "histogram", "--graph", "g.png", "eight.bmp" });
        EXPECT_EQ(r.status, 0) << r.err;
        const Bytes png = readFile(f.dir / "g.png");
        EXPECT_EQ(slice(png, 0, 8), (Bytes{ 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' }));
        // The 8 signature bytes, a 4-byte chunk length and a 4-byte type come first, so width
        // starts at byte 16 and height at 20: 2 × 256 + 1 = 513 and 256 + 0x61 = 353.
        EXPECT_EQ(slice(png, 16, 8), (Bytes{ 0, 0, 2, 1, 0, 0, 1, 0x61 })); // 513 x 353
        EXPECT_TRUE(exists(f.dir / "_histgram.txt"));

        // An input that ends the run leaves no graph: there is no whole picture to save.
        r = runBatch(f.dir.path(), { "--quiet", "--mode", "histogram", "--graph=h.png", "a.bmp" });
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(exists(f.dir / "h.png"));
    }

    // Unlike --factor or --crop-x, which are ignored by modes that do not use them, --graph names
    // a file to be written, so outside histogram mode the arguments are refused and no file
    // appears.
    TEST(BatchCliTest, GraphOutsideHistogramModeIsAUsageError)
    {
        CliFolder f;
        for (const char* mode : { "gray", "reduce", "tiles" }) {
            const BatchResult r = runBatch(f.dir.path(), { "--mode", mode, "--graph", "g.png", "a.bmp" });
            EXPECT_EQ(r.status, 64) << mode;
            EXPECT_THAT(r.err, HasSubstr("option '--graph' needs --mode histogram"));
        }
        EXPECT_EQ(f.dir.names(), (std::vector<std::string>{ "BmpHeadBase.dat", "a.bmp", "b.bmp" }));
    }

    struct LinkCase
    {
        const char* name;
        std::vector<std::string> args;
        // The name the run will write to, number included. The test puts its link there
        // beforehand, so it has to match what the program picks for these arguments.
        const char* output;
    };
    void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

    // A symbolic link where an output goes is replaced by the output, as any earlier file is;
    // the file it leads to is never written through it.
    using LinkAtOutputTest = ::testing::TestWithParam<LinkCase>;

    TEST_P(LinkAtOutputTest, IsReplacedAndItsTargetKept)
    {
        const LinkCase& c = GetParam();
        CliFolder f;
        writeFile(f.dir / "eight.bmp", makeBmp8(5, 4, [](int x, int) { return std::uint8_t(x); }));
        writeFile(f.dir / "target", Bytes{ 'k', 'e', 'e', 'p' });
        // The link's text is relative and resolves to the target beside it. A run that wrote
        // through the link would change the target's four bytes.
        ASSERT_EQ(::symlink("target", (f.dir / c.output).c_str()), 0);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--quiet");
        const BatchResult r = runBatch(f.dir.path(), args);
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat st = {};
        // lstat looks at the name itself. stat would follow a link left in place and report the
        // regular file behind it, so the next check would pass without the link having been
        // replaced.
        ASSERT_EQ(::lstat((f.dir / c.output).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(readFile(f.dir / "target"), (Bytes{ 'k', 'e', 'e', 'p' }));
    }

    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Outputs, LinkAtOutputTest, ::testing::Values(
        LinkCase{ "Gray",    { "a.bmp" },                                                     "_output0.bmp"             },
        LinkCase{ "Reduced", { "--mode", "reduce", "eight.bmp" },                             "_output0.bmp"             },
        LinkCase{ "Tile",    { "--mode", "tiles", "--crop-x=2", "--crop-y=2", "eight.bmp" },  "_output0_Z-1_X-0_Y-0.bmp" },
        LinkCase{ "Report",  { "--mode", "histogram", "eight.bmp" },                          "_histgram.txt"            },
        LinkCase{ "Graph",   { "--mode", "histogram", "--graph", "g.png", "eight.bmp" },      "g.png"                    }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    // A number option reads its value as the window reads its field; a value the window would
    // count as 1 is refused here instead, since a typing slip in a script should not quietly run.
    using WholeNumberOptionTest = ::testing::TestWithParam<WholeNumberCase>;

    TEST_P(WholeNumberOptionTest, IsReadAsTheWindowReadsItOrRefused)
    {
        const WholeNumberCase& c = GetParam();
        TempDir dir;
        writeFile(dir / "in.bmp", makeBmp8(kTilesSide, kTilesSide, [](int x, int) { return std::uint8_t(x); }));
        // Joining the value with an equals sign keeps a text that is empty or starts with a dash
        // the value of --zoom-max, not an argument of its own.
        const BatchResult r = runBatch(dir.path(),
                                       { "--quiet", "--mode", "tiles", "--crop-x", "1", "--crop-y", "1",
                                         std::string("--zoom-max=") + c.text, "in.bmp" });
        // This folder gets no template, so in.bmp is the one name that is not a tile.
        const std::size_t tiles = dir.names().size() - 1;
        // c.value is the number the text must be read as, or empty when the text must be refused;
        // a refused text may not leave a single tile.
        if (c.value) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(tiles, std::size_t(tileCount(*c.value)));
        } else {
            EXPECT_EQ(r.status, 64);
            EXPECT_THAT(r.err, HasSubstr("option '--zoom-max' needs a whole number"));
            EXPECT_EQ(tiles, 0u);
        }
    }

    INSTANTIATE_TEST_SUITE_P(Texts, WholeNumberOptionTest, ::testing::ValuesIn(kWholeNumberCases),
                             [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace velmora::test
