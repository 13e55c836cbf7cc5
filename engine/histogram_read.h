#pragma once

#include "engine/bmp_decode.h"
#include "engine/working_state.h"
#include "platform/ports.h"

#include <memory>

namespace velmora {

class Worker;

// Counts an input of which only the header is in InputImage: the pixel rows are read from the
// file a piece at a time, never held whole. One reader serves a whole run and keeps its buffers,
// and its second thread, from input to input.
class HistogramReader
{
public:
    // With `secondThread`, a second thread reads and counts pieces of each large input too.
    explicit HistogramReader(bool secondThread = secondThreadWanted());
    ~HistogramReader();
    HistogramReader(const HistogramReader&) = delete;
    HistogramReader& operator=(const HistogramReader&) = delete;

    // Adds the file's counts to ws.ColorNum, as the file stores its pixels (an RLE8 picture is
    // counted by the check of its stream instead). The first failed read's reason when one
    // fails, whichever thread read; nothing is added then.
    FileStatus tally(WorkingState& ws, FilePort& files, const FileHandle& file);

    // True unless the environment sets VELMORA_HISTOGRAM_THREADS to 1, which keeps every read on
    // the calling thread: the switch the benchmark measures the second thread by.
    static bool secondThreadWanted();

private:
    struct Lane;
    std::unique_ptr<Lane> m_lane;     // this thread's
    std::unique_ptr<Lane> m_second;   // the worker's
    std::unique_ptr<Worker> m_worker; // started at the first input large enough to share
    bool m_secondThread;
};

} // namespace velmora
