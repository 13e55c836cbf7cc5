/*
 * Exercises the buffered report writer EWrite against a real temporary folder: text and numbers
 * gather in its buffer, Flush hands them to the file layer, and only Close puts the result under
 * the report's name. The fixture gives the writers one folder, a file layer that counts write()
 * calls and can refuse chosen ones, and a recorder of the messages shown. Tests then compare the
 * buffer, the bytes on disk and the recorded messages after each step. Two suites run one body
 * over a table, one of numbers and one of reasons why the open fails.
 */
#include "platform/messages.h"
#include "report/ewrite.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"

#include <cerrno>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace velmora::test {
namespace {

    using ::testing::Each;
    using ::testing::ElementsAre;
    using ::testing::Field;

    // Checked at compile time: a writer that became copyable would stop this file from building.
    static_assert(!std::is_copy_constructible_v<EWrite> && !std::is_copy_assignable_v<EWrite>);

    // The length comes from the view, so a literal's closing zero is not among the expected bytes.
    Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
    // Copies into the same type that bytes() returns, so the two compare directly and the copy
    // does not change with a later Flush.
    Bytes buffered(const EWrite& w) { return Bytes(w.buffered().begin(), w.buffered().end()); }

    // The real file layer, refusing chosen write() calls without storing a byte of them.
    struct RefusingFiles : PosixFiles
    {
        std::set<int> failWrites; // 0-based indices of write() calls
        int writes = 0;
        FileStatus write(const FileHandle& file, std::span<const std::uint8_t> data) override
        {
            // Refused calls are counted too. With failWrites = { 1 } the first call passes, the
            // second is refused and the third passes again.
            if (failWrites.contains(writes++))
                return { ENOSPC };
            return PosixFiles::write(file, data);
        }
    };

    // A writer local to a test body is destroyed before TearDown looks at the folder, so the check
    // there also covers what the writer's destructor cleans up. The folder, the file layer and the
    // messages outlive that writer.
    struct EWriteTest : ::testing::Test
    {
        TempDir dir;
        RefusingFiles files;
        RecordingMessages messages;
        std::string report() const { return dir / "report.txt"; }
        // readFile throws when there is no report, so a missing file fails the test instead of
        // passing for an empty one.
        Bytes written() const { return readFile(report()); }
        // Whatever happened, no temporary file is left beside the report.
        void TearDown() override
        {
            // EXPECT rather than ASSERT, so that each leftover name is listed and not just the
            // first.
            for (const std::string& name : dir.names())
                EXPECT_FALSE(isTempName(name)) << name;
        }
    };

    struct NumberCase
    {
        // Also ends the generated test's name, where gtest accepts only letters, digits and
        // underscores, and no name twice.
        const char* name;
        std::uint64_t value;
        const char* digits;
    };
    // gtest finds this by the argument's type and prints the case's name; otherwise it would fall
    // back to dumping the struct's bytes.
    void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

