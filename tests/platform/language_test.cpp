/*
 * Checks how the language is chosen, from environment variables and from the name given as an
 * option. The environment is never the real one: each case points g_environment at its own map,
 * and fromCase() is handed to languageOfEnvironment() as the lookup.
 */
#include "platform/language.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace velmora {
namespace {

    // A variable missing from the map is unset, which differs from one that is present with an
    // empty text.
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> environment;
        Language expected;
    };

    // The map fromCase() reads. The lookup is a plain function and can capture nothing, so the
    // case reaches it through this pointer, which must be set before each call.
    const std::map<std::string, std::string>* g_environment = nullptr;

    // Answers as getenv() does, with null for an unset variable. The text belongs to the case's
    // map and stays valid as long as the case does.
    const char* fromCase(const char* name)
    {
        const auto found = g_environment->find(name);
        return found == g_environment->end() ? nullptr : found->second.c_str();
    }

    TEST(LanguageTest, TheEnvironmentChoosesAsGettextDoes)
    {
        const Language ja = Language::Japanese, en = Language::English;
        // clang-format off
        const Case cases[] = {
            { "nothing set",                 {},                                                   ja },
            { "C",                           { { "LANG", "C" } },                                  ja },
            { "C.UTF-8",                     { { "LANG", "C.UTF-8" } },                            ja },
            { "POSIX",                       { { "LC_ALL", "POSIX" } },                            ja },
            { "Japanese",                    { { "LANG", "ja_JP.UTF-8" } },                        ja },
            { "Japanese, EUC",               { { "LANG", "ja_JP.eucJP" } },                        ja },
            { "English",                     { { "LANG", "en_US.UTF-8" } },                        en },
            { "any other language",          { { "LANG", "de_DE.UTF-8" } },                        en },
            { "LC_ALL before LANG",          { { "LANG", "ja_JP.UTF-8" }, { "LC_ALL", "en_GB.UTF-8" } }, en },
            { "LC_MESSAGES before LANG",     { { "LANG", "en_US.UTF-8" }, { "LC_MESSAGES", "ja_JP.UTF-8" } }, ja },
            { "LC_ALL C before LANG",        { { "LANG", "en_US.UTF-8" }, { "LC_ALL", "C.UTF-8" } }, ja },
            { "an empty LC_ALL is unset",    { { "LANG", "en_US.UTF-8" }, { "LC_ALL", "" } },     en },
            { "LANGUAGE over the locale",    { { "LANG", "ja_JP.UTF-8" }, { "LANGUAGE", "en_US:en" } }, en },
            { "LANGUAGE Japanese",           { { "LANG", "en_US.UTF-8" }, { "LANGUAGE", "ja" } }, ja },
            { "LANGUAGE's first we have",    { { "LANG", "en_US.UTF-8" }, { "LANGUAGE", "fr:ja:en" } }, ja },
            { "LANGUAGE with none we have",  { { "LANG", "ja_JP.UTF-8" }, { "LANGUAGE", "fr:de" } }, ja },
            { "LANGUAGE unread under C",     { { "LANG", "C.UTF-8" }, { "LANGUAGE", "en" } },     ja },
            { "LANGUAGE unread with no locale", { { "LANGUAGE", "en" } },                         ja },
        };
        // clang-format on
        for (const Case& c : cases) {
            g_environment = &c.environment;
            EXPECT_EQ(languageOfEnvironment(fromCase), c.expected) << c.name;
        }
    }

    // The option takes the two exact names only. Text such as en_US, whose language part counts in
    // a locale variable, gives no value here, and neither does a change of case.
    TEST(LanguageTest, TheOptionNamesTwoLanguages)
    {
        EXPECT_EQ(languageNamed("ja"), Language::Japanese);
        EXPECT_EQ(languageNamed("en"), Language::English);
        for (const char* other : { "", "EN", "en_US", "japanese", "fr" })
            EXPECT_EQ(languageNamed(other), std::nullopt) << other;
    }

} // namespace
} // namespace velmora
