#include "engine/run/run_summary.h"

#include "platform/messages.h"

namespace velmora {

RunSummary runSummary(const RunContext& ctx, bool stopped)
{
    RunSummary summary;
    summary.written = ctx.where.written;
    summary.skipped = ctx.where.skipped;
    summary.failed = ctx.failedInputs.size() + ctx.failures;
    if (stopped) {
        const std::string& name = ctx.where.name;
        summary.stoppedAt = name.empty() ? std::string("-") : name.substr(name.find_last_of('/') + 1);
    }
    return summary;
}

std::string runSummaryLine(const RunSummary& summary)
{
    std::string line = msg::text(summary.stoppedAt.empty() ? MessageId::RunSummary : MessageId::RunSummaryStopped);
    const std::string values[] = { std::to_string(summary.written), std::to_string(summary.skipped),
                                   std::to_string(summary.failed), summary.stoppedAt };
    // A translation may put the values in another order; each marker is replaced once, and a
    // value is never searched again for a marker (a file named "%2.bmp").
    std::string out;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] == '%' && at + 1 < line.size() && line[at + 1] >= '1' && line[at + 1] <= '4') {
            out += values[line[at + 1] - '1'];
            ++at;
        } else {
            out += line[at];
        }
    }
    return out;
}

std::vector<std::string> runFailures(const RunContext& ctx)
{
    std::vector<std::string> all = ctx.failedInputs;
    all.insert(all.end(), ctx.failedOutputs.begin(), ctx.failedOutputs.end());
    return all;
}

} // namespace velmora
