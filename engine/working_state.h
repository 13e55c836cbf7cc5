#pragma once

#include "engine/input/histogram_count.h"
#include "engine/ports.h"
#include "platform/bytes.h"
#include "report/ewrite.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What the engine works on, one input at a time. One instance lives as long as the program.
struct WorkingState
{
    Bytes InputImage; // the current input, byte for byte; empty between inputs
    std::uint32_t InputSize = 0;
    // Kept from the last input that passed its check, across runs.
    std::int32_t ImageWidth = 0, ImageHeight = 0;
    // 64-bit: a batch of large files passes 2^31 pixels of one value easily.
    std::array<std::uint64_t, 256> ColorNum{}; // summed over a run
    std::string StartDir;                      // the folder current when the program started; its template comes first
    // The folder of the running program, or empty: the installed template lies in
    // ../share/velmora from it, whatever the install prefix.
    std::string ProgramDir;
};

// A field's text as a whole number: an optional sign and decimal digits, spaces and tabs around
// them ignored, within 32 bits. Nothing for any other text, "+-1" and "1 000" included.
std::optional<std::int32_t> parseWholeNumber(std::string_view text);
// The same, with a text that is not a whole number counting as 1, as every field reads.
inline std::int32_t wholeNumber(std::string_view text) { return parseWholeNumber(text).value_or(1); }

// A request to end a run early, from a signal handler or the window's Stop alike: one token,
// so every piece of work asks the same question. The run asks between pieces of its work
// (inputs, outputs, pieces of a write) and ends at the first that sees it: the output in hand
// is abandoned, those already given their names stay.
class StopRequest
{
public:
    void request() noexcept { m_requested.store(true, std::memory_order_relaxed); }
    void clear() noexcept { m_requested.store(false, std::memory_order_relaxed); }
    bool requested() const noexcept { return m_requested.load(std::memory_order_relaxed); }

private:
    // Lock-free, so a signal handler may set it.
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> m_requested{ false };
};

// One histogram input's own counts, under its path as the run was given it.
struct HistogramColumn
{
    std::string input;
    PixelCounts counts;
};

struct RunContext;
class BandShare;
class ThreadBudget;

// An input worked on ahead of its turn, on one of the run's threads (engine/lanes.h). What its
// work would show, record, count or write is kept as steps, in order, and done on the run's own
// context once every input before it is done: a run on several threads makes the files, the
// messages and the record a run on one makes, in the same order, and nothing of an input after
// the one a run ends at.
class Lane
{
public:
    // One thing the input's work does to the outside, done on the run's context. False where that
    // work would have ended there: an output failed, a stop.
    using Step = std::function<bool(RunContext& run)>;

    virtual ~Lane() = default;
    // Keeps `step`, which holds `bytes` of data, for the input's turn. May wait while what the
    // run's lanes keep is over their bound. False once the input's work is given up: the steps
    // kept are dropped, and the work should end.
    virtual bool later(Step step, std::size_t bytes = 0) = 0;
    virtual bool givenUp() const = 0;
};

// What the operations reach of the outside for one run, and how the run's outputs fared.
struct RunContext : FailurePort
{
    RunContext(FilePort& files, MessagePort& messages, SettingsPort& settings);

    // The one way an output's failure is told: shows the message, then the run goes on and ends
    // with outputFailed() set. An input's refusal is no such failure: it ends the run instead.
    // The detail line names the file at `path` as the user knows it, from the start folder with
    // its folder in it (shownPath()), then `about` where the text does not say which output it
    // is, then the reason for `error`.
    void fail(MessageId text, std::string_view caption, Owner owner, const std::string& path, int error,
              std::string_view about);
    void fail(MessageId text, std::string_view caption, Owner owner, const std::string& path, int error) override
    {
        fail(text, caption, owner, path, error, {});
    }
    // For a failure that no call of the file layer gave: the detail line is given whole, or
    // there is none where the message is about no file.
    void fail(MessageId text, std::string_view caption, Owner owner, std::string_view detail = {});
    // An output at `path` not made: shown as fail() shows it, and told to the record with that
    // message. `refused` as RecordPort::outputFailed() has it.
    void failOutput(const std::string& path, bool refused, MessageId text, std::string_view caption, Owner owner,
                    int error, std::string_view about = {});
    void failOutput(const std::string& path, bool refused, MessageId text, std::string_view caption, Owner owner,
                    std::string_view detail);
    // Whether any output of the run failed to be made or written in full.
    bool outputFailed() const { return m_outputFailed; }

