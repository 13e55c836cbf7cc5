#pragma once

// The operations, one row each: what --mode and presets call it, what it reads, how it shares
// its work among threads, what one input makes as a list, and the function that writes exactly
// that list in that order. The run, the plan, the names and the existing-outputs rule walk these
// rows and never ask which mode it is: a new operation is one file and one row here.

#include "engine/input/check_input.h"
#include "engine/input/input_job.h"
#include "engine/input/input_rows.h"
#include "engine/output/listing.h"
#include "engine/run_request.h"
#include "engine/working_state.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

class HistogramReader;

// What the run and the plan know of an input once it passed its check.
struct InputFacts
{
    std::uint64_t number = 0; // the number its outputs carry
    std::string path;         // as the run was given it
    std::int32_t width = 0, height = 0;
    std::size_t headerBytes = 0;   // the input's headers up to its pixels, which outputs may copy
    std::size_t templateBytes = 0; // the grayscale template's header, for the operations that need it
    bool topDown = false;
    std::uint64_t fileSize = 0;
};
InputFacts factsOf(const InputJob& job, std::size_t templateBytes);
// What the run knows of an input whose check passed on `head`, its first bytes, and its size:
// all but its number, path and the template.
InputFacts factsOf(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// What one input gives an operation's write: the input, and what the run keeps for every input.
struct OperationInput
{
    const RunRequest& request;
    const InputJob& job;
    InputRows& rows;
    WorkingState& ws;                                    // the run's sums
    std::span<const std::uint8_t> grayTemplate;          // for the operations that need it
    std::optional<HistogramReader>* histogram = nullptr; // made at the first input that counts
    const PixelCounts* countedInCheck = nullptr;         // an RLE8 stream's counts, taken by its check
};

// How an operation's work goes on several threads.
enum class Sharing {
    Bands,  // its single output's bands are made on every thread; inputs go on lanes
    Levels, // its levels are made on the threads its lane leaves idle; the run's thread names tiles
    Pieces, // each input is counted in pieces on every thread, one input at a time
};

struct Operation
{
    RunMode mode;
    const char* name;   // what --mode, manifests and presets call it
    const char* button; // the window's radio button that chooses it, by object name
    InputNeeds reads;   // the input kind it reads, and whether every row must be in the file
    bool needsTemplate; // its outputs copy the grayscale template's header
    Sharing sharing;
    // Whether it sums its inputs into what the run makes once (the histogram's report): it makes
    // no file of any one input's.
    bool sumsInputs;
    // Whether its outputs are a pyramid: its settings (tile size, zooms, index) apply.
    bool pyramid;
    // The kinds of file it names, by which a folder's files are read back as its outputs.
    std::vector<OutputKind> names;
    // Lists what one input makes, in the order write() makes it.
    void (*list)(const RunRequest& request, const InputFacts& input, OutputSink& sink);
    // Writes one input's outputs, showing each failure once where it happens; false after one.
    // After a false return, rows.failed() tells whether the input failed rather than an output.
    bool (*write)(const OperationInput& input, RunContext& ctx);
};

// The row of `mode`.
const Operation& operationOf(RunMode mode);
// Every row, in the order of RunMode.
std::span<const Operation> allOperations();

// The mode's name on the command line, in manifests and presets: gray, reduce, histogram, tiles.
const char* modeName(RunMode mode);
// The mode a name stands for; false for an unknown name.
bool modeFromName(std::string_view name, RunMode& mode);

// The number of the input whose output a file of the output folder named `name` would be, in the
// request's operation, read by the same rules that make the names; nothing when it makes no file
// of that name.
std::optional<std::uint64_t> outputNumberOf(const RunRequest& request, std::string_view name);

// What the run makes once, after the last input, in the order it makes them: the report of an
// operation that sums its inputs, then velmora-batch's graph, table and statistics.
void listRunOutputs(const RunRequest& request, OutputSink& sink);

// A sink that calls `each` with every entry of a listing, and stops where it returns false.
template <class Each> struct EachOutput : OutputSink
{
    Each each;
    explicit EachOutput(Each e) : each(std::move(e)) { }
    bool output(const OutputEntry& entry) override { return each(entry); }
};

} // namespace velmora
