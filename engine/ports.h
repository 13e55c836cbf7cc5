#pragma once

// Everything the engine needs of the outside, in one header. The window implements these ports
// with Qt, velmora-batch with stderr and its arguments, the tests with recorders:
//
//   MessagePort   shows a message and returns once it is dismissed     (platform/ports.h)
//   FilePort      every file operation, on locked descriptors          (platform/ports.h)
//   SettingsPort  the option fields, read anew when they are needed    (below)
//   FileListPort  the selection a run walks                            (below)
//   ProgressPort  between outputs: how far the run got, and Stop       (below, when it comes)
//   RecordPort    every input and output as the run goes: a record     (below)
//
// MessagePort and FilePort are defined in platform/ports.h, not here: the report writer, a layer
// below the engine, shows its messages and writes its file through them too, and a header of the
// engine is out of its reach. This header includes them, so an engine file includes this one.

#include "platform/ports.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// "Histgram" is the established spelling; it also names _histgram.txt. Keep it.
enum class RunMode { toGray, planeminimize, Histgram, CropImg };

// What a run does with an output whose final name holds a file already.
enum class ExistingOutputs {
    Replace, // written again in its place
    Skip,    // left as it is and counted as skipped: every output takes its name whole, so it is
             // whole, and a cut run resumes where it stopped
    Fail,    // the run writes nothing at all when any of its outputs' names holds a file
};

// The option fields' texts, as a user may type them: RunRequest::fromSettings() reads them as the
// window reads its fields (a text that is no whole number counts as 1). The engine itself takes
// a RunRequest; the window reads its fields by the rows of engine/run/settings.h.
struct RunSettings
{
    RunMode mode = RunMode::toGray;
    std::string Dir;
    std::string basename = "_output";
    std::string minimizescale = "2";
    std::string scalling = "1";
    std::string cropX = "80";
    std::string cropY = "60";
    std::string zoommax = "3";
    bool log = true;
    bool EndReport = true;
    // The number of the first output; the window always starts at 0. A batch split into shards
    // gives each shard the number of its first input, so the shards' names are one run's.
    std::uint64_t firstIndex = 0;
    // The tile pyramid's files for other programs (engine/pyramid_index.h): the tile index and
    // the descriptor; the viewer page, which implies them; the lowest level written, as text.
    bool index = false;
    bool viewer = false;
    std::string zoommin = "1";
    ExistingOutputs existing = ExistingOutputs::Replace;
    // Past an input that is refused (unreadable, of the wrong kind) to the next, as
    // velmora-batch --keep-going; off, the first such input ends the run.
    bool keepGoing = false;
    // The threads a run may use; 0 for as many as the process has processors.
    unsigned threads = 0;
};

struct RunRequest; // engine/run_request.h

// The window's fields, read anew at each moment the engine needs them, since the user may
// change them while an unowned message box is open during a run; every number read once, there.
struct SettingsPort
{
    virtual ~SettingsPort() = default;
    virtual RunRequest read() = 0;
};

// The index error of the file list, raised when a run asks past its last entry.
class ListIndexError : public std::out_of_range
{
public:
    explicit ListIndexError(int index);
};

// The selection a run walks.
struct FileListPort
{
    virtual ~FileListPort() = default;
    virtual int SelCount() = 0;
    // Throws ListIndexError for an index past the last entry.
    virtual bool Selected(int index) = 0;
    // Moves the cursor (focus entry); the selection stays.
    virtual void setItemIndex(int index) = 0;
    // The full path of the cursor entry, or empty when that entry is not selected.
    virtual std::string FileName() = 0;
    // The full paths of every selected entry: the inputs a run must never overwrite.
    virtual std::vector<std::string> selectedPaths() = 0;
};

// Where a run stands, as the progress port hears it.
struct RunProgress
{
    std::int64_t input = 0;  // inputs finished before the one in hand
    std::int64_t inputs = 0; // inputs selected, as the selection stands now
    std::string name;        // the path of the input in hand; empty before the first
    // Of the input in hand, for the tile pyramid: its whole grid is known before the first tile.
    std::uint64_t tiles = 0, tilesTotal = 0;
    std::uint64_t written = 0; // outputs of the run written whole so far
    std::uint64_t skipped = 0; // outputs left as they were (ExistingOutputs::Skip)

    // The share of the run done, whole inputs and the tiles of the one in hand, on a scale of
    // 0 to `whole`.
    double share(double whole = 1.0) const
    {
        if (inputs <= 0)
            return 0;
        double done = static_cast<double>(input);
        if (tilesTotal > 0)
            done += static_cast<double>(tiles) / static_cast<double>(tilesTotal);
        return std::clamp(whole * done / static_cast<double>(inputs), 0.0, whole);
    }
};

struct ProgressPort
{
    virtual ~ProgressPort() = default;
    // Called between outputs, never inside one. A stop is asked for through the run's one
    // StopRequest, never through this port.
    virtual void advance(const RunProgress& where) = 0;
};

// A message as the run showed it: what a record keeps of why something failed.
struct ShownMessage
{
    MessageId text = MessageId::Confirm;
    std::string caption;
    std::string detail; // the line under it: the file and why, or nothing
};

// Passes every message on to `out`, where there is one, and keeps the last: the message that
// says why an input failed, for the run's record and summary.
struct KeptMessage : MessagePort
{
    explicit KeptMessage(MessagePort* out = nullptr) : m_out(out) { }
    std::optional<ShownMessage> last;
    using MessagePort::show;
    void show(MessageId text, std::string_view caption, Owner owner, std::string_view detail) override
    {
        last = ShownMessage{ text, std::string(caption), std::string(detail) };
        if (m_out)
            m_out->show(text, caption, owner, detail);
    }

private:
    MessagePort* m_out;
};

// Told every input and output of a run as it goes, for a record of the run (velmora-batch
// --manifest). Each call comes after the message it follows has been shown.
struct RecordPort
{
    virtual ~RecordPort() = default;
    // The walk takes up an input, whose outputs are numbered `number`, before any of it is read.
    virtual void inputStarted(const std::string& path, std::uint64_t number) = 0;
    // The input is open and `held` read from its start: all of it, or less than its `size` when
    // the operation reads on in pieces.
    virtual void inputRead(FilePort& files, const FileHandle& file, std::span<const std::uint8_t> held,
                           std::uint64_t size) = 0;
    // The input's work is over; `failure` is the message that said why it could not be read or
    // was refused, none when its work went through. Outputs told after it and before the next
    // input belong to the whole run (the report, the graph).
    virtual void inputEnded(const ShownMessage* failure) = 0;
    // An output took its name holding `data`, all of it.
    virtual void outputWritten(const std::string& path, std::span<const std::uint8_t> data) = 0;
    // A piece of the output in hand went into its temporary file, the pieces in order; `first`
    // begins an output, dropping the pieces of one abandoned before.
    virtual void outputPiece(std::span<const std::uint8_t> data, bool first) = 0;
    // The output whose pieces were told took its name, holding them: what this run wrote, never
    // what the name holds later, which another process may have replaced meanwhile.
    virtual void outputWrittenInPieces(const std::string& path) = 0;
    // An output's final name held a file, which the run left as it is (ExistingOutputs::Skip).
    virtual void outputSkipped(const std::string& path) = 0;
    // An output was not made. `refused` when something that stays is in its way (an input of the
    // run, a read-only or busy file, the settings), rather than a write that failed; `why` is the
    // message that told it.
    virtual void outputFailed(const std::string& path, bool refused, const ShownMessage& why) = 0;
};

} // namespace velmora
