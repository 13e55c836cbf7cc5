#pragma once

#include "engine/input/bmp_decode.h"
#include "engine/working_state.h"
#include "platform/ports.h"

#include <memory>
#include <vector>

namespace velmora {

class ThreadBudget;
class Worker;

// Counts an input of which only the header is in InputImage: the pixel rows are read from the
// file a piece at a time, never held whole. One reader serves a whole run and keeps its buffers,
// and its threads, from input to input.
class HistogramReader
{
public:
    // Up to the budget's threads read and count the pieces of each large input: this one and
    // workers taken from it at the first such input, as many as it has left, kept for the run.
    explicit HistogramReader(ThreadBudget& budget);
    ~HistogramReader();
    HistogramReader(const HistogramReader&) = delete;
    HistogramReader& operator=(const HistogramReader&) = delete;

    // Adds the file's counts to ws.ColorNum, as the file stores its pixels (an RLE8 picture is
    // counted by the check of its stream instead). The first failed read's reason when one
    // fails, whichever thread read; nothing is added then.
    FileStatus tally(WorkingState& ws, FilePort& files, const FileHandle& file);

private:
    struct Counter;
    std::vector<std::unique_ptr<Counter>> m_counters; // this thread's first, then each worker's
    std::vector<std::unique_ptr<Worker>> m_workers;   // started at the first input large enough to share
    ThreadBudget& m_budget;
};

} // namespace velmora
