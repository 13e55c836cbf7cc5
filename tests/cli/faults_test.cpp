// Real faults around a velmora-batch run: a full disk, an output folder that is missing or
// closed, a read-only earlier report, two processes on one folder. In every case the inputs stay
// as they were, no file is left cut short under an output name, and nothing lands outside the
// output folder.

#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/reference_ops.h"
#include "tests/support/run_batch.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test {
namespace {

    using ::testing::HasSubstr;
    using ::testing::MatchesRegex;

    std::uint8_t ramp(int x, int row) { return std::uint8_t(x * 3 + row); }

    // A folder with the template and one input fit for the mode, and an output folder out/.
    struct Folder
    {
        TempDir dir;
        Bytes input;
        std::vector<std::string> names;
        explicit Folder(const std::string& mode)
        {
            writeFile(dir / "BmpHeadBase.dat", makeTemplate());
            input = mode == "gray" ? makeBmp24(64, 64,
                                               [](int x, int) {
                                                   return Bgr{ 1, 2, std::uint8_t(x) };
                                               })
                                   : makeBmp8(128, 128, ramp);
            writeFile(dir / "in.bmp", input);
            std::filesystem::create_directory(dir / "out");
            names = dir.names();
        }
        std::vector<std::string> outputs() const
        {
            std::vector<std::string> n;
            for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
                n.push_back(e.path().filename().string());
            return n;
        }
        // Nothing changed beside the outputs.
        void expectUntouched() const
        {
            EXPECT_EQ(readFile(dir / "in.bmp"), input);
            EXPECT_EQ(dir.names(), names);
        }
    };

    std::vector<std::string> modeArgs(const std::string& mode)
    {
        return { "--quiet", "--mode", mode, "--crop-x", "64", "--crop-y", "64", "--zoom-max", "1" };
    }

