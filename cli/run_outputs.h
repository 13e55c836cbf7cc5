#pragma once

#include "cli/options.h"
#include "engine/input/histogram_count.h"
#include "engine/output/image_canvas.h"
#include "engine/working_state.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Why the options' own outputs (--graph, --table, --stats, --sum-tables) do not go with the
// mode, or nothing when they do: each belongs to an operation that sums its inputs.
std::optional<std::string> checkRunOutputs(const CliOptions& options);

// velmora-batch's own outputs after a completed walk, as the run's listing names them and in its
// order: the graph, the table and the statistics of `columns` and `total`.
void writeRunOutputs(const RunRequest& request, RunContext& ctx, const ImageCanvas* graph,
                     const std::vector<HistogramColumn>& columns, const PixelCounts& total);

} // namespace velmora
