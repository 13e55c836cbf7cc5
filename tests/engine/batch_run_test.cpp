/*
 * Runs whole batches in this process over real files in a temporary folder, then checks what they
 * leave: outputs, messages, the list's cursor and how the run ended. A test adds inputs in list
 * order and sets the settings and any hook before calling run, since the hooks on file access and
 * on open message boxes act in the middle of it. Through them a write fails, a file is cut, a stop
 * is requested or the settings change at a chosen moment. Tests that change a limit or the current
 * folder of the process run the batch in a forked child and look at the files from the parent.
 */
#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"

#include <algorithm>
#include <csignal>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {
namespace {

    using ::testing::ElementsAre;

    // Three equal channels of v come out of the gray conversion as v, so a pixel of an output
    // tells which input it came from.
    Bytes rgb(std::uint8_t v = 30)
    {
        return makeBmp24(3, 2, [v](int, int) { return Bgr{ v, v, v }; });
    }
    // An 8-bit picture, the kind that gray mode refuses.
    Bytes gray8()
    {
        return makeBmp8(4, 4, [](int, int) { return std::uint8_t(9); });
    }

    struct BatchRun : Harness
    {
        TempDir dir;
        // The start folder, the output folder and the template's folder are all the same temporary
        // one, so a listing of it shows whatever a run leaves behind.
        BatchRun()
        {
            ws.StartDir = dir.path();
            settings.settings.Dir = dir.path();
            writeFile(dir / "BmpHeadBase.dat", makeTemplate());
        }
        // Writes the file and appends it to the list, so the order of calls is the list's order.
        // Returns the full path, for tests that go on to change or reopen the file.
        std::string addInput(const std::string& name, const Bytes& bytes, bool isSelected = true)
        {
            writeFile(dir / name, bytes);
            list.add(dir / name, isSelected);
            return dir / name;
        }
        std::vector<std::string> captions() const { return messages.captions(); }
        std::vector<std::string> texts() const
        {
            std::vector<std::string> t;
            for (const Shown& s : messages.shown)
                t.push_back(s.text);
            return t;
        }
    };

    TEST(BatchRunTest, SelectedEntriesAreNumberedInListOrder)
    {
        BatchRun run;
        // Entries 2, 5 and 9 hold the values 6, 15 and 27. Outputs are numbered by their place
        // among the selected entries, not in the list, so these become outputs 0, 1 and 2.
        for (int i = 0; i < 10; ++i)
            run.addInput("in" + std::to_string(i) + ".bmp", rgb(std::uint8_t(i * 3)), i == 2 || i == 5 || i == 9);
        ASSERT_EQ(run.run(), RunEnd::Completed);
        // Offset 1078 is the first pixel byte of an 8-bit bitmap: 14 bytes of file header, 40 of
        // info header and 256 palette entries of 4 bytes.
        EXPECT_EQ(readFile(run.dir / "_output0.bmp")[1078], 6);
        EXPECT_EQ(readFile(run.dir / "_output1.bmp")[1078], 15);
        EXPECT_EQ(readFile(run.dir / "_output2.bmp")[1078], 27);
        EXPECT_FALSE(exists(run.dir / "_output3.bmp"));
        EXPECT_EQ(run.list.cursor, 9); // the last file processed
        EXPECT_THAT(run.texts(), ElementsAre(msg::text(MessageId::RunOver)));
        EXPECT_EQ(run.messages.shown[0].owner, Owner::MainWindow);
    }

    TEST(BatchRunTest, NothingSelectedOpensNothingAndStillReportsTheEnd)
    {
        BatchRun run;
        run.addInput("a.bmp", rgb(), false);
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_THAT(run.texts(), ElementsAre(msg::text(MessageId::RunOver)));
        run.settings.settings.EndReport = false;
        // Messages add up over runs of the same fixture, so the first run's end message has to go
        // before the second is checked.
        run.messages.shown.clear();
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_TRUE(run.messages.shown.empty());
    }

