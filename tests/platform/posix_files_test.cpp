#include "platform/posix_files.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {
namespace {

    TEST(OutputPathTest, JoinsWithOneSeparatorAndTrimsNothing)
    {
        EXPECT_EQ(joinOutputPath("", "_output0.bmp"), "_output0.bmp");
        EXPECT_EQ(joinOutputPath("/data", "_output0.bmp"), "/data/_output0.bmp");
        EXPECT_EQ(joinOutputPath("/data/", "_output0.bmp"), "/data//_output0.bmp");
    }

    TEST(PosixFilesTest, ReadOnlyFileIsNeitherDeletedNorReplacedEvenByRoot)
    {
        TempDir dir;
        const std::string path = dir / "old.bmp";
        writeFile(path, Bytes{ 1, 2, 3 });
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        PosixFiles files;
        files.remove(path);
        EXPECT_TRUE(exists(path));
        EXPECT_FALSE(files.createNew(path));
        EXPECT_FALSE(files.openAlways(path));
        EXPECT_EQ(readFile(path), (Bytes{ 1, 2, 3 }));
    }

    // flock() locks belong to the open file, so a second open in this process meets the lock
    // just as another process would.
    TEST(PosixFilesTest, ReadersShareAFileThatNoWriterMayTouch)
    {
        TempDir dir;
        const std::string path = dir / "shared.bmp";
        writeFile(path, Bytes{ 7 });
        PosixFiles files;
        FileHandle reader = files.openRead(path);
        ASSERT_TRUE(reader);
        FileHandle second = files.openRead(path);
        EXPECT_TRUE(second);
        EXPECT_FALSE(files.openAlways(path));
        files.remove(path);
        EXPECT_TRUE(exists(path));
        reader.close();
        second.close();
        EXPECT_TRUE(files.openAlways(path));
    }

    TEST(PosixFilesTest, AFileBeingWrittenCannotBeReadOrDeleted)
    {
        TempDir dir;
        const std::string path = dir / "busy.bmp";
        PosixFiles files;
        FileHandle writer = files.createNew(path);
        ASSERT_TRUE(writer);
        EXPECT_FALSE(files.openRead(path));
        EXPECT_FALSE(files.openAlways(path));
        files.remove(path);
        EXPECT_TRUE(exists(path));
        writer.close();
        EXPECT_TRUE(files.openRead(path));
    }

    TEST(PosixFilesTest, CreateNewRefusesAnExistingFile)
    {
        TempDir dir;
        PosixFiles files;
        EXPECT_TRUE(files.createNew(dir / "a"));
        EXPECT_FALSE(files.createNew(dir / "a"));
        EXPECT_FALSE(files.createNew(dir / "missing/a"));
    }

    TEST(PosixFilesTest, OpenAlwaysStartsFromAnEmptyFile)
    {
        TempDir dir;
        const std::string path = dir / "report.txt";
        writeFile(path, Bytes(100, 'x'));
        PosixFiles files;
        {
            FileHandle f = files.openAlways(path);
            ASSERT_TRUE(f);
            ASSERT_TRUE(files.write(f, Bytes{ 'a', 'b' }));
        }
        EXPECT_EQ(readFile(path), (Bytes{ 'a', 'b' }));
    }

    TEST(PosixFilesTest, ReadsOnlyRegularFilesAndTheirWholeSize)
    {
        TempDir dir;
        PosixFiles files;
        EXPECT_FALSE(files.openRead(dir.path())); // a folder
        EXPECT_FALSE(files.openRead(dir / "missing"));
        writeFile(dir / "f", Bytes{ 1, 2, 3, 4 });
        FileHandle f = files.openRead(dir / "f");
        ASSERT_TRUE(f);
        EXPECT_EQ(files.size(f), 4u);
        Bytes into(4);
        EXPECT_TRUE(files.readAll(f, into));
        EXPECT_EQ(into, (Bytes{ 1, 2, 3, 4 }));
        Bytes tooMany(5);
        EXPECT_FALSE(files.readAll(f, tooMany));
    }

    TEST(PosixFilesTest, WriteCutShortByAFileSizeLimitIsAFailure)
    {
        TempDir dir;
        const std::string path = dir / "big";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{ 1000, 1000 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            PosixFiles files;
            FileHandle f = files.createNew(path);
            const bool ok = f && files.write(f, Bytes(5000, 9));
            ::_exit(ok ? 0 : 3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
        EXPECT_EQ(readFile(path).size(), 1000u);
    }

} // namespace
} // namespace velmora::test
