#pragma once

#include "engine/graph_canvas.h"
#include "engine/working_state.h"

#include <cstdint>
#include <string>

namespace velmora {

// Each operation works on the input held in the working state, reports every failure once
// through ctx.messages where it happens, and returns false after one.

// Passes when the input's kind byte (byte 11) matches the mode: non-zero for the 8-bit modes,
// zero for grayscale. Otherwise shows the kind message under "INPUT FILE <position>".
bool CheckInputFormat(std::int32_t position, std::uint8_t kindByte, bool expect8, MessagePort& messages);

// Checks that the input holds everything its mode reads: the whole header fields, dimensions
// within 16 bits, and (but for the histogram, which reads what the file holds) every pixel row.
// Shows why it is refused otherwise.
bool CheckInputLayout(const WorkingState& ws, RunMode mode, MessagePort& messages);

bool WriteGrayscale(const WorkingState& ws, RunContext& ctx, const std::string& name);
bool WritePlaneMinimized(const WorkingState& ws, RunContext& ctx, const std::string& name);
bool WriteCropTiles(const WorkingState& ws, RunContext& ctx, const std::string& prefix);

// Draws ColorNum on the canvas (when there is one) and writes the report when `log` is on.
bool ShowHistogram(const WorkingState& ws, RunContext& ctx, GraphCanvas* canvas);

enum class RunEnd {
    Completed,   // every selected file went through its operation
    InputFailed, // an input could not be opened, read, or was of the wrong kind or malformed
};

// The Execute command: walks the selection, reads each file, checks it and hands it to the
// mode's operation; draws the histogram and says the run is over when the walk completes.
// A ListIndexError from the file list propagates to the caller.
RunEnd Button_OKClick(WorkingState& ws, RunContext& ctx, FileListPort& list, GraphCanvas* canvas);

} // namespace velmora
