// velmora-batch: the engine without a window. Every FILE is a selected entry; every message the
// window would show in a box is one line on stderr. This file wires the pieces and gives the
// exit status; the options are in options.cpp, the ports in batch_ports.cpp.

#include "cli/batch_ports.h"
#include "cli/english_texts.h"
#include "cli/histogram_table.h"
#include "cli/manifest.h"
#include "cli/options.h"
#include "cli/plan_output.h"
#include "cli/png_writer.h"
#include "cli/rerun.h"
#include "cli/run_outputs.h"
#include "cli/signals.h"
#include "cli/terminal_progress.h"
#include "engine/ops/histogram.h"
#include "engine/ops/operations.h"
#include "engine/output/image_canvas.h"
#include "engine/run/batch_run.h"
#include "engine/run/run_summary.h"
#include "engine/threads/thread_budget.h"
#include "platform/messages.h"
#include "platform/posix_files.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0"
#endif

namespace {

using namespace velmora;

constexpr int kExitOk = 0, kExitInputFailed = 1, kExitOutputFailed = 2, kExitUsage = 64, kExitSignal = 128;

[[noreturn]] void usageError(const std::string& what)
{
    std::cerr << "velmora-batch: " << what << "\nTry 'velmora-batch --help' for more information.\n";
    std::exit(kExitUsage);
}

// The folder of this program's file, or empty when the system cannot tell.
std::string programFolder()
{
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : program.parent_path().string();
}

} // namespace

