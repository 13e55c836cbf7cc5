#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The first control character (0x00-0x1F, 0x7F) in a name or folder, which no output's name may
// hold: the system cuts a path at a NUL, so every output of a run would take one cut name, and a
// line break or tab would break every listing and record of it. Nothing when there is none.
inline std::optional<std::size_t> controlCharacterAt(std::string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i)
        if (static_cast<unsigned char>(name[i]) < 0x20 || name[i] == 0x7F)
            return i;
    return std::nullopt;
}

// How a refusal names the first one: "control character 0x0A at byte 3", counted from 1.
inline std::string controlCharacterText(std::string_view name)
{
    const std::optional<std::size_t> at = controlCharacterAt(name);
    if (!at)
        return {};
    constexpr char kHex[] = "0123456789ABCDEF";
    const auto c = static_cast<unsigned char>(name[*at]);
    return std::string("control character 0x") + kHex[c >> 4] + kHex[c & 15] + " at byte " + std::to_string(*at + 1);
}

} // namespace velmora
