#pragma once

// The line that ends a run, in the window's 実行終了 box and as velmora-batch's last line, and
// the failures listed under it.

#include "engine/working_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

struct RunSummary
{
    std::uint64_t written = 0; // outputs that took their names whole
    std::uint64_t skipped = 0; // outputs whose names held a file, left as it was
    std::uint64_t failed = 0;  // inputs that failed, and outputs not made or not written whole
    std::string stoppedAt;     // the input in hand when a stop came; empty for a run that ended
};

// What `ctx` recorded of its run; `stopped` names the input in hand in stoppedAt.
RunSummary runSummary(const RunContext& ctx, bool stopped = false);
// "書き込み 3 件、スキップ 0 件、失敗 1 件", with "、b.bmp で中止" when stopped, as translated.
std::string runSummaryLine(const RunSummary& summary);
// Every failure of the run, each its message's detail line (the file and its cause): the inputs
// first, then the outputs.
std::vector<std::string> runFailures(const RunContext& ctx);

} // namespace velmora
