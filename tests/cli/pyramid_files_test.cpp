// The pyramid's files and the choices for existing outputs, through velmora-batch: --existing
// skip resumes a pyramid cut by SIGKILL; --existing fail writes nothing when a name is taken;
// --plan tells the files and their sizes; the manifest records kept files as skipped.

#include "platform/ports.h"
#include "platform/sha256.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/reference_ops.h"
#include "tests/support/run_batch.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace velmora::test {
namespace {

    using Clock = std::chrono::steady_clock;
    using ::testing::HasSubstr;

    struct Stamp
    {
        ino_t inode = 0;
        timespec mtime{};
        bool operator==(const Stamp& o) const
        {
            return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
        }
    };

    std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    struct Pyramid
    {
        TempDir dir;
        std::vector<std::string> args = { "--quiet", "--mode",     "tiles", "--crop-x", "16",           "--crop-y",
                                          "16",      "--zoom-max", "6",     "--viewer", "--output-dir", "out" };

        Pyramid()
        {
            writeFile(dir / "in.bmp",
                      makeBmp8(1024, 768, [](int x, int row) { return std::uint8_t(x * 7 + row * 3); }));
            std::filesystem::create_directory(dir / "out");
        }
        std::vector<std::string> with(const std::vector<std::string>& more) const
        {
            return joined(joined(args, more), { "in.bmp" });
        }
        std::map<std::string, Bytes> outputs() const
        {
            std::map<std::string, Bytes> out;
            for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
                out[e.path().filename().string()] = readFile(e.path().string());
            return out;
        }
        // The whole outputs now in the folder, temporary files left out.
        std::map<std::string, Stamp> stamps() const
        {
            std::map<std::string, Stamp> out;
            for (const auto& e : std::filesystem::directory_iterator(dir / "out")) {
                if (isTempName(e.path().filename().string()))
                    continue;
                struct stat st = {};
                ::stat(e.path().c_str(), &st);
                out[e.path().filename().string()] = { st.st_ino, st.st_mtim };
            }
            return out;
        }
    };

