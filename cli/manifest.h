#pragma once

#include "engine/ports.h"
#include "engine/threads/worker.h"
#include "platform/posix_files.h"
#include "platform/sha256.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// One row of a manifest: an output with the input that made it, an input that made none, an
// output of the whole run (no input), or the run's options. Empty fields stand for what is not
// known: an input never read, an output never made.
struct ManifestRow
{
    std::string input, inputSize, inputSha, output, outputSize, outputSha, status, message;
    std::string number; // the number the input's outputs are named with; empty for no input
};

// The header row, tab-separated.
inline constexpr const char* kManifestHeader =
    "input\tinput size\tinput sha256\toutput\toutput size\toutput sha256\tstatus\tmessage\tnumber";
// The status of the row that holds the run's options, tab-separated in its message field.
inline constexpr const char* kOptionsStatus = "options";

// `path` from the start folder `startDir` as an absolute path, "." and empty parts dropped.
std::string absolutePath(const std::string& startDir, const std::string& path);

// Records a run as it goes into a manifest written under a hidden temporary name beside it and
// given its name in finish(), whole: a stop, a full disk or a crash never leaves a cut
// manifest. A row that failed holds the message that said why. Paths are recorded absolute,
// from `startDir`. With a thread of the run's budget `threads`, taken at the start and kept for
// the run, it hashes copies of what the run hands over and writes the rows, in the run's order,
// while the run goes on; without one the run's own thread does.
class ManifestRecorder : public RecordPort
{
public:
    ManifestRecorder(FilePort& files, std::string path, std::string startDir, ThreadBudget& threads);
    ManifestRecorder(const ManifestRecorder&) = delete;
    ManifestRecorder& operator=(const ManifestRecorder&) = delete;
    ~ManifestRecorder() override;

    // Makes the temporary file and writes the header and the options row. False when the file
    // cannot be made; why() says why.
    bool open(const std::vector<std::string>& options);
    // The row of an input that gets no turn: `why` is its message, the status "not reached" when
    // empty, else "refused".
    void skipped(const std::string& path, std::uint64_t number, const std::string& inputSha, const std::string& why);
    // Closes the row of an input the run stopped in, then gives the rows of the inputs of `all`
    // (path and number, in the run's order) the walk never took up, and the manifest its name,
    // keeping the files `keep`. False when it cannot be written whole: nothing is left under
    // either name then, and why() says why.
    bool finish(const std::vector<std::pair<std::string, std::uint64_t>>& all, std::span<const FileId> keep);
    // Rows of an earlier manifest that finish() writes after the run's own: the rerun's record
    // keeps what it did not redo. A row of an output of the whole run is left out when this run
    // recorded that output itself.
    void carry(std::vector<ManifestRow> rows) { m_carried = std::move(rows); }
    // Why open() or finish() failed, in plain words.
    const std::string& why() const { return m_why; }

    void inputStarted(const std::string& path, std::uint64_t number) override;
    void inputRead(FilePort& files, const FileHandle& file, std::span<const std::uint8_t> held,
                   std::uint64_t size) override;
    void inputEnded(const ShownMessage* failure) override;
    void outputWritten(const std::string& path, std::span<const std::uint8_t> data) override;
    void outputPiece(std::span<const std::uint8_t> data, bool first) override;
    void outputWrittenInPieces(const std::string& path) override;
    void outputSkipped(const std::string& path) override;
    void outputFailed(const std::string& path, bool refused, const ShownMessage& why) override;

private:
    struct InputColumns
    {
        std::string path, size, sha, number;
        std::string form{}; // of an input decoded from another form, the message of its written rows
    };
    // Runs `job` on the hashing thread, after every job posted before it, or here when there is
    // none. `bytes` is what the job holds copied.
    void post(std::function<void()> job, std::size_t bytes = 0);
    // A row, of the input in hand when the walk is in one.
    void postRow(std::string output, std::string size, std::string sha, std::string_view status, std::string message);
    // The hashing thread's side: it alone touches the members below m_worker while jobs run.
    void row(bool ofInput, const std::string& output, const std::string& size, const std::string& sha,
             std::string_view status, const std::string& message);
    void flush();

    FilePort& m_files;
    std::string m_path, m_startDir;
    Sha256 m_ownSha;           // for what is hashed on the run's thread: a file read in pieces
    bool m_inInput = false;    // the walk is in an input
    std::size_t m_started = 0; // inputs the walk took up
    std::size_t m_rowsOfInput = 0;
    std::atomic<std::size_t> m_queued{ 0 }; // bytes copied into jobs not yet run

    std::unique_ptr<Worker> m_worker;
    Sha256 m_sha;
    Sha256 m_pieceSha; // the output in hand, fed a piece at a time as it is written
    std::uint64_t m_pieceBytes = 0;
    bool m_piecesOpen = false; // m_pieceSha holds pieces not yet taken
    InputColumns m_input;
    NameLock m_nameLock; // taken in open(), held until the recorder goes
    TempFile m_temp;
    std::string m_buffer; // rows on their way to the file, a mebibyte at a time
    bool m_writeFailed = false;
    std::string m_why;
    std::vector<ManifestRow> m_carried;
    std::set<std::string> m_runOutputs; // outputs of the whole run recorded, by the hashing thread
};

// A manifest read whole, or why it cannot be taken up: the line (0 for the file as a whole) and
// the cause.
struct ManifestRead
{
    std::vector<ManifestRow> rows;
    struct Fault
    {
        std::size_t line = 0;
        std::string what;
    };
    std::optional<Fault> fault;
    // "PATH:LINE: cause", as velmora-batch says it.
    std::string faultText(const std::string& path) const;
};

// The rows of the manifest at `path`, read strictly: a row velmora-batch would not write (a
// field that is no size, SHA-256, absolute path or output number, an unknown status, two inputs
// under one number, an option a manifest never records, an escape never written) refuses the
// whole file.
ManifestRead readManifest(const std::string& path);

// The size and SHA-256 of the file `path` names now, or nothing when it cannot be read.
FileResult<std::pair<std::uint64_t, std::string>> fileDigest(FilePort& files, Sha256& sha, const std::string& path);

// Checks every output a manifest says was written against the disk: one line on stdout per
// missing or changed file, `missing` or `changed`, a tab and the path. 0 when all match, 1
// when one does not, 2 when the manifest cannot be read.
int verifyManifest(const std::string& path);

// What a manifest says its run left to do: every input, in the run's order, each with its
// number and whether it is to be run again (a row that is not written, or a written output
// missing now); and whether an output of the whole run (the report, the graph, the table) is.
// `options` is the run's. --rerun decides from it what runs (rerun.h).
struct RerunPlan
{
    std::vector<std::string> options;
    struct Input
    {
        std::string_view path, sha; // in the rows the plan was made from, which outlive it
        std::uint64_t number = 0;
        bool again = false;
    };
    std::vector<Input> inputs;
    bool runOutputAgain = false;
    std::set<std::string> runOutputsWritten; // outputs of the whole run with a written row
};
RerunPlan rerunPlan(FilePort& files, const std::vector<ManifestRow>& rows);

// A row as a line of a manifest, its line break included.
std::string manifestLine(const ManifestRow& row);

} // namespace velmora
