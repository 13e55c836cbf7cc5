#include "cli/run_outputs.h"

#include "cli/histogram_table.h"
#include "cli/png_writer.h"
#include "engine/ops/operation.h"

namespace velmora {

std::optional<std::string> checkRunOutputs(const CliOptions& options)
{
    const Operation& op = operationOf(options.run.mode);
    const std::string needs = std::string("needs --mode ") + operationOf(RunMode::Histgram).name;
    if (options.graph && !op.sumsInputs)
        return "option '--graph' " + needs;
    if (options.graphScale && !options.graph)
        return std::string("option '--graph-scale' needs --graph");
    if (options.table && !op.sumsInputs)
        return "option '--table' " + needs;
    if (options.stats && !op.sumsInputs)
        return "option '--stats' " + needs;
    if (options.sumTables && !op.sumsInputs)
        return "option '--sum-tables' " + needs;
    return std::nullopt;
}

void writeRunOutputs(const RunRequest& request, RunContext& ctx, const ImageCanvas* graph,
                     const std::vector<HistogramColumn>& columns, const PixelCounts& total)
{
    EachOutput sink([&](const OutputEntry& entry) {
        switch (entry.kind) {
        case OutputKind::Graph:
            if (graph)
                saveGraph(*graph, entry.path, ctx);
            break;
        case OutputKind::Table:
            saveHistogramTable(ctx, entry.path, columns);
            break;
        case OutputKind::Stats:
            saveHistogramStats(ctx, entry.path, columns, total);
            break;
        default:
            break; // the report is the engine's, made as the walk ends
        }
        return true;
    });
    listRunOutputs(request, sink);
}

} // namespace velmora
