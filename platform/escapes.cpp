/*
 * Turns text into fields and values that stay on one line of a text file, and back again. Both
 * directions rest on escapeOf and unescapeOf, which must remain each other's inverse or written
 * text would not read back the same. The space escape \s is in neither of them: the preset
 * functions handle it themselves, so a field that holds it is refused. A line has to be split at
 * its tabs before its fields are unescaped, since unescaping brings back tabs that are part of the
 * text.
 */
#include "platform/escapes.h"

namespace velmora {

namespace {

    // The escape of a character both formats escape, or null for one written as it is.
    constexpr const char* escapeOf(char c)
    {
        switch (c) {
        case '\\':
            return "\\\\";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        default:
            return nullptr;
        }
    }

    // What the escape `\c` stands for in both formats, or nothing.
    constexpr std::optional<char> unescapeOf(char c)
    {
        switch (c) {
        case '\\':
            return '\\';
        case 't':
            return '\t';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        default:
            return std::nullopt;
        }
    }

} // namespace

std::string escapeField(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (const char* escape = escapeOf(c))
            out += escape;
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescapeField(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A lone backslash at the end escapes nothing; refusing it here also keeps the ++i below
        // inside the text.
        if (i + 1 == text.size())
            return std::nullopt;
        // The ++i uses up the escaped character, so in \\n the second backslash belongs to the
        // first and the n stays a plain letter.
        const std::optional<char> plain = unescapeOf(text[++i]);
        if (!plain)
            return std::nullopt;
        out += *plain;
    }
    return out;
}

std::vector<std::string_view> splitFields(std::string_view line)
{
    // The fields are views into the caller's text and last only as long as it does.
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        // Without a tab, substr() takes the whole rest. An empty line therefore gives one empty
        // field, and a line ending in a tab gives an empty last field.
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

std::string escapePresetValue(std::string_view value)
{
    // Only the first and last characters need \s: of two leading spaces the second is written
    // plain, as it now stands behind the \s.
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (const char* escape = escapeOf(c))
            out += escape;
        else if (c == ' ' && (i == 0 || i + 1 == value.size()))
            out += "\\s"; // kept: the reader drops spaces around a value
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescapePresetValue(std::string_view value, std::string& error)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // A backslash at the end gives a NUL here, which matches no escape, so it fails below with
        // nothing shown after the backslash.
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        const std::optional<char> plain = next == 's' ? std::optional<char>(' ') : unescapeOf(next);
        if (!plain) {
            error = "unknown escape '\\" + std::string(next == '\0' ? "" : std::string(1, next))
                + "' (\\\\, \\n, \\r, \\t, \\s)";
            return std::nullopt;
        }
        out += *plain;
        ++i;
    }
    return out;
}

} // namespace velmora