    class FullDiskTest : public ::testing::TestWithParam<const char*>
    {
    };
    // Every output here is over 4 KiB: each write fails as on a full disk, and the part it stored
    // is removed.
    TEST_P(FullDiskTest, AFailedWriteLeavesNoOutputBehind)
    {
        const std::string mode = GetParam();
        Folder f(mode);
        std::vector<std::string> args = modeArgs(mode);
        args.insert(args.end(), { "--output-dir", "out", "in.bmp" });
        const BatchResult r = runBatch(f.dir.path(), args, { .fileSizeLimit = 4096 });
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err,
                    HasSubstr(std::string(msg::text(MessageId::WriteFailedCaption)) + ": "
                              + msg::text(MessageId::WriteFailed) + "\n"));
        EXPECT_THAT(f.outputs(), ::testing::IsEmpty());
        f.expectUntouched();
    }
    INSTANTIATE_TEST_SUITE_P(Modes, FullDiskTest, ::testing::Values("gray", "reduce", "tiles", "histogram"));

    // Under a shell's `ulimit -f` SIGXFSZ is not ignored, and it killed the run at the write past
    // the limit: no summary, no manifest, its temporary file left. The run ignores it itself, so
    // the write fails as on a full disk and the run ends as it would there.
    TEST(FileSizeLimitTest, EndsAsOnAFullDiskWithItsManifest)
    {
        Folder f("reduce");
        const BatchResult r =
            runBatch(f.dir.path(), { "--mode", "reduce", "--output-dir", "out", "--manifest", "m.tsv", "in.bmp" },
                     { .fileSizeLimit = 4096, .fileSizeSignal = true });
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr(msg::text(MessageId::WriteFailed)));
        EXPECT_THAT(r.err, HasSubstr("out/_output0.bmp: ディスクの空き容量が足りません"));
        EXPECT_THAT(r.err, HasSubstr("失敗 1 件\n"));
        EXPECT_THAT(f.outputs(), ::testing::IsEmpty());
        EXPECT_TRUE(exists(f.dir / "m.tsv"));
    }

    // A plan is all --plan makes: one that cannot reach a full disk is a failure, as --stats -
    // is, where it used to end with 0.
    TEST(FullDiskTest, APlanThatCannotBeWrittenFails)
    {
        Folder f("reduce");
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        const BatchResult r = runBatch(f.dir.path(), { "--plan", "--mode", "reduce", "in.bmp" }, { .stdoutFd = full });
        ::close(full);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "velmora-batch: cannot write the plan to standard output: Disk full\n");
        f.expectUntouched();
    }

    // Every mode checks its output folder before its first input, and says what is wrong once.
    struct ClosedFolderCase
    {
        const char* mode;
        std::string message; // the first line on stderr
    };
    const std::string kFolderUnusable =
        std::string(msg::text(MessageId::Confirm)) + ": " + msg::text(MessageId::OutputFolderUnusable) + "\n";
    const ClosedFolderCase kClosedFolderCases[] = {
        { "gray", kFolderUnusable },
        { "reduce", kFolderUnusable },
        { "tiles", kFolderUnusable },
        { "histogram", kFolderUnusable },
    };

    class ClosedFolderTest : public ::testing::TestWithParam<ClosedFolderCase>
    {
    };
    TEST_P(ClosedFolderTest, AMissingFolderIsNotMadeAndItsOutputsFail)
    {
        const ClosedFolderCase& c = GetParam();
        Folder f(c.mode);
        std::vector<std::string> args = modeArgs(c.mode);
        args.insert(args.end(), { "--output-dir", "missing", "in.bmp" });
        const BatchResult r = runBatch(f.dir.path(), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
        f.expectUntouched();
    }
    // Also for root: the run drops to an unprivileged user, as a user would run it.
    TEST_P(ClosedFolderTest, AFolderWithoutWriteRightStaysEmpty)
    {
        const ClosedFolderCase& c = GetParam();
        Folder f(c.mode);
        ::chmod(f.dir.path().c_str(), 0755);
        ::chmod((f.dir / "in.bmp").c_str(), 0644);
        ::chmod((f.dir / "BmpHeadBase.dat").c_str(), 0644);
        ::chmod((f.dir / "out").c_str(), 0555);
        std::vector<std::string> args = modeArgs(c.mode);
        args.insert(args.end(), { "--output-dir", "out", "in.bmp" });
        const BatchResult r = runBatch(f.dir.path(), args, { .asNobody = true });
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
        EXPECT_THAT(f.outputs(), ::testing::IsEmpty());
        f.expectUntouched();
    }
    INSTANTIATE_TEST_SUITE_P(Modes, ClosedFolderTest, ::testing::ValuesIn(kClosedFolderCases),
                             [](const auto& p) { return std::string(p.param.mode); });

    // A folder that cannot take outputs is told once, whatever the number of inputs, and no
    // input is read: these are missing, and reading one would say so.
    struct UnusableFolderCase
    {
        const char* name;
        std::function<bool(const TempDir&)> makeFolder; // out/ as it is to be; false: cannot here
        std::string detail;
    };
    void PrintTo(const UnusableFolderCase& c, std::ostream* os) { *os << c.name; }
    // clang-format off
    const UnusableFolderCase kUnusableFolders[] = {
        { "Missing",      [](const TempDir&) { return true; },                                   "out: ファイルまたはフォルダが存在しません" },
        { "AFile",        [](const TempDir& d) { writeFile(d / "out", { 1 }); return true; },    "out: パスの途中がフォルダではありません" },
        { "ReadOnlyMount", [](const TempDir& d) {
              std::filesystem::create_directory(d / "out");
              return std::system(("mount -t tmpfs -o ro,size=64k tmpfs '" + d / "out' 2>/dev/null").c_str()) == 0;
          },                                                                                     "out: 読み取り専用のファイルシステムです" },
    };
    // clang-format on
    class UnusableFolderTest : public ::testing::TestWithParam<UnusableFolderCase>
    {
    };
    TEST_P(UnusableFolderTest, IsToldOnceBeforeAnyInputIsRead)
    {
        const UnusableFolderCase& c = GetParam();
        TempDir dir;
        if (!c.makeFolder(dir))
            GTEST_SKIP() << "no read-only file system can be mounted here";
        std::vector<std::string> args = { "--keep-going", "--output-dir", "out", "--manifest", "run.tsv" };
        for (int i = 0; i < 500; ++i)
            args.push_back("in" + std::to_string(i) + ".bmp");
        const BatchResult r = runBatch(dir.path(), args);
        if (std::string(c.name) == "ReadOnlyMount")
            std::system(("umount '" + dir / "out'").c_str());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, kFolderUnusable + "  " + c.detail + "\n");
        // The record says no input was reached.
        std::ifstream manifest(dir / "run.tsv");
        int notReached = 0;
        for (std::string line; std::getline(manifest, line);)
            notReached += line.find("\tnot reached\t") != std::string::npos;
        EXPECT_EQ(notReached, 500);
    }
    INSTANTIATE_TEST_SUITE_P(Folders, UnusableFolderTest, ::testing::ValuesIn(kUnusableFolders),
                             [](const auto& p) { return std::string(p.param.name); });

    // Each cause of an output failure, made for real: the fixed text, then on the line under it
    // the file as the user finds it, its folder in the path, and the system's reason. An output
    // folder at fault is told once, before any input.
    struct CauseCase
    {
        const char* name;
        const char* mode;
        std::function<void(const TempDir&)> setUp;
        const char* outputDir;
        ChildSetup child;
        std::string message; // all of stderr
    };
    void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

    std::string shown(const char* caption, const char* text, const std::string& detail)
    {
        return std::string(caption) + ": " + text + "\n  " + detail + "\n";
    }
    void closeForNobody(const TempDir& d)
    {
        ::chmod(d.path().c_str(), 0755);
        ::chmod((d / "in.bmp").c_str(), 0644);
        ::chmod((d / "BmpHeadBase.dat").c_str(), 0644);
        ::chmod((d / "out").c_str(), 0555);
    }
    void readOnlyEarlier(const TempDir& d, const std::string& name)
    {
        writeFile(d / ("out/" + name), { 1 });
        ::chmod((d / ("out/" + name)).c_str(), 0444);
    }
    const std::string kGray = " (the grayscale output)";
    // clang-format off
    const CauseCase kCauses[] = {
        { "GrayMissingFolder", "gray", [](const TempDir&) {}, "missing", {},
          shown(msg::text(MessageId::Confirm), msg::text(MessageId::OutputFolderUnusable), "missing: ファイルまたはフォルダが存在しません") },
        { "GrayFolderThroughAFile", "gray", [](const TempDir&) {}, "in.bmp", {},
          shown(msg::text(MessageId::Confirm), msg::text(MessageId::OutputFolderUnusable), "in.bmp: パスの途中がフォルダではありません") },
        { "GrayPermissionDenied", "gray", closeForNobody, "out", { .asNobody = true },
          shown(msg::text(MessageId::Confirm), msg::text(MessageId::OutputFolderUnusable), "out: アクセス権がありません") },
        { "GrayReadOnlyEarlierOutput", "gray", [](const TempDir& d) { readOnlyEarlier(d, "_output0.bmp"); }, "out", {},
          shown(msg::text(MessageId::Confirm), msg::text(MessageId::CannotOpenOutput), "out/_output0.bmp" + kGray + ": 読み取り専用のファイルです") },
        { "GrayFolderWhereTheFileGoes", "gray", [](const TempDir& d) { std::filesystem::create_directory(d / "out/_output0.bmp"); }, "out", {},
          shown(msg::text(MessageId::Confirm), msg::text(MessageId::CannotOpenOutput), "out/_output0.bmp" + kGray + ": ファイルではなくフォルダです") },
        { "GrayDiskFull", "gray", [](const TempDir&) {}, "out", { .fileSizeLimit = 4096 },
          shown(msg::text(MessageId::WriteFailedCaption), msg::text(MessageId::WriteFailed), "out/_output0.bmp: ディスクの空き容量が足りません") },
        { "TilesReadOnlyEarlierTile", "tiles", [](const TempDir& d) { readOnlyEarlier(d, "_output0_Z-1_X-0_Y-0.bmp"); }, "out", {},
          shown(msg::text(MessageId::Confirm), msg::text(MessageId::CannotOpenTile), "out/_output0_Z-1_X-0_Y-0.bmp: 読み取り専用のファイルです") },
        { "ReportPermissionDenied", "histogram", closeForNobody, "out", { .asNobody = true },
          shown(msg::text(MessageId::Confirm), msg::text(MessageId::OutputFolderUnusable), "out: アクセス権がありません") },
        { "ReportFolderWhereTheFileGoes", "histogram", [](const TempDir& d) { std::filesystem::create_directory(d / "out/_histgram.txt"); }, "out", {},
          shown(msg::text(MessageId::ReportOpenCaption), msg::text(MessageId::CannotOpenReport), "out/_histgram.txt: ファイルではなくフォルダです") },
    };
    // clang-format on

    class OutputCauseTest : public ::testing::TestWithParam<CauseCase>
    {
    };
    TEST_P(OutputCauseTest, DetailNamesTheFileAndTheCause)
    {
        const CauseCase& c = GetParam();
        Folder f(c.mode);
        c.setUp(f.dir);
        std::vector<std::string> args = modeArgs(c.mode);
        args.insert(args.end(), { "--output-dir", c.outputDir, "in.bmp" });
        const BatchResult r = runBatch(f.dir.path(), args, c.child);
        EXPECT_EQ(r.status, 2);
        // A report that cannot be opened fails every line's flush too: only its first message counts.
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
        if (std::string(c.mode) != "histogram") {
            EXPECT_EQ(r.err, c.message);
        }
        EXPECT_EQ(readFile(f.dir / "in.bmp"), f.input);
    }
    INSTANTIATE_TEST_SUITE_P(Causes, OutputCauseTest, ::testing::ValuesIn(kCauses),
                             [](const auto& p) { return std::string(p.param.name); });

    TEST(ReadOnlyReportTest, SurvivesUntouchedAlsoForRoot)
    {
        Folder f("histogram");
        const std::string report = f.dir / "out/_histgram.txt";
        writeFile(report, { 'o', 'l', 'd' });
        ::chmod(report.c_str(), 0444);
        const BatchResult r = runBatch(f.dir.path(), { "--mode", "histogram", "--output-dir", "out", "in.bmp" });
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err,
                    HasSubstr(std::string(msg::text(MessageId::ReportOpenCaption)) + ": "
                              + msg::text(MessageId::CannotOpenReport)));
        EXPECT_EQ(readFile(report), Bytes({ 'o', 'l', 'd' }));
        f.expectUntouched();
    }

    // Two processes cut two different pictures into tiles of the same names in one folder. Each
    // file that stays is one process's tile, whole: never a mix, never cut short. A process that
    // finds a tile in the other's hands says so and stops that input's tiles.
    TEST(ConcurrentRunsTest, NoTileIsInterleavedOrCut)
    {
        TempDir dir;
        const Bytes a = makeBmp8(200, 200, ramp);
        const Bytes b = makeBmp8(200, 200, [](int x, int row) { return std::uint8_t(255 - x - row); });
        writeFile(dir / "a.bmp", a);
        writeFile(dir / "b.bmp", b);
        std::filesystem::create_directory(dir / "out");
        std::map<std::string, std::pair<Bytes, Bytes>> expected;
        for (const auto& [name, bytes] : referenceTiles(a, 10, 10, 3))
            expected["_output0_" + name].first = bytes;
        for (const auto& [name, bytes] : referenceTiles(b, 10, 10, 3))
            expected["_output0_" + name].second = bytes;

        const std::vector<std::string> common = { "--quiet",  "--mode", "tiles",        "--crop-x", "10",
                                                  "--crop-y", "10",     "--output-dir", "out" };
        std::vector<std::string> argsA = common, argsB = common;
        argsA.push_back("a.bmp");
        argsB.push_back("b.bmp");
        const RunningBatch runA = startBatch(dir.path(), argsA);
        const RunningBatch runB = startBatch(dir.path(), argsB);
        const BatchResult ra = waitBatch(runA), rb = waitBatch(runB);

        for (const BatchResult* r : { &ra, &rb }) {
            if (r->status == 0) {
                EXPECT_EQ(r->err, "");
            } else {
                EXPECT_EQ(r->status, 2);
                EXPECT_THAT(r->err,
                            MatchesRegex(std::string(msg::text(MessageId::Confirm)) + ": "
                                         + msg::text(MessageId::CannotOpenTile)
                                         + "\n  out/_output0_[^:]+\\.bmp: 他のプロセスが使用中です\n"));
            }
        }
        std::size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir / "out")) {
            const std::string name = e.path().filename().string();
            ASSERT_TRUE(expected.contains(name)) << name;
            const Bytes got = readFile(e.path().string());
            EXPECT_TRUE(got == expected[name].first || got == expected[name].second) << name;
            ++files;
        }
        EXPECT_GT(files, 0u);
        EXPECT_EQ(readFile(dir / "a.bmp"), a);
        EXPECT_EQ(readFile(dir / "b.bmp"), b);
    }

} // namespace
} // namespace velmora::test