    class AddNumberTest : public EWriteTest, public ::testing::WithParamInterface<NumberCase>
    {
    };
    TEST_P(AddNumberTest, AppendsExactlyTheDigits)
    {
        const NumberCase& c = GetParam();
        EWrite w(dir.path(), "report.txt", files, messages);
        ASSERT_TRUE(w.AddText("["));
        EXPECT_TRUE(w.AddNumber(c.value));
        EXPECT_EQ(buffered(w), bytes(std::string("[") + c.digits));
        ASSERT_TRUE(w.AddText("]")); // nothing was written past the last digit
        // The 2 stands for the brackets: "2147483648" has 10 digits, so 12 bytes are buffered.
        EXPECT_EQ(w.buffered().size(), std::string_view(c.digits).size() + 2);
        ASSERT_TRUE(w.Flush());
        ASSERT_TRUE(w.Close());
        EXPECT_EQ(written(), bytes(std::string("[") + c.digits + "]"));
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Values, AddNumberTest, ::testing::Values(
        NumberCase{ "Zero",            0,                     "0"                    },
        NumberCase{ "Ten",             10,                    "10"                   },
        NumberCase{ "Int32Max",        2147483647,            "2147483647"           },
        NumberCase{ "PastInt32",       2147483648,            "2147483648"           },
        NumberCase{ "PastUint32",      4294967296,            "4294967296"           },
        NumberCase{ "Uint64Max",       18446744073709551615u, "18446744073709551615" }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    TEST_F(EWriteTest, EmptyTextAppendsNothing)
    {
        EWrite w(dir.path(), "report.txt", files, messages);
        // Empty text is accepted both on an empty buffer and behind other text; false would tell
        // the caller that a piece was dropped.
        EXPECT_TRUE(w.AddText(""));
        EXPECT_TRUE(w.buffered().empty());
        EXPECT_TRUE(w.AddText("ab"));
        EXPECT_TRUE(w.AddText(""));
        EXPECT_EQ(buffered(w), bytes("ab"));
    }

    TEST_F(EWriteTest, FlushesFollowOneAnotherAndAnEmptyFlushWritesNothing)
    {
        EWrite w(dir.path(), "report.txt", files, messages);
        EXPECT_TRUE(w.isOpen());
        EXPECT_TRUE(w.Flush()); // nothing yet
        w.AddText("one\r\n");
        EXPECT_TRUE(w.Flush());
        EXPECT_TRUE(w.buffered().empty());
        // Follows a successful flush directly: had the buffer not been emptied, "one" would stand
        // twice in the file read below.
        EXPECT_TRUE(w.Flush());
        w.AddText("two");
        EXPECT_TRUE(w.Flush());
        EXPECT_TRUE(w.Close());
        EXPECT_EQ(written(), bytes("one\r\ntwo"));
        EXPECT_EQ(files.writes, 2); // the empty flushes made no write at all
        EXPECT_TRUE(messages.shown.empty());
    }

    TEST_F(EWriteTest, TextNotFlushedIsLostAtClose)
    {
        EWrite w(dir.path(), "report.txt", files, messages);
        w.AddText("kept");
        ASSERT_TRUE(w.Flush());
        w.AddText("lost");
        // Close does not flush by itself and still returns true, so a caller that wants its last
        // text kept must call Flush first.
        ASSERT_TRUE(w.Close());
        EXPECT_FALSE(w.isOpen());
        EXPECT_EQ(written(), bytes("kept"));
    }

    TEST_F(EWriteTest, ReplacesAnOlderFileWholeAndOnlyAtClose)
    {
        writeFile(report(), bytes("an older and much longer report"));
        {
            EWrite w(dir.path(), "report.txt", files, messages);
            w.AddText("abandoned");
            ASSERT_TRUE(w.Flush());
            // Gone without Close, as in a run that was stopped: the older report stays.
        }
        EXPECT_EQ(written(), bytes("an older and much longer report"));
        EWrite w(dir.path(), "report.txt", files, messages);
        w.AddText("new");
        ASSERT_TRUE(w.Flush());
        // The new text is flushed but not yet under the report's name, so a reader still finds the
        // older report complete.
        EXPECT_EQ(written(), bytes("an older and much longer report"));
        ASSERT_TRUE(w.Close());
        EXPECT_EQ(written(), bytes("new")); // no tail of the older one
        EXPECT_TRUE(messages.shown.empty());
    }

    TEST_F(EWriteTest, DiscardLeavesTheOlderFile)
    {
        writeFile(report(), bytes("older"));
        EWrite w(dir.path(), "report.txt", files, messages);
        w.AddText("half a line");
        ASSERT_TRUE(w.Flush());
        // The text has already been flushed here, so Discard has to drop a file and not just a
        // buffer; TearDown checks that no temporary one remains.
        w.Discard();
        EXPECT_FALSE(w.isOpen());
        EXPECT_EQ(written(), bytes("older"));
    }

    // Looked at again at Close: a file that became read-only or busy since the open stays.
    TEST_F(EWriteTest, CloseRefusesAnOlderFileThatMayNoLongerBeReplaced)
    {
        for (const bool readOnly : { true, false }) {
            SCOPED_TRACE(readOnly ? "read-only" : "held");
            // Messages of the first round are dropped, so that size 1 and index 0 below mean this
            // round's message.
            messages.shown.clear();
            // The second round overwrites the file of the first, relying on the mode being set
            // back to 0644 at the end of each round.
            writeFile(report(), bytes("older"));
            EWrite w(dir.path(), "report.txt", files, messages);
            w.AddText("new");
            ASSERT_TRUE(w.Flush());
            // Declared outside the branch so that the read handle is still open when Close runs;
            // it stands for another user of the file.
            FileHandle held;
            if (readOnly)
                ::chmod(report().c_str(), 0444);
            else
                held = files.openRead(report());
            // The open and the flush went well, so this refusal comes from the state of the older
            // file at the time of Close.
            EXPECT_FALSE(w.Close());
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].text, msg::text(MessageId::CannotOpenReport));
            EXPECT_EQ(messages.shown[0].caption, "ErrorIniSave()");
            EXPECT_EQ(messages.shown[0].owner, Owner::None);
            EXPECT_EQ(messages.shown[0].detail,
                      report() + (readOnly ? ": 読み取り専用のファイルです" : ": 他のプロセスが使用中です"));
            EXPECT_EQ(written(), bytes("older"));
            ::chmod(report().c_str(), 0644);
        }
    }

