#pragma once

// The one rule for an output whose name is taken: by a file of an earlier run, an input of this
// run, or something no output may replace. The plan tells it from a survey of the folder; the
// run decides it before it makes the output, and its file layer keeps the refusals when the
// output takes its name; under ExistingOutputs::Fail the run walks every output first.

#include "engine/output/listing.h"
#include "engine/working_state.h"
#include "platform/folder_survey.h"

#include <string>

namespace velmora {

enum class Fate {
    Setting,  // refused by a setting before any file is touched (a reduction's factor below 1)
    Write,    // the name is free
    Replace,  // an earlier file goes, the output takes its place
    Keep,     // the file stays as it is, counted as skipped (ExistingOutputs::Skip)
    Taken,    // refused before anything is written (ExistingOutputs::Fail)
    IsInput,  // refused: an input of the run bears the name
    ReadOnly, // refused: a read-only file bears the name
    InTheWay, // refused: a folder, device or pipe bears the name
    NoFolder, // refused: the folder is missing, no folder or closed
};

// What becomes of `entry` under `choice` when its name is as `name` says; `isInput` when it leads
// to an input of the run. Outputs made once a run (the report, the graph, the table, the
// statistics) stand for this run's inputs: they are never kept from an earlier one.
Fate fateOf(const OutputEntry& entry, ExistingOutputs choice, const NameState& name, bool isInput);

// A refusal's name in a plan ("factor", "setting", "input", "no folder", "exists", "read-only",
// "in the way"); nullptr for a fate that writes or keeps.
const char* refusalName(Fate fate, const OutputEntry& entry);
// What the run shows for the refusal: the report's own under the report's caption.
ShownMessage refusalMessage(Fate fate, const OutputEntry& entry);

// Whether the run leaves the file under `entry`'s name as it is under `choice` (Fate::Keep), looked
// at now: it is
// then counted as skipped and told to the record, and the caller writes nothing.
bool keepsExisting(RunContext& ctx, const OutputEntry& entry, ExistingOutputs choice);

} // namespace velmora
