// A run on several threads makes what the same run on one makes: the same files under the same
// names, the same messages in the same order, the same record and exit status, and nothing of
// an input after the one a run ends at.

#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/png_builder.h"
#include "tests/support/run_batch.h"
#include "tests/support/tiff_builder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velmora::test {
namespace {

    std::string contents(const std::string& path)
    {
        const Bytes bytes = readFile(path);
        return std::string(bytes.begin(), bytes.end());
    }

    void writeText(const std::string& path, std::string_view text) { writeFile(path, Bytes(text.begin(), text.end())); }

    // Inputs are made by name: "g" a 24-bit picture, "e" an 8-bit one, "p" an 8-bit gray PNG,
    // "t" an LZW-compressed RGB TIFF, "x" a file that is no picture, "-" a name with no file; "G", "T" (stored
    // top-down) and "E" are large ones, whose bands are shared among the threads.
    struct ThreadsCase
    {
        const char* name;
        std::string kinds;
        std::vector<std::string> options;
        // Names made folders in the output folder before the run: outputs that cannot be made.
        std::vector<std::string> blocked = {};
        // Names of outputs there before the run, holding a few bytes.
        std::vector<std::string> existing = {};
        bool noTemplate = false;
    };
    void PrintTo(const ThreadsCase& c, std::ostream* os) { *os << c.name; }

    class ThreadsTest : public ::testing::TestWithParam<ThreadsCase>
    {
    };

    constexpr const char* kStrace = "/usr/bin/strace";

