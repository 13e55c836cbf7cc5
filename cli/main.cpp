// velmora-batch: the engine without a window. Every FILE is a selected entry; every message the
// window would show in a box is one line on stderr.

#include "cli/histogram_table.h"
#include "cli/manifest.h"
#include "cli/plan_output.h"
#include "cli/png_writer.h"
#include "cli/terminal_progress.h"
#include "engine/histogram.h"
#include "engine/image_canvas.h"
#include "engine/messages.h"
#include "engine/operations.h"
#include "engine/output_file.h"
#include "platform/posix_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0"
#endif

namespace {

using namespace velmora;

// In the order of GraphScale.
constexpr std::string_view kGraphScales[] = { "divisor", "fit", "log" };

constexpr int kExitOk = 0, kExitInputFailed = 1, kExitOutputFailed = 2, kExitUsage = 64, kExitSignal = 128;
// Far past any batch, and far enough from 2^64 that adding a run's count cannot wrap.
constexpr std::uint64_t kMaxFirstIndex = std::uint64_t(1) << 62;

constexpr const char* kUsage = R"(Usage: velmora-batch [OPTIONS] FILE...
Runs one of Velmora's operations over the FILEs, in the order given.

  --mode gray|reduce|histogram|tiles   operation (default gray)
  --output-dir DIR   folder for the outputs (default, or empty: the current folder)
  --basename NAME    start of every output name (default _output)
  --factor N         reduction factor (default 2)
  --scaling N        histogram bar divisor (default 1; with --graph, the graph's bars are
                     divided by it only when it is given)
  --crop-x N         tile width (default 80)
  --crop-y N         tile height (default 60)
  --zoom-max N       highest tile level (default 3)
  --first-index N    number the outputs from N (default 0): one shard of a larger batch
  --no-log           do not write _histgram.txt
  --graph FILE       save the histogram graph as a PNG picture
  --graph-scale divisor|fit|log
                     bar heights on that graph: count / scaling, cut at the top; the
                     tallest bar filling the graph; log(1 + count). Default: divisor with
                     --scaling, else fit
  --table FILE       save the histogram's counts per input as a tab-separated table
  --stats FILE       save the histogram's statistics per input and for the sum as a
                     tab-separated table ('-': standard output); see STATISTICS below
  --sum-tables       the FILEs are tables from --table: add them up into one histogram,
                     as one run over all their inputs would give (with --table, --graph,
                     --stats: those of the whole batch)
  --sync             flush every output to the disk before it takes its name
  --quiet            do not print the end-of-run message nor progress
  --progress         show progress also when stderr is not a terminal (a line a second)
  --keep-going       go on past an input that cannot be read or is of the wrong kind,
                     list every such input at the end and exit with 1
  --plan             print what the run would do, one line per input and output, and write
                     nothing; the exit status is the run's
  --summary          with --plan: only the lines of inputs and the totals
  --manifest FILE    write a tab-separated record of every input and output of the run,
                     with sizes and SHA-256, to FILE
  --verify FILE      check every output the manifest FILE records against the disk: one
                     line per missing or changed file; exit 0 when all match, 1 when not
  --rerun FILE       run again, with the options of the manifest FILE, only the inputs whose
                     outputs failed or are missing, giving the outputs the same names
  --help             show this help
  --version          show the version

The grayscale template BmpHeadBase.dat is read from the current folder; when that
holds none, the installed one is used (../share/velmora from this program's folder).
Every message is one line `CAPTION: TEXT`, with the file and the reason on an indented line
under it. Every output is written under a hidden temporary name and renamed when whole.
SIGINT, SIGTERM and SIGHUP stop the run at once: the output in hand is dropped.
With --manifest, the FILEs and outputs are recorded by their absolute paths.

STATISTICS: --stats writes a header row, file pixels min max mean std median mode p1 p5
p25 p75 p95 p99, then one row per input in run order (its path as given), then a row TOTAL
for the sum, fields separated by tabs. pixels: the pixels counted; min, max: the lowest and
highest value present; mean, std: the mean and the population standard deviation, in double
precision from the exact 64-bit counts, with 3 decimals; the p-th percentile: the smallest
value v whose cumulative count reaches p % of all pixels (the median is the 50th); mode: the
most frequent value, the lowest among ties. A histogram with no pixel has none of them: its
fields are empty.

Exit status: 0 all done; 1 the run ended at an input (with --keep-going: an input failed);
2 an output failed; 64 usage error; 128 + the signal number when a signal stopped the run
(130 for Ctrl-C).
)";

struct StderrMessages : MessagePort
{
    TerminalProgress* progress = nullptr; // its line is cleared before a message

