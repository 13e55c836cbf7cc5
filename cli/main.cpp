// velmora-batch: the engine without a window. Every FILE is a selected entry; every message the
// window would show in a box is one line on stderr.

#include "cli/plan_output.h"
#include "cli/png_writer.h"
#include "engine/histogram.h"
#include "engine/image_canvas.h"
#include "engine/messages.h"
#include "engine/operations.h"
#include "engine/output_file.h"
#include "platform/posix_files.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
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
// Far past any batch, and far enough from 2^64 that adding a run's count cannot wrap.
constexpr std::uint64_t kMaxFirstIndex = std::uint64_t(1) << 62;

constexpr const char* kUsage = R"(Usage: velmora-batch [OPTIONS] FILE...
Runs one of Velmora's operations over the FILEs, in the order given.

  --mode gray|reduce|histogram|tiles   operation (default gray)
  --output-dir DIR   folder for the outputs (default, or empty: the current folder)
  --basename NAME    start of every output name (default _output)
  --factor N         reduction factor (default 2)
  --scaling N        histogram bar divisor (default 1)
  --crop-x N         tile width (default 80)
  --crop-y N         tile height (default 60)
  --zoom-max N       highest tile level (default 3)
  --first-index N    number the outputs from N (default 0): one shard of a larger batch
  --no-log           do not write _histgram.txt
  --graph FILE       save the histogram graph as a PNG picture
  --sync             flush every output to the disk before it takes its name
  --quiet            do not print the end-of-run message
  --keep-going       go on past an input that cannot be read or is of the wrong kind,
                     list every such input at the end and exit with 1
  --plan             print what the run would do, one line per input and output, and write
                     nothing; the exit status is the run's
  --summary          with --plan: only the lines of inputs and the totals
  --help             show this help
  --version          show the version

The grayscale template BmpHeadBase.dat is read from the current folder; when that
holds none, the installed one is used (../share/velmora from this program's folder).
Every message is one line `CAPTION: TEXT`, with the file and the reason on an indented line
under it. Every output is written under a hidden temporary name and renamed when whole.
SIGINT, SIGTERM and SIGHUP stop the run at once: the output in hand is dropped.
Exit status: 0 all done; 1 the run ended at an input (with --keep-going: an input failed);
2 an output failed; 64 usage error; 128 + the signal number when a signal stopped the run
(130 for Ctrl-C).
)";

struct StderrMessages : MessagePort
{
    using MessagePort::show;
    void show(std::string_view text, std::string_view caption, Owner, std::string_view detail) override
    {
        std::string line;
        line.append(caption).append(": ").append(text).push_back('\n');
        if (!detail.empty())
            line.append("  ").append(detail).push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
};

struct FixedSettings : SettingsPort
{
    RunSettings settings;
    RunSettings read() override { return settings; }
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
    std::string FileName() override { return m_paths.at(static_cast<std::size_t>(m_cursor)); }
    std::vector<std::string> selectedPaths() override { return m_paths; }

private:
    std::vector<std::string> m_paths;
    int m_cursor = 0;
};

struct Options
{
    RunSettings settings;
    std::vector<std::string> files;
    std::optional<std::string> graph;
    bool quiet = false;
    bool keepGoing = false;
    bool sync = false;
    bool plan = false, summary = false;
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
    if (o.files.empty())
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
        ctx.fail(msg::kWriteFailed, msg::kWriteFailedCaption, Owner::None);
        return;
    }
    OutputFile out(ctx, path, msg::kCannotOpenGraph);
    if (out.write(*png))
        out.commit();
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
    if (options.graph && options.settings.mode != RunMode::Histgram)
        usageError("option '--graph' needs --mode histogram");

    stopOnSignals();
    if (options.plan) {
        const PlanRequest request{ options.settings, options.files, currentFolder(),
                                   programFolder(),  options.graph, options.keepGoing };
        return printPlan(request, options.summary);
    }

    WorkingState ws;
    ws.StartDir = currentFolder();
    ws.ProgramDir = programFolder();
    PosixFiles files(options.sync);
    StderrMessages messages;
    FixedSettings settings;
    settings.settings = options.settings;
    RunContext ctx(files, messages, settings);
    ctx.keepGoing = options.keepGoing;
    ctx.stop = &g_stop;
    ArgumentList list(options.files);

    std::optional<ImageCanvas> graph; // drawn on only when it is to be saved
    if (options.graph)
        graph.emplace(kGraphWidth, kGraphHeight);
    const RunEnd end = RunBatch(ws, ctx, list, graph ? &*graph : nullptr);
    if (end == RunEnd::Completed && graph)
        saveGraph(*graph, *options.graph, ctx);
    // The names given so far are made to last too, when asked, however the run ended.
    if (!files.syncFolders() && end == RunEnd::Completed && !ctx.outputFailed())
        ctx.fail(msg::kWriteFailed, msg::kWriteFailedCaption, Owner::None);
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
    return ctx.outputFailed() ? kExitOutputFailed : kExitOk;
}
