#pragma once

#include "engine/input/input_job.h"
#include "engine/input/input_rows.h"
#include "engine/ops/operation.h"
#include "engine/output/graph_canvas.h"
#include "engine/run_request.h"
#include "engine/working_state.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// Each operation works on the input of its job, as the request says, reports every failure once
// through its context where it happens, and returns false after one.

// The grayscale outputs' header and palette, read from the start folder.
inline constexpr const char* kTemplateName = "BmpHeadBase.dat";

// The grayscale template, BmpHeadBase.dat, as far as outputs copy it (its first N bytes, N its
// pixel-data offset), looked for in `startDir`, then installed beside `programDir`. Read once a
// run, before any output: when there is no usable one, shows on `messages` why, naming where it
// looked, and gives nothing.
std::optional<Bytes> ReadTemplate(const std::string& startDir, const std::string& programDir, FilePort& files,
                                  MessagePort& messages);
// The operations that make images read the input's rows through `rows` and name their outputs
// by the catalogue (engine/outputs.h): after a false return, rows.failed() tells whether the
// input failed (and the caller says so) rather than the output.
// Writes the grayscale output on the template's header.
bool WriteGrayscale(const RunRequest& request, const InputJob& job, RunContext& ctx, InputRows& rows,
                    std::span<const std::uint8_t> header);
bool WritePlaneMinimized(const RunRequest& request, const InputJob& job, RunContext& ctx, InputRows& rows);
bool WriteCropTiles(const RunRequest& request, const InputJob& job, RunContext& ctx, InputRows& rows);
// What each writes for one input, as a list, in its order (engine/ops/operation.h).
void ListGrayscale(const RunRequest& request, const InputFacts& input, OutputSink& sink);
void ListPlaneMinimized(const RunRequest& request, const InputFacts& input, OutputSink& sink);
void ListCropTiles(const RunRequest& request, const InputFacts& input, OutputSink& sink);

// Adds the input's pixel counts to the run's sum (and, when the run keeps them, to its own
// column). A failed read marks the input's rows failed.
bool CountHistogram(const OperationInput& input, RunContext& ctx);

// Draws `counts` on the canvas (when there is one) and writes the report when the request's
// `log` is on.
void ShowHistogram(const RunRequest& request, const PixelCounts& counts, RunContext& ctx, GraphCanvas* canvas);

} // namespace velmora