    using MessagePort::show;
    void show(std::string_view text, std::string_view caption, Owner, std::string_view detail) override
    {
        if (progress)
            progress->erase();
        std::string line;
        line.append(caption).append(": ").append(text).push_back('\n');
        if (!detail.empty())
            line.append("  ").append(detail).push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
};

// Every FILE is selected, in the order given; the cursor is only ever moved onto a file.
class ArgumentList : public FileListPort
{
public:
    explicit ArgumentList(std::vector<std::string> paths) : m_paths(std::move(paths)) { }
    int SelCount() override { return static_cast<int>(m_paths.size()); }
    bool Selected(int index) override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= m_paths.size())
            throw ListIndexError(index);
        return true;
    }
    void setItemIndex(int index) override { m_cursor = index; }
    std::size_t cursor() const { return static_cast<std::size_t>(m_cursor); }
    std::string FileName() override { return m_paths.at(static_cast<std::size_t>(m_cursor)); }
    std::vector<std::string> selectedPaths() override { return m_paths; }

private:
    std::vector<std::string> m_paths;
    int m_cursor = 0;
};

struct FixedSettings : SettingsPort
{
    RunSettings settings;
    // With --rerun, each input's own number, by its place in the list: the run numbers the
    // inputs in hand from firstIndex on, so firstIndex is set to make the one in hand come out.
    std::vector<std::uint64_t> numbers;
    const ArgumentList* list = nullptr;
    RunSettings read() override
    {
        RunSettings s = settings;
        if (list && list->cursor() < numbers.size())
            s.firstIndex = numbers[list->cursor()] - list->cursor(); // numbers rise by 1 or more
        return s;
    }
};

struct Options
{
    RunSettings settings;
    std::vector<std::string> files;
    std::optional<std::string> graph;
    std::optional<GraphScale> graphScale;
    std::optional<std::string> table;
    std::optional<std::string> stats;
    bool scalingGiven = false; // without it, the graph is drawn to fit
    bool sumTables = false;
    bool quiet = false;
    bool keepGoing = false;
    bool sync = false;
    bool plan = false, summary = false;
    std::optional<std::string> manifest, verify, rerun;
    bool settingsGiven = false; // an option of those a manifest records for --rerun
    bool progress = false;
};

[[noreturn]] void usageError(const std::string& what)
{
    std::cerr << "velmora-batch: " << what << "\nTry 'velmora-batch --help' for more information.\n";
    std::exit(kExitUsage);
}

