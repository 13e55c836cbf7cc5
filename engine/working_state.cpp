#include "engine/working_state.h"

#include "engine/messages.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace velmora {

std::int32_t wholeNumber(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return 1;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return 1;
    return value;
}

namespace {
    std::string listIndexText(int index)
    {
        std::string text = msg::kListIndexError;
        text.replace(text.find("%d"), 2, std::to_string(index));
        return text;
    }
} // namespace

ListIndexError::ListIndexError(int index) : std::out_of_range(listIndexText(index)) { }

bool RunContext::isInput(const std::string& path)
{
    if (inputs.empty())
        return false;
    const std::optional<FileId> id = files.identify(path);
    return id && isInput(*id);
}

bool RunContext::isInput(const FileId& id) const { return std::find(inputs.begin(), inputs.end(), id) != inputs.end(); }

} // namespace velmora
