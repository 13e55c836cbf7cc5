/*
 * Chooses Japanese or English from a language name or from the environment. The rule reads its
 * variables through a function passed in, so it can run on made-up values; the overload without
 * arguments gives it getenv(). Locales and LANGUAGE entries are cut to their language part before
 * they are compared.
 */
#include "platform/language.h"

#include <cstdlib>
#include <string>

namespace velmora {

namespace {

    // The language part of a locale or LANGUAGE entry: "ja" of "ja_JP.UTF-8@x".
    std::string_view languagePart(std::string_view locale) { return locale.substr(0, locale.find_first_of("_.@")); }

    // Compares the part before the encoding, so "C.UTF-8" counts as plain too.
    bool isPlainLocale(std::string_view locale)
    {
        const std::string_view part = languagePart(locale);
        return part == "C" || part == "POSIX";
    }

} // namespace

std::optional<Language> languageNamed(std::string_view name)
{
    if (name == "ja")
        return Language::Japanese;
    if (name == "en")
        return Language::English;
    return std::nullopt;
}

Language languageOfEnvironment(EnvironmentReader get)
{
    std::string_view locale;
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = get(name);
        // An empty variable counts as not set: an empty LC_ALL does not hide LANG.
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    if (locale.empty() || isPlainLocale(locale))
        return Language::Japanese;
    if (const char* list = get("LANGUAGE")) {
        std::string_view rest = list;
        // With "fr:en_US", fr names neither language and is dropped with its colon, then en_US is
        // cut to en and gives English. The last entry has no colon, so the whole rest goes and the
        // loop ends.
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            if (const std::optional<Language> named = languageNamed(languagePart(rest.substr(0, colon))))
                return *named;
            rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
        }
    }
    return languagePart(locale) == "ja" ? Language::Japanese : Language::English;
}

Language languageOfEnvironment()
{
    // The lambda is needed for its type: getenv() returns char*, and a pointer to it does not
    // convert to EnvironmentReader.
    return languageOfEnvironment([](const char* name) -> const char* { return std::getenv(name); });
}

} // namespace velmora