Options parse(int argc, char** argv)
{
    Options o;
    o.settings.Dir.clear(); // the current folder
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (filesOnly || arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "-") {
            if (arg.size() > 1 && arg[0] == '-' && !filesOnly)
                usageError("unknown option '" + arg + "'");
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            filesOnly = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc)
                usageError("option '" + arg + "' needs a value");
            return argv[++i];
        };
        const auto number = [&]() {
            std::string v = value();
            if (!parseWholeNumber(v))
                usageError("option '" + arg + "' needs a whole number, not '" + v + "'");
            return v;
        };
        const auto count = [&]() {
            const std::string v = value();
            std::uint64_t n = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n > kMaxFirstIndex)
                usageError("option '" + arg + "' needs a whole number from 0, not '" + v + "'");
            return n;
        };
        const auto flag = [&]() {
            if (inlineValue)
                usageError("option '" + arg + "' takes no value");
        };
        for (const char* setting :
             { "--mode", "--output-dir", "--basename", "--factor", "--scaling", "--crop-x", "--crop-y", "--zoom-max",
               "--first-index", "--no-log", "--graph", "--table", "--stats" })
            o.settingsGiven |= arg == setting;
        if (arg == "--mode") {
            const std::string m = value();
            if (m == "gray")
                o.settings.mode = RunMode::toGray;
            else if (m == "reduce")
                o.settings.mode = RunMode::planeminimize;
            else if (m == "histogram")
                o.settings.mode = RunMode::Histgram;
            else if (m == "tiles")
                o.settings.mode = RunMode::CropImg;
            else
                usageError("unknown mode '" + m + "' (gray, reduce, histogram or tiles)");
        } else if (arg == "--output-dir") {
            o.settings.Dir = value();
        } else if (arg == "--basename") {
            o.settings.basename = value();
        } else if (arg == "--factor") {
            o.settings.minimizescale = number();
        } else if (arg == "--scaling") {
            o.settings.scalling = number();
            o.scalingGiven = true;
        } else if (arg == "--crop-x") {
            o.settings.cropX = number();
        } else if (arg == "--crop-y") {
            o.settings.cropY = number();
        } else if (arg == "--zoom-max") {
            o.settings.zoommax = number();
        } else if (arg == "--first-index") {
            o.settings.firstIndex = count();
        } else if (arg == "--no-log") {
            flag();
            o.settings.log = false;
        } else if (arg == "--graph") {
            o.graph = value();
        } else if (arg == "--graph-scale") {
            const std::string s = value();
            const auto known = std::find(std::begin(kGraphScales), std::end(kGraphScales), s);
            if (known == std::end(kGraphScales))
                usageError("unknown graph scale '" + s + "' (divisor, fit or log)");
            o.graphScale = static_cast<GraphScale>(known - std::begin(kGraphScales));
        } else if (arg == "--table") {
            o.table = value();
        } else if (arg == "--stats") {
            o.stats = value();
        } else if (arg == "--sum-tables") {
            flag();
            o.sumTables = true;
        } else if (arg == "--keep-going") {
            flag();
            o.keepGoing = true;
        } else if (arg == "--sync") {
            flag();
            o.sync = true;
        } else if (arg == "--plan") {
            flag();
            o.plan = true;
        } else if (arg == "--summary") {
            flag();
            o.summary = true;
        } else if (arg == "--manifest") {
            o.manifest = value();
        } else if (arg == "--verify") {
            o.verify = value();
        } else if (arg == "--rerun") {
            o.rerun = value();
        } else if (arg == "--progress") {
            flag();
            o.progress = true;
        } else if (arg == "--quiet") {
            flag();
            o.quiet = true;
        } else if (arg == "--help") {
            std::cout << kUsage;
            std::exit(kExitOk);
        } else if (arg == "--version") {
            std::cout << "velmora-batch " VELMORA_VERSION "\n";
            std::exit(kExitOk);
        } else {
            usageError("unknown option '" + arg + "'");
        }
    }
    if (o.verify && (!o.files.empty() || o.settingsGiven || o.rerun || o.manifest || o.plan))
        usageError("option '--verify' takes no other option and no FILE");
    if (o.rerun && (o.settingsGiven || !o.files.empty() || o.plan))
        usageError("option '--rerun' takes the run's options and FILEs from the manifest");
    if (o.files.empty() && !o.verify && !o.rerun)
        usageError("no FILE given");
    if (o.summary && !o.plan)
        usageError("option '--summary' needs --plan");
    o.settings.EndReport = !o.quiet;
    return o;
}

std::string currentFolder()
{
    std::string dir(4096, '\0');
    while (::getcwd(dir.data(), dir.size()) == nullptr) {
        if (errno != ERANGE)
            return ".";
        dir.resize(dir.size() * 2);
    }
    dir.resize(std::strlen(dir.c_str()));
    return dir;
}

// The folder of this program's file, or empty when the system cannot tell.
std::string programFolder()
{
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : program.parent_path().string();
}

// The picture goes out under the rules of every output: an older file is replaced, an input of
// the run never.
void saveGraph(const ImageCanvas& graph, const std::string& path, RunContext& ctx)
{
    const std::optional<Bytes> png = encodePng(graph);
    if (!png) {
        ctx.fail(msg::kWriteFailed, msg::kWriteFailedCaption, Owner::None, path + ": the picture could not be encoded");
        if (ctx.record)
            ctx.record->outputFailed(path, false);
        return;
    }
    OutputFile out(ctx, path, msg::kCannotOpenGraph);
    if (out.write(*png))
        out.commit();
}

// The run's settings as options, as --rerun gives them again: folders absolute, so that a rerun
// from any folder writes the same files.
std::vector<std::string> manifestOptions(const Options& o, const std::string& startDir)
{
    const RunSettings& s = o.settings;
    const char* const modes[] = { "gray", "reduce", "histogram", "tiles" };
    std::vector<std::string> out = { "--mode",       modes[static_cast<int>(s.mode)],
                                     "--output-dir", absolutePath(startDir, s.Dir),
                                     "--basename",   s.basename,
                                     "--factor",     s.minimizescale,
                                     "--scaling",    s.scalling,
                                     "--crop-x",     s.cropX,
                                     "--crop-y",     s.cropY,
                                     "--zoom-max",   s.zoommax };
    if (!s.log)
        out.push_back("--no-log");
    if (o.graph)
        out.insert(out.end(), { "--graph", absolutePath(startDir, *o.graph) });
    if (o.graphScale)
        out.insert(out.end(), { "--graph-scale", std::string(kGraphScales[static_cast<std::size_t>(*o.graphScale)]) });
    if (o.table)
        out.insert(out.end(), { "--table", absolutePath(startDir, *o.table) });
    if (o.stats)
        out.insert(out.end(), { "--stats", *o.stats == "-" ? *o.stats : absolutePath(startDir, *o.stats) });
    if (o.keepGoing)
        out.push_back("--keep-going");
    return out;
}

