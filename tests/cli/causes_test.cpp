// A file that cannot be opened is told with what happened to it, in the language shown: the fixed
// two lines stay as written, and the cause after the file's name is the true one, the same in the
// run and in its plan.

#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmora::test {
namespace {

    using ::testing::HasSubstr;

    struct Cause
    {
        const char* japanese;
        const char* english;
    };
    // The English is the text these causes always had, so scripts reading it read the same.
    const Cause kMissing{ "ファイルまたはフォルダが存在しません", "No such file or directory" };
    const Cause kNoAccess{ "アクセス権がありません", "Permission denied" };
    const Cause kIsFolder{ "ファイルではなくフォルダです", "Is a directory" };
    const Cause kNotFolder{ "パスの途中がフォルダではありません", "Not a directory" };

    struct CauseCase
    {
        const char* name;
        std::function<void(TempDir&)> setUp; // the folder beside a.bmp and the template
        std::vector<std::string> args;
        bool noTemplate; // run a copy of the program that finds no template of the build's
        // The first line of the message in each language, and the detail line before its cause.
        const char* japaneseText;
        const char* englishText;
        std::function<std::string(const TempDir&)> file;
        Cause cause;
        int status;
        bool asNobody = false; // root reads every file: the run is made as nobody
    };
    void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

    std::function<std::string(const TempDir&)> named(std::string name)
    {
        return [name](const TempDir&) { return name; };
    }

    // clang-format off
    const CauseCase kCases[] = {
        { "MissingInput", [](TempDir&) {}, { "gone.bmp" }, false,
          "読み出し用ファイルをオープンできません。", "Cannot open the file for reading.", named("gone.bmp"), kMissing, 1 },
        { "FolderAsInput", [](TempDir& d) { std::filesystem::create_directory(d / "dir.bmp"); }, { "dir.bmp" }, false,
          "読み出し用ファイルをオープンできません。", "Cannot open the file for reading.", named("dir.bmp"), kIsFolder, 1 },
        { "UnreadableInput", [](TempDir& d) {
              writeFile(d / "locked.bmp", makeBmp24(4, 4, [](int, int) { return Bgr{ 1, 2, 3 }; }));
              ::chmod((d / "locked.bmp").c_str(), 0);
          }, { "locked.bmp" }, false,
          "読み出し用ファイルをオープンできません。", "Cannot open the file for reading.", named("locked.bmp"), kNoAccess, 1, true },
        { "InputThroughAFile", [](TempDir&) {}, { "a.bmp/b.bmp" }, false,
          "読み出し用ファイルをオープンできません。", "Cannot open the file for reading.", named("a.bmp/b.bmp"), kNotFolder, 1 },
        { "MissingTemplate", [](TempDir& d) { std::filesystem::remove(d / "BmpHeadBase.dat"); }, { "a.bmp" }, true,
          "ヘッダ参照用ファイルをオープンできません。", "Cannot open the header template file.",
          [](const TempDir& d) { return "BmpHeadBase.dat in " + d.path(); }, kMissing, 1 },
        { "MissingOutputFolder", [](TempDir&) {}, { "--output-dir", "nowhere", "a.bmp" }, false,
          "出力先フォルダに書き込めません。", "Cannot write to the output folder.", named("nowhere"), kMissing, 2 },
    };
    // clang-format on

    class CauseTest : public ::testing::TestWithParam<CauseCase>
    {
    };

    TEST_P(CauseTest, TheRunAndItsPlanNameTheTrueCauseInTheLanguageShown)
    {
        const CauseCase& c = GetParam();
        struct Language
        {
            const char* locale;
            const char* text;
            const char* cause;
            const char* caption;
        };
        const Language languages[] = {
            { "LANG=ja_JP.UTF-8", c.japaneseText, c.cause.japanese, "確認" },
            { "LANG=en_US.UTF-8", c.englishText, c.cause.english, "Confirm" },
        };
        for (const Language& language : languages) {
            TempDir dir;
            writeFile(dir / "BmpHeadBase.dat", makeTemplate());
            writeFile(dir / "a.bmp", makeBmp24(4, 4, [](int, int) { return Bgr{ 1, 2, 3 }; }));
            c.setUp(dir);
            TempDir bin;
            ChildSetup setup{ .asNobody = c.asNobody, .environment = { language.locale } };
            // A run as nobody reaches into the test's folder and writes there as root would.
            if (c.asNobody)
                ::chmod(dir.path().c_str(), 0777);
            if (c.noTemplate)
                setup.program = batchCopyIn(bin.path());
            const std::string detail = c.file(dir) + ": " + language.cause;

            const BatchResult run = runBatch(dir.path(), c.args, setup);
            EXPECT_EQ(run.status, c.status) << language.locale << "\n" << run.err;
            EXPECT_THAT(run.err, HasSubstr(std::string(language.caption) + ": " + language.text + "\n"))
                << language.locale;
            EXPECT_THAT(run.err, HasSubstr("\n  " + detail + "\n")) << language.locale;
            // Under Japanese nothing of the cause is left in English.
            if (language.cause == c.cause.japanese) {
                EXPECT_THAT(run.err, ::testing::Not(HasSubstr(c.cause.english)));
            }

            std::vector<std::string> planArgs = { "--plan" };
            planArgs.insert(planArgs.end(), c.args.begin(), c.args.end());
            const BatchResult plan = runBatch(dir.path(), planArgs, setup);
            EXPECT_EQ(plan.status, c.status) << language.locale << "\n" << plan.out << plan.err;
            EXPECT_THAT(plan.out, HasSubstr(language.text)) << language.locale;
            EXPECT_THAT(plan.out, HasSubstr("\\n" + detail)) << language.locale;
        }
    }
    INSTANTIATE_TEST_SUITE_P(Cases, CauseTest, ::testing::ValuesIn(kCases),
                             [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace velmora::test
