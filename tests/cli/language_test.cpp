/*
 * Starts the batch program in temporary folders under different locale variables and options, then
 * compares its exit status, stderr and help text with what the chosen language should give. The
 * language cases share one scenario, a run whose second output fails, so only the language differs
 * between them. The last test works inside the test process: it installs the English texts, checks
 * them id by id, and ends by installing a translation that returns the source text unchanged.
 */
#include "cli/english_texts.h"
#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmora::test {
namespace {

    // A run whose second output cannot be written: a message with its detail line, the end of the
    // run and its summary.
    const std::string kJapanese = std::string("確認: ") + msg::sourceText(MessageId::CannotOpenOutput)
        + "\n  _output1.bmp (the grayscale output): 読み取り専用のファイルです\n確認: 実行終了\n"
          "velmora-batch: 書き込み 1 件、スキップ 0 件、失敗 1 件\n";
    // Spelled out in full, so a changed translation fails here; the Japanese text takes its main
    // message from the source table instead.
    const std::string kEnglish = "Confirm: Cannot open the file for writing the reduced picture.\n"
                                 "Another process is holding it.\n"
                                 "  _output1.bmp (the grayscale output): Read-only file\n"
                                 "Confirm: Run complete\nvelmora-batch: Written 1, skipped 0, failed 1\n";

    // The option beats LANGUAGE, which beats LANG; LC_ALL beats LANG too. No setting or a C locale
    // gives Japanese, and a locale of neither language, such as de_DE, gives English.
    TEST(BatchLanguageTest, MessagesSpeakTheLanguageOfTheOptionOrTheEnvironment)
    {
        struct Case
        {
            const char* name;
            std::vector<std::string> environment, options;
            const std::string& expected;
        };
        // clang-format off
        const Case cases[] = {
            { "C",                          {},                                             {},                   kJapanese },
            { "English locale",             { "LANG=en_US.UTF-8" },                         {},                   kEnglish },
            { "another language",           { "LANG=de_DE.UTF-8" },                         {},                   kEnglish },
            { "Japanese locale",            { "LANG=ja_JP.UTF-8" },                         {},                   kJapanese },
            { "LC_ALL over LANG",           { "LANG=en_US.UTF-8", "LC_ALL=C.UTF-8" },       {},                   kJapanese },
            { "LANGUAGE over the locale",   { "LANG=ja_JP.UTF-8", "LANGUAGE=en_GB:en" },    {},                   kEnglish },
            { "--language ja over both",    { "LANG=en_US.UTF-8", "LANGUAGE=en" },          { "--language", "ja" }, kJapanese },
            { "--language en under C",      {},                                             { "--language=en" },  kEnglish },
        };
        // clang-format on
        for (const Case& c : cases) {
            TempDir dir;
            // Without a template the run would end on a different message before it tried any
            // output.
            writeFile(dir / "BmpHeadBase.dat", makeTemplate());
            const Bytes rgb = makeBmp24(3, 2, [](int, int) { return Bgr{ 1, 2, 3 }; });
            writeFile(dir / "a.bmp", rgb);
            writeFile(dir / "b.bmp", rgb);
            // Outputs are numbered from 0 in input order, so b.bmp meets this file. It must be
            // written before it is made read-only.
            writeFile(dir / "_output1.bmp", Bytes{ 1 });
            ::chmod((dir / "_output1.bmp").c_str(), 0444);
            std::vector<std::string> args = c.options;
            args.insert(args.end(), { "a.bmp", "b.bmp" });
            ChildSetup setup;
            setup.environment = c.environment;
            const BatchResult r = runBatch(dir.path(), args, setup);
            // One output is written and one fails; 2 is the status for a failed output, where a
            // refused input gives 1.
            EXPECT_EQ(r.status, 2) << c.name;
            EXPECT_EQ(r.err, c.expected) << c.name;
        }
    }

    TEST(BatchLanguageTest, HelpIsEnglishInEveryLanguageAndABadLanguageIsAUsageError)
    {
        TempDir dir;
        ChildSetup english;
        english.environment = { "LANG=en_US.UTF-8" };
        const BatchResult inC = runBatch(dir.path(), { "--help" });
        EXPECT_EQ(inC.status, 0);
        EXPECT_NE(inC.out.find("  --language ja|en"), std::string::npos);
        EXPECT_EQ(runBatch(dir.path(), { "--help" }, english).out, inC.out);
        EXPECT_EQ(runBatch(dir.path(), { "--language", "ja", "--help" }, english).out, inC.out);

        // An unknown language is an error only as an option. No a.bmp exists here, yet the
        // language is the only complaint.
        const BatchResult bad = runBatch(dir.path(), { "--language", "fr", "a.bmp" });
        EXPECT_EQ(bad.status, 64);
        EXPECT_EQ(bad.err,
                  "velmora-batch: unknown language 'fr' (ja or en)\n"
                  "Try 'velmora-batch --help' for more information.\n");
    }

    // Every text of the table has its English, finished: none is left in Japanese.
    TEST(BatchLanguageTest, EveryTextHasItsEnglish)
    {
        installEnglishTexts();
        // Relies on the ids running from 0 without gaps, with Count last.
        for (int i = 0; i < static_cast<int>(MessageId::Count); ++i) {
            const auto id = static_cast<MessageId>(i);
            // For example, 確 is E7 A2 BA: its first byte falls in the range tested below. The cast
            // there matters because a signed char would hold E7 as -25.
            const std::string text = msg::text(id);
            EXPECT_FALSE(text.empty()) << msg::idName(id);
            // Japanese characters are three bytes long in UTF-8, starting with E3 to E9.
            for (const char c : text)
                EXPECT_FALSE(static_cast<unsigned char>(c) >= 0xE3 && static_cast<unsigned char>(c) <= 0xE9)
                    << msg::idName(id) << ": " << text;
        }
        // The loop would accept any non-Japanese text, so one exact sentence is checked as well.
        EXPECT_STREQ(msg::text(MessageId::RunStopped), "The run was stopped.");
        msg::installTranslation([](const char*, const char* source, const char*) { return std::string(source); });
    }

} // namespace
} // namespace velmora::test