// An input --rerun leaves out: it changed since the manifest was written.
struct ChangedInput
{
    std::string path, sha, why;
    std::uint64_t number = 0;
};

// Turns `o` into the rerun its manifest calls for: the manifest's options and the inputs to run
// again, with their numbers. Inputs whose SHA-256 is no longer the recorded one are left out,
// each said on a line of its own, and listed in `changed`. Exits with 2 when the manifest
// cannot be read.
void prepareRerun(Options& o, FilePort& files, std::vector<std::uint64_t>& numbers, std::vector<ChangedInput>& changed)
{
    const ManifestRead read = readManifest(*o.rerun);
    if (read.fault) {
        std::cerr << read.faultText(*o.rerun) << "\n";
        std::exit(kExitOutputFailed);
    }
    const RerunPlan plan = rerunPlan(files, read.rows);
    std::vector<char*> argv = { const_cast<char*>("velmora-batch") };
    for (const std::string& option : plan.options)
        argv.push_back(const_cast<char*>(option.c_str()));
    argv.push_back(const_cast<char*>("--"));
    argv.push_back(const_cast<char*>("-")); // stands in for the FILEs, which parse() wants
    Options again = parse(static_cast<int>(argv.size()), argv.data());
    again.files.clear();
    Sha256 sha;
    // An input given many times is hashed once: a manifest of a million rows over five inputs
    // costs five digests, not a million.
    std::map<std::string, std::optional<std::pair<std::uint64_t, std::string>>> digests;
    for (const RerunPlan::Input& input : plan.inputs) {
        // One that cannot be read now is run all the same: the run says why it fails.
        if (!input.sha.empty() && !digests.contains(input.path))
            digests[input.path] = fileDigest(files, sha, input.path);
        const auto now = input.sha.empty() ? std::nullopt : digests[input.path];
        if (now && now->second != input.sha) {
            const std::string why = input.path
                + " has changed since the manifest was written (its SHA-256 "
                  "differs): not run again";
            std::cerr << "velmora-batch: " << why << "\n";
            changed.push_back({ input.path, input.sha, why, input.number });
            continue;
        }
        again.files.push_back(input.path);
        numbers.push_back(input.number);
    }
    again.keepGoing |= o.keepGoing;
    again.quiet = o.quiet;
    again.settings.EndReport = !o.quiet;
    again.sync = o.sync;
    again.manifest = o.manifest;
    again.rerun = o.rerun;
    o = std::move(again);
}

// Set by the first of SIGINT, SIGTERM and SIGHUP; the run hears it through the stop request.
StopRequest g_stop;
volatile std::sig_atomic_t g_signal = 0;

extern "C" void onStopSignal(int signal)
{
    if (g_signal == 0)
        g_signal = signal;
    g_stop.request();
}

void stopOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted: a read or write in progress completes, and the run stops right after it.
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

std::string signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return "signal " + std::to_string(signal);
}

} // namespace