    TEST(PyramidFilesTest, AKilledPyramidResumesWithSkipAndRewritesNothingThatWasWhole)
    {
        Pyramid p;
        ASSERT_EQ(runBatch(p.dir.path(), p.with({})).status, 0);
        const std::map<std::string, Bytes> expected = p.outputs();
        ASSERT_GT(expected.size(), 5000u);
        std::filesystem::remove_all(p.dir / "out");
        std::filesystem::create_directory(p.dir / "out");

        // Killed once about a third of the tiles have their names.
        const RunningBatch running = startBatch(p.dir.path(), p.with({}));
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(120);
        while (std::distance(std::filesystem::directory_iterator(p.dir / "out"), {})
                   < std::ptrdiff_t(expected.size() / 3)
               && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ::kill(running.pid, SIGKILL);
        waitBatch(running);
        const std::map<std::string, Stamp> before = p.stamps();
        ASSERT_GT(before.size(), 0u);
        ASSERT_LT(before.size(), expected.size());
        EXPECT_FALSE(before.contains("_output0_tiles.tsv")); // written after the last tile

        // What the resumed run would do: keep every whole file, write the rest.
        const BatchResult plan = runBatch(p.dir.path(), p.with({ "--existing", "skip", "--plan", "--summary" }));
        EXPECT_THAT(plan.out, HasSubstr("\tkept=" + std::to_string(before.size()) + "\n"));
        EXPECT_THAT(plan.out, HasSubstr("new=" + std::to_string(expected.size() - before.size()) + "\t"));

        const BatchResult resumed = runBatch(p.dir.path(), p.with({ "--existing", "skip", "--manifest", "run.tsv" }));
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_TRUE(p.outputs() == expected); // byte for byte an uncut run's folder
        const std::map<std::string, Stamp> after = p.stamps();
        for (const auto& [name, stamp] : before)
            EXPECT_TRUE(after.at(name) == stamp) << name << " was written again";

        // The manifest records every kept file as skipped, with its own hash, and verifies.
        const Bytes manifest = readFile(p.dir / "run.tsv");
        std::istringstream rows(std::string(manifest.begin(), manifest.end()));
        std::size_t skipped = 0;
        Sha256 sha;
        for (std::string line; std::getline(rows, line);) {
            if (line.find("\tskipped\t") == std::string::npos)
                continue;
            ++skipped;
            const std::size_t at = line.find("/out/") + 5;
            const std::string name = line.substr(at, line.find('\t', at) - at);
            EXPECT_THAT(line, HasSubstr("\t" + sha.of(expected.at(name)) + "\tskipped\t")) << line;
        }
        EXPECT_EQ(skipped, before.size());
        EXPECT_EQ(runBatch(p.dir.path(), { "--verify", "run.tsv" }).status, 0);

        // A run over a whole folder keeps everything, and says so at its end.
        std::vector<std::string> loud = p.with({ "--existing", "skip" });
        loud.erase(loud.begin()); // --quiet
        const BatchResult again = runBatch(p.dir.path(), loud);
        EXPECT_EQ(again.status, 0);
        EXPECT_THAT(again.err,
                    HasSubstr("書き込み 0 件、スキップ " + std::to_string(expected.size()) + " 件、失敗 0 件"));
        EXPECT_TRUE(p.stamps() == after);
    }

    // Every mode: an output whose name holds a file is kept under skip, refused with nothing
    // written under fail, and replaced under replace (the default). The histogram's report stands
    // for this run's sum: skip makes it again, from this run's inputs.
    TEST(PyramidFilesTest, EachChoiceForAnExistingOutputInEveryMode)
    {
        struct Mode
        {
            std::vector<std::string> options;
            Bytes input;
            std::string taken, other; // an output whose name holds a file, and one that is free
            bool keptUnderSkip = true;
        };
        const auto gray = [](int x, int r) { return Bgr{ std::uint8_t(x), 9, std::uint8_t(r) }; };
        const auto eight = [](int x, int r) { return std::uint8_t(x * 5 + r); };
        const Mode modes[] = {
            { { "--mode", "gray" }, makeBmp24(8, 4, gray), "_output0.bmp", "_output1.bmp" },
            { { "--mode", "reduce" }, makeBmp8(8, 4, eight), "_output0.bmp", "_output1.bmp" },
            { { "--mode", "histogram" }, makeBmp8(8, 4, eight), "_histgram.txt", "", false },
            { { "--mode", "tiles", "--crop-x", "4", "--crop-y", "4", "--index" },
              makeBmp8(8, 4, eight),
              "_output0_Z-1_X-1_Y-0.bmp",
              "_output1_tiles.tsv",
              true },
        };
        const Bytes held = { 1, 2, 3 };
        for (const Mode& m : modes) {
            SCOPED_TRACE(m.options.at(1));
            TempDir dir;
            writeFile(dir / "BmpHeadBase.dat", makeTemplate());
            writeFile(dir / "in.bmp", m.input);
            const auto run = [&](std::vector<std::string> choice) {
                return runBatch(dir.path(), joined(joined(m.options, choice), { "--quiet", "in.bmp", "in.bmp" }));
            };
            writeFile(dir / m.taken, held);

            const std::vector<std::string> before = dir.names();
            const BatchResult failed = run({ "--existing", "fail" });
            EXPECT_EQ(failed.status, 2);
            EXPECT_THAT(failed.err, HasSubstr("何も書き込まずに終了します。"));
            EXPECT_THAT(failed.err, HasSubstr(m.taken));
            EXPECT_EQ(dir.names(), before); // nothing written, not even the free names

            EXPECT_EQ(run({ "--existing", "skip" }).status, 0);
            EXPECT_EQ(readFile(dir / m.taken) == held, m.keptUnderSkip);
            writeFile(dir / m.taken, held);
            if (!m.other.empty()) {
                EXPECT_TRUE(exists(dir / m.other));
            }

            EXPECT_EQ(run({}).status, 0);
            EXPECT_NE(readFile(dir / m.taken), held);
        }
    }

    // --plan lists the pyramid's files with the sizes the run gives them, the library once per
    // folder; without the options the folder holds the tiles and nothing else.
    TEST(PyramidFilesTest, ThePlanTellsTheFilesTheRunWrites)
    {
        TempDir dir;
        const Bytes picture = makeBmp8(100, 50, [](int x, int r) { return std::uint8_t(x ^ r); });
        writeFile(dir / "in.bmp", picture);
        const std::vector<std::string> base = { "--mode", "tiles", "--crop-x", "30", "--crop-y", "20", "--quiet" };

        ASSERT_EQ(runBatch(dir.path(), joined(base, { "in.bmp" })).status, 0);
        std::vector<std::string> tiles;
        for (const auto& [name, bytes] : referenceTiles(picture, 30, 20, 3))
            tiles.push_back("_output0_" + name);
        tiles.push_back("in.bmp");
        std::sort(tiles.begin(), tiles.end());
        EXPECT_EQ(dir.names(), tiles);

        const std::vector<std::string> viewer = joined(base, { "--viewer", "in.bmp", "in.bmp" });
        const BatchResult plan = runBatch(dir.path(), joined(viewer, { "--plan" }));
        ASSERT_EQ(plan.status, 0) << plan.err;
        ASSERT_EQ(runBatch(dir.path(), viewer).status, 0);
        std::size_t told = 0;
        for (const char* name :
             { "_output0_tiles.tsv", "_output0_pyramid.json", "_output0_viewer.html", "_output1_tiles.tsv",
               "_output1_pyramid.json", "_output1_viewer.html", "velmora-viewer.js" }) {
            const std::string line =
                "\t" + std::string(name) + "\t" + std::to_string(readFile(dir / name).size()) + "\t";
            EXPECT_THAT(plan.out, HasSubstr(line)) << name;
            told += plan.out.find("\t" + std::string(name) + "\t") != std::string::npos;
        }
        EXPECT_EQ(told, 7u);
        EXPECT_EQ(plan.out.find("velmora-viewer.js"), plan.out.rfind("velmora-viewer.js")); // once
    }

    TEST(PyramidFilesTest, OptionsOutsideTheirRangeAreUsageErrors)
    {
        TempDir dir;
        // clang-format off
        const struct { std::vector<std::string> args; const char* error; } cases[] = {
            { { "--existing", "keep" },                               "unknown choice 'keep' for --existing (replace, skip or fail)" },
            { { "--mode", "tiles", "--zoom-min", "0" },               "option '--zoom-min' needs a whole number from 1 to --zoom-max (3), not 0" },
            { { "--mode", "tiles", "--zoom-min", "4" },               "option '--zoom-min' needs a whole number from 1 to --zoom-max (3), not 4" },
        };
        // clang-format on
        for (const auto& c : cases) {
            const BatchResult r = runBatch(dir.path(), joined(c.args, { "in.bmp" }));
            EXPECT_EQ(r.status, 64) << c.error;
            EXPECT_THAT(r.err, HasSubstr(c.error));
        }
        // Outside the tiles mode the pyramid's options are ignored, as the window ignores its
        // greyed boxes, and none reaches the manifest.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 { "--mode", "reduce", "--index" }, { "--viewer" }, { "--mode", "gray", "--zoom-min", "0" } }) {
            const BatchResult r = runBatch(dir.path(), joined(args, { "--manifest", "m.tsv", "in.bmp" }));
            EXPECT_EQ(r.status, 1) << r.err; // in.bmp is missing: the run ends at it
            const Bytes bytes = readFile(dir / "m.tsv");
            const std::string manifest(bytes.begin(), bytes.end());
            for (const char* option : { "--index", "--viewer", "--zoom-min" })
                EXPECT_EQ(manifest.find(option), std::string::npos) << option;
        }
    }

} // namespace
} // namespace velmora::test