int main(int argc, char** argv)
{
    // Before the options: reading a preset may already quote a cause in English.
    installEnglishOfTexts();
    CliOptions options;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const std::optional<std::string> error = parseOptions(args, options))
        usageError(*error);
    if (options.language.value_or(languageOfEnvironment()) == Language::English)
        installEnglishTexts();
    if (options.help) {
        std::cout << usageText();
        return kExitOk;
    }
    if (options.version) {
        std::cout << "velmora-batch " VELMORA_VERSION "\n";
        return kExitOk;
    }
    for (const std::string& warning : options.presetWarnings)
        std::cerr << "velmora-batch: " << warning << "\n";
    if (options.savePreset) {
        if (const std::optional<std::string> error = savePresetProblem(options))
            usageError(*error);
        return savePreset(options) ? kExitOk : kExitOutputFailed;
    }
    if (const std::optional<std::string> error = checkOptions(options))
        usageError(*error);
    if (options.verify)
        return verifyManifest(*options.verify);
    if (options.shard && options.sumTables)
        usageError("option '--shard' does not go with --sum-tables");
    takeShard(options);
    // A job array may have more tasks than there are files: the tasks past them have nothing
    // to do, which is no failure.
    if (options.files.empty() && options.shard) {
        if (!options.quiet)
            std::cerr << "velmora-batch: shard " << options.shard->first << "/" << options.shard->second
                      << " holds no input: nothing to do\n";
        return kExitOk;
    }
    PosixFiles files(options.sync);
    Rerun rerun; // with --rerun: the number of each input, and the inputs left out
    if (options.rerun) {
        if (const std::optional<std::string> error = prepareRerun(options, files, rerun)) {
            std::cerr << "velmora-batch: " << *error << "\n";
            return kExitOutputFailed;
        }
        options = std::move(rerun.options);
        if (rerun.sumRefused) {
            std::cerr << "velmora-batch: " << *options.rerun
                      << ": the report sums every input, and an input changed since: nothing is run again\n";
            return kExitInputFailed;
        }
    }
    if (options.rerun) {
        // A manifest's settings keep the rules of the command line's.
        if (const std::optional<std::string> error = checkSettings(options))
            usageError(*options.rerun + ": " + *error);
    }
    if (const std::optional<std::string> clash = checkOutputNames(options, rerun.numbers, currentFolder()))
        usageError(*clash);
    if (const std::optional<std::string> error = checkRunOutputs(options))
        usageError(*error);
    takeRunOutputs(options);

    stopOnSignals();
    if (options.plan) {
        const PlanRequest request{ options.run,     options.files,     currentFolder(),
                                   programFolder(), options.keepGoing, rerun.numbers };
        return printPlan(request, options.summary);
    }

    // --plan and --verify above keep the default: their output on stdout is all they make.
    failWritesInsteadOfDying();
    WorkingState ws;
    ws.StartDir = currentFolder();
    ws.ProgramDir = programFolder();
    StderrMessages messages;
    ArgumentList list(options.files);
    OptionSettings settings;
    settings.request = options.run;
    settings.numbers = rerun.numbers;
    settings.list = &list;
    // The inputs in the run's order, with the numbers of their outputs.
    std::vector<std::pair<std::string, std::uint64_t>> inputs;
    for (std::size_t i = 0; i < options.files.size(); ++i)
        inputs.emplace_back(options.files[i], options.rerun ? rerun.numbers[i] : options.run.firstIndex + i);

    // Every thread of the run, the manifest's included, is taken from here.
    ThreadBudget threads(options.run.threads);
    std::optional<ManifestRecorder> manifest;
    if (options.manifest) {
        manifest.emplace(files, *options.manifest, ws.StartDir, threads);
        if (!manifest->open(toOptions(options, ws.StartDir))) {
            std::cerr << "velmora-batch: cannot write the manifest " << *options.manifest << ": " << manifest->why()
                      << "\n";
            return kExitOutputFailed;
        }
        for (const ChangedInput& c : rerun.changed)
            manifest->skipped(c.path, c.number, c.sha, c.why);
        manifest->carry(std::move(rerun.carried));
    }
    if (options.rerun && options.files.empty()) {
        if (!options.quiet)
            std::cerr << "velmora-batch: no input of " << *options.rerun << " is to be run again\n";
        const bool recorded = !manifest || manifest->finish(inputs, {});
        return !rerun.changed.empty() ? kExitInputFailed : recorded ? kExitOk : kExitOutputFailed;
    }
    RunContext ctx(files, messages, settings);
    ctx.keepGoing = options.keepGoing;
    ctx.stop = &g_stop;
    ctx.startDir = ws.StartDir; // also for --sum-tables, which is no RunBatch
    ctx.threads = &threads;
    if (manifest)
        ctx.record = &*manifest;
    // On a terminal the line is redrawn in place; --progress asks for it in a log as well.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    std::optional<TerminalProgress> progress;
    if (!options.quiet && (terminal || options.progress)) {
        progress.emplace(stderr, terminal);
        ctx.progress = &*progress;
        messages.progress = &*progress;
    }

    std::optional<ImageCanvas> graph; // drawn on only when it is to be saved
    if (options.graph)
        graph.emplace(kGraphWidth, kGraphHeight, options.graphScale.value_or(GraphScale::Fit));
    std::vector<HistogramColumn> columns;
    if (options.table || options.stats)
        ctx.histogramColumns = &columns;
    const RunEnd end = options.sumTables
        ? SumHistogramTables(ws, ctx, options.files, columns, graph ? &*graph : nullptr)
        : RunBatch(ws, ctx, list, graph ? &*graph : nullptr);
    if (progress)
        progress->erase();
    if (end == RunEnd::Completed)
        writeRunOutputs(options.run, ctx, graph ? &*graph : nullptr, columns, ws.ColorNum);
    // The names given so far are made to last too, when asked, however the run ended.
    if (const std::optional<PosixFiles::FolderFailure> failure = files.syncFolders();
        failure && end == RunEnd::Completed && !ctx.outputFailed())
        ctx.fail(MessageId::WriteFailed, msg::text(MessageId::WriteFailedCaption), Owner::None,
                 (failure->folder.empty() ? "." : failure->folder) + ": " + reasonText(failure->error));
    // Written however the run ended: a rerun takes up what is not written.
    bool manifestFailed = manifest && !manifest->finish(inputs, ctx.inputs);
    if (manifestFailed) {
        std::cerr << "velmora-batch: the manifest " << *options.manifest
                  << " could not be written whole: " << manifest->why() << "\n";
    } else if (manifest && options.sync) {
        // Its name, too, is to survive a power cut: its folder is flushed after the rename.
        if (const std::optional<PosixFiles::FolderFailure> failure = files.syncFolders()) {
            std::cerr << "velmora-batch: the manifest " << *options.manifest
                      << " could not be flushed to the disk: " << (failure->folder.empty() ? "." : failure->folder)
                      << ": " << englishReasonText(failure->error) << "\n";
            manifestFailed = true;
        }
    }
    // The run's last line, however it ended: what it wrote, kept and failed.
    const auto summarize = [&](bool stopped) {
        // Refused tables are no run of images: their message is the last line.
        if (!options.quiet && (!options.sumTables || end == RunEnd::Completed))
            std::cerr << "velmora-batch: " << runSummaryLine(runSummary(ctx, stopped)) << "\n";
    };
    if (end == RunEnd::Stopped || g_stop.requested()) {
        const int signal = g_signal;
        std::cerr << "velmora-batch: stopped by " << signalName(signal) << " after " << ctx.finished << " of "
                  << options.files.size() << " inputs\n";
        summarize(true);
        return kExitSignal + signal;
    }
    if (end == RunEnd::InputFailed) {
        // Without a template no input was taken up: its one message says all there is.
        if (!ctx.failedInputs.empty())
            summarize(false);
        return kExitInputFailed; // no graph was drawn: nothing to save
    }
    if (end == RunEnd::Refused)
        return kExitOutputFailed; // nothing was written, as when an output is refused
    const std::string failures =
        failureLines(ctx, options.files.size(), options.keepGoing && end != RunEnd::NoOutputFolder,
                     end == RunEnd::Completed && wroteNothing(options.run, ctx));
    std::fwrite(failures.data(), 1, failures.size(), stderr);
    // A folder that takes no file was said once, before any input: nothing more to sum up.
    if (end != RunEnd::NoOutputFolder)
        summarize(false);
    if (!ctx.failedInputs.empty() || !rerun.changed.empty())
        return kExitInputFailed;
    return ctx.outputFailed() || manifestFailed ? kExitOutputFailed : kExitOk;
}
