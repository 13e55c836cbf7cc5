#pragma once

#include "engine/working_state.h"

#include <span>
#include <string>

namespace velmora {

// The output file rule: a path naming an input of the run is refused; an older file of that
// name is deleted, then the file is created anew. On failure shows the refusal or
// `cannotOpenText` under "確認", owned by the main window, marks the run's output as failed and
// returns an invalid handle.
FileHandle createOutput(RunContext& ctx, const std::string& path, const char* cannotOpenText);

// Writes data whole and closes the file. On failure shows the write failure without owner,
// removes what was written, so no truncated file stays under the output's name, marks the
// run's output as failed and returns false.
bool writeOutput(RunContext& ctx, FileHandle file, const std::string& path, std::span<const std::uint8_t> data);

} // namespace velmora
