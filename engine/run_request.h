#pragma once

#include "engine/ports.h"

#include <cstdint>
#include <string>

namespace velmora {

// A run's settings with every number read once. The window's fields and velmora-batch's options
// both become one of these; the operations take it and never see the text it came from.
struct RunRequest
{
    RunMode mode = RunMode::toGray;
    std::string outputDir; // empty: the current folder
    std::string basename = "_output";
    std::int32_t factor = 2;  // the reduction's block side; below 1 is refused by the reduction
    std::int32_t scaling = 1; // the histogram bar divisor as given (its low 8 bits divide)
    std::int32_t cropX = 80, cropY = 60;
    std::int32_t zoomMax = 3;
    bool log = true;       // write _histgram.txt
    bool endReport = true; // say the run is over
    std::uint64_t firstIndex = 0;
    // Beside every pyramid: its tile index and descriptor; with `viewer`, its viewer page too.
    bool index = false, viewer = false;
    std::int32_t zoomMin = 1; // levels below it are not written
    ExistingOutputs existing = ExistingOutputs::Replace;
    bool keepGoing = false; // past a refused input to the next; the run's context carries it out
    unsigned threads = 0;   // 0: as many as the process has processors (usableProcessors())
    // velmora-batch's own files of a summing run, made after the report: empty for none, "-"
    // for stdout. The window makes none.
    std::string graph, table, stats;

    // The fields' texts as the window reads them: a text that is no whole number counts as 1.
    static RunRequest fromSettings(const RunSettings& settings);
    bool operator==(const RunRequest&) const = default;
};

// The choice's name on the command line and in manifests: replace, skip, fail.
const char* existingName(ExistingOutputs existing);
// The choice a name stands for; false for an unknown name.
bool existingFromName(std::string_view name, ExistingOutputs& existing);

} // namespace velmora
