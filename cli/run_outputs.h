#pragma once

#include "cli/options.h"
#include "engine/input/histogram_count.h"
#include "engine/output/image_canvas.h"
#include "engine/working_state.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Why the options' own outputs (--graph, --table, --stats, --sum-tables) do not go with the
// mode or the other options, or nothing when they do: each belongs to an operation that sums
// its inputs.
std::optional<std::string> checkRunOutputs(const CliOptions& options);

// The options' own outputs into the run's request, which lists them; the graph's scale chosen.
void takeRunOutputs(CliOptions& options);

// velmora-batch's own outputs after a completed walk, as the run's listing names them and in its
// order: the graph, the table and the statistics of `columns` and `total`.
void writeRunOutputs(const RunRequest& request, RunContext& ctx, const ImageCanvas* graph,
                     const std::vector<HistogramColumn>& columns, const PixelCounts& total);

// --save-preset: why the options cannot be saved as a preset (files, or an action named with
// it), or nothing.
std::optional<std::string> savePresetProblem(const CliOptions& options);
// Writes the settings as a preset, folders absolute, whole or not at all; says why on stderr
// and gives false when it could not.
bool savePreset(CliOptions& options);

// The lines a run ends with on stderr before its summary: the inputs that failed, the outputs
// that failed when `listOutputs` (a run that went on past them), and "0 outputs written" when
// `wroteNothing`.
std::string failureLines(const RunContext& ctx, std::size_t inputs, bool listOutputs, bool wroteNothing);

} // namespace velmora
