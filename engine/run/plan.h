#pragma once

#include "engine/ops/operation.h"
#include "engine/run_request.h"
#include "engine/working_state.h"
#include "platform/folder_survey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What a run would do, told before it starts: read from the inputs' headers, the template and
// the state of the output folders; nothing is written, created or deleted.

enum class PlannedFate {
    New,      // written under a free name
    Replaces, // written in place of an earlier file of that name
    Refused,  // not written: the run shows `message` and counts a failed output
    Kept,     // not written: the file of that name stays (ExistingOutputs::Skip)
};

struct PlannedOutput
{
    std::uint64_t input = 0;           // the number of the input that makes it (the run's numbering)
    std::string path;                  // as the run names it
    std::optional<std::uint64_t> size; // nothing when only counting can tell (the report, the graph)
    PlannedFate fate = PlannedFate::New;
    const char* why = "";           // for a refusal: read-only, input, in the way, no folder, factor, exists
    ShownMessage message;           // for a refusal: what the run would show
    std::uint64_t replacedSize = 0; // the earlier file's size, for Replaces and Kept
};

struct PlannedInput
{
    std::uint64_t number = 0;
    std::string path;
    std::optional<std::uint64_t> size;  // nothing when it cannot be opened
    std::optional<std::uint16_t> bits;  // the header's bit count, when it holds one
    std::int32_t width = 0, height = 0; // of the picture it stands for: a top-down height made positive
    std::string form;                   // of an input decoded from another form: storedFormText()
    bool reached = true;                // false after an input that ends the run
    bool accepted = true;               // passes the run's checks
    bool ends = true;                   // a refused input ends the run, but under --keep-going
    ShownMessage message;               // why it is refused
};

// The tiles of one pyramid level over one input.
struct PlannedLevel
{
    std::uint64_t input = 0;
    std::size_t level = 0, across = 0, down = 0;
};

// What an input's tiles leave out: pixel columns at the right and rows at the top in no tile.
struct PlannedMargin
{
    std::uint64_t input = 0;
    std::int32_t columns = 0, rows = 0;
};

struct PlanCount
{
    std::uint64_t files = 0, bytes = 0, fresh = 0, replaced = 0, refused = 0;
    std::uint64_t kept = 0;                       // left as they are: in neither `files` nor `bytes`
    std::uint64_t replacedBytes = 0;              // held by the files the run would replace
    std::uint64_t blocks = 0, replacedBlocks = 0; // the same, in the output folder's blocks
    void add(const PlannedOutput& o, std::uint64_t blockSize);
};

// Receives the plan in the order the run would do the work: each input, its levels and margins,
// its outputs, its count; the run's own outputs (report, graph) under the number after the last.
struct PlanSink
{
    virtual ~PlanSink() = default;
    virtual void input(const PlannedInput& in) = 0;
    virtual void level(const PlannedLevel& level) = 0;
    virtual void margin(const PlannedMargin& margin) = 0;
    virtual void output(const PlannedOutput& out) = 0;
    virtual void inputCount(std::uint64_t input, const PlanCount& count) = 0;
};

struct PlanTotals
{
    PlanCount count;
    std::string folder; // the output folder the space is reckoned in
    std::optional<FolderSpace> space;
    // As velmora-batch would end: 0; 1 when an input fails (ending the run, or under --keep-going
    // at its end); 2 when an output fails.
    int exitStatus = 0;
};

struct PlanRequest
{
    RunRequest run;
    std::vector<std::string> inputs;
    std::string startDir;   // where the template is read
    std::string programDir; // where an installed template is found
    bool keepGoing = false; // velmora-batch --keep-going
    // Each input's number (velmora-batch --rerun); empty: from the request's firstIndex on.
    std::vector<std::uint64_t> numbers{};
};

// Walks the run as RunBatch would, with the same checks, and tells `sink` every step.
PlanTotals PlanRun(const PlanRequest& request, FilePort& files, FolderSurvey& folders, PlanSink& sink);

} // namespace velmora