int main(int argc, char** argv)
{
    Options options = parse(argc, argv);
    if (options.verify)
        return verifyManifest(*options.verify);
    PosixFiles files(options.sync);
    std::vector<std::uint64_t> numbers; // with --rerun: the number of each input
    std::vector<ChangedInput> changed;
    if (options.rerun)
        prepareRerun(options, files, numbers, changed);
    if (options.graph && options.settings.mode != RunMode::Histgram)
        usageError("option '--graph' needs --mode histogram");
    if (options.graphScale && !options.graph)
        usageError("option '--graph-scale' needs --graph");
    if (options.table && options.settings.mode != RunMode::Histgram)
        usageError("option '--table' needs --mode histogram");
    if (options.stats && options.settings.mode != RunMode::Histgram)
        usageError("option '--stats' needs --mode histogram");
    // A divisor of 1 draws a solid wall for any picture of more than a few hundred pixels a
    // value: without a divisor asked for, the graph is fitted, and a manifest records which.
    if (options.graph && !options.graphScale)
        options.graphScale = options.scalingGiven ? GraphScale::Divisor : GraphScale::Fit;
    if (options.sumTables && options.settings.mode != RunMode::Histgram)
        usageError("option '--sum-tables' needs --mode histogram");
    // Tables hold counts, not the inputs a plan, a manifest or a rerun speaks of.
    for (const auto& [given, name] : { std::pair{ options.plan, "--plan" },
                                       { bool(options.manifest), "--manifest" },
                                       { bool(options.rerun), "--rerun" } })
        if (options.sumTables && given)
            usageError(std::string("option '") + name + "' does not go with --sum-tables");

    stopOnSignals();
    if (options.plan) {
        const PlanRequest request{ options.settings, options.files,     currentFolder(), programFolder(),
                                   options.graph,    options.keepGoing, options.table };
        return printPlan(request, options.summary);
    }

    // A reader of stderr that quits (`2>&1 | head`) must not kill the run half way, its
    // manifest unwritten and its temporary file left: a write to the closed pipe fails with
    // EPIPE instead, and the run goes on and ends as it would, saying nothing more. --plan and
    // --verify above keep the default: their output on stdout is all they make.
    std::signal(SIGPIPE, SIG_IGN);
    WorkingState ws;
    ws.StartDir = currentFolder();
    ws.ProgramDir = programFolder();
    StderrMessages messages;
    ArgumentList list(options.files);
    FixedSettings settings;
    settings.settings = options.settings;
    settings.numbers = numbers;
    settings.list = &list;
    // The inputs in the run's order, with the numbers of their outputs.
    std::vector<std::pair<std::string, std::uint64_t>> inputs;
    for (std::size_t i = 0; i < options.files.size(); ++i)
        inputs.emplace_back(options.files[i], options.rerun ? numbers[i] : options.settings.firstIndex + i);

    std::optional<ManifestRecorder> manifest;
    if (options.manifest) {
        manifest.emplace(files, messages, *options.manifest, ws.StartDir);
        if (!manifest->open(manifestOptions(options, ws.StartDir))) {
            std::cerr << "velmora-batch: cannot write the manifest " << *options.manifest << ": " << manifest->why()
                      << "\n";
            return kExitOutputFailed;
        }
        for (const ChangedInput& c : changed)
            manifest->skipped(c.path, c.number, c.sha, c.why);
    }
    if (options.rerun && options.files.empty()) {
        if (!options.quiet)
            std::cerr << "velmora-batch: no input of " << *options.rerun << " is to be run again\n";
        const bool recorded = !manifest || manifest->finish(inputs, {});
        return !changed.empty() ? kExitInputFailed : recorded ? kExitOk : kExitOutputFailed;
    }
    RunContext ctx(files, manifest ? static_cast<MessagePort&>(*manifest) : messages, settings);
    ctx.keepGoing = options.keepGoing;
    ctx.stop = &g_stop;
    ctx.startDir = ws.StartDir; // also for --sum-tables, which is no RunBatch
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
    if (end == RunEnd::Completed && graph)
        saveGraph(*graph, *options.graph, ctx);
    if (end == RunEnd::Completed && options.table)
        saveHistogramTable(ctx, *options.table, columns);
    if (end == RunEnd::Completed && options.stats)
        saveHistogramStats(ctx, *options.stats, columns, ws.ColorNum);
    // The names given so far are made to last too, when asked, however the run ended.
    if (const std::optional<std::string> folder = files.syncFolders();
        folder && end == RunEnd::Completed && !ctx.outputFailed())
        ctx.fail(msg::kWriteFailed, msg::kWriteFailedCaption, Owner::None,
                 (folder->empty() ? "." : *folder) + ": " + reasonText(files.lastError()));
    // Written however the run ended: a rerun takes up what is not written.
    const bool manifestFailed = manifest && !manifest->finish(inputs, ctx.inputs);
    if (manifestFailed)
        std::cerr << "velmora-batch: the manifest " << *options.manifest
                  << " could not be written whole: " << manifest->why() << "\n";
    if (end == RunEnd::Stopped || g_stop.requested()) {
        const int signal = g_signal;
        std::cerr << "velmora-batch: stopped by " << signalName(signal) << " after " << ctx.finished << " of "
                  << options.files.size() << " inputs\n";
        return kExitSignal + signal;
    }
    if (end == RunEnd::InputFailed)
        return kExitInputFailed; // no graph was drawn: nothing to save
    if (!ctx.failedInputs.empty()) {
        std::string failures = "velmora-batch: " + std::to_string(ctx.failedInputs.size()) + " of "
            + std::to_string(options.files.size()) + " inputs failed:\n";
        for (const std::string& line : ctx.failedInputs)
            failures.append("  ").append(line).push_back('\n');
        std::fwrite(failures.data(), 1, failures.size(), stderr);
        return kExitInputFailed;
    }
    if (!changed.empty())
        return kExitInputFailed;
    return ctx.outputFailed() || manifestFailed ? kExitOutputFailed : kExitOk;
}