    // An input that fails ends the run there. It is the second of three: the first has its
    // output, the third is never reached, the cursor stays on the failing entry, the one message
    // is the failure's own (no end message), and the input is left as it was (a missing one is
    // not created).
    struct FailingInput
    {
        const char* name;
        // Adds b.bmp so that it fails; what it gives is held through the run.
        std::function<std::shared_ptr<void>(BatchRun&)> add;
        // The message text and caption expected, which differ with the cause.
        const char* text;
        const char* caption;
    };
    void PrintTo(const FailingInput& c, std::ostream* os) { *os << c.name; }

    using InputFailureTest = ::testing::TestWithParam<FailingInput>;
    TEST_P(InputFailureTest, EndsTheRunThere)
    {
        const FailingInput& c = GetParam();
        BatchRun run;
        run.addInput("a.bmp", rgb());
        const std::shared_ptr<void> held = c.add(run);
        run.addInput("c.bmp", rgb());
        // Taken after the failing input is set up and before the run. An empty optional stands for
        // a missing file, so the comparison at the end also catches a run that creates it.
        const std::optional<Bytes> before =
            exists(run.dir / "b.bmp") ? std::optional(readFile(run.dir / "b.bmp")) : std::nullopt;

        ASSERT_EQ(run.run(), RunEnd::InputFailed);
        EXPECT_THAT(run.texts(), ElementsAre(c.text));
        EXPECT_THAT(run.captions(), ElementsAre(c.caption));
        EXPECT_EQ(run.messages.shown[0].owner, Owner::MainWindow);
        EXPECT_TRUE(exists(run.dir / "_output0.bmp"));
        EXPECT_FALSE(exists(run.dir / "_output1.bmp"));
        // Entries count from 0, so 1 is b.bmp, the one that failed.
        EXPECT_EQ(run.list.cursor, 1);
        EXPECT_EQ(exists(run.dir / "b.bmp") ? std::optional(readFile(run.dir / "b.bmp")) : std::nullopt, before);
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Causes, InputFailureTest, ::testing::Values(
        FailingInput{ "KindMismatch",
                      [](BatchRun& r) { r.addInput("b.bmp", gray8()); return nullptr; },
                      msg::text(MessageId::WrongKind), "INPUT FILE 1" },
        FailingInput{ "Missing",
                      [](BatchRun& r) { ::unlink(r.addInput("b.bmp", rgb()).c_str()); return nullptr; },
                      msg::text(MessageId::CannotOpenInput), msg::text(MessageId::Confirm) },
        // Another Velmora writing it holds it: it cannot be opened, it is not read half-written.
        FailingInput{ "BeingWrittenByAnotherVelmora",
                      [](BatchRun& r) {
                          const std::string path = r.addInput("b.bmp", rgb());
                          // The shared pointer keeps the file open until the test ends. A pair
                          // destroys its second member first, so the handle goes before the
                          // PosixFiles that opened it.
                          auto other = std::make_shared<std::pair<PosixFiles, FileHandle>>();
                          other->second = other->first.openAlways(path);
                          return std::shared_ptr<void>(other);
                      },
                      msg::text(MessageId::CannotOpenInput), msg::text(MessageId::Confirm) },
        FailingInput{ "Empty",
                      [](BatchRun& r) { r.addInput("b.bmp", Bytes()); return nullptr; },
                      msg::text(MessageId::HeaderCut), msg::text(MessageId::Confirm) }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    // A file cut short after its check (by another program, while its rows are being read) fails
    // as an input, naming it and why, and the output in hand, half made, is dropped: no
    // temporary file stays, and of the tiles only those written whole before the cut.
    class InputCutTest : public ::testing::TestWithParam<RunMode>
    {
    };
    TEST_P(InputCutTest, FailsAsAnInputAndLeavesNoPartialOutput)
    {
        // The gray input is 1200 rows of 3600 bytes, about 4.3 million; the other is 2400 rows of
        // 2000 bytes, 4.8 million. Both reach well past the first band.
        BatchRun run;
        run.settings.settings.mode = GetParam();
        // Past the first band of rows (a megabyte) and the tiles' first window (four); large
        // enough that the bands of gray and reduce are shared among the threads.
        const Bytes input = GetParam() == RunMode::toGray
            ? makeBmp24(1200, 1200,
                        [](int x, int) {
                            return Bgr{ std::uint8_t(x), 0, 0 };
                        })
            : makeBmp8(2000, 2400, [](int x, int) { return std::uint8_t(x); });
        const std::string path = run.addInput("b.bmp", input);
        // At any read after the first, whichever thread makes it: cut where that read began, or
        // for the tiles, of which each level reads the rows afresh, at the end of the first window.
        std::atomic<bool> cut = false;
        run.files.beforeRead = [&](std::uint64_t offset) {
            // Reads may come from several threads, and the exchange lets just one of them cut the
            // file. A second truncate at a higher offset would lengthen it again with zeros. The
            // offset test leaves the reads at the head of the file alone.
            if (offset > 1078 * 2 && !cut.exchange(true)) {
                // Four megabytes hold 2097 whole rows of 2000 bytes (4194304 / 2000), so for the
                // tiles the file ends exactly where the first window does.
                const off_t at = GetParam() == RunMode::CropImg ? 1078 + 2097 * 2000 : off_t(offset);
                ASSERT_EQ(::truncate(path.c_str(), at), 0);
            }
        };
        ASSERT_EQ(run.run(), RunEnd::InputFailed);
        ASSERT_EQ(run.messages.shown.size(), 1u);
        EXPECT_EQ(run.messages.shown[0].text, msg::text(MessageId::ReadFailed));
        // The detail gives the file's name without its folder, then the reason.
        EXPECT_EQ(run.messages.shown[0].detail, "b.bmp: " + reasonText(fileerr::kEndedEarly));
        std::vector<std::string> names = run.dir.names();
        if (GetParam() == RunMode::CropImg) {
            // The tile rows of the first window, 2097 rows: 34 rows of 25 tiles of level 1.
            const auto tile = [](const std::string& n) { return n.starts_with("_output0_Z-1_"); };
            // The finished tiles are counted and then taken out of the list, so that one check of
            // the remaining names serves all three modes.
            EXPECT_EQ(std::count_if(names.begin(), names.end(), tile), 34 * 25);
            names.erase(std::remove_if(names.begin(), names.end(), tile), names.end());
        }
        EXPECT_THAT(names, ElementsAre("BmpHeadBase.dat", "b.bmp"));
    }
    INSTANTIATE_TEST_SUITE_P(Modes, InputCutTest,
                             ::testing::Values(RunMode::toGray, RunMode::planeminimize, RunMode::CropImg));

    TEST(BatchRunTest, InputReadByAnotherVelmoraIsReadAlike)
    {
        BatchRun run;
        const std::string path = run.addInput("a.bmp", rgb());
        PosixFiles other;
        // Held open for reading while the run reads it too. A file held through openAlways, as in
        // the failing inputs above, is refused instead.
        FileHandle held = other.openRead(path);
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_TRUE(exists(run.dir / "_output0.bmp"));
    }

    TEST(BatchRunTest, ReadOnlyInputIsProcessedAndLeftAsItWas)
    {
        BatchRun run;
        const std::string path = run.addInput("a.bmp", rgb());
        ::chmod(path.c_str(), 0444);
        // Mode 0444 denies an ordinary user write access, so the run must ask for no more than
        // reading.
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_TRUE(exists(run.dir / "_output0.bmp"));
        EXPECT_EQ(readFile(path), rgb());
    }

    TEST(BatchRunTest, WriteFailureEndsOnlyThatFilesWorkAndLeavesNoPartialFile)
    {
        BatchRun run;
        for (const char* name : { "a.bmp", "b.bmp", "c.bmp" })
            run.addInput(name, rgb());
        // Writes count from 0 and each of these small outputs takes one, so write 1 is that of
        // b.bmp.
        run.files.failWriteAt = 1;
        // A failed output does not end the run as a failed input does: it completes, and
        // outputFailed records the loss. The number is used up all the same, so c.bmp becomes
        // output 2 and not 1.
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_THAT(run.texts(), ElementsAre(msg::text(MessageId::WriteFailed), msg::text(MessageId::RunOver)));
        EXPECT_EQ(run.messages.shown[0].caption, "ErroeIniSave()");
        EXPECT_EQ(run.messages.shown[0].owner, Owner::None);
        EXPECT_TRUE(run.outputFailed);
        EXPECT_TRUE(exists(run.dir / "_output0.bmp"));
        EXPECT_FALSE(exists(run.dir / "_output1.bmp"));
        EXPECT_TRUE(exists(run.dir / "_output2.bmp"));
    }

    // A stop heard inside an input's work: the output in hand is dropped without a message and
    // is no failure; outputs named before stay; nothing follows, not even the end message.
    struct StopCase
    {
        const char* name;
        RunMode mode;
        int inputs;
        int stopAtWrite; // the stop is requested just before this write
        // How many inputs are done when the stop takes effect. The histogram case has 2 of 2,
        // because its stop comes while the report is written, after both inputs were counted.
        std::int32_t finished;
        // The outputs that must still be there afterwards, besides the files put in the folder
        // before the run.
        std::vector<std::string> outputs;
    };
    void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

    class StopTest : public ::testing::TestWithParam<StopCase>
    {
    };
    TEST_P(StopTest, DropsTheOutputInHandAndEndsTheRun)
    {
        const StopCase& c = GetParam();
        BatchRun run;
        run.settings.settings.mode = c.mode;
        // Tiles of 4 by 4 at a single level. In the tiles case the stop comes at write 2, so the
        // two tiles of writes 0 and 1 stay and the third is dropped.
        run.settings.settings.cropX = "4";
        run.settings.settings.cropY = "4";
        run.settings.settings.zoommax = "1";
        std::vector<std::string> names = { "BmpHeadBase.dat" };
        for (int i = 0; i < c.inputs; ++i) {
            const std::string name = "in" + std::to_string(i) + ".bmp";
            // Gray mode takes 24-bit input and the other modes 8-bit; the wrong kind would end the
            // run as a failed input before any stop.
            run.addInput(
                name, c.mode == RunMode::toGray ? rgb() : makeBmp8(8, 8, [](int x, int) { return std::uint8_t(x); }));
            names.push_back(name);
        }
        // An earlier report that must survive in every mode. In the histogram case this shows that
        // the old file is not touched before the new one is whole.
        writeFile(run.dir / "_histgram.txt", Bytes{ 'o', 'l', 'd' });
        names.push_back("_histgram.txt");
        names.insert(names.end(), c.outputs.begin(), c.outputs.end());
        // The folder's listing is compared element by element, so the expected names have to be in
        // sorted order.
        std::sort(names.begin(), names.end());
        // The request comes just before the write, which itself is not made to fail: the run has
        // to notice the stop and drop that output.
        run.files.beforeWrite = [&](int write) {
            if (write == c.stopAtWrite)
                run.stop.request();
        };
        EXPECT_EQ(run.run(), RunEnd::Stopped);
        EXPECT_EQ(run.finished, c.finished);
        EXPECT_THAT(run.messages.shown, ::testing::IsEmpty());
        EXPECT_FALSE(run.outputFailed);
        EXPECT_EQ(run.dir.names(), names); // no temporary file either
        EXPECT_EQ(readFile(run.dir / "_histgram.txt"), (Bytes{ 'o', 'l', 'd' }));
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Modes, StopTest, ::testing::Values(
        StopCase{ "GrayAtTheSecondOutput",   RunMode::toGray,        3, 1, 1, { "_output0.bmp" } },
        StopCase{ "ReduceAtTheFirstOutput",  RunMode::planeminimize, 2, 0, 0, {} },
        StopCase{ "TilesAtTheThirdTile",     RunMode::CropImg,       2, 2, 0, { "_output0_Z-1_X-0_Y-0.bmp",
                                                                               "_output0_Z-1_X-1_Y-0.bmp" } },
        StopCase{ "HistogramInItsReport",    RunMode::Histgram,      2, 3, 2, {} }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    TEST(BatchRunTest, RealWriteFailureUnderAFileSizeLimit)
    {
        BatchRun run;
        run.addInput("small.bmp", rgb());
        run.addInput("large.bmp", makeBmp24(64, 64, [](int, int) { return Bgr{ 1, 2, 3 }; }));
        // 1078 + 4 * 2 bytes fit under the limit; 1078 + 64 * 64 do not.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // By default SIGXFSZ kills the process; ignored, the write past the limit fails with
            // an error that the run can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // The small output is 1078 + 8 = 1086 bytes and fits in 2000; the large one would be
            // 1078 + 4096 = 5174.
            const rlimit limit{ 2000, 2000 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            run.run();
            // The child has its own copy of the messages, so they are compared here and only the
            // verdict goes back, as the exit status. Leaving through _exit runs no destructors, so
            // the fixture in the child cleans nothing up before the parent looks at the files.
            const bool asExpected = run.texts()
                == std::vector<std::string>{ msg::text(MessageId::WriteFailed), msg::text(MessageId::RunOver) };
            ::_exit(asExpected ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child killed by a signal has no exit status to read, so this is checked first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(readFile(run.dir / "_output0.bmp").size(), 1078u + 8);
        EXPECT_FALSE(exists(run.dir / "_output1.bmp"));
    }

    TEST(BatchRunTest, ReadOnlyEarlierOutputSurvivesWithTheCannotOpenMessage)
    {
        BatchRun run;
        run.addInput("a.bmp", rgb());
        run.addInput("b.bmp", rgb());
        writeFile(run.dir / "_output0.bmp", Bytes{ 'o', 'l', 'd' });
        ::chmod((run.dir / "_output0.bmp").c_str(), 0444);
        // Renaming a new file over a read-only one is allowed by POSIX, where the folder's
        // permissions decide, so the old file's own mode has to be respected by the run. As with a
        // failed write, the run goes on and b.bmp keeps number 1.
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_THAT(run.texts(), ElementsAre(msg::text(MessageId::CannotOpenOutput), msg::text(MessageId::RunOver)));
        EXPECT_EQ(run.messages.shown[0].caption, "確認");
        EXPECT_EQ(run.messages.shown[0].owner, Owner::MainWindow);
        EXPECT_EQ(readFile(run.dir / "_output0.bmp"), (Bytes{ 'o', 'l', 'd' }));
        EXPECT_TRUE(exists(run.dir / "_output1.bmp"));
    }

    TEST(BatchRunTest, WritableEarlierOutputIsReplaced)
    {
        BatchRun run;
        run.addInput("a.bmp", rgb());
        writeFile(run.dir / "_output0.bmp", Bytes(5000, 1));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        // Two rows of 3 pixels, each padded to 4 bytes. The exact size shows that nothing of the
        // old 5000 bytes is left behind the new picture.
        EXPECT_EQ(readFile(run.dir / "_output0.bmp").size(), 1078u + 2 * 4);
    }

    TEST(BatchRunTest, AnInputIsNeverOverwrittenByAnOutput)
    {
        BatchRun run;
        // The second input is named like the first output: a run over earlier outputs.
        run.addInput("a.bmp", rgb(3));
        // The output of a.bmp would fall on this file, which is still waiting to be read. That
        // output is refused with a message and the run goes on, with c.bmp as output 2.
        const std::string second = run.addInput("_output0.bmp", rgb(6));
        run.addInput("c.bmp", rgb(9));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_THAT(run.texts(), ElementsAre(msg::text(MessageId::OutputIsInput), msg::text(MessageId::RunOver)));
        EXPECT_EQ(run.messages.shown[0].caption, "確認");
        EXPECT_EQ(readFile(second), rgb(6));
        EXPECT_EQ(readFile(run.dir / "_output2.bmp")[1078], 9);
    }

    TEST(BatchRunTest, OverEarlierOutputsAnInputNamedLikeTheNextOutputIsStillKept)
    {
        BatchRun run;
        // The first output replaces an earlier one, so the run goes on expecting taken names.
        writeFile(run.dir / "_output0.bmp", Bytes(5000, 1));
        run.addInput("a.bmp", rgb(3));
        run.addInput("b.bmp", rgb(6));
        // Output 0 is written over its old file, then b.bmp's output 1 falls on this input and is
        // refused. Output 2 is made from this file afterwards, and its value 9 shows that the
        // input was still whole when read.
        const std::string third = run.addInput("_output1.bmp", rgb(9));
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_THAT(run.texts(), ElementsAre(msg::text(MessageId::OutputIsInput), msg::text(MessageId::RunOver)));
        EXPECT_EQ(readFile(run.dir / "_output0.bmp")[1078], 3);
        EXPECT_EQ(readFile(third), rgb(9));
        EXPECT_EQ(readFile(run.dir / "_output2.bmp")[1078], 9);
    }

    TEST(BatchRunTest, FieldsChangedWhileAnUnownedBoxIsOpenApplyToTheNextInput)
    {
        BatchRun run;
        for (const char* name : { "a.bmp", "b.bmp", "c.bmp" })
            run.addInput(name, rgb());
        // The first output's failure opens the box without an owner, in which the hook below makes
        // its changes. The end message belongs to the main window and does not set it off.
        run.files.failWriteAt = 0;
        run.messages.whileOpen = [&](const Shown& s) {
            if (s.owner == Owner::None) {
                run.settings.settings.basename = "renamed";
                run.list.selected[2] = false;
            }
        };
        // Settings and selection are read again for each input: b.bmp goes out under the new base
        // name with its number 1 unchanged, and c.bmp, no longer selected, is not processed.
        ASSERT_EQ(run.run(), RunEnd::Completed);
        EXPECT_TRUE(exists(run.dir / "renamed1.bmp"));
        EXPECT_FALSE(exists(run.dir / "renamed2.bmp"));
        EXPECT_FALSE(exists(run.dir / "_output1.bmp"));
    }

    TEST(BatchRunTest, SelectionGrowingPastTheLastEntryRaisesTheListIndexError)
    {
        BatchRun run;
        run.addInput("a.bmp", rgb(), false);
        run.addInput("b.bmp", rgb());
        run.files.failWriteAt = 0;
        // Selecting an entry behind the cursor makes the count grow past what lies ahead.
        run.messages.whileOpen = [&](const Shown& s) {
            // At this point the cursor is on entry 1 and the one selected input is in hand.
            // Selecting entry 0 makes the count 2, so the run looks for another selected entry,
            // finds none ahead and steps to index 2, the number in the error's text.
            if (s.owner == Owner::None)
                run.list.selected[0] = true;
        };
        try {
            run.run();
            FAIL() << "no index error";
        } catch (const ListIndexError& e) {
            EXPECT_STREQ(e.what(), "リストのインデックスが範囲を超えています (2)");
        }
        // The exception leaves the run in the middle of its work, yet the input picture must have
        // been released.
        EXPECT_TRUE(run.ws.InputImage.empty());
    }

    TEST(BatchRunTest, EmptyFolderTextPutsOutputsInTheCurrentFolder)
    {
        BatchRun run;
        const std::string input = run.addInput("a.bmp", rgb());
        TempDir elsewhere;
        run.settings.settings.Dir = "";
        // The current folder belongs to the whole process, so it is changed in a child and the
        // other tests keep theirs.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Outputs go to the child's current folder. The template lies in the fixture's folder,
            // not there, so the run must still find it with the folder setting empty.
            const bool ok = ::chdir(elsewhere.path().c_str()) == 0 && run.run() == RunEnd::Completed;
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(exists(elsewhere / "_output0.bmp"));
        EXPECT_FALSE(exists(run.dir / "_output0.bmp"));
    }

} // namespace
} // namespace velmora::test