    TEST_F(EWriteTest, EmptyFolderTextMeansTheCurrentFolder)
    {
        // The current folder belongs to the whole process, so it is remembered here and put back
        // before the report is read.
        const std::string before = std::filesystem::current_path().string();
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        {
            EWrite w("", "report.txt", files, messages);
            w.AddText("here");
            // EXPECT rather than ASSERT here: returning early would skip the chdir back and leave
            // later tests in a folder that is going away.
            EXPECT_TRUE(w.Flush());
            EXPECT_TRUE(w.Close());
        }
        ASSERT_EQ(::chdir(before.c_str()), 0);
        EXPECT_EQ(written(), bytes("here"));
    }

    TEST_F(EWriteTest, FailedFlushKeepsTheTextForTheNextOne)
    {
        // Index 1 is the write of line1: line0 takes index 0, and the flush after the failure
        // takes index 2.
        files.failWrites = { 1 };
        EWrite w(dir.path(), "report.txt", files, messages);
        w.AddText("line0\r\n");
        ASSERT_TRUE(w.Flush());
        w.AddText("line1\r\n");
        EXPECT_FALSE(w.Flush());
        EXPECT_EQ(buffered(w), bytes("line1\r\n"));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, msg::text(MessageId::WriteFailed));
        EXPECT_EQ(messages.shown[0].caption, "ErroeIniSave()");
        EXPECT_EQ(messages.shown[0].owner, Owner::None);
        // Goes behind the text kept from the failed flush, so the next Flush sends both in their
        // order, without a gap or a repeat.
        w.AddText("line2");
        EXPECT_TRUE(w.Flush());
        EXPECT_TRUE(w.Close());
        EXPECT_EQ(written(), bytes("line0\r\nline1\r\nline2"));
        // Still the one message of the failed flush: neither the later flush nor Close adds
        // another.
        EXPECT_EQ(messages.shown.size(), 1u);
    }

    // Ways a report file cannot be opened, made for real.
    struct OpenCase
    {
        const char* name;
        std::function<std::string(const TempDir&)> folder; // prepares the folder, returns its text
        // True only for the case that first stores the bytes "old", since the test reads them back
        // after Close.
        bool oldFileStays;
        const char* reason; // in every message's detail line, the later flushes' too
    };
    void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

    class EWriteOpenTest : public EWriteTest, public ::testing::WithParamInterface<OpenCase>
    {
    };
    TEST_P(EWriteOpenTest, FailedOpenIsShownOnceAndEveryFlushThenFails)
    {
        const OpenCase& c = GetParam();
        // Runs before the writer is made, because the constructor already tries to open the file
        // and must meet the broken state.
        const std::string folder = c.folder(dir);
        EWrite w(folder, "report.txt", files, messages);
        EXPECT_FALSE(w.isOpen());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, msg::text(MessageId::CannotOpenReport));
        EXPECT_EQ(messages.shown[0].caption, "ErrorIniSave()");
        EXPECT_EQ(messages.shown[0].owner, Owner::None);
        const std::string detail = folder + "/report.txt: " + c.reason;
        EXPECT_EQ(messages.shown[0].detail, detail);
        EXPECT_TRUE(w.buffered().empty());

        EXPECT_FALSE(w.Flush()); // with nothing buffered, too: there is no file to succeed on
        w.AddText("COLORNUM[0]=0\r\n");
        EXPECT_FALSE(w.Flush());
        EXPECT_EQ(buffered(w), bytes("COLORNUM[0]=0\r\n"));
        // One message from the open and one from each of the two flushes, the empty one included.
        ASSERT_EQ(messages.shown.size(), 3u);
        // Starts at 1 because message 0, the one from the open, has another text and caption and
        // is checked above.
        for (std::size_t i = 1; i < 3; ++i) {
            EXPECT_EQ(messages.shown[i].text, msg::text(MessageId::WriteFailed));
            EXPECT_EQ(messages.shown[i].caption, "ErroeIniSave()");
            EXPECT_EQ(messages.shown[i].owner, Owner::None);
            // The flushes give the same reason as the failed open, so the cause has to be
            // remembered beyond the constructor.
            EXPECT_EQ(messages.shown[i].detail, detail);
        }
        // Close fails as well but shows nothing more, so the count stays at 3.
        EXPECT_FALSE(w.Close());
        EXPECT_EQ(messages.shown.size(), 3u);
        if (c.oldFileStays) {
            EXPECT_EQ(readFile(folder + "/report.txt"), bytes("old"));
        }
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Causes, EWriteOpenTest, ::testing::Values(
        OpenCase{ "MissingFolder",        [](const TempDir& d) { return d / "missing"; },                        false,
                  "ファイルまたはフォルダが存在しません" },
        OpenCase{ "FolderIsARegularFile", [](const TempDir& d) { writeFile(d / "f", { 1 }); return d / "f"; }, false,
                  "パスの途中がフォルダではありません" },
        OpenCase{ "ReadOnlyOldFile",      [](const TempDir& d) {
                                              // The content has to be stored first, as the mode
                                              // 0444 set next is what makes the file read-only.
                                              writeFile(d / "report.txt", bytes("old"));
                                              ::chmod((d / "report.txt").c_str(), 0444);
                                              return d.path(); },                                                true,
                  "読み取り専用のファイルです" },
        OpenCase{ "FolderWhereTheFileGoes", [](const TempDir& d) {
                                              // The parent folder is fine here; the report's own
                                              // name is taken by a folder.
                                              std::filesystem::create_directory(d / "report.txt");
                                              return d.path(); },                                                false,
                  "ファイルではなくフォルダです" }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    TEST_F(EWriteTest, BufferIsNeverOverrun)
    {
        // A writer without file, fed the whole histogram report: longer than its buffer.
        EWrite w(dir / "missing", "report.txt", files, messages);
        // Mirrors the pieces that were accepted, in order, so at the end it must equal the buffer
        // byte for byte.
        std::string kept;
        bool dropped = false;
        for (std::uint64_t i = 0; i < 256; ++i) {
            // Pieces go in whole or not at all, so the buffer never ends in a cut number.
            const std::string pieces[] = { "COLORNUM[", std::to_string(i), "]=", std::to_string(i * 1000), "\r\n" };
            for (const std::string& piece : pieces) {
                // A refusal does not end the feed: after a long piece is dropped, a shorter one
                // such as "]=" may still fit and is then kept.
                const bool ok = w.AddText(piece);
                if (ok)
                    kept += piece;
                dropped |= !ok;
                ASSERT_LE(w.buffered().size(), EWrite::kCapacity);
            }
            // Fails each time as there is no file, so the buffer is not emptied and fills up over
            // the rounds.
            w.Flush();
        }
        // Proves that the feed really went past the capacity; otherwise the limit would not have
        // been tested.
        EXPECT_TRUE(dropped);
        EXPECT_EQ(buffered(w), bytes(kept));
        // The longest piece, "COLORNUM[", has 9 bytes, so once a piece did not fit, fewer than 9
        // bytes were free. The 20 leaves some slack.
        EXPECT_GT(w.buffered().size(), EWrite::kCapacity - 20);
        EXPECT_THAT(messages.shown, Each(Field(&Shown::owner, Owner::None)));
    }

    TEST_F(EWriteTest, BufferTakesExactlyItsCapacity)
    {
        EWrite w(dir.path(), "report.txt", files, messages);
        EXPECT_FALSE(w.AddText(std::string(EWrite::kCapacity + 1, 'x'))); // too long even alone
        EXPECT_TRUE(w.buffered().empty());
        // Leaves exactly two bytes free for the numbers that follow.
        EXPECT_TRUE(w.AddText(std::string(EWrite::kCapacity - 2, 'x')));
        EXPECT_FALSE(w.AddNumber(123)); // three digits into two bytes: dropped, not cut
        EXPECT_TRUE(w.AddNumber(12));
        EXPECT_FALSE(w.AddText("y"));
        // The buffer is full now, so even a single digit is refused, while the empty text below
        // still fits.
        EXPECT_FALSE(w.AddNumber(0));
        EXPECT_TRUE(w.AddText(""));
        ASSERT_EQ(w.buffered().size(), EWrite::kCapacity);
        // An 'x' directly before the 12 shows that the refused 123 left no digit behind.
        EXPECT_THAT(std::span(w.buffered()).last(3), ElementsAre('x', '1', '2'));
        ASSERT_TRUE(w.Flush());
        EXPECT_TRUE(w.AddText("y")); // room again after the flush
        ASSERT_TRUE(w.Close());
        // The "y" was added after the last flush, so it is not in the file, which holds exactly
        // one full buffer.
        EXPECT_EQ(written().size(), EWrite::kCapacity);
    }

} // namespace
} // namespace velmora::test
