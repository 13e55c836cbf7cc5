// velmora-batch --manifest, --verify and --rerun against the files themselves: sizes and SHA-256
// as sha256sum sees them, a changed byte and a missing file found, and a run cut short by a full
// disk completed by a rerun that writes exactly what is missing.

#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace velmora::test {
namespace {

    namespace fs = std::filesystem;
    using ::testing::ElementsAre;
    using ::testing::HasSubstr;
    using ::testing::StartsWith;

    // By sha256sum itself, from stdin: a name with a tab or a backslash changes nothing.
    std::string sha256sum(const std::string& path)
    {
        std::FILE* p = ::popen(("sha256sum < '" + path + "'").c_str(), "r");
        char digest[65] = {};
        const std::size_t n = p ? std::fread(digest, 1, 64, p) : 0;
        if (p)
            ::pclose(p);
        return std::string(digest, n);
    }

    enum Column { kInput, kInputSize, kInputSha, kOutput, kOutputSize, kOutputSha, kStatus, kMessage, kNumber };
    using Row = std::vector<std::string>;

    // The rows after the header and the options row; every line must have the nine fields.
    std::vector<Row> rowsOf(const std::string& path)
    {
        std::vector<Row> rows;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            Row f;
            std::size_t start = 0;
            for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
                f.push_back(line.substr(start, tab - start));
            f.push_back(line.substr(start));
            EXPECT_EQ(f.size(), 9u) << line;
            f.resize(9);
            rows.push_back(f);
        }
        EXPECT_GE(rows.size(), 2u);
        if (rows.size() >= 2) {
            EXPECT_EQ(rows[0][kInput], "input");
            EXPECT_EQ(rows[1][kStatus], "options");
            rows.erase(rows.begin(), rows.begin() + 2);
        }
        return rows;
    }

    Bytes rgb(int w, int h, int seed)
    {
        return makeBmp24(w, h, [seed](int x, int row) { return Bgr{ std::uint8_t(x + seed), std::uint8_t(row), 3 }; });
    }

    std::string size(const std::string& path) { return std::to_string(fs::file_size(path)); }

    struct ManifestFolder
    {
        TempDir dir;
        ManifestFolder()
        {
            writeFile(dir / "BmpHeadBase.dat", makeTemplate());
            fs::create_directory(dir / "out");
        }
        std::map<std::string, Bytes> outputs(const std::string& sub = "out") const
        {
            std::map<std::string, Bytes> files;
            for (const auto& e : fs::directory_iterator(dir / sub))
                files[e.path().filename().string()] = readFile(e.path().string());
            return files;
        }
        ino_t inode(const std::string& name) const
        {
            struct stat st = {};
            ::stat((dir / name).c_str(), &st);
            return st.st_ino;
        }
    };

    TEST(ManifestTest, RecordsEveryInputAndOutputAsTheyAreOnDisk)
    {
        ManifestFolder f;
        const std::string tabbed = "b\tc.bmp"; // escaped in the manifest, as in --plan
        writeFile(f.dir / "a.bmp", rgb(5, 3, 1));
        writeFile(f.dir / "eight.bmp", makeBmp8(4, 4, [](int, int) { return std::uint8_t(1); }));
        writeFile(f.dir / tabbed, rgb(40, 20, 2));
        writeFile(f.dir / "out/_output2.bmp", Bytes{ 1 });
        ::chmod((f.dir / "out/_output2.bmp").c_str(), 0444);
        const BatchResult r = runBatch(f.dir.path(),
                                       { "--quiet", "--keep-going", "--output-dir", "out", "--manifest", "run.tsv",
                                         "a.bmp", "./eight.bmp", tabbed, "gone.bmp" });
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string d = f.dir.path() + "/";
        const auto rows = rowsOf(d + "run.tsv");
        ASSERT_EQ(rows.size(), 4u);

        EXPECT_THAT(rows[0],
                    ElementsAre(d + "a.bmp", size(d + "a.bmp"), sha256sum(d + "a.bmp"), d + "out/_output0.bmp",
                                size(d + "out/_output0.bmp"), sha256sum(d + "out/_output0.bmp"), "written", "", "0"));
        EXPECT_THAT(rows[1],
                    ElementsAre(d + "eight.bmp", size(d + "eight.bmp"), sha256sum(d + "eight.bmp"), "", "", "",
                                "refused", StartsWith("INPUT FILE 1: "), "1"));
        EXPECT_THAT(rows[1][kMessage], HasSubstr("\\n./eight.bmp: 8-bit")); // the detail line, escaped
        EXPECT_THAT(rows[2],
                    ElementsAre(d + "b\\tc.bmp", size(d + tabbed), sha256sum(d + tabbed), d + "out/_output2.bmp", "",
                                "", "refused",
                                StartsWith("確認: 単調縮小画像書き込み用ファイルをオープンできません。\\n"), "2"));
        EXPECT_THAT(rows[3],
                    ElementsAre(d + "gone.bmp", "", "", "", "", "", "failed",
                                HasSubstr("gone.bmp: ファイルまたはフォルダが存在しません"), "3"));
        // Completed under its name: nothing hidden stays beside it.
        EXPECT_THAT(f.dir.names(), ElementsAre("BmpHeadBase.dat", "a.bmp", tabbed, "eight.bmp", "out", "run.tsv"));
    }

    // An input decoded from another form says so in the message of its written rows.
    TEST(ManifestTest, DecodedInputSaysItsForm)
    {
        ManifestFolder f;
        writeFile(f.dir / "r.bmp", makeRle8(9, 7, [](int x, int) { return std::uint8_t(x); }));
        writeFile(f.dir / "p.bmp", makeBmp8(9, 7, [](int x, int) { return std::uint8_t(x); }));
        const BatchResult r = runBatch(
            f.dir.path(),
            { "--quiet", "--mode", "reduce", "--output-dir", "out", "--manifest", "run.tsv", "r.bmp", "p.bmp" });
        EXPECT_EQ(r.status, 0) << r.err;
        const auto rows = rowsOf(f.dir / "run.tsv");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][kMessage], "decoded from RLE8");
        EXPECT_EQ(rows[1][kMessage], "");
        // The same picture: the same output.
        EXPECT_EQ(readFile(f.dir / "out/_output0.bmp"), readFile(f.dir / "out/_output1.bmp"));
    }

    // An input larger than a band is read a band at a time and its output written so: both are
    // hashed whole, on the hashing thread and, on one thread, without it.
    TEST(ManifestTest, FilesReadAndWrittenInBandsAreHashedWhole)
    {
        for (const char* threads : { "2", "1" }) {
            ManifestFolder f;
            writeFile(f.dir / "big.bmp", rgb(701, 600, 7)); // 2,104-byte rows: two bands
            const BatchResult r = runBatch(
                f.dir.path(),
                { "--quiet", "--threads", threads, "--output-dir", "out", "--manifest", "run.tsv", "big.bmp" });
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string d = f.dir.path() + "/";
            EXPECT_THAT(rowsOf(d + "run.tsv"),
                        ElementsAre(ElementsAre(d + "big.bmp", size(d + "big.bmp"), sha256sum(d + "big.bmp"),
                                                d + "out/_output0.bmp", size(d + "out/_output0.bmp"),
                                                sha256sum(d + "out/_output0.bmp"), "written", "", "0")))
                << threads;
        }
    }

    TEST(ManifestTest, RecordsTheReportAndTheInputsNotReached)
    {
        ManifestFolder f;
        writeFile(f.dir / "g.bmp", makeBmp8(9, 7, [](int x, int row) { return std::uint8_t(x * row); }));
        writeFile(f.dir / "a.bmp", rgb(5, 3, 1));
        const std::string d = f.dir.path() + "/";
        BatchResult r = runBatch(
            f.dir.path(), { "--quiet", "--mode", "histogram", "--output-dir", "out", "--manifest", "h.tsv", "g.bmp" });
        EXPECT_EQ(r.status, 0) << r.err;
        auto rows = rowsOf(d + "h.tsv");
        ASSERT_EQ(rows.size(), 2u);
        // Read in pieces by the histogram, hashed whole all the same.
        EXPECT_THAT(
            rows[0],
            ElementsAre(d + "g.bmp", size(d + "g.bmp"), sha256sum(d + "g.bmp"), "", "", "", "written", "", "0"));
        EXPECT_THAT(rows[1],
                    ElementsAre("", "", "", d + "out/_histgram.txt", size(d + "out/_histgram.txt"),
                                sha256sum(d + "out/_histgram.txt"), "written", "", ""));

        // The run ends at the 8-bit input: the one after it is never reached.
        r = runBatch(f.dir.path(),
                     { "--quiet", "--first-index", "5", "--output-dir", "out", "--manifest", "g.tsv", "a.bmp", "g.bmp",
                       "a.bmp" });
        EXPECT_EQ(r.status, 1);
        rows = rowsOf(d + "g.tsv");
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0][kNumber], "5");
        EXPECT_EQ(rows[1][kStatus], "refused");
        EXPECT_THAT(rows[2], ElementsAre(d + "a.bmp", "", "", "", "", "", "not reached", "", "7"));
    }

    TEST(ManifestTest, VerifyFindsAChangedByteAndAMissingFile)
    {
        ManifestFolder f;
        writeFile(f.dir / "g.bmp", makeBmp8(30, 20, [](int x, int row) { return std::uint8_t(x + row); }));
        ASSERT_EQ(runBatch(f.dir.path(),
                           { "--quiet", "--mode", "tiles", "--crop-x", "10", "--crop-y", "10", "--output-dir", "out",
                             "--manifest", "out/run.tsv", "g.bmp" })
                      .status,
                  0);
        EXPECT_EQ(rowsOf(f.dir / "out/run.tsv").size(), 6u + 2u); // the tiles of two levels
        std::size_t written = 0;
        for (const Row& row : rowsOf(f.dir / "out/run.tsv"))
            written += row[kStatus] == "written" && !row[kOutput].empty();
        BatchResult v = runBatch(f.dir.path(), { "--verify", "out/run.tsv" });
        EXPECT_EQ(v.status, 0) << v.out << v.err;
        EXPECT_EQ(v.out, "");
        EXPECT_EQ(v.err, "velmora-batch: " + std::to_string(written) + " outputs match\n");
        // From another folder too: the paths are absolute.
        EXPECT_EQ(runBatch("/", { "--verify", f.dir / "out/run.tsv" }).status, 0);

        const std::string tile = f.dir / "out/_output0_Z-1_X-1_Y-0.bmp";
        Bytes bytes = readFile(tile);
        bytes[1100] ^= 1;
        writeFile(tile, bytes);
        fs::remove(f.dir / "out/_output0_Z-2_X-0_Y-0.bmp");
        v = runBatch(f.dir.path(), { "--verify", "out/run.tsv" });
        EXPECT_EQ(v.status, 1);
        EXPECT_EQ(v.out, "changed\t" + tile + "\nmissing\t" + f.dir / "out/_output0_Z-2_X-0_Y-0.bmp\n");
        EXPECT_EQ(v.err, "velmora-batch: 2 of " + std::to_string(written) + " outputs do not match\n");

        v = runBatch(f.dir.path(), { "--verify", "g.bmp" });
        EXPECT_EQ(v.status, 2);
        EXPECT_EQ(v.err, "velmora-batch: g.bmp:1: no manifest: the header is not velmora-batch's\n");
    }

    // Outputs over 4 KiB fail on the "full disk", smaller ones are written, and so is the
    // manifest, small too. The rerun writes the failed ones and leaves the others as they are.
    TEST(ManifestTest, RerunAfterAFullDiskWritesExactlyWhatIsMissing)
    {
        ManifestFolder f;
        const std::vector<std::pair<int, int>> sizes = { { 8, 8 }, { 90, 60 }, { 10, 9 }, { 70, 70 }, { 12, 3 } };
        std::vector<std::string> inputs;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            inputs.push_back("in" + std::to_string(i) + ".bmp");
            writeFile(f.dir / inputs.back(), rgb(sizes[i].first, sizes[i].second, int(i)));
        }
        fs::create_directory(f.dir / "clean");
        std::vector<std::string> clean = { "--quiet", "--first-index", "5", "--output-dir", "clean" };
        clean.insert(clean.end(), inputs.begin(), inputs.end());
        ASSERT_EQ(runBatch(f.dir.path(), clean).status, 0);

        std::vector<std::string> full = { "--quiet", "--first-index", "5",      "--output-dir",
                                          "out",     "--manifest",    "run.tsv" };
        full.insert(full.end(), inputs.begin(), inputs.end());
        ASSERT_EQ(runBatch(f.dir.path(), full, { .fileSizeLimit = 4096 }).status, 2);
        const auto written = f.outputs();
        ASSERT_THAT(written, ::testing::SizeIs(3));
        std::map<std::string, ino_t> inodes;
        for (const auto& [name, bytes] : written)
            inodes[name] = f.inode("out/" + name);

        // The manifest holds the run's options and absolute paths: only the template is read from the
        // current folder, as in any run.
        fs::create_directory(f.dir / "elsewhere");
        fs::copy_file(f.dir / "BmpHeadBase.dat", f.dir / "elsewhere/BmpHeadBase.dat");
        const BatchResult r =
            runBatch(f.dir / "elsewhere", { "--quiet", "--manifest", "../again.tsv", "--rerun", "../run.tsv" });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(f.outputs(), f.outputs("clean"));
        for (const auto& [name, inode] : inodes)
            EXPECT_EQ(f.inode("out/" + name), inode) << name << " was written again";
        // The rows of the rerun, then those of the first run's outputs it did not redo.
        const auto rows = rowsOf(f.dir / "again.tsv");
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[0][kOutput], f.dir / "out/_output6.bmp");
        EXPECT_EQ(rows[1][kOutput], f.dir / "out/_output8.bmp");
        EXPECT_EQ(runBatch(f.dir.path(), { "--verify", "again.tsv" }).status, 0);

        // Nothing is left to do the second time.
        const BatchResult twice = runBatch(f.dir.path(), { "--rerun", "again.tsv" });
        EXPECT_EQ(twice.status, 0);
        EXPECT_THAT(twice.err, HasSubstr("no input of again.tsv is to be run again"));
    }

    // Its output would differ from the one the manifest's run would have written.
    TEST(ManifestTest, RerunRefusesAnInputThatChangedSince)
    {
        ManifestFolder f;
        writeFile(f.dir / "a.bmp", rgb(6, 4, 1));
        writeFile(f.dir / "b.bmp", rgb(7, 4, 2));
        ASSERT_EQ(
            runBatch(f.dir.path(), { "--quiet", "--output-dir", "out", "--manifest", "run.tsv", "a.bmp", "b.bmp" })
                .status,
            0);
        fs::remove(f.dir / "out/_output0.bmp");
        fs::remove(f.dir / "out/_output1.bmp");
        writeFile(f.dir / "a.bmp", rgb(6, 4, 9));
        // No output of the run is left to show its folder: the folder is given again.
        const BatchResult r = runBatch(
            f.dir.path(), { "--quiet", "--rerun", "run.tsv", "--manifest", "again.tsv", "--output-dir", "out" });
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err,
                    HasSubstr("velmora-batch: " + f.dir / "a.bmp"
                              + " has changed since the manifest was written (its SHA-256 differs): not "
                                "run again\n"));
        EXPECT_THAT(f.outputs(), ElementsAre(::testing::Key("_output1.bmp")));
        const auto rows = rowsOf(f.dir / "again.tsv");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][kStatus], "refused");
        EXPECT_EQ(rows[0][kNumber], "0");
        EXPECT_EQ(rows[1][kStatus], "written");
    }

    // The report, the table and the graph are made from every input: one missing takes them all.
    TEST(ManifestTest, RerunMakesTheReportAgainFromEveryInput)
    {
        ManifestFolder f;
        writeFile(f.dir / "g.bmp", makeBmp8(9, 7, [](int x, int row) { return std::uint8_t(x * row); }));
        writeFile(f.dir / "h.bmp", makeBmp8(5, 4, [](int x, int) { return std::uint8_t(x); }));
        ASSERT_EQ(runBatch(f.dir.path(),
                           { "--quiet", "--mode", "histogram", "--output-dir", "out", "--table", "out/t.tsv", "--graph",
                             "out/g.png", "--manifest", "run.tsv", "g.bmp", "h.bmp" })
                      .status,
                  0);
        const auto before = f.outputs();
        fs::remove(f.dir / "out/_histgram.txt");
        // The table and the graph, of names the user chose, show no folder: it is given again.
        const BatchResult r = runBatch(
            f.dir.path(), { "--quiet", "--rerun", "run.tsv", "--manifest", "again.tsv", "--output-dir", "out" });
        EXPECT_EQ(r.status, 0) << r.err;
        auto after = f.outputs();
        EXPECT_EQ(after.at("_histgram.txt"), before.at("_histgram.txt"));
        EXPECT_EQ(after.at("g.png"), before.at("g.png"));
        // The table heads its columns with the inputs as the rerun was given them: absolute.
        const std::string table(after.at("t.tsv").begin(), after.at("t.tsv").end());
        EXPECT_THAT(table, StartsWith("Value\t" + f.dir / "g.bmp\t" + f.dir / "h.bmp\tTotal"));
        const auto rows = rowsOf(f.dir / "again.tsv");
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[1][kInput], f.dir / "h.bmp");
        EXPECT_EQ(rows[1][kNumber], "1");
    }

    // A histogram rerun is the run's sum again: after a stop, or inputs that failed under
    // --keep-going, every input is counted again, and the report, table and graph are those of
    // one whole run. An input changed since leaves no sum to make: nothing is run or written.
    struct SummedRerunCase
    {
        const char* name;
        bool stop;      // SIGTERM partway, else h1.bmp missing under --keep-going
        bool changeOne; // h0.bmp is changed before the rerun
        int status;     // of the rerun
    };
    void PrintTo(const SummedRerunCase& c, std::ostream* os) { *os << c.name; }
    class SummedRerunTest : public ::testing::TestWithParam<SummedRerunCase>
    {
    };
    TEST_P(SummedRerunTest, WritesTheWholeRunsReportOrNothing)
    {
        const SummedRerunCase& c = GetParam();
        ManifestFolder f;
        constexpr int kInputs = 8;
        std::vector<std::string> args = { "--quiet", "--mode",    "histogram", "--output-dir", "out",
                                          "--table", "out/t.tsv", "--graph",   "out/g.png" };
        for (int i = 0; i < kInputs; ++i) {
            const std::string name = "h" + std::to_string(i) + ".bmp";
            const int side = c.stop ? 2048 : 8;
            writeFile(f.dir / name, makeBmp8(side, side, [i](int x, int row) { return std::uint8_t(x * i + row); }));
            args.push_back(name);
        }
        fs::create_directory(f.dir / "whole");
        std::vector<std::string> whole = args;
        whole[4] = "whole", whole[6] = "whole/t.tsv", whole[8] = "whole/g.png";
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(runBatch(f.dir.path(), whole).status, 0);
        const auto wholeRun = std::chrono::steady_clock::now() - started;

        std::vector<std::string> first = args;
        first.insert(first.end(), { "--manifest", "run.tsv" });
        if (c.stop) {
            // Stopped with some inputs counted and some not reached. The stop is aimed at points
            // through the length of the same run unstopped, so a slow build or a busy machine
            // moves the aim with it; a stop that came too early or too late is aimed again.
            bool partial = false;
            constexpr double kAims[] = { 0.5, 0.35, 0.65, 0.25, 0.75, 0.15, 0.85, 0.45, 0.55, 0.1, 0.9 };
            for (int attempt = 0; attempt < 3 * int(std::size(kAims)) && !partial; ++attempt) {
                const RunningBatch running = startBatch(f.dir.path(), first);
                std::this_thread::sleep_for(kAims[attempt % std::size(kAims)] * wholeRun);
                ::kill(running.pid, SIGTERM);
                if (waitBatch(running).status != 128 + SIGTERM)
                    continue;
                int counted = 0;
                for (const Row& row : rowsOf(f.dir / "run.tsv"))
                    counted += row[kStatus] == "written";
                partial = counted > 0 && counted < kInputs;
            }
            ASSERT_TRUE(partial);
        } else {
            fs::rename(f.dir / "h1.bmp", f.dir / "h1.away");
            first.push_back("--keep-going");
            ASSERT_EQ(runBatch(f.dir.path(), first).status, 1);
            fs::rename(f.dir / "h1.away", f.dir / "h1.bmp");
        }
        const auto before = f.outputs();
        if (c.changeOne)
            writeFile(f.dir / "h0.bmp", makeBmp8(8, 8, [](int x, int) { return std::uint8_t(x); }));

        // A run stopped before its report shows no output in its folder: the folder is given again.
        const BatchResult r =
            runBatch(f.dir.path(), { "--quiet", "--rerun", "run.tsv", "--manifest", "run.tsv", "--output-dir", "out" });
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.changeOne) {
            EXPECT_THAT(r.err,
                        HasSubstr("run.tsv: the report sums every input, and an input changed since: nothing "
                                  "is run again\n"));
            EXPECT_EQ(f.outputs(), before);
            return;
        }
        const auto after = f.outputs();
        for (const char* name : { "_histgram.txt", "g.png" })
            EXPECT_TRUE(after.at(name) == f.outputs("whole").at(name)) << name;
        // Every input counted, under its own number.
        std::vector<std::string> numbers;
        for (const Row& row : rowsOf(f.dir / "run.tsv"))
            if (!row[kNumber].empty() && row[kStatus] == "written")
                numbers.push_back(row[kNumber]);
        EXPECT_THAT(numbers, ElementsAre("0", "1", "2", "3", "4", "5", "6", "7"));
        EXPECT_EQ(runBatch(f.dir.path(), { "--verify", "run.tsv" }).status, 0);
    }
    // clang-format off
    const SummedRerunCase kSummedReruns[] = {
        { "AfterAStop",                 true,  false, 0 },
        { "AfterInputsFailed",          false, false, 0 },
        { "AfterAStopWithAnInputChanged", true, true, 1 },
    };
    // clang-format on
    INSTANTIATE_TEST_SUITE_P(Histogram, SummedRerunTest, ::testing::ValuesIn(kSummedReruns),
                             [](const auto& p) { return std::string(p.param.name); });

    // `--rerun M --manifest M` chains: the new record keeps the rows of the inputs it did not
    // run, so an output of the first run deleted later is found by --verify and made again.
    TEST(ManifestTest, ARerunsManifestKeepsTheRowsItDidNotRedo)
    {
        ManifestFolder f;
        std::vector<std::string> args = { "--quiet", "--output-dir", "out", "--manifest", "run.tsv" };
        for (int i = 0; i < 3; ++i) {
            args.push_back("in" + std::to_string(i) + ".bmp");
            writeFile(f.dir / args.back(), rgb(5 + i, 4, i));
        }
        ASSERT_EQ(runBatch(f.dir.path(), args).status, 0);
        const auto whole = f.outputs();
        const auto firstRows = rowsOf(f.dir / "run.tsv");
        fs::remove(f.dir / "out/_output1.bmp");
        ASSERT_EQ(runBatch(f.dir.path(), { "--quiet", "--rerun", "run.tsv", "--manifest", "run.tsv" }).status, 0);
        auto rows = rowsOf(f.dir / "run.tsv");
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a[kNumber] < b[kNumber]; });
        EXPECT_EQ(rows, firstRows);

        fs::remove(f.dir / "out/_output0.bmp");
        const BatchResult v = runBatch(f.dir.path(), { "--verify", "run.tsv" });
        EXPECT_EQ(v.status, 1);
        EXPECT_EQ(v.out, "missing\t" + f.dir / "out/_output0.bmp\n");
        ASSERT_EQ(runBatch(f.dir.path(), { "--quiet", "--rerun", "run.tsv", "--manifest", "run.tsv" }).status, 0);
        EXPECT_EQ(f.outputs(), whole);
        EXPECT_EQ(rowsOf(f.dir / "run.tsv").size(), 3u);
        EXPECT_EQ(runBatch(f.dir.path(), { "--verify", "run.tsv" }).status, 0);
    }

    // A rerun writes where the manifest's own run wrote, shown by an output of the run still
    // there as recorded, and elsewhere only when --output-dir is given again: a manifest from
    // elsewhere, whose rows anyone could write, cannot make it write over another file.
    struct WhereCase
    {
        const char* name;
        bool histogram;                             // with --table t.tsv beside out/, --graph in it
        std::function<void(ManifestFolder&)> spoil; // after the first run
        std::vector<std::string> extra;             // given with --rerun
        int status;
        std::string err; // a part of stderr; @ is the folder
    };
    void PrintTo(const WhereCase& c, std::ostream* os) { *os << c.name; }
    void replaceInManifest(ManifestFolder& f, const std::string& from, const std::string& to)
    {
        const Bytes bytes = readFile(f.dir / "run.tsv");
        std::string text(bytes.begin(), bytes.end());
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), to);
        writeFile(f.dir / "run.tsv", Bytes(text.begin(), text.end()));
    }
    // clang-format off
    const WhereCase kWheres[] = {
        { "WhereItsRunWrote",      false, [](ManifestFolder& f) { fs::remove(f.dir / "out/_output1.bmp"); }, {}, 0, "" },
        { "NoOutputLeftThere",     false, [](ManifestFolder& f) { fs::remove_all(f.dir / "out"); fs::create_directory(f.dir / "out"); }, {},
          2, "run.tsv: the output folder @/out holds no output of its run as recorded; give --output-dir @/out again to write there\n" },
        { "NoOutputLeftConfirmed", false, [](ManifestFolder& f) { fs::remove_all(f.dir / "out"); fs::create_directory(f.dir / "out"); },
          { "--output-dir", "out" }, 0, "" },
        { "AnotherFolderConfirmed", false, [](ManifestFolder& f) { fs::remove(f.dir / "out/_output1.bmp"); },
          { "--output-dir", "victim" }, 2, "run.tsv: its run wrote into @/out, not victim: a rerun writes where the run wrote\n" },
        { "ForgedFolder",          false, [](ManifestFolder& f) { replaceInManifest(f, f.dir / "out", f.dir / "victim"); }, {},
          2, "run.tsv: the output folder @/victim holds no output of its run as recorded; give --output-dir @/victim again to write there\n" },
        { "TableWhereItsRunWroteIt", true, [](ManifestFolder& f) { fs::remove(f.dir / "out/g.png"); }, {}, 0, "" },
        { "ForgedTable",           true,  [](ManifestFolder& f) {
              fs::remove(f.dir / "out/g.png");
              replaceInManifest(f, f.dir / "t.tsv", f.dir / "victim/notes.txt");
          }, {}, 2, "run.tsv: @/victim/notes.txt (--table) holds no output of its run as recorded; give --output-dir @/out again to write there\n" },
    };
    // clang-format on
    class RerunWhereTest : public ::testing::TestWithParam<WhereCase>
    {
    };
    TEST_P(RerunWhereTest, WritesOnlyWhereItsRunWroteOrWhereToldAgain)
    {
        const WhereCase& c = GetParam();
        ManifestFolder f;
        fs::create_directory(f.dir / "victim");
        const Bytes notes = { 'k', 'e', 'e', 'p' };
        writeFile(f.dir / "victim/notes.txt", notes);
        writeFile(f.dir / "a.bmp", makeBmp8(6, 4, [](int x, int) { return std::uint8_t(x); }));
        writeFile(f.dir / "b.bmp", makeBmp8(7, 4, [](int x, int) { return std::uint8_t(x + 1); }));
        std::vector<std::string> args = { "--quiet", "--output-dir", "out", "--manifest", "run.tsv" };
        if (c.histogram)
            args.insert(args.end(), { "--mode", "histogram", "--table", "t.tsv", "--graph", "out/g.png" });
        else
            args.insert(args.end(), { "--mode", "reduce" });
        args.insert(args.end(), { "a.bmp", "b.bmp" });
        ASSERT_EQ(runBatch(f.dir.path(), args).status, 0);
        c.spoil(f);
        const std::vector<std::string> names = f.dir.names();
        std::vector<std::string> rerun = { "--quiet", "--rerun", "run.tsv" };
        rerun.insert(rerun.end(), c.extra.begin(), c.extra.end());
        const BatchResult r = runBatch(f.dir.path(), rerun);
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string err = c.err;
        for (std::size_t at; (at = err.find('@')) != std::string::npos;)
            err.replace(at, 1, f.dir.path());
        EXPECT_EQ(r.err, err.empty() ? "" : "velmora-batch: " + err);
        EXPECT_EQ(f.dir.names(), names);
        EXPECT_EQ(readFile(f.dir / "victim/notes.txt"), notes);
        EXPECT_EQ(fs::exists(f.dir / "victim/_output1.bmp"), false);
        // The rerun's table heads its columns with the inputs' absolute paths: it differs.
        if (c.status == 0) {
            EXPECT_EQ(runBatch(f.dir.path(), { "--verify", "run.tsv" }).status, c.histogram ? 1 : 0);
        }
    }
    INSTANTIATE_TEST_SUITE_P(Paths, RerunWhereTest, ::testing::ValuesIn(kWheres),
                             [](const auto& p) { return std::string(p.param.name); });

    // Two runs given one manifest: the second refuses at its start, where it used to write its
    // record over the first's at its end.
    TEST(ManifestTest, TwoRunsGivenOneManifestCannotBothWriteIt)
    {
        ManifestFolder f;
        std::vector<std::string> slow = { "--quiet", "--mode",       "tiles", "--crop-x",   "16",     "--crop-y",
                                          "16",      "--output-dir", "out",   "--manifest", "run.tsv" };
        for (int i = 0; i < 6; ++i) {
            slow.push_back("s" + std::to_string(i) + ".bmp");
            writeFile(f.dir / slow.back(),
                      makeBmp8(256, 256, [i](int x, int row) { return std::uint8_t(x + row + i); }));
        }
        const RunningBatch first = startBatch(f.dir.path(), slow);
        // The first holds the name once its lock file is there.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const auto lockHeld = [&] {
            for (const std::string& name : f.dir.names())
                if (name.starts_with(".velmora-0-"))
                    return true;
            return false;
        };
        while (!lockHeld() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const BatchResult second =
            runBatch(f.dir.path(), { "--quiet", "--output-dir", "out", "--manifest", "run.tsv", "s0.bmp" });
        const BatchResult r = waitBatch(first);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(second.status, 2);
        EXPECT_EQ(second.err, "velmora-batch: cannot write the manifest run.tsv: In use by another process\n");
        EXPECT_EQ(rowsOf(f.dir / "run.tsv").size(), 6u * (16 * 16 + 15 * 15 + 14 * 14));
        EXPECT_EQ(runBatch(f.dir.path(), { "--verify", "run.tsv" }).status, 0);
        for (const std::string& name : f.dir.names())
            EXPECT_NE(name.front(), '.') << name;
    }

    // With --sync the manifest's name is on the disk when the run ends: its folder is flushed
    // after the rename, as strace sees the calls.
    TEST(ManifestTest, SyncFlushesTheManifestsFolderAfterItsRename)
    {
        if (std::system("strace -V >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "strace is not installed";
        ManifestFolder f;
        writeFile(f.dir / "a.bmp", rgb(4, 4, 1));
        // LeakSanitizer cannot run under ptrace: in the sanitizer build the traced program runs
        // without it.
        const std::string command = "cd '" + f.dir.path()
            + "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -e trace=fsync,rename,renameat2 -o "
              "calls.txt '"
            + batchProgram() + "' --quiet --sync --output-dir out --manifest run.tsv a.bmp";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const Bytes bytes = readFile(f.dir / "calls.txt");
        const std::string calls(bytes.begin(), bytes.end());
        const std::size_t rename = calls.find("run.tsv\"");
        ASSERT_NE(rename, std::string::npos) << calls;
        EXPECT_NE(calls.find("fsync(", rename), std::string::npos) << calls;
    }

    TEST(ManifestTest, AManifestThatCannotBeWrittenWholeIsNotLeft)
    {
        ManifestFolder f;
        std::vector<std::string> args = { "--quiet", "--output-dir", "out", "--manifest", "run.tsv" };
        for (int i = 0; i < 40; ++i) {
            const std::string name = "input-with-a-long-name-" + std::to_string(i) + ".bmp";
            writeFile(f.dir / name, rgb(4, 4, i));
            args.push_back(name);
        }
        const BatchResult r = runBatch(f.dir.path(), args, { .fileSizeLimit = 4096 });
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("velmora-batch: the manifest run.tsv could not be written whole: Disk full\n"));
        EXPECT_EQ(f.outputs().size(), 40u); // the outputs themselves are whole
        EXPECT_FALSE(exists(f.dir / "run.tsv"));
        for (const std::string& name : f.dir.names())
            EXPECT_NE(name.front(), '.') << name;

        // One that cannot even be begun stops the run before it starts.
        const BatchResult none = runBatch(
            f.dir.path(),
            { "--quiet", "--output-dir", "out", "--manifest", "missing/run.tsv", "input-with-a-long-name-0.bmp" });
        EXPECT_EQ(none.status, 2);
        EXPECT_THAT(none.err, HasSubstr("cannot write the manifest missing/run.tsv: No such file or directory"));
    }

    // Two runs writing the same names into one folder at once: each manifest vouches for the
    // bytes its own run wrote, whichever run's output the name holds in the end, so the two never
    // both verify. Outputs of 1024 × 1024 are written in bands, several writes each.
    TEST(ManifestTest, ConcurrentRunsEachRecordTheirOwnBytes)
    {
        ManifestFolder f;
        std::vector<std::string> names[2];
        std::map<std::string, std::string> own[2]; // output name: SHA-256 of that run's output
        for (int run = 0; run < 2; ++run) {
            for (int i = 0; i < 4; ++i) {
                names[run].push_back("in" + std::to_string(run) + std::to_string(i) + ".bmp");
                writeFile(f.dir / names[run].back(), rgb(1024, 1024, 10 * run + i));
            }
            const std::string solo = "solo" + std::to_string(run);
            fs::create_directory(f.dir / solo);
            std::vector<std::string> args = { "--quiet", "--output-dir", solo };
            args.insert(args.end(), names[run].begin(), names[run].end());
            ASSERT_EQ(runBatch(f.dir.path(), args).status, 0);
            for (const auto& e : fs::directory_iterator(f.dir / solo))
                own[run][e.path().filename().string()] = sha256sum(e.path().string());
        }
        for (int attempt = 0; attempt < 6; ++attempt) {
            SCOPED_TRACE(attempt);
            RunningBatch running[2];
            for (int run = 0; run < 2; ++run) {
                std::vector<std::string> args = { "--quiet", "--output-dir", "out", "--manifest",
                                                  "run" + std::to_string(run) + ".tsv" };
                args.insert(args.end(), names[run].begin(), names[run].end());
                running[run] = startBatch(f.dir.path(), args);
            }
            // Both runs end before either manifest is verified: a run still going may yet replace a
            // name the other's manifest describes, and the check below is of the names as left.
            for (int run = 0; run < 2; ++run) {
                const BatchResult r = waitBatch(running[run]);
                // A name held by the other run at the moment of the rename fails; the rest is written.
                ASSERT_TRUE(r.status == 0 || r.status == 2) << r.err;
            }
            int verified = 0;
            std::map<std::string, int> writers; // output name: the runs that wrote it
            for (int run = 0; run < 2; ++run) {
                const std::string manifest = f.dir / ("run" + std::to_string(run) + ".tsv");
                for (const Row& row : rowsOf(manifest)) {
                    if (row[kStatus] == "written") {
                        EXPECT_EQ(row[kOutputSha], own[run].at(fs::path(row[kOutput]).filename().string()))
                            << row[kOutput];
                        ++writers[row[kOutput]];
                    }
                }
                verified += runBatch(f.dir.path(), { "--verify", manifest }).status == 0;
            }
            // A name both wrote holds one run's bytes: the other's manifest cannot verify. (Where
            // each met the other's names held, they wrote apart, and both may.)
            if (std::any_of(writers.begin(), writers.end(), [](const auto& w) { return w.second == 2; })) {
                EXPECT_LT(verified, 2);
            }
        }
    }

    // A manifest is read strictly: a row velmora-batch would not write refuses the file for
    // --verify and --rerun alike, with its line and the cause, and nothing is run.
    struct BadRowCase
    {
        const char* name;
        std::function<void(std::vector<Row>&)> spoil; // the lines of a run over a.bmp and b.bmp
        std::string fault;                            // what follows "run.tsv:"; @ is the folder
    };
    void PrintTo(const BadRowCase& c, std::ostream* os) { *os << c.name; }

    class BadManifestTest : public ::testing::TestWithParam<BadRowCase>
    {
    };
    TEST_P(BadManifestTest, IsRefusedWithItsLineAndNothingRuns)
    {
        const BadRowCase& c = GetParam();
        ManifestFolder f;
        writeFile(f.dir / "a.bmp", rgb(5, 3, 1));
        writeFile(f.dir / "b.bmp", rgb(6, 2, 2));
        ASSERT_EQ(
            runBatch(f.dir.path(), { "--quiet", "--output-dir", "out", "--manifest", "run.tsv", "a.bmp", "b.bmp" })
                .status,
            0);
        fs::remove_all(f.dir / "out"); // a rerun would make both again
        fs::create_directory(f.dir / "out");
        std::vector<Row> lines;
        std::ifstream in(f.dir / "run.tsv");
        for (std::string line; std::getline(in, line);) {
            Row row;
            std::stringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');)
                row.push_back(cell);
            row.resize(9);
            lines.push_back(row);
        }
        ASSERT_EQ(lines.size(), 4u);
        c.spoil(lines);
        std::string text;
        for (const Row& row : lines) {
            for (std::size_t i = 0; i < row.size(); ++i)
                text += (i ? "\t" : "") + row[i];
            text += "\n";
        }
        writeFile(f.dir / "run.tsv", Bytes(text.begin(), text.end()));

        std::string fault = c.fault;
        for (std::size_t at; (at = fault.find('@')) != std::string::npos;)
            fault.replace(at, 1, f.dir.path());
        for (const char* how : { "--verify", "--rerun" }) {
            const BatchResult r = runBatch(f.dir.path(), { how, "run.tsv" });
            EXPECT_EQ(r.status, 2) << how;
            EXPECT_EQ(r.err, "velmora-batch: run.tsv:" + fault + "\n") << how;
            EXPECT_EQ(r.out, "") << how;
        }
        EXPECT_TRUE(fs::is_empty(f.dir / "out"));
    }

    // Lines: 1 the header, 2 the options, 3 a.bmp (number 0), 4 b.bmp (number 1).
    // clang-format off
    const BadRowCase kBadRows[] = {
        { "NegativeNumber",     [](auto& l) { l[3][kNumber] = "-1"; },     "4: number '-1' is no output number" },
        { "NumberWithLetters",  [](auto& l) { l[3][kNumber] = "12abc"; },  "4: number '12abc' is no output number" },
        { "NumberPast2To63",    [](auto& l) { l[3][kNumber] = "18446744073709551615"; },
          "4: number '18446744073709551615' is no output number" },
        { "OneNumberTwoInputs", [](auto& l) { l[3][kNumber] = "0"; },
          "4: number 0 is '@/b.bmp' here but '@/a.bmp' on line 3" },
        { "HelpAsAnOption",     [](auto& l) { l[1][kMessage] = "--help"; }, "2: options: '--help' is no option a manifest records" },
        { "OptionWithoutValue", [](auto& l) { l[1][kMessage] = "--mode"; }, "2: options: --mode without its value" },
        { "UnknownStatus",      [](auto& l) { l[2][kStatus] = "done"; },
          "3: status 'done' is none of written, skipped, failed, refused, not reached, options" },
        { "SkippedWithoutHash", [](auto& l) { l[2][kStatus] = "skipped"; l[2][kOutputSha] = ""; },
          "3: a skipped output without its size and SHA-256" },
        { "FieldMissing",       [](auto& l) { l[2].pop_back(); },        "3: 8 fields where a manifest row has 9" },
        { "NoSha256",           [](auto& l) { l[2][kOutputSha] = "xyz"; }, "3: output sha256 'xyz' is no SHA-256" },
        { "SizeNotANumber",     [](auto& l) { l[2][kInputSize] = "12k"; }, "3: input size '12k' is no size" },
        { "RelativeInput",      [](auto& l) { l[2][kInput] = "a.bmp"; },  "3: input 'a.bmp' is no absolute path" },
        { "StrayBackslash",     [](auto& l) { l[2][kMessage] = "a\\q"; },
          "3: message 'a\\q' holds a backslash that escapes nothing" },
        { "SecondOptionsRow",   [](auto& l) { l.push_back(l[1]); },      "5: a second options row" },
        { "NoHeader",           [](auto& l) { l.erase(l.begin()); },     "1: no manifest: the header is not velmora-batch's" },
    };
    // clang-format on
    INSTANTIATE_TEST_SUITE_P(Rows, BadManifestTest, ::testing::ValuesIn(kBadRows),
                             [](const auto& p) { return std::string(p.param.name); });

    TEST(ManifestTest, VerifyAndRerunTakeNoFilesOrSettings)
    {
        ManifestFolder f;
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{ { "--verify", "run.tsv", "a.bmp" },
                                                    { "--verify", "run.tsv", "--manifest", "m.tsv" },
                                                    { "--rerun", "run.tsv", "a.bmp" },
                                                    { "--rerun", "run.tsv", "--mode", "tiles" } }) {
            EXPECT_EQ(runBatch(f.dir.path(), args).status, 64) << args.back();
        }
    }

} // namespace
} // namespace velmora::test
