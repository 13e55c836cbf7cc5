/*
 * Exercises PosixFiles on real files in a temporary folder, since what matters is how the system's
 * locks, modes, links and renames behave. Output goes through createTemp(), write() and then
 * publish() or discard(), and the tests check the folder after each way this can end. Locks tell a
 * file in use from one left by a dead process, so tests hold handles open on purpose and the
 * moment of closing matters. The last test checks that errors come back with each call and not
 * through state shared by threads.
 */
#include "platform/posix_files.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velmora::test {
namespace {

    // A slash is added after any folder that is not empty, even one that ends in a slash already;
    // an empty folder gives the bare name, which is relative to the current directory.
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
        // Mode 0444 does not stop root from opening a file for writing, so to pass as root the
        // refusal has to come from looking at the mode.
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        PosixFiles files;
        files.remove(path);
        EXPECT_TRUE(exists(path));
        EXPECT_FALSE(files.createNew(path));
        EXPECT_FALSE(files.openAlways(path));
        // The refused openAlways() must not have emptied the file on its way.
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
        // Kept in a variable so that both shared locks are held while the writer and the deletion
        // are tried.
        FileHandle second = files.openRead(path);
        EXPECT_TRUE(second);
        EXPECT_FALSE(files.openAlways(path));
        files.remove(path);
        EXPECT_TRUE(exists(path));
        // Both readers have to close: one shared lock left would still keep the writer out.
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
        // The writer's lock is exclusive and held from creation on, so a half-written file is
        // never opened as an input.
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
        // The handle is a temporary, gone by the next line, so the second refusal is due to the
        // file being there and not to a lock.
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
            // The handle lives in this block only, so the contents are read back after it is gone.
            // Had the old 100 bytes not been dropped, 98 of them would follow the two new ones.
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
        // Opening a folder for reading succeeds on POSIX systems, so its kind has to be checked to
        // refuse it.
        EXPECT_FALSE(files.openRead(dir.path())); // a folder
        EXPECT_FALSE(files.openRead(dir / "missing"));
        writeFile(dir / "f", Bytes{ 1, 2, 3, 4 });
        FileHandle f = files.openRead(dir / "f");
        ASSERT_TRUE(f);
        EXPECT_EQ(*files.size(f), 4u);
        Bytes into(4);
        EXPECT_TRUE(files.readAll(f, into));
        EXPECT_EQ(into, (Bytes{ 1, 2, 3, 4 }));
        // Asking for 5 bytes of a 4-byte file is a failure, not a short success.
        Bytes tooMany(5);
        EXPECT_FALSE(files.readAll(f, tooMany));
    }

    TEST(PosixFilesTest, WriteCutShortByAFileSizeLimitIsAFailure)
    {
        TempDir dir;
        const std::string path = dir / "big";
        // The size limit holds for a whole process and cannot be raised again without privilege,
        // so it is set in a child. The child leaves through _exit(), which runs no destructors or
        // exit handlers of the test program it was copied from.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default SIGXFSZ would end the child at the limit; ignored, it lets write() return
            // an error that the code under test has to report.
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
        // The system accepts the first 1000 of the 5000 bytes and refuses the rest. The size also
        // shows that the child got as far as writing, since a failed createNew() would give exit
        // status 3 as well.
        EXPECT_EQ(readFile(path).size(), 1000u);
    }

    // What publish() meets under the final name, made for real in the folder; it returns the
    // files to keep.
    struct PublishCase
    {
        const char* name;
        // Sets up the folder before the temporary file is made. A handle stored in held keeps its
        // lock until the test ends.
        std::function<std::vector<FileId>(const TempDir&, PosixFiles&, FileHandle& held)> earlier;
        Publish outcome;
        int reason = 0; // the temporary file's error after an outcome other than Done
    };
    void PrintTo(const PublishCase& c, std::ostream* os) { *os << c.name; }

    class PublishTest : public ::testing::TestWithParam<PublishCase>
    {
    };
    TEST_P(PublishTest, NamesTheFileWholeOrLeavesTheEarlierOneAndNoTemporaryFile)
    {
        const PublishCase& c = GetParam();
        TempDir dir;
        PosixFiles files;
        FileHandle held;
        const std::vector<FileId> keep = c.earlier(dir, files, held);
        const std::string path = dir / "out.bmp";
        // symlink_status() looks at the link itself, so a link under the final name counts as
        // something already there.
        const bool hadEarlier = std::filesystem::exists(std::filesystem::symlink_status(path));
        const Bytes before = hadEarlier && std::filesystem::is_regular_file(path) ? readFile(path) : Bytes();
        const std::vector<std::string> namesBefore = dir.names();

        // The temporary file is made in the folder of the final name because a rename cannot cross
        // file systems.
        TempFile temp = files.createTemp(path);
        ASSERT_TRUE(temp);
        EXPECT_EQ(folderOf(temp.path), dir.path());
        EXPECT_TRUE(isTempName(temp.path.substr(dir.path().size() + 1))) << temp.path;
        ASSERT_TRUE(files.write(temp.file, Bytes{ 'n', 'e', 'w' }));
        EXPECT_FALSE(std::filesystem::is_regular_file(path)
                     && readFile(path) == Bytes({ 'n', 'e', 'w' })); // not before publish
        EXPECT_EQ(files.publish(temp, path, keep), c.outcome);
        // The temporary file is used up whatever the outcome; its error stays readable.
        EXPECT_FALSE(temp);
        if (c.outcome != Publish::Done) {
            EXPECT_EQ(reasonText(temp.error), reasonText(c.reason));
        }

        // The list of names changes in one case only, a free name that gets its file. A replaced
        // file or link keeps its name in the list, and a refusal changes nothing.
        std::vector<std::string> namesAfter = namesBefore;
        if (!hadEarlier && c.outcome == Publish::Done)
            namesAfter = { "out.bmp" };
        EXPECT_EQ(dir.names(), namesAfter); // the temporary file is gone either way
        if (c.outcome == Publish::Done) {
            EXPECT_FALSE(std::filesystem::is_symlink(path));
            EXPECT_EQ(readFile(path), Bytes({ 'n', 'e', 'w' }));
        } else if (std::filesystem::is_regular_file(path)) {
            // A link is followed here, so for a link to a file to keep this compares the input
            // itself. A folder has no bytes to compare and is passed over.
            EXPECT_EQ(readFile(path), before);
        }
    }
    // clang-format off
    const PublishCase kPublishCases[] = {
        { "FreeName", [](const TempDir&, PosixFiles&, FileHandle&) { return std::vector<FileId>{}; }, Publish::Done },
        { "WritableEarlierFile", [](const TempDir& d, PosixFiles&, FileHandle&) {
              writeFile(d / "out.bmp", Bytes(100, 'o'));
              return std::vector<FileId>{}; }, Publish::Done },
        { "ReadOnlyEarlierFileAlsoForRoot", [](const TempDir& d, PosixFiles&, FileHandle&) {
              writeFile(d / "out.bmp", Bytes{ 'o' });
              ::chmod((d / "out.bmp").c_str(), 0444);
              return std::vector<FileId>{}; }, Publish::Taken, fileerr::kReadOnly },
        { "EarlierFileHeldByAnother", [](const TempDir& d, PosixFiles& f, FileHandle& held) {
              writeFile(d / "out.bmp", Bytes{ 'o' });
              held = f.openRead(d / "out.bmp"); // flock: as another process would hold it
              return std::vector<FileId>{}; }, Publish::Taken, fileerr::kInUse },
        { "Folder", [](const TempDir& d, PosixFiles&, FileHandle&) {
              std::filesystem::create_directory(d / "out.bmp");
              return std::vector<FileId>{}; }, Publish::Taken, EISDIR },
        { "FileToKeep", [](const TempDir& d, PosixFiles& f, FileHandle&) {
              writeFile(d / "out.bmp", Bytes{ 'i' });
              return std::vector<FileId>{ *f.identify(d / "out.bmp") }; }, Publish::Kept, fileerr::kIsInput },
        { "LinkToAFileToKeep", [](const TempDir& d, PosixFiles& f, FileHandle&) {
              writeFile(d / "in.bmp", Bytes{ 'i' });
              std::filesystem::create_symlink("in.bmp", d / "out.bmp");
              // Replacing the link would leave in.bmp itself untouched, yet the name leads to a
              // file to keep, so it is refused all the same.
              return std::vector<FileId>{ *f.identify(d / "in.bmp") }; }, Publish::Kept, fileerr::kIsInput },
        { "LinkElsewhereIsReplacedNotFollowed", [](const TempDir& d, PosixFiles&, FileHandle&) {
              writeFile(d / "other.bmp", Bytes{ 'x' });
              std::filesystem::create_symlink("other.bmp", d / "out.bmp");
              return std::vector<FileId>{}; }, Publish::Done },
    };
    // clang-format on
    INSTANTIATE_TEST_SUITE_P(Earlier, PublishTest, ::testing::ValuesIn(kPublishCases),
                             [](const auto& p) { return std::string(p.param.name); });

    TEST(PosixFilesTest, LeftoversGoUnlessALiveProcessHoldsThem)
    {
        TempDir dir;
        PosixFiles files;
        // The form that counts as temporary: the prefix, a number, 16 lowercase hexadecimal digits
        // and .tmp. No one holds a lock on this file, so it is a leftover.
        const std::string dead = dir / ".velmora-99999-0123456789abcdef.tmp";
        writeFile(dead, Bytes(10, 'x'));
        TempFile live = files.createTemp(dir / "out.bmp"); // held, as by a run under way
        ASSERT_TRUE(live);
        // Not ours: other hidden files, names close to ours, an output.
        for (const char* name : { ".velmora-1-0123456789abcdef.tmp.bmp", ".velmora--0123456789abcdef.tmp",
                                  ".velmora-1-0123456789ABCDEF.tmp", "_output0.bmp", ".hidden" })
            writeFile(dir / name, Bytes{ 1 });
        files.removeLeftovers(dir.path());
        EXPECT_FALSE(exists(dead));
        EXPECT_TRUE(exists(live.path));
        // Seven files were made: the dead one, the live one and five with other names. Only the
        // dead one goes, and discard() below then leaves the five.
        EXPECT_EQ(dir.names().size(), 6u);
        files.discard(live);
        EXPECT_EQ(dir.names().size(), 5u);
    }

    // Under a folder's mark the temporary files go unlocked: another writer's clean-up (here a
    // second PosixFiles, whose locks meet ours as another process's would) keeps them while the
    // mark is held, and deletes a dead process's mark and files. The mark goes with the run's
    // last temporary file once released, and a second marker falls back to a lock per file.
    TEST(PosixFilesTest, AFolderMarkKeepsItsTemporaryFilesAliveUntilReleased)
    {
        TempDir dir;
        const std::string deadMark = dir / ".velmora-99999-0000000000000000.tmp";
        const std::string deadTemp = dir / ".velmora-99999-0123456789abcdef.tmp";
        writeFile(deadMark, Bytes{});
        writeFile(deadTemp, Bytes(10, 'x'));
        PosixFiles run, other;
        // Leftovers are cleared before the folder is marked, and that takes the dead mark along
        // with the dead file.
        run.removeLeftovers(dir.path());
        run.markFolder(dir.path());
        EXPECT_FALSE(exists(deadMark));
        EXPECT_FALSE(exists(deadTemp));
        TempFile first = run.createTemp(dir / "a.bmp");
        TempFile second = run.createTemp(dir / "b.bmp");
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(first.marked);

        other.removeLeftovers(dir.path());
        EXPECT_TRUE(exists(first.path));
        EXPECT_EQ(dir.names().size(), 3u); // the mark and the two
        other.markFolder(dir.path());
        TempFile locked = other.createTemp(dir / "c.bmp");
        ASSERT_TRUE(locked);
        EXPECT_FALSE(locked.marked);
        // Discarded here so that only the files of run count in the checks below.
        other.discard(locked);

        EXPECT_EQ(run.publish(first, dir / "a.bmp", {}), Publish::Done);
        run.releaseFolders(); // the second is still being written: the mark stays for it
        other.removeLeftovers(dir.path());
        EXPECT_TRUE(exists(second.path));
        // The last temporary file of a released folder takes the mark with it, so only the
        // published file remains.
        run.discard(second);
        EXPECT_EQ(dir.names(), std::vector<std::string>{ "a.bmp" });
    }

    TEST(PosixFilesTest, AFinalNameNeverTakesTheFormOfATemporaryOne)
    {
        TempDir dir;
        PosixFiles files;
        const std::string path = dir / ".velmora-12-0123456789abcdef.tmp";
        TempFile temp = files.createTemp(path);
        ASSERT_TRUE(temp);
        // A finished file under such a name would be deleted by the next removeLeftovers() as soon
        // as no one held it, so publish() refuses the name even though it is free.
        EXPECT_EQ(files.publish(temp, path, {}), Publish::Taken);
        EXPECT_EQ(temp.error, fileerr::kTempName);
        EXPECT_TRUE(dir.names().empty());
    }

    // Cuts at the last slash and keeps it only for the root. It undoes joinOutputPath(): "/data/"
    // joined gives "/data//_output0.bmp", which gives "/data/" back.
    TEST(OutputPathTest, FolderOfAPathIsWhatComesBeforeItsName)
    {
        EXPECT_EQ(folderOf("_output0.bmp"), "");
        EXPECT_EQ(folderOf("/x.bmp"), "/");
        EXPECT_EQ(folderOf("/data/_output0.bmp"), "/data");
        EXPECT_EQ(folderOf("/data//_output0.bmp"), "/data/");
        EXPECT_EQ(folderOf("out/sub/t_Z-1.bmp"), "out/sub");
    }

    // One file object shared by two threads, each failing at once for a cause of its own: each
    // failure is told with its own cause, never the other thread's.
    TEST(PosixFilesTest, TwoThreadsFailingAtOnceEachGetTheirOwnReason)
    {
        TempDir dir;
        writeFile(dir / "short", Bytes{ 1, 2, 3 });
        PosixFiles files;
        const FileHandle shortFile = files.openRead(dir / "short");
        ASSERT_TRUE(shortFile);
        // Holds the threads back until all have been started, so that their failing calls overlap.
        std::atomic<bool> go = false;
        // Each thread fills a list of its own, so no lock is needed; the lists are read only after
        // the joins.
        std::vector<int> pastEnd, missing, underAFile;
        const auto repeat = [&](std::vector<int>& into, auto&& call) {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 2000; ++i)
                into.push_back(call());
        };
        std::thread a([&] {
            repeat(pastEnd, [&] {
                Bytes into(8);
                return files.readAll(shortFile, into).error;
            });
        });
        std::thread b([&] { repeat(missing, [&] { return files.openRead(dir / "missing").error; }); });
        // "short" is a regular file, so a path that goes through it as a folder fails with
        // ENOTDIR.
        std::thread c([&] { repeat(underAFile, [&] { return files.createTemp(dir / "short/out.bmp").error; }); });
        go = true;
        a.join();
        b.join();
        c.join();
        EXPECT_THAT(pastEnd, ::testing::Each(fileerr::kEndedEarly));
        EXPECT_THAT(missing, ::testing::Each(ENOENT));
        EXPECT_THAT(underAFile, ::testing::Each(ENOTDIR));
    }

} // namespace
} // namespace velmora::test
