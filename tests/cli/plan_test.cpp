// velmora-batch --plan against the run itself: for each folder and settings below the plan is
// printed first, then the run is made, and every file the run writes, replaces or leaves must be
// what the plan said, with the exit status it said.

#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace velmora::test {
namespace {

    namespace fs = std::filesystem;
    using ::testing::HasSubstr;

    // A 24-bit picture, which gray mode accepts and histogram mode ends at.
    Bytes rgb(int w, int h)
    {
        return makeBmp24(w, h, [](int x, int row) { return Bgr{ std::uint8_t(x), std::uint8_t(row), 5 }; });
    }
    // An 8-bit picture, for the reduce, tiles and histogram cases, and as the input that gray mode
    // refuses. The pixel value wraps at 256, which does no harm as only varied content is needed.
    Bytes gray(int w, int h)
    {
        return makeBmp8(w, h, [](int x, int row) { return std::uint8_t(x * 7 + row); });
    }

    // Every file below the folder, by its path from there, with its bytes.
    std::map<std::string, Bytes> snapshot(const std::string& root)
    {
        std::map<std::string, Bytes> files;
        // Only regular files are recorded, so an empty folder made or removed by a run does not
        // show when two snapshots are compared.
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file())
                files[fs::relative(e.path(), root).string()] = readFile(e.path().string());
        return files;
    }

    // Splits a plan line at its tabs. Empty fields between tabs are kept, so the positions used by
    // parsePlan hold; an empty line gives no fields at all.
    std::vector<std::string> fields(const std::string& line)
    {
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string part; std::getline(s, part, '\t');)
            f.push_back(part);
        return f;
    }

    // What the test needs from a printed plan, keyed by path as printed, which is relative to the
    // run's folder and so matches the keys of snapshot.
    struct Planned
    {
        std::map<std::string, std::string> written; // path → size ("-" when only the run can tell)
        std::vector<std::string> refused;
        // No exit status is -1, so a plan without an exit line fails the comparison.
        int exitLine = -1;
        std::size_t inputs = 0;
    };

    // Reads the plan's tab-separated lines. "output 0 out/_output0.bmp 1102 new" puts 1102 under
    // out/_output0.bmp in written. Lines of other kinds, such as margin, level and total, are
    // passed over. The at() calls throw on a line with too few fields, so a malformed plan fails
    // the test instead of being half read.
    Planned parsePlan(const std::string& text)
    {
        Planned p;
        std::stringstream s(text);
        for (std::string line; std::getline(s, line);) {
            const std::vector<std::string> f = fields(line);
            // Everything but "refused" lands in written: new, replaces and also kept. A kept file
            // has the size "-", so it is only required to be there after the run.
            if (f.at(0) == "output" && f.at(4) != "refused")
                p.written[f.at(2)] = f.at(3);
            else if (f.at(0) == "output")
                p.refused.push_back(f.at(2));
            else if (f.at(0) == "exit")
                p.exitLine = std::stoi(f.at(1));
            else if (f.at(0) == "input")
                ++p.inputs;
        }
        return p;
    }

    // One folder and command line. The status is expected three times: from the plan's own
    // process, on its exit line, and from the real run.
    struct PlanCase
    {
        // Becomes the last part of the test's name, so it must be unique and made of letters and
        // digits.
        const char* name;
        std::function<void(TempDir&)> setup; // the template and out/ are there already
        std::vector<std::string> args;
        int status;
        std::vector<std::string> expectInPlan; // lines (or parts of them) the plan must hold
    };
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a
    // dump of the struct's bytes.
    void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

    // Carries only the parameter. Its tests are registered under Cases/PlanTest, which keeps them
    // apart from the plain TEST of the suite PlanTest at the end.
    class PlanTest : public ::testing::TestWithParam<PlanCase>
    {
    };

    // Takes a snapshot, makes the plan, checks that the folder is unchanged, then makes the real
    // run in the same folder with the same arguments and compares both ways: each changed file
    // must be planned, and each planned file must exist.
    TEST_P(PlanTest, PlanEqualsTheRun)
    {
        const PlanCase& c = GetParam();
        TempDir dir;
        // Template and out/ come before the case's setup, so that a case can delete the template
        // or put earlier outputs into out/.
        writeFile(dir / "BmpHeadBase.dat", makeTemplate());
        fs::create_directory(dir / "out");
        c.setup(dir);
        // Without a template in its folder the built program finds the build's own copy beside it.
        TempDir bin;
        ChildSetup setup;
        // The copied program lives in a folder of its own, outside the snapshots, and serves both
        // the plan and the run.
        if (!exists(dir / "BmpHeadBase.dat"))
            setup.program = batchCopyIn(bin.path());
        std::vector<std::string> args = { "--quiet" };
        args.insert(args.end(), c.args.begin(), c.args.end());

        // Taken after the setup, so earlier outputs and inputs count as old files and only what
        // the program does shows as a change.
        const std::map<std::string, Bytes> before = snapshot(dir.path());
        std::vector<std::string> planArgs = { "--plan" };
        planArgs.insert(planArgs.end(), args.begin(), args.end());
        const BatchResult plan = runBatch(dir.path(), planArgs, setup);
        EXPECT_EQ(snapshot(dir.path()), before) << "the plan wrote";
        // This holds for plans of failing runs too: the reason for a refusal belongs in the plan
        // on standard output, not on standard error.
        EXPECT_EQ(plan.err, "");
        EXPECT_EQ(plan.status, c.status) << plan.out;
        const Planned p = parsePlan(plan.out);
        EXPECT_EQ(p.exitLine, c.status);
        for (const std::string& part : c.expectInPlan)
            EXPECT_THAT(plan.out, HasSubstr(part));

        const BatchResult run = runBatch(dir.path(), args, setup);
        EXPECT_EQ(run.status, c.status) << run.err;
        const std::map<std::string, Bytes> after = snapshot(dir.path());
        for (const auto& [path, bytes] : after) {
            const auto old = before.find(path);
            // A file counts as written when it is new or its bytes differ. Replacing one by
            // identical bytes would go unseen, which is why the setups fill earlier outputs with a
            // few bytes that no real output consists of.
            if (old == before.end() || old->second != bytes) {
                EXPECT_TRUE(p.written.contains(path)) << path << " written, not planned";
            }
        }
        for (const auto& [path, size] : p.written) {
            // ASSERT rather than EXPECT, since after.at(path) below would throw for a missing
            // file.
            ASSERT_TRUE(after.contains(path)) << path << " planned, not written";
            if (size != "-") {
                EXPECT_EQ(std::to_string(after.at(path).size()), size) << path;
            }
        }
        for (const std::string& path : p.refused) {
            // A refused path must be as it was: still absent if it was absent, still there with
            // the same bytes if it was there.
            EXPECT_EQ(after.contains(path), before.contains(path)) << path;
            if (before.contains(path)) {
                EXPECT_EQ(after.at(path), before.at(path)) << path;
            }
        }
    }

    // The sizes in the cases follow from these pictures. As 8-bit outputs with 1078 bytes of
    // headers and palette, 5x3 pads its rows to 8 bytes and gives 1078 + 8 × 3 = 1102, and 64x9
    // gives 1078 + 64 × 9 = 1654. The input b.bmp itself is 54 + 192 × 9 = 1782 bytes.
    void twoRgb(TempDir& d)
    {
        writeFile(d / "a.bmp", rgb(5, 3));
        writeFile(d / "b.bmp", rgb(64, 9));
    }
    // The first earlier output can be replaced and the second cannot, so one plan holds both
    // verdicts and the run ends with 2. The file is written before chmod takes the write
    // permission away.
    void readOnlyEarlier(TempDir& d)
    {
        twoRgb(d);
        writeFile(d / "out/_output0.bmp", Bytes{ 1, 2 });
        writeFile(d / "out/_output1.bmp", Bytes{ 3 });
        ::chmod((d / "out/_output1.bmp").c_str(), 0444);
    }
    // With tiles of 20x30, 205x131 holds 10 columns and 4 rows and leaves 5 and 11 pixels over;
    // 33x40 holds 1 of each and leaves 13 and 10. These are the margins in the tile cases. Reduced
    // by 4, the second picture becomes 8x10, or 1078 + 80 = 1158 bytes.
    void grays(TempDir& d)
    {
        writeFile(d / "g.bmp", gray(205, 131));
        writeFile(d / "h.bmp", gray(33, 40));
    }

    // clang-format off
    const PlanCase kPlanCases[] = {
        { "GrayIntoAnEmptyFolder", twoRgb, { "--output-dir", "out", "a.bmp", "b.bmp" }, 0,
          { "output\t0\tout/_output0.bmp\t1102\tnew\n", "input\t1\tb.bmp\tsize=1782\tbits=24\t64x9\taccepted\n" } },
        { "GrayOverEarlierOutputsOneReadOnly", readOnlyEarlier, { "--output-dir", "out", "a.bmp", "b.bmp" }, 2,
          { "\treplaces\n", "\trefused\tread-only\t" } },
        { "GrayEndsAtAnEightBitInput",
          [](TempDir& d) { twoRgb(d); writeFile(d / "e.bmp", gray(4, 4)); },
          { "--output-dir", "out", "a.bmp", "e.bmp", "b.bmp" }, 1,
          { "\trefused\tINPUT FILE 1: ", "\tends the run\n", "input\t2\tb.bmp\tnot reached\n" } },
        { "GrayWithoutTemplate",
          [](TempDir& d) { twoRgb(d); fs::remove(d / "BmpHeadBase.dat"); },
          { "--output-dir", "out", "a.bmp" }, 1, { "\trefused\t確認: ヘッダ参照用ファイル", "\tends the run\n" } },
        { "GrayKeepsGoingPastAnEightBitInput",
          [](TempDir& d) { twoRgb(d); writeFile(d / "e.bmp", gray(4, 4)); },
          { "--keep-going", "--output-dir", "out", "a.bmp", "e.bmp", "b.bmp" }, 1,
          { "\tskipped\n", "out/_output2.bmp\t1654\tnew\n" } },
        // Inputs decoded from another form say so, with the size of the picture they stand for.
        { "DecodedInputsSayTheirForm",
          [](TempDir& d) {
              writeFile(d / "r.bmp", makeRle8(9, 7, [](int x, int) { return std::uint8_t(x / 2); }));
              // A top-down bitmap stores its height as a negative number; the plan must still
              // print 6x5.
              writeFile(d / "t.bmp", storedTopDown(gray(6, 5)));
          },
          { "--mode", "reduce", "--output-dir", "out", "r.bmp", "t.bmp" }, 0,
          { "\tbits=8\t9x7\taccepted\tdecoded from RLE8\n", "\tbits=8\t6x5\taccepted\ttop-down\n" } },
        { "Gray32BitTopDown",
          [](TempDir& d) { writeFile(d / "w.bmp", storedTopDown(makeBmp32(5, 3, [](int, int) { return Bgr{ 1, 2, 3 }; }))); },
          { "--output-dir", "out", "w.bmp" }, 0, { "\tbits=32\t5x3\taccepted\ttop-down, 32-bit\n" } },
        { "GrayFirstIndex", twoRgb, { "--output-dir", "out", "--first-index", "7", "a.bmp", "b.bmp" }, 0,
          { "out/_output8.bmp" } },
        { "GrayIntoAMissingFolder", twoRgb, { "--output-dir", "missing", "a.bmp" }, 2, { "\tno folder\t" } },
        // The plan says why as the run does, under the same line.
        { "GrayMissingInput", twoRgb, { "a.bmp", "gone.bmp" }, 1,
          { "input\t1\tgone.bmp\tsize=-", "\\ngone.bmp: ファイルまたはフォルダが存在しません\tends the run\n" } },
        { "ShortHeaderEndsTheRun",
          [](TempDir& d) { twoRgb(d); writeFile(d / "short.bmp", Bytes(20, 0)); },
          { "a.bmp", "short.bmp" }, 1, { "\tends the run\n" } },
        { "ReduceOverAnInputOfTheRun",
          [](TempDir& d) { writeFile(d / "_output1.bmp", gray(9, 9)); writeFile(d / "g.bmp", gray(30, 20)); },
          { "--mode", "reduce", "--factor", "3", "g.bmp", "_output1.bmp", "g.bmp" }, 2,
          { "\trefused\tinput\t" } },
        { "ReduceOverEarlierOutputs",
          [](TempDir& d) { grays(d); writeFile(d / "out/r1.bmp", Bytes(10, 1)); },
          { "--mode", "reduce", "--factor", "4", "--basename", "r", "--output-dir", "out", "g.bmp", "h.bmp" }, 0,
          { "out/r1.bmp\t1158\treplaces\n" } },
        { "TilesWithMargins", grays,
          { "--mode", "tiles", "--crop-x", "20", "--crop-y", "30", "--zoom-max", "3", "--output-dir", "out",
            "g.bmp", "h.bmp" }, 0,
          { "margin\t0\tcolumns=5\trows=11\n", "level\t0\tZ-3\t8x2\ttiles=16\n", "margin\t1\tcolumns=13\trows=10\n" } },
        { "TilesStopAtAReadOnlyTile",
          [](TempDir& d) {
              grays(d);
              // The blocked tile is on the second level of the first input, so the plan has to
              // tell the tiles written before the stop from those that are not.
              writeFile(d / "out/_output0_Z-2_X-1_Y-0.bmp", Bytes{ 9 });
              ::chmod((d / "out/_output0_Z-2_X-1_Y-0.bmp").c_str(), 0444);
          },
          { "--mode", "tiles", "--crop-x", "20", "--crop-y", "30", "--output-dir", "out", "g.bmp", "h.bmp" }, 2,
          { "\trefused\tread-only\t" } },
        { "TilesWithABaseNameAndFirstIndex", grays,
          { "--mode", "tiles", "--crop-x", "20", "--crop-y", "30", "--basename", "t_", "--first-index", "5",
            "--output-dir", "out", "g.bmp", "h.bmp" }, 0,
          { "out/t_5_Z-3_X-7_Y-1.bmp\t", "out/t_6_Z-1_X-0_Y-0.bmp\t" } },
        { "TilesLargerThanThePicture", grays,
          { "--mode", "tiles", "--crop-x", "300", "--output-dir", "out", "g.bmp" }, 0,
          { "margin\t0\tcolumns=205\trows=131\n" } },
        { "HistogramWithReportGraphTableAndStats", grays,
          { "--mode", "histogram", "--output-dir", "out", "--graph", "out/g.png", "--table", "out/t.tsv",
            "--stats", "out/s.tsv", "g.bmp", "h.bmp" }, 0,
          { "output\t2\tout/_histgram.txt\t-\tnew\n", "output\t2\tout/g.png\t-\tnew\n",
            "output\t2\tout/t.tsv\t-\tnew\n", "output\t2\tout/s.tsv\t-\tnew\n" } },
        // The report and velmora-batch's own files stand for this run's inputs: made again under skip.
        { "HistogramSkipMakesTheRunsOwnFilesAgain",
          [](TempDir& d) {
              grays(d);
              // One byte stands for an earlier report, so the report made again is sure to differ
              // from it.
              writeFile(d / "out/_histgram.txt", Bytes{ 'x' });
              writeFile(d / "out/s.tsv", Bytes{ 'y' });
          },
          { "--mode", "histogram", "--existing", "skip", "--output-dir", "out", "--stats", "out/s.tsv", "g.bmp" }, 0,
          { "output\t1\tout/_histgram.txt\t-\treplaces\n", "output\t1\tout/s.tsv\t-\treplaces\n" } },
        { "GraySkipOverAFolderHoldingSomeOutputs",
          [](TempDir& d) { twoRgb(d); writeFile(d / "out/_output0.bmp", Bytes{ 1, 2 }); },
          { "--existing", "skip", "--output-dir", "out", "a.bmp", "b.bmp" }, 0,
          { "out/_output0.bmp\t-\tkept", "out/_output1.bmp\t1654\tnew\n" } },
        { "TilesSkipOverAFolderHoldingSomeOutputs",
          [](TempDir& d) {
              grays(d);
              // A single byte is no bitmap, yet the plan calls the file kept: under skip, being
              // there is enough. The index file below is treated the same way, while the viewer's
              // script, not there yet, is still planned.
              writeFile(d / "out/_output0_Z-2_X-1_Y-0.bmp", Bytes{ 9 });
              writeFile(d / "out/_output0_tiles.tsv", Bytes{ 9 });
          },
          { "--mode", "tiles", "--crop-x", "20", "--crop-y", "30", "--index", "--viewer", "--existing", "skip",
            "--output-dir", "out", "g.bmp", "h.bmp" }, 0,
          { "out/_output0_Z-2_X-1_Y-0.bmp\t-\tkept", "out/_output0_tiles.tsv\t-\tkept",
            "out/velmora-viewer.js\t" } },
        { "TilesFailOverAFolderHoldingSomeOutputs",
          [](TempDir& d) {
              grays(d);
              // One tile of the second input and one index file of the first already exist. Under
              // fail that stops the whole run before it writes, so even the first input's free Z-1
              // tile is listed as refused, with "nothing written".
              writeFile(d / "out/_output1_Z-1_X-0_Y-0.bmp", Bytes{ 9 });
              writeFile(d / "out/_output0_pyramid.json", Bytes{ 9 });
          },
          { "--mode", "tiles", "--crop-x", "20", "--crop-y", "30", "--index", "--existing", "fail",
            "--output-dir", "out", "g.bmp", "h.bmp" }, 2,
          { "out/_output1_Z-1_X-0_Y-0.bmp\t-\trefused\texists\t", "out/_output0_pyramid.json\t-\trefused\texists\t",
            "out/_output0_Z-1_X-0_Y-0.bmp\t-\trefused\tnothing written\t" } },
        { "HistogramTableOverAnInput", grays,
          { "--mode", "histogram", "--output-dir", "out", "--table", "h.bmp", "g.bmp", "h.bmp" }, 2,
          { "output\t2\th.bmp\t-\trefused\tinput\t" } },
        { "HistogramReadOnlyReport",
          [](TempDir& d) {
              grays(d);
              // The report is the one output of this run, so its being read-only alone makes the
              // status 2.
              writeFile(d / "out/_histgram.txt", Bytes{ 'x' });
              ::chmod((d / "out/_histgram.txt").c_str(), 0444);
          },
          { "--mode", "histogram", "--output-dir", "out", "g.bmp" }, 2, { "\trefused\tread-only\tErrorIniSave()" } },
        { "HistogramEndsAtARgbInput",
          [](TempDir& d) { grays(d); twoRgb(d); },
          { "--mode", "histogram", "--output-dir", "out", "g.bmp", "a.bmp" }, 1, { "\tends the run\n" } },
    };
    // The lambda names each test after its case instead of its index, as in
    // Cases/PlanTest.PlanEqualsTheRun/GrayFirstIndex.
    INSTANTIATE_TEST_SUITE_P(Cases, PlanTest, ::testing::ValuesIn(kPlanCases),
                             [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    TEST(PlanTest, SummaryKeepsInputsAndTotalsOnly)
    {
        TempDir dir;
        writeFile(dir / "g.bmp", gray(205, 131));
        // --zoom-max 2 leaves out the third level, whose 8 × 2 tiles appear in the
        // TilesWithMargins case. That leaves 40 + 27 = 67 files.
        const BatchResult r = runBatch(dir.path(),
                                       { "--plan", "--summary", "--mode", "tiles", "--crop-x", "20", "--crop-y", "30",
                                         "--zoom-max", "2", "g.bmp" });
        EXPECT_EQ(r.status, 0);
        // The tab matters: the summary's own line begins with "outputs" and must not count as a
        // line for a single output.
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("output\t")));
        // 10 × 4 tiles at level 1, 9 × 3 at level 2, each 1078 + 20 × 30 bytes.
        EXPECT_THAT(r.out,
                    HasSubstr("outputs\t0\tfiles=67\tbytes=" + std::to_string(67 * 1678)
                              + "\tnew=67\treplaces=0\trefused=0\n"));
        // With one input the total has to repeat that input's count.
        EXPECT_THAT(r.out, HasSubstr("total\tfiles=67\t"));
        EXPECT_THAT(r.out, HasSubstr("\nexit\t0\n"));
        EXPECT_EQ(dir.names(), std::vector<std::string>{ "g.bmp" });
    }

} // namespace
} // namespace velmora::test
