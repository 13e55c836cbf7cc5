#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The escapes of the text files other programs and reruns read back: a backslash, a tab, a line
// feed and a carriage return are written \\ \t \n \r, so that a field or a value is one line and
// holds no separator.

// A field of a tab-separated line (manifests, plans, tables, tile indexes).
std::string escapeField(std::string_view text);
// A field as escapeField wrote it, unescaped; nothing when it holds an escape escapeField never
// writes or ends in a lone backslash.
std::optional<std::string> unescapeField(std::string_view text);
// The fields of a tab-separated line, their escapes kept.
std::vector<std::string_view> splitFields(std::string_view line);

// The value of a preset's key=value line: a space at either end is written \s besides, as the
// reader drops the spaces around a value.
std::string escapePresetValue(std::string_view value);
// A value as escapePresetValue wrote it, unescaped (\s anywhere); nothing for an escape it never
// writes, with `error` saying which.
std::optional<std::string> unescapePresetValue(std::string_view value, std::string& error);

} // namespace velmora