    // One folder per run, alike but for the run's threads: the paths in messages and records
    // are then the same, relative to it. With `trace`, the run goes under strace, which writes
    // there when a thread starts and ends.
    BatchResult runIn(const std::string& root, const ThreadsCase& c, const std::string& threads,
                      const std::string& trace = {})
    {
        std::filesystem::create_directories(root + "/out");
        if (!c.noTemplate)
            writeFile(root + "/BmpHeadBase.dat", makeTemplate());
        std::vector<std::string> args = { "--threads", threads, "--output-dir", "out", "--manifest", "run.tsv" };
        args.insert(args.end(), c.options.begin(), c.options.end());
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            const std::string name = "in" + std::to_string(i) + ".bmp";
            const int w = 17 + 9 * int(i), h = 13 + 5 * int(i);
            if (c.kinds[i] == 'g')
                writeFile(root + "/" + name, makeBmp24(w, h, [i](int x, int row) {
                              return Bgr{ std::uint8_t(x * 7 + i), std::uint8_t(row * 3), std::uint8_t(x ^ row) };
                          }));
            else if (c.kinds[i] == 'e')
                writeFile(root + "/" + name, noisyBmp8(w, h, unsigned(i)));
            else if (c.kinds[i] == 'G' || c.kinds[i] == 'T') {
                const Bytes large = makeBmp24(2400, 1801, [i](int x, int row) {
                    return Bgr{ std::uint8_t(x * 7 + i), std::uint8_t(row * 3), std::uint8_t(x ^ row) };
                });
                writeFile(root + "/" + name, c.kinds[i] == 'T' ? storedTopDown(large) : large);
            } else if (c.kinds[i] == 'E')
                writeFile(root + "/" + name, noisyBmp8(4001, 3203, unsigned(i)));
            else if (c.kinds[i] == 'p')
                writeFile(root + "/" + name,
                          makePng8(w, h, [i](int x, int row) { return std::uint8_t(x * 5 + row + i); }));
            else if (c.kinds[i] == 't')
                writeFile(
                    root + "/" + name,
                    makeTiff24(w, h,
                               [i](int x, int row) {
                                   return Bgr{ std::uint8_t(x + i), std::uint8_t(row * 9), std::uint8_t(x * row) };
                               },
                               { .photometric = 2, .samples = 3, .compression = 5 }));
            else if (c.kinds[i] == 'x')
                writeText(root + "/" + name, "not a picture at all");
            args.push_back(name);
        }
        for (const std::string& b : c.blocked)
            std::filesystem::create_directories(root + "/out/" + b);
        for (const std::string& e : c.existing)
            writeText(root + "/out/" + e, "kept");
        if (trace.empty())
            return runBatch(root, args);
        // Only these calls stop the run (seccomp-bpf): the others go at full speed. The leak
        // check of a sanitized build traces the program itself, which a traced one cannot.
        args.insert(args.begin(),
                    { "-f", "-qq", "--seccomp-bpf", "-e", "trace=clone,clone3,exit", "-o", trace, batchProgram() });
        return runBatch(root, args, { .environment = { "ASAN_OPTIONS=detect_leaks=0" }, .program = kStrace });
    }

    // On four threads every input has one; on two, the manifest's hashing takes one of them and
    // the inputs share the other.
    TEST_P(ThreadsTest, SeveralThreadsMakeWhatOneMakes)
    {
        const ThreadsCase& c = GetParam();
        TempDir dir;
        const BatchResult one = runIn(dir / "one", c, "1");
        const std::string manifest = contents(dir / "one/run.tsv");
        EXPECT_FALSE(manifest.empty());
        for (const char* threads : { "2", "4" }) {
            const std::string root = dir / threads;
            const BatchResult several = runIn(root, c, threads);
            // Messages and manifests name their own folders.
            const auto asOne = [&](std::string text) {
                for (std::size_t at = 0; (at = text.find(root, at)) != std::string::npos;)
                    text.replace(at, root.size(), dir / "one");
                return text;
            };
            EXPECT_EQ(several.status, one.status) << threads;
            EXPECT_EQ(asOne(several.err), one.err) << threads;
            EXPECT_EQ(several.out, one.out) << threads;
            EXPECT_EQ(std::system(("diff -r '" + (dir / "one/out") + "' '" + root + "/out'").c_str()), 0) << threads;
            const std::string other = asOne(contents(root + "/run.tsv"));
            EXPECT_TRUE(other == manifest) << threads << " threads\n" << other << "\n\n" << manifest;
        }
    }

    // Threads started in a trace, and the most there were at once besides the run's own: one
    // counted from the call that starts it (its start may show before the call returns) to its
    // exit. A process started (no CLONE_THREAD) is no thread.
    struct ThreadCount
    {
        int started = 0, most = 0;
    };
    ThreadCount threadsIn(const std::string& trace)
    {
        ThreadCount count;
        std::ifstream in(trace);
        int running = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.find("clone") != std::string::npos && line.find("CLONE_THREAD") != std::string::npos) {
                ++count.started;
                count.most = std::max(count.most, ++running);
            } else if (line.find(" exit(") != std::string::npos) {
                --running;
            }
        }
        return count;
    }

    class ThreadBudgetTest : public ::testing::TestWithParam<ThreadsCase>
    {
    };

    // Every thread a run starts is one of its budget's: a run on one thread starts none, whatever
    // it writes besides its outputs, and a run on two never has more than two besides its own,
    // however its inputs, bands, levels, counts and hashes would share them. Counted by strace,
    // which sees every thread start and end whatever the machine's speed.
    TEST_P(ThreadBudgetTest, ARunStartsNoMoreThreadsThanItIsGiven)
    {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the thread sanitizer's runtime starts threads of its own";
#endif
        if (::access(kStrace, X_OK) != 0
            || runBatch("/", { "-o", "/dev/null", "/bin/true" }, { .program = kStrace }).status != 0)
            GTEST_SKIP() << "strace cannot trace here";
        const ThreadsCase& c = GetParam();
        TempDir dir;
        for (const auto& [threads, most] : { std::pair{ "1", 0 }, { "2", 2 }, { "3", 3 } }) {
            const std::string root = dir / threads;
            const BatchResult r = runIn(root, c, threads, root + "/trace.txt");
            ASSERT_EQ(r.status, 0) << r.err;
            const ThreadCount count = threadsIn(root + "/trace.txt");
            EXPECT_LE(count.most, most) << threads << " threads";
            if (most == 0) {
                EXPECT_EQ(count.started, 0);
            }
        }
        // The runs did start threads where they could: a count that always reads 0 shows nothing.
        EXPECT_GT(threadsIn(dir / "3/trace.txt").started, 0);
    }

    // Every mode, with every file a run may write beside its outputs: the manifest, the index and
    // the viewer's page, the histogram's report, graph, table and statistics. Large inputs share
    // their bands, levels and pieces; several small ones go on lanes.
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Batches, ThreadBudgetTest, ::testing::Values(
        ThreadsCase{ "GrayOfMany",        "gggggg", { "--mode", "gray" } },
        ThreadsCase{ "LargeGrays",        "GTg",    { "--mode", "gray" } },
        ThreadsCase{ "LargeReduction",    "E",      { "--mode", "reduce", "--factor", "3" } },
        ThreadsCase{ "LargeReductions",   "EE",     { "--mode", "reduce", "--factor", "2" } },
        ThreadsCase{ "LargePyramid",      "E",      { "--mode", "tiles", "--crop-x", "300", "--crop-y", "200",
                                                      "--zoom-max", "4", "--viewer" } },
        ThreadsCase{ "Pyramids",          "eEe",    { "--mode", "tiles", "--crop-x", "300", "--crop-y", "200",
                                                      "--index" } },
        ThreadsCase{ "LargeHistograms",   "EeE",    { "--mode", "histogram", "--graph", "out/graph.png", "--table",
                                                      "out/table.tsv", "--stats", "out/stats.tsv" } }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Batches, ThreadsTest, ::testing::Values(
        ThreadsCase{ "GrayOfSeven",               "ggggggg", { "--mode", "gray" } },
        // Decoded into their temporary rows on the lanes' threads, each its own.
        ThreadsCase{ "GrayOfTiffsAndBmps",        "tgtgtt",  { "--mode", "gray" } },
        ThreadsCase{ "PyramidsOfPngsAndBmps",     "pepepp",  { "--mode", "tiles", "--crop-x", "4", "--crop-y", "4",
                                                               "--index" } },
        ThreadsCase{ "ReduceEndsAtARefusedInput", "eeexeee", { "--mode", "reduce", "--factor", "3" } },
        ThreadsCase{ "ReduceGoesOnPastIt",        "ee-exee", { "--mode", "reduce", "--factor", "2", "--keep-going" } },
        ThreadsCase{ "LargeGrayInBands",          "GT",      { "--mode", "gray" } },
        ThreadsCase{ "LargeReductionsInBands",    "EE",      { "--mode", "reduce", "--factor", "3" } },
        // Its levels made on the threads at once; a tile in the way ends it in its third.
        ThreadsCase{ "LargePyramidInLevels",      "E",       { "--mode", "tiles", "--crop-x", "300", "--crop-y", "200",
                                                               "--zoom-max", "4", "--index" },
                                                             { "_output0_Z-3_X-5_Y-2.bmp" } },
        ThreadsCase{ "GrayWithAnOutputBlocked",   "ggggg",   { "--mode", "gray" }, { "_output2.bmp" } },
        ThreadsCase{ "GrayWithoutItsTemplate",    "ggg",     { "--mode", "gray" }, {}, {}, true },
        // Every output's name is an input's: each is refused, and the inputs stay.
        ThreadsCase{ "OutputsOverTheInputs",      "eeee",    { "--mode", "reduce", "--output-dir", ".",
                                                               "--basename", "in", "--keep-going" } },
        ThreadsCase{ "PyramidsWithTheirFiles",    "eeeee",   { "--mode", "tiles", "--crop-x", "6", "--crop-y", "5",
                                                               "--zoom-max", "3", "--viewer" } },
        // A tile in the way ends its pyramid there, as one thread would.
        ThreadsCase{ "PyramidCutByABlockedTile",  "eeee",    { "--mode", "tiles", "--crop-x", "6", "--crop-y", "5",
                                                               "--index" }, { "_output1_Z-1_X-1_Y-0.bmp" } },
        ThreadsCase{ "PyramidsKeepingOutputs",    "eeee",    { "--mode", "tiles", "--crop-x", "8", "--crop-y", "8",
                                                               "--existing", "skip" },
                                                             {}, { "_output0_Z-1_X-0_Y-0.bmp", "_output2_Z-2_X-0_Y-0.bmp" } }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

} // namespace
} // namespace velmora::test
