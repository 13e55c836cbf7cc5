#pragma once

// The language Velmora speaks: Japanese, the language its texts are written in, or English. Both
// programs choose it by one rule, from their --language option or else the environment.
#include <optional>
#include <string_view>

namespace velmora {

enum class Language { Japanese, English };

// "ja" or "en", the values of --language; nothing for any other.
std::optional<Language> languageNamed(std::string_view name);

// The language of the environment, as gettext reads it for messages: the locale is the first
// non-empty one of LC_ALL, LC_MESSAGES and LANG. Under C or POSIX (any encoding), or with none
// set, the texts are shown as written: Japanese, and LANGUAGE is not read. Otherwise LANGUAGE's
// first entry naming ja or en wins (a list such as "fr:en"); with none, the locale decides:
// Japanese for ja, English for every other.
// `get` reads a variable (getenv), null for one not set.
using EnvironmentReader = const char* (*)(const char* name);
Language languageOfEnvironment(EnvironmentReader get);
Language languageOfEnvironment();

} // namespace velmora
