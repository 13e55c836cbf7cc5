// velmora-batch killed or stopped by a signal at any moment, in every mode: under each final
// name there is a whole output, byte for byte what a full run writes, or nothing; temporary
// files stay only until the next run into the folder.

#include "platform/ports.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>

namespace velmora::test {
namespace {

    using Clock = std::chrono::steady_clock;

    // One input, given `copies` times: each copy is an input of its own with its own outputs.
    struct Workload
    {
        const char* name;
        bool rgb; // a 24-bit input, else 8-bit
        int side; // the input is side × side pixels
        int copies;
        std::vector<std::string> options;
    };
    void PrintTo(const Workload& w, std::ostream* os) { *os << w.name; }

    // Inputs large enough that each output takes a while to compute and to write.
    // clang-format off
    const Workload kWorkloads[] = {
        { "Gray",          true,  2048, 6, { "--mode", "gray" } },
        { "GraySynced",    true,  2048, 4, { "--mode", "gray", "--sync" } },
        { "Reduce",        false, 4096, 6, { "--mode", "reduce", "--factor", "2" } },
        { "Tiles",         false, 512,  1, { "--mode", "tiles", "--crop-x", "16", "--crop-y", "16",
                                             "--zoom-max", "4" } },
        { "HistogramAndGraph", false, 4096, 6, { "--mode", "histogram", "--graph", "out/graph.png" } },
    };
    // clang-format on

    struct Scene
    {
        TempDir dir;
        std::vector<std::string> args;

        explicit Scene(const Workload& w)
        {
            writeFile(dir / "BmpHeadBase.dat", makeTemplate());
            writeFile(dir / "in.bmp",
                      w.rgb ? makeBmp24(w.side, w.side,
                                        [](int x, int row) {
                                            return Bgr{ std::uint8_t(x), std::uint8_t(row), std::uint8_t(x ^ row) };
                                        })
                            : makeBmp8(w.side, w.side, [](int x, int row) { return std::uint8_t(x * 7 + row); }));
            std::filesystem::create_directory(dir / "out");
            args = { "--quiet", "--output-dir", "out" };
            args.insert(args.end(), w.options.begin(), w.options.end());
            for (int i = 0; i < w.copies; ++i)
                args.push_back("in.bmp");
        }

        // The outputs of a finished run, by name, and the folder emptied for the next.
        std::map<std::string, Bytes> takeOutputs()
        {
            std::map<std::string, Bytes> outputs;
            for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
                outputs[e.path().filename().string()] = readFile(e.path().string());
            std::filesystem::remove_all(dir / "out");
            std::filesystem::create_directory(dir / "out");
            return outputs;
        }
        std::vector<std::string> tempFiles() const
        {
            std::vector<std::string> temps;
            for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
                if (isTempName(e.path().filename().string()))
                    temps.push_back(e.path().filename().string());
            return temps;
        }
    };

    class KillTest : public ::testing::TestWithParam<Workload>
    {
    };
    TEST_P(KillTest, EveryFinalNameHoldsAWholeOutputAndTheNextRunClearsTheRest)
    {
        Scene run(GetParam());
        const Clock::time_point start = Clock::now();
        ASSERT_EQ(runBatch(run.dir.path(), run.args).status, 0);
        const Clock::duration full = Clock::now() - start;
        const std::map<std::string, Bytes> expected = run.takeOutputs();
        ASSERT_FALSE(expected.empty());

        // Moments spread over the run, as shares of a full run's time. The folder is kept from
        // kill to kill, so later runs also meet earlier runs' outputs and leftovers.
        for (const double share : { 0.0, 0.05, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9 }) {
            SCOPED_TRACE(share);
            const RunningBatch running = startBatch(run.dir.path(), run.args);
            std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(full * share));
            ::kill(running.pid, SIGKILL);
            waitBatch(running);
            for (const auto& e : std::filesystem::directory_iterator(run.dir / "out")) {
                const std::string name = e.path().filename().string();
                if (isTempName(name))
                    continue;
                ASSERT_TRUE(expected.contains(name)) << name;
                ASSERT_TRUE(readFile(e.path().string()) == expected.at(name)) << name << " is not whole";
            }
        }

        const BatchResult clean = runBatch(run.dir.path(), run.args);
        EXPECT_EQ(clean.status, 0);
        EXPECT_EQ(clean.err, "");
        EXPECT_EQ(run.takeOutputs(), expected); // final names only, every one whole
    }
    INSTANTIATE_TEST_SUITE_P(Modes, KillTest, ::testing::ValuesIn(kWorkloads),
                             [](const auto& p) { return std::string(p.param.name); });

    struct SignalCase
    {
        const char* name;
        int signal;
        const char* signalName;
        Workload work;
        const char* firstOutput; // the signal is sent once this exists
    };
    void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

    // clang-format off
    const SignalCase kSignals[] = {
        { "InterruptInGray",    SIGINT,  "SIGINT",  { "Gray",  true,  1024, 24, { "--mode", "gray" } }, "_output0.bmp" },
        { "TerminateInGray",    SIGTERM, "SIGTERM", { "Gray",  true,  1024, 24, { "--mode", "gray" } }, "_output0.bmp" },
        // Later inputs worked on ahead, their outputs waiting: none of them may show.
        { "InterruptFourThreads", SIGINT, "SIGINT", { "Gray",  true,  1024, 24, { "--mode", "gray", "--threads", "4" } },
                                                    "_output0.bmp" },
        { "HangUpInReduce",     SIGHUP,  "SIGHUP",  { "Reduce", false, 2048, 24, { "--mode", "reduce" } }, "_output0.bmp" },
        { "InterruptInTiles",   SIGINT,  "SIGINT",  { "Tiles", false, 512, 2, { "--mode", "tiles", "--crop-x", "16",
                                                      "--crop-y", "16", "--zoom-max", "4" } }, "_output0_Z-1_X-0_Y-0.bmp" },
    };
    // clang-format on

