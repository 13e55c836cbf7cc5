#include "cli/run_outputs.h"

#include "cli/histogram_table.h"
#include "cli/manifest.h"
#include "cli/png_writer.h"
#include "engine/ops/operation.h"
#include "engine/run/preset.h"
#include "platform/posix_files.h"

#include <iostream>

namespace velmora {

std::optional<std::string> checkRunOutputs(const CliOptions& options)
{
    const Operation& op = operationOf(options.run.mode);
    std::string needs = "needs --mode";
    for (const Operation& summing : allOperations())
        if (summing.sumsInputs)
            needs.append(" ").append(modeName(summing.mode));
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
    // Tables hold counts, not the inputs a plan, a manifest or a rerun speaks of.
    for (const auto& [given, name] : { std::pair{ options.plan, "--plan" },
                                       { bool(options.manifest), "--manifest" },
                                       { bool(options.rerun), "--rerun" } })
        if (options.sumTables && given)
            return std::string("option '") + name + "' does not go with --sum-tables";
    return std::nullopt;
}

void takeRunOutputs(CliOptions& options)
{
    // A divisor of 1 draws a solid wall for any picture of more than a few hundred pixels a
    // value: without a divisor asked for, the graph is fitted, and a manifest records which.
    if (options.graph && !options.graphScale)
        options.graphScale = options.scalingGiven ? GraphScale::Divisor : GraphScale::Fit;
    options.run.graph = options.graph.value_or("");
    options.run.table = options.table.value_or("");
    options.run.stats = options.stats.value_or("");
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

std::optional<std::string> savePresetProblem(const CliOptions& options)
{
    if (!options.files.empty() || options.verify || options.rerun || options.plan || options.manifest)
        return std::string("option '--save-preset' writes the settings and runs nothing: no FILE, --plan, --manifest, "
                           "--verify or --rerun");
    return checkSettings(options);
}

bool savePreset(CliOptions& options)
{
    if (!options.run.outputDir.empty())
        options.run.outputDir = absolutePath(currentFolder(), options.run.outputDir);
    const std::string text = presetText(options.run);
    PosixFiles files; // as an output: whole under a temporary name, then renamed
    if (const FileStatus saved = writeWhole(files, *options.savePreset,
                                            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        !saved) {
        std::cerr << "velmora-batch: cannot write the preset " << *options.savePreset << ": "
                  << englishReasonText(saved.error) << "\n";
        return false;
    }
    return true;
}

std::string failureLines(const RunContext& ctx, std::size_t inputs, bool listOutputs, bool wroteNothing)
{
    // A run that went on past failures lists them at its end, inputs and outputs alike.
    std::string failures;
    if (!ctx.failedInputs.empty()) {
        failures += "velmora-batch: " + std::to_string(ctx.failedInputs.size()) + " of " + std::to_string(inputs)
            + " inputs failed:\n";
        for (const std::string& line : ctx.failedInputs)
            failures.append("  ").append(line).push_back('\n');
    }
    if (listOutputs && !ctx.failedOutputs.empty()) {
        failures += "velmora-batch: " + std::to_string(ctx.failedOutputs.size()) + " of "
            + std::to_string(ctx.failedOutputs.size() + ctx.where.written) + " outputs failed:\n";
        for (const std::string& line : ctx.failedOutputs)
            failures.append("  ").append(line).push_back('\n');
    }
    // A run that went through without writing anything says so last: no tile fits, say.
    if (wroteNothing)
        failures += "velmora-batch: 0 outputs written\n";
    return failures;
}

} // namespace velmora