    // Tells the progress port where the run stands; false once a stop was asked for.
    bool advance();

    // Does `step`, a bool(RunContext&) of what an output does to the outside (takes its name,
    // counts, tells the record), on the run's context: now, or in the input's turn when this
    // context works ahead of the run, its lane keeping the step and the `bytes` it holds. False
    // where the input's work ends there.
    template <class Step> bool inTurn(Step&& step, std::size_t bytes = 0)
    {
        if (lane == nullptr)
            return step(*this);
        return lane->later(Lane::Step(std::forward<Step>(step)), bytes);
    }
    // Whether this context works ahead of the run's: its outputs' folders were made ready before.
    bool ahead() const { return lane != nullptr; }

    FilePort& files;
    MessagePort& messages;
    SettingsPort& settings;
    // Inputs of this run, selected at its start or read since: outputs never replace them.
    std::vector<FileId> inputs;
    // When set, an input that fails no longer ends the run: it is listed in failedInputs, its
    // number stays unused and the walk goes on.
    bool keepGoing = false;
    // The inputs that failed, each as its message's detail line: the file and why. Without
    // keepGoing the first ends the run, and is the only one.
    std::vector<std::string> failedInputs{};
    // Asked between pieces of work; none: the run is never stopped early.
    const StopRequest* stop = nullptr;
    // Whether a stopped run ends with the message saying where it got to: the window's Stop is
    // answered so; a signal's stop is told by whoever caught it.
    bool announceStop = false;
    // Told between outputs; none for a run nobody watches.
    ProgressPort* progress = nullptr;
    RunProgress where;          // kept up to date by the run and the operations
    std::uint64_t failures = 0; // outputs that failed to be made or written whole
    // Each of them as its message's detail line (the file and why), or its text without one.
    std::vector<std::string> failedOutputs{};
    // The folders outputs went into, each cleaned of killed runs' leftovers at the first.
    std::vector<std::string> outputFolders{};
    // The folders the pyramid viewer's library went into in this run: once each.
    std::vector<std::string> viewerFolders{};
    // Inputs whose work is done; where a stopped run got to.
    std::int32_t finished = 0;
    // Told every input and output as the run goes, when set.
    RecordPort* record = nullptr;
    // When set, every histogram input counted in full adds its own counts here, in the run's
    // order (velmora-batch --table); an input that fails adds nothing.
    std::vector<HistogramColumn>* histogramColumns = nullptr;
    // The folder the program started in, which paths in detail lines may be shown from: set by
    // the run.
    std::string startDir{};
    // The output folder of the input in hand, which paths in detail lines may be shown from:
    // set by the run at each input.
    std::string outputDir{};
    // Set by the window, whose boxes wait for the user, who may change the fields, the selection
    // or the files meanwhile: inputs worked on ahead are then worked on again after a box.
    bool boxesWait = false;
    // Messages shown through fail() and for inputs worked on ahead, so far.
    std::uint64_t messagesShown = 0;
    // Set on the context of an input worked on ahead of its turn: its failures, its progress and
    // its outputs then wait there as steps for the run's context.
    Lane* lane = nullptr;
    // On a lane's context, the run's context it works ahead of: outputs never replace its inputs.
    const RunContext* aheadOf = nullptr;
    // The threads the bands of a large output may be shared with, on the run's own context when
    // no input is worked on ahead; none: each output is made on its own thread alone.
    BandShare* bands = nullptr;
    // Every thread the run starts is taken from here; none: nothing starts one. RunBatch resolves
    // one from its first request where the caller gave none.
    ThreadBudget* threads = nullptr;

    bool stopping() const { return stop != nullptr && stop->requested(); }

    bool isInput(const std::string& path);
    bool isInput(const FileId& id) const;

    // The detail line fail() shows for a failure at `path` for `error`, from the start folder.
    std::string detailOf(const std::string& path, int error, std::string_view about = {});

private:
    bool m_outputFailed = false;
    std::vector<std::string> m_failedPaths; // counted once in `failures`, however often they fail
};

// `path` as the user would recognise it: relative to the output folder (while that folder
// exists: a missing one must show) or to the start folder, whichever is shorter, or as given.
std::string shownPath(FilePort& files, std::string_view path, std::string_view outputDir, std::string_view startDir);

} // namespace velmora
