#pragma once

#include "engine/output/graph_canvas.h"
#include "engine/run_request.h"
#include "engine/working_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

enum class RunEnd {
    Completed,      // every selected file went through its operation
    InputFailed,    // an input could not be opened, read, or was of the wrong kind or malformed
    Stopped,        // a stop was asked for: by a signal, the output in hand abandoned; by the
                    // progress port, after it. No graph, no report, no end message; ctx.finished
                    // says how many inputs were done
    NoOutputFolder, // the output folder takes no file: said once, before any input was read
    Refused,        // nothing was written: under ExistingOutputs::Fail an output's name held a file
};

// Whether the run's output folder can take its outputs (it exists, is a folder, a file can be
// made in it), tried by making and deleting one temporary file there; a run that writes nothing
// there (a histogram without its report) needs none. When it cannot, shows why once and marks
// the run's output as failed: a run over thousands of inputs says it once, not at each.
bool CheckOutputFolder(const RunRequest& request, RunContext& ctx);

// A run, what the window's Execute button (TMainForm::Button_OKClick) and velmora-batch start:
// walks the selection, reads each file, checks it and hands it to the mode's operation; draws
// the histogram and says the run is over when the walk completes.
// Between inputs and inside each it heeds ctx.stop; between outputs it tells ctx.progress.
// A ListIndexError from the file list propagates to the caller.
// The detail under the box that ends a stopped run: where it stopped, then the run's summary
// line (engine/run_summary.h) with `failed` failures. `insideInput`: among the outputs (tiles) of
// the input in hand, which is not done.
std::string runStoppedDetail(const RunProgress& where, bool insideInput = false, std::uint64_t failed = 0);
// Whether a run that went through inputs wrote none of their outputs (an image smaller than one
// tile, say) and kept none either: a success that did nothing, which the run's end says.
bool wroteNothing(const RunRequest& request, const RunContext& ctx);

// The outputs of a run over `inputs` whose names hold something now, walked as each input's
// operation lists them, then the run's own: what ExistingOutputs::Fail refuses before anything is
// written. An input that cannot be read or fails its check lists nothing: the walk refuses it in
// its turn.
std::vector<std::string> takenOutputNames(const RunRequest& request, const std::vector<std::string>& inputs,
                                          FilePort& files);

RunEnd RunBatch(WorkingState& ws, RunContext& ctx, FileListPort& list, GraphCanvas* canvas);
// The end of a walk that completed: the histogram drawn and reported from `counts` in that mode,
// then 実行終了 with how many outputs failed. What RunBatch ends with, and velmora-batch
// --sum-tables too.
RunEnd EndRun(const PixelCounts& counts, RunContext& ctx, GraphCanvas* canvas);

} // namespace velmora