    class SignalTest : public ::testing::TestWithParam<SignalCase>
    {
    };
    TEST_P(SignalTest, StopsAtOnceSaysAfterHowManyInputsAndLeavesOnlyWholeOutputs)
    {
        const SignalCase& c = GetParam();
        Scene run(c.work);
        ASSERT_EQ(runBatch(run.dir.path(), run.args).status, 0);
        const std::map<std::string, Bytes> expected = run.takeOutputs();

        const RunningBatch running = startBatch(run.dir.path(), run.args);
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(60);
        while (!exists(run.dir / ("out/" + std::string(c.firstOutput))) && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::kill(running.pid, c.signal);
        const BatchResult r = waitBatch(running);

        EXPECT_EQ(r.status, 128 + c.signal);
        // "velmora-batch: stopped by SIG after D of N inputs\n", D read from between the fixed parts.
        const std::string head = std::string("velmora-batch: stopped by ") + c.signalName + " after ";
        const std::string tail = " of " + std::to_string(c.work.copies) + " inputs\n";
        ASSERT_TRUE(r.err.starts_with(head) && r.err.ends_with(tail) && r.err.size() > head.size() + tail.size())
            << r.err;
        const std::string count = r.err.substr(head.size(), r.err.size() - head.size() - tail.size());
        ASSERT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << r.err;
        const int done = std::stoi(count);
        EXPECT_LT(done, c.work.copies); // stopped, not finished
        EXPECT_THAT(run.tempFiles(), ::testing::IsEmpty());
        const std::map<std::string, Bytes> left = run.takeOutputs();
        for (const auto& [name, bytes] : left) {
            ASSERT_TRUE(expected.contains(name)) << name;
            EXPECT_TRUE(bytes == expected.at(name)) << name << " is not whole";
        }
        // An input counted as done has all its outputs; of the input in hand, tiles already
        // named stay, while a picture is dropped whole.
        const std::size_t perInput = expected.size() / std::size_t(c.work.copies);
        if (perInput == 1) {
            EXPECT_EQ(left.size(), std::size_t(done));
        } else {
            EXPECT_GE(left.size(), std::size_t(done) * perInput);
            EXPECT_LT(left.size(), std::size_t(done + 1) * perInput);
        }
    }
    INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::ValuesIn(kSignals),
                             [](const auto& p) { return std::string(p.param.name); });

    // A reader of stderr that quits (`2>&1 | head -1`) leaves the run writing into a closed
    // pipe: it goes on to its end, outputs and manifest written, with its own exit status.
    struct ReaderCase
    {
        const char* name;
        int linesRead; // before the reader closes its end
    };
    void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

    class ClosedStderrTest : public ::testing::TestWithParam<ReaderCase>
    {
    };
    TEST_P(ClosedStderrTest, RunGoesOnAndWritesItsManifest)
    {
        TempDir dir;
        writeFile(dir / "BmpHeadBase.dat", makeTemplate());
        std::filesystem::create_directory(dir / "out");
        std::vector<std::string> args = {
            "--keep-going", "--progress", "--manifest", "run.tsv", "--output-dir", "out"
        };
        // Every other input of the wrong kind: a message each, all through the run.
        for (int i = 0; i < 40; ++i) {
            args.push_back("in" + std::to_string(i) + ".bmp");
            writeFile(dir / args.back(),
                      i % 2 ? makeBmp8(64, 64, [](int x, int) { return std::uint8_t(x); })
                            : makeBmp24(256, 256, [](int x, int row) {
                                  return Bgr{ std::uint8_t(x), std::uint8_t(row), 7 };
                              }));
        }
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ChildSetup setup;
        setup.stderrFd = ends[1];
        const RunningBatch running = startBatch(dir.path(), args, setup);
        ::close(ends[1]);
        std::FILE* reader = ::fdopen(ends[0], "r");
        char line[4096];
        for (int i = 0; i < GetParam().linesRead && std::fgets(line, sizeof line, reader); ++i) { }
        std::fclose(reader); // the last reader: further writes meet EPIPE
        const BatchResult r = waitBatch(running);

        EXPECT_EQ(r.status, 1); // inputs failed, as the run says when heard
        const Bytes manifest = exists(dir / "run.tsv") ? readFile(dir / "run.tsv") : Bytes();
        EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 42); // header, options, 40 inputs
        std::size_t outputs = 0;
        for (const auto& folder : { dir.path(), dir / "out" })
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                EXPECT_FALSE(isTempName(e.path().filename().string())) << e.path();
                outputs += folder != dir.path();
            }
        EXPECT_EQ(outputs, 20u);
    }
    INSTANTIATE_TEST_SUITE_P(Readers, ClosedStderrTest,
                             ::testing::Values(ReaderCase{ "ClosedAtOnce", 0 }, ReaderCase{ "ClosedAfterALine", 1 }),
                             [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace velmora::test
