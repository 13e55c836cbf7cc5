#pragma once

// An input as the plan and the existing-outputs check see it before the run reads it: open, its
// size and its first bytes, enough for every check the run makes on its header, and that check.

#include "engine/input/check_input.h"
#include "engine/ports.h"
#include "platform/bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// Enough of a file for every check the run makes on its header.
inline constexpr std::size_t kInputHead = 4096;

struct InputHead
{
    std::optional<FileId> id;
    std::optional<std::uint64_t> size; // when it could be asked
    Bytes head;                        // its first kInputHead bytes; a TIFF's, the summary of its first page
    // What the run would show when it refuses the input (it cannot be read, or its check fails);
    // none when it takes it.
    std::optional<ShownMessage> refusal;

    explicit operator bool() const { return !refusal; }
};

// Opens `path` for reading, as the run does, reads its head and checks it as input `position`
// of a run whose operation `needs` it so, naming it `shown` as the run would.
InputHead lookAtInput(FilePort& files, const std::string& path, std::int32_t position, InputNeeds needs,
                      std::string_view shown);

} // namespace velmora
