// The escapes of the text formats other programs and reruns read back: what is written, byte for
// byte, and what reads back.

#include "platform/escapes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

    using ::testing::ElementsAre;

    struct EscapeCase
    {
        const char* name;
        std::string plain;
        std::string field;  // as a tab-separated field
        std::string preset; // as a preset's value
    };
    void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

    using EscapesTest = ::testing::TestWithParam<EscapeCase>;

    TEST_P(EscapesTest, WriteTheirEscapesAndReadBackWhatWasWritten)
    {
        const EscapeCase& c = GetParam();
        EXPECT_EQ(escapeField(c.plain), c.field);
        EXPECT_EQ(unescapeField(c.field), c.plain);
        EXPECT_EQ(escapePresetValue(c.plain), c.preset);
        std::string error;
        EXPECT_EQ(unescapePresetValue(c.preset, error), c.plain) << error;
    }

    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Texts, EscapesTest, ::testing::Values(
        EscapeCase{ "Plain",              "a b.bmp",         "a b.bmp",           "a b.bmp" },
        EscapeCase{ "Empty",              "",                "",                  "" },
        EscapeCase{ "EveryEscape",        "a\\b\tc\nd\re",   "a\\\\b\\tc\\nd\\re", "a\\\\b\\tc\\nd\\re" },
        // The preset's reader drops the spaces around a value: only those are kept by \s.
        EscapeCase{ "SpacesAtTheEnds",    "  x y ",          "  x y ",            "\\s x y\\s" },
        EscapeCase{ "OneSpace",           " ",               " ",                 "\\s" },
        EscapeCase{ "EscapesLookAlike",   "\\t",             "\\\\t",             "\\\\t" },
        EscapeCase{ "BytesAsTheyAre",     "\x01\x7f\xc3\xa9", "\x01\x7f\xc3\xa9", "\x01\x7f\xc3\xa9" }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    // What neither writes is refused, not read as something else: a rerun must not take a
    // hand-edited manifest or preset for what the run wrote.
    TEST(EscapesTest, RefuseEscapesTheyNeverWrite)
    {
        for (const char* field : { "a\\", "a\\q", "\\s", "\\x41" })
            EXPECT_EQ(unescapeField(field), std::nullopt) << field;
        std::string error;
        EXPECT_EQ(unescapePresetValue("a\\qb", error), std::nullopt);
        EXPECT_EQ(error, "unknown escape '\\q' (\\\\, \\n, \\r, \\t, \\s)");
        EXPECT_EQ(unescapePresetValue("ab\\", error), std::nullopt);
        EXPECT_EQ(error, "unknown escape '\\' (\\\\, \\n, \\r, \\t, \\s)");
        // \s stands for a space wherever it is read.
        EXPECT_EQ(unescapePresetValue("a\\sb", error), "a b");
    }

    TEST(EscapesTest, SplitFieldsKeepsEmptyFieldsAndEscapes)
    {
        EXPECT_THAT(splitFields("a\\tb\t\tc\t"), ElementsAre("a\\tb", "", "c", ""));
        EXPECT_THAT(splitFields(""), ElementsAre(""));
    }

} // namespace
} // namespace velmora::test
