// Readers share, writers hold: runs that only read one input and one template never stand in each
// other's way, in any mode, while a file being written stays out of every other run's reach.

#include "platform/messages.h"
#include "platform/posix_files.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

    struct SharedFolder
    {
        TempDir dir;
        explicit SharedFolder(const std::string& mode)
        {
            writeFile(dir / "BmpHeadBase.dat", makeTemplate());
            // Large enough that two runs started together overlap on the input.
            writeFile(dir / "in.bmp",
                      mode == "gray" ? makeBmp24(1024, 1024,
                                                 [](int x, int row) {
                                                     return Bgr{ std::uint8_t(x), std::uint8_t(row), 7 };
                                                 })
                                     : makeBmp8(1024, 1024, [](int x, int row) { return std::uint8_t(x ^ row); }));
            std::filesystem::create_directory(dir / "one");
            std::filesystem::create_directory(dir / "two");
        }
    };

    std::vector<std::string> args(const std::string& mode, const std::string& out)
    {
        return { "--quiet", "--mode",     mode, "--crop-x",     "256", "--crop-y",
                 "256",     "--zoom-max", "2",  "--output-dir", out,   "in.bmp" };
    }

    class SharedReadTest : public ::testing::TestWithParam<const char*>
    {
    };

    // The test itself holds the input and the template open for reading all along, as a third
    // run would: the two runs must read past it and past each other.
    TEST_P(SharedReadTest, TwoRunsReadOneInputAndOneTemplateAtOnce)
    {
        const std::string mode = GetParam();
        SharedFolder f(mode);
        PosixFiles files;
        const FileHandle input = files.openRead(f.dir / "in.bmp");
        const FileHandle base = files.openRead(f.dir / "BmpHeadBase.dat");
        ASSERT_TRUE(input && base);

        const RunningBatch a = startBatch(f.dir.path(), args(mode, "one"));
        const RunningBatch b = startBatch(f.dir.path(), args(mode, "two"));
        const BatchResult ra = waitBatch(a), rb = waitBatch(b);
        EXPECT_EQ(ra.status, 0) << ra.err;
        EXPECT_EQ(rb.status, 0) << rb.err;
        EXPECT_EQ(ra.err, "");
        EXPECT_EQ(rb.err, "");
        std::size_t outputs = 0;
        for (const auto& e : std::filesystem::directory_iterator(f.dir / "one")) {
            const std::string name = e.path().filename().string();
            EXPECT_EQ(readFile(e.path().string()), readFile(f.dir / ("two/" + name))) << name;
            EXPECT_GT(e.file_size(), 0u) << name;
            ++outputs;
        }
        EXPECT_GT(outputs, 0u);
    }
    INSTANTIATE_TEST_SUITE_P(Modes, SharedReadTest, ::testing::Values("gray", "reduce", "histogram", "tiles"));

    // A run never reads a file while another writes it: it says so, and the writer's file stays.
    TEST(SharedReadTest, AnInputBeingWrittenIsNotRead)
    {
        SharedFolder f("reduce");
        PosixFiles files;
        FileHandle writer = files.openAlways(f.dir / "held.bmp");
        ASSERT_TRUE(writer);
        const BatchResult r = runBatch(f.dir.path(), { "--quiet", "--mode", "reduce", "held.bmp" });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  std::string(msg::text(MessageId::Confirm)) + ": " + msg::text(MessageId::CannotOpenInput)
                      + "\n  held.bmp: 他のプロセスが使用中です\n");
        EXPECT_TRUE(exists(f.dir / "held.bmp"));
    }

} // namespace
} // namespace velmora::test
