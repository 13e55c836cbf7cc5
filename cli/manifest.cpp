/*
 * Records a run as tab-separated rows of inputs and outputs with their sizes and SHA-256, and
 * reads such a record back to check the outputs or to plan what to run again. During a run the
 * recorder's calls become jobs that rely on running in posting order, on a worker thread or at
 * once in the caller. The jobs own the row buffer, the current input's columns and the hash
 * states, while the flags and counts of inputs and rows stay with the caller. The record is opened
 * first, each input's outputs are reported between its start and its end, and finishing gives the
 * temporary file its final name. The reader refuses a record with any fault, and the check and the
 * rerun plan build on what it let through.
 */
#include "cli/manifest.h"

#include "cli/options.h"
#include "engine/input/bmp_decode.h"
#include "platform/escapes.h"
#include "platform/line_reader.h"
#include "platform/messages.h"
#include "platform/posix_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>
#include <unordered_map>

namespace velmora {

namespace {

    // Rows gather in memory until there is 1 MiB of them, so that a run of many small images does
    // not make one write for each row.
    constexpr std::size_t kFlushAt = std::size_t(1) << 20;
    // Bytes that may wait in posted jobs. The test comes before a new job is added, so one job can
    // overshoot: with 60 MiB waiting, a job of 50 MiB still goes in, and the next post waits for
    // the queue to empty.
    constexpr std::size_t kMaxQueued = std::size_t(64) << 20;

    // Decides the status inputEnded records: "failed" where this is true, "refused" for every
    // other message.
    bool isInputFailure(MessageId text)
    {
        // Not read at all, as against read and refused for its kind or its layout.
        return text == MessageId::CannotOpenInput || text == MessageId::ReadFailed
            || text == MessageId::CannotOpenTemplate;
    }

} // namespace

// Works on the text alone and asks the file system nothing. With "/work" as the start folder,
// "a//./b/" becomes "/work/a/b", and an empty path gives "/work" itself. A ".." is kept as it
// stands, since dropping it together with the name before it could lead elsewhere when that name
// is a symbolic link.
std::string absolutePath(const std::string& startDir, const std::string& path)
{
    std::string out = path.starts_with('/') ? std::string() : startDir;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        if (part.empty() || part == ".")
            continue;
        // A start folder of "/" already ends in the separator: "a" becomes "/a" there, not "//a".
        if (out.empty() || out.back() != '/')
            out += '/';
        out.append(part);
    }
    return out.empty() ? "/" : out;
}

// Size and SHA-256 of the file as it is now, or the error of the first step that failed.
// verifyManifest tells a missing file from a changed one by that error, so it must be passed on as
// it came.
FileResult<std::pair<std::uint64_t, std::string>> fileDigest(FilePort& files, Sha256& sha, const std::string& path)
{
    using Digest = FileResult<std::pair<std::uint64_t, std::string>>;
    const FileResult<FileHandle> file = files.openRead(path);
    if (!file)
        return Digest::failure(file.error);
    const FileResult<std::uint64_t> size = files.size(*file);
    if (!size)
        return Digest::failure(size.error);
    const FileResult<std::string> digest = sha.ofFile(files, *file, *size);
    if (!digest)
        return Digest::failure(digest.error);
    return std::make_pair(*size, *digest);
}

ManifestRecorder::ManifestRecorder(FilePort& files, std::string path, std::string startDir, ThreadBudget& threads)
    : m_files(files)
    , m_path(std::move(path))
    , m_startDir(std::move(startDir))
    , m_worker(Worker::start(threads)) // none to be had: this one hashes too
{
}

// The wait comes first because queued jobs use this object's members and may still write to the
// temporary file. A run that ends before finish then drops that file instead of leaving it behind.
ManifestRecorder::~ManifestRecorder()
{
    if (m_worker)
        m_worker->wait();
    if (m_temp)
        m_files.discard(m_temp);
}

// `bytes` is the weight of the data the job carries, or of the file it is to read. Without a
// worker the job has ended when this returns. With one it may run much later, so a job must own
// what it needs and must not read the members that the calling thread changes.
void ManifestRecorder::post(std::function<void()> job, std::size_t bytes)
{
    if (!m_worker) {
        job();
        return;
    }
    // Copies wait in the queue: held to a bound, so a run of large files cannot pile them up.
    if (m_queued.load(std::memory_order_relaxed) > kMaxQueued)
        m_worker->wait();
    // Counted before the job is handed over: the worker could otherwise subtract first and take
    // the counter below zero. Relaxed order is enough, as the counter only limits memory and
    // guards no other data.
    m_queued.fetch_add(bytes, std::memory_order_relaxed);
    m_worker->post([this, job = std::move(job), bytes] {
        job();
        m_queued.fetch_sub(bytes, std::memory_order_relaxed);
    });
}

// Comes before any job is posted, which is why it can write to m_buffer from the calling thread.
// On false, m_why holds the cause for the caller to print.
bool ManifestRecorder::open(const std::vector<std::string>& options)
{
    m_files.removeLeftovers(folderOf(m_path));
    // Two runs given one manifest would each write a whole record and the second replace the
    // first: the second refuses at its start instead.
    m_nameLock = NameLock::take(m_path);
    if (!m_nameLock) {
        m_why = englishReasonText(m_nameLock.error());
        return false;
    }
    m_temp = m_files.createTemp(m_path);
    if (!m_temp) {
        m_why = englishReasonText(m_temp.error);
        return false;
    }
    m_buffer.append(kManifestHeader).push_back('\n');
    // Each option escaped, then the tab-separated list as one field: a tab in a value survives.
    std::string joined;
    for (const std::string& option : options) {
        if (!joined.empty())
            joined.push_back('\t');
        joined.append(escapeField(option));
    }
    // Six tabs leave the three input fields and the three output fields empty, so the status is
    // field 7 and the options are field 8. The tab after them leaves the number empty, which makes
    // the 9 fields readRow asks for.
    m_buffer.append("\t\t\t\t\t\t").append(kOptionsStatus).append("\t").append(escapeField(joined)).append("\t\n");
    return true;
}

// The first failed write is remembered and stops later ones, so m_why keeps the first cause and
// finish can report it. The buffer is emptied even then, or it would grow for the rest of the run.
void ManifestRecorder::flush()
{
    if (!m_temp || m_buffer.empty())
        return;
    if (!m_writeFailed) {
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(m_buffer.data()), m_buffer.size());
        if (const FileStatus written = m_files.write(m_temp.file, bytes); !written) {
            m_writeFailed = true;
            m_why = englishReasonText(written.error);
        }
    }
    m_buffer.clear();
}

// Runs inside a job, where m_input holds the columns of the input that was current when the job
// was posted. `ofInput` is false for an output of the whole run, such as a report, whose input
// fields and number stay empty.
void ManifestRecorder::row(bool ofInput, const std::string& output, const std::string& size, const std::string& sha,
                           std::string_view status, const std::string& message)
{
    if (ofInput)
        m_buffer.append(escapeField(m_input.path)).append("\t").append(m_input.size).append("\t").append(m_input.sha);
    else
        m_buffer.append("\t\t");
    // Remembered for finish, which leaves out an earlier run's row for the same output.
    if (!ofInput && !output.empty())
        m_runOutputs.insert(output);
    m_buffer.append("\t").append(escapeField(output)).append("\t").append(size).append("\t").append(sha);
    // A written row has no message of its own: an input's form says what was decoded.
    const bool written = ofInput && message.empty() && status == "written";
    m_buffer.append("\t")
        .append(status)
        .append("\t")
        .append(escapeField(written ? m_input.form : message))
        .append("\t");
    // An empty number is what later tells a run's own output from an input's: finish and rerunPlan
    // both go by it.
    if (ofInput)
        m_buffer.append(m_input.number);
    m_buffer.push_back('\n');
    if (m_buffer.size() >= kFlushAt)
        flush();
}

// The status is kept as a view until the job runs, so it must point to text that outlives the job;
// the callers pass string literals.
void ManifestRecorder::postRow(std::string output, std::string size, std::string sha, std::string_view status,
                               std::string message)
{
    // Read now and not in the job: by the time the job runs, the calling thread may have ended
    // this input or begun the next.
    const bool ofInput = m_inInput;
    m_rowsOfInput += ofInput;
    post([this, ofInput, output = std::move(output), size = std::move(size), sha = std::move(sha), status,
          message = std::move(message)] { row(ofInput, output, size, sha, status, message); });
}

// Inputs must start in the order of the list given to finish, which takes the first m_started of
// them as dealt with.
void ManifestRecorder::inputStarted(const std::string& path, std::uint64_t number)
{
    m_inInput = true;
    ++m_started;
    m_rowsOfInput = 0;
    // Replaces the columns whole, so that no size, SHA-256 or form of the previous input shows up
    // in this one's rows.
    post([this, input = InputColumns{ absolutePath(m_startDir, path), {}, {}, std::to_string(number) }] {
        m_input = input;
    });
}

// `held` is what has been read so far, perhaps only the beginning of the file. It belongs to the
// caller, so the form is worked out before this returns and the bytes are copied for the job.
// Outputs reported later find the size and SHA-256 in place, because their jobs come after this
// one.
void ManifestRecorder::inputRead(FilePort& files, const FileHandle& file, std::span<const std::uint8_t> held,
                                 std::uint64_t size)
{
    post([this, form = storedFormText(held)] { m_input.form = form; });
    if (held.size() == size) {
        post(
            [this, bytes = Bytes(held.begin(), held.end())] {
                m_input.size = std::to_string(bytes.size());
                m_input.sha = m_sha.of(bytes);
            },
            held.size());
        return;
    }
    // Read on in bands by the operation, never held whole. With a hashing thread, that thread
    // reads it through a handle of its own while the operation goes on; the queue's bound
    // counts such a file's size, so few handles wait at once.
    if (m_worker) {
        // The operation may close its handle before the job runs, so the job gets a descriptor of
        // its own. When none can be had, the file is hashed below in the calling thread.
        if (const int fd = ::dup(file.fd()); fd >= 0) {
            // std::function needs a job that can be copied; a shared handle allows that and stays
            // alive as long as the job does.
            auto own = std::make_shared<FileHandle>(fd);
            post(
                [this, &files, own, size] {
                    m_input.size = std::to_string(size);
                    m_input.sha = m_sha.ofFile(files, *own, size).value;
                },
                static_cast<std::size_t>(size));
            return;
        }
    }
    // The capture is evaluated here, before the job is posted, so the hashing happens in the
    // calling thread. It uses m_ownSha because the worker may be in the middle of another file
    // with m_sha.
    post([this, size = std::to_string(size), sha = m_ownSha.ofFile(files, file, size).value] {
        m_input.size = size;
        m_input.sha = sha;
    });
}

namespace {
    // A failure's message as the manifest's message field holds it: the caption, the text, and
    // the detail line under them.
    std::string messageField(const ShownMessage& shown)
    {
        std::string field = shown.caption + ": " + msg::text(shown.text);
        if (!shown.detail.empty())
            field.append("\n").append(shown.detail);
        return field;
    }
} // namespace

// With no input open this does nothing. A failure adds a row even after outputs were written:
// those rows stay, and the extra one makes rerunPlan take the input up again.
void ManifestRecorder::inputEnded(const ShownMessage* failure)
{
    if (!m_inInput)
        return;
    // An input that made no output of its own still has its row: one of the histogram, whose
    // counts went into the report, is written.
    if (failure)
        postRow("", "", "", isInputFailure(failure->text) ? "failed" : "refused", messageField(*failure));
    else if (m_rowsOfInput == 0)
        postRow("", "", "", "written", "");
    m_inInput = false;
}

// The bytes are copied because the caller may reuse its buffer before the job has hashed them.
void ManifestRecorder::outputWritten(const std::string& path, std::span<const std::uint8_t> data)
{
    const bool ofInput = m_inInput;
    m_rowsOfInput += ofInput;
    post(
        [this, ofInput, output = absolutePath(m_startDir, path), bytes = Bytes(data.begin(), data.end())] {
            row(ofInput, output, std::to_string(bytes.size()), m_sha.of(bytes), "written", "");
        },
        data.size());
}

void ManifestRecorder::outputPiece(std::span<const std::uint8_t> data, bool first)
{
    // Copied as it is written, hashed on the hashing thread: the bytes vouched for are the ones
    // this run wrote, where reading the final name back after the rename could meet another
    // process's output under it.
    post(
        [this, first, bytes = Bytes(data.begin(), data.end())] {
            // Called for its effect on the hash state, with the result dropped. Otherwise the
            // pieces of an output that was begun and never finished would run into the digest of
            // the next one.
            if (first && m_piecesOpen)
                m_pieceSha.hex(); // an output abandoned half way
            if (first)
                m_pieceBytes = 0;
            m_pieceSha.add(bytes);
            m_pieceBytes += bytes.size();
            m_piecesOpen = true;
        },
        data.size());
}

// Closes the output whose pieces were posted before: size and digest are taken inside the job,
// when all those pieces have been added. Clearing m_piecesOpen tells the next first piece that
// there is nothing to drop.
void ManifestRecorder::outputWrittenInPieces(const std::string& path)
{
    const bool ofInput = m_inInput;
    m_rowsOfInput += ofInput;
    post([this, ofInput, output = absolutePath(m_startDir, path)] {
        m_piecesOpen = false;
        row(ofInput, output, std::to_string(m_pieceBytes), m_pieceSha.hex(), "written", "");
    });
}

void ManifestRecorder::outputSkipped(const std::string& path)
{
    // What the run found under the name and left there: its size and SHA-256 as they are now.
    const bool ofInput = m_inInput;
    m_rowsOfInput += ofInput;
    // The file is opened under the path as given, while the row carries the absolute one. If it
    // cannot be read the row says "failed", so that a rerun does not count on an output nobody
    // could hash.
    post([this, ofInput, path, output = absolutePath(m_startDir, path)] {
        if (const auto digest = fileDigest(m_files, m_sha, path))
            row(ofInput, output, std::to_string(digest->first), digest->second, "skipped", "");
        else
            row(ofInput, output, "", "", "failed", reasonText(digest.error));
    });
}

void ManifestRecorder::outputFailed(const std::string& path, bool refused, const ShownMessage& why)
{
    postRow(absolutePath(m_startDir, path), "", "", refused ? "refused" : "failed", messageField(why));
}

// Records an input this run does no work on: "refused" with a reason, "not reached" without one.
// It replaces the current input's columns, so it must not come between inputStarted and
// inputEnded. The flag is raised only around postRow, to give the row those columns, and m_started
// is left alone.
void ManifestRecorder::skipped(const std::string& path, std::uint64_t number, const std::string& inputSha,
                               const std::string& why)
{
    post([this, input = InputColumns{ absolutePath(m_startDir, path), {}, inputSha, std::to_string(number) }] {
        m_input = input;
    });
    m_inInput = true;
    postRow("", "", "", why.empty() ? "not reached" : "refused", why);
    m_inInput = false;
}

// `all` holds the inputs in the run's order and `keep` the files that must not be replaced. True
// means the record stands whole under its name; on false, m_why tells what went wrong in writing
// or publishing.
bool ManifestRecorder::finish(const std::vector<std::pair<std::string, std::uint64_t>>& all,
                              std::span<const FileId> keep)
{
    if (!m_temp)
        return false;
    // Stopped in the middle: the outputs it has are recorded, and the rest are still to make.
    if (m_inInput) {
        postRow("", "", "", "not reached", "stopped before its work was done");
        m_inInput = false;
    }
    // With five inputs of which three were started, all[3] and all[4] get a "not reached" row.
    for (std::size_t i = m_started; i < all.size(); ++i)
        skipped(all[i].first, all[i].second, "", "");
    // From here on no job is left, so the calling thread may use the buffer, the set of run
    // outputs and the write error directly.
    if (m_worker)
        m_worker->wait();
    for (const ManifestRow& r : m_carried) {
        // A carried row of an input is always kept. One of a run output goes when this run has
        // recorded the same name: an old row for /out/report would otherwise stand beside the new
        // one with another digest.
        if (!r.number.empty() || !m_runOutputs.contains(r.output))
            m_buffer.append(manifestLine(r));
        if (m_buffer.size() >= kFlushAt)
            flush();
    }
    flush();
    if (m_writeFailed) {
        // A record with a gap in it is never published; whatever stood under the final name stays.
        m_files.discard(m_temp);
        return false;
    }
    switch (m_files.publish(m_temp, m_path, keep)) {
    case Publish::Done:
        return true;
    case Publish::Kept:
        m_why = "an input of the run";
        return false;
    case Publish::Taken: // read-only, busy, or no regular file
    case Publish::Failed:
        break;
    }
    m_why = englishReasonText(m_temp.error);
    return false;
}

namespace {

    // What a row other than the options row may say. Only the first two vouch for an output.
    constexpr std::string_view kStatuses[] = { "written", "skipped", "failed", "refused", "not reached" };
    // An output the run wrote, or found whole under its name and kept: the record vouches for both.
    bool vouched(const ManifestRow& row) { return row.status == "written" || row.status == "skipped"; }
    // Output numbers stay far from wrapping when a rerun counts from them.
    constexpr std::uint64_t kMaxNumber = std::uint64_t(1) << 63;

    // Decimal digits as std::to_string writes them (no sign, no leading zero), up to `max`.
    std::optional<std::uint64_t> wholeCount(std::string_view text, std::uint64_t max)
    {
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        // Only one spelling of each number passes, because verifyManifest compares sizes as text:
        // "12" and "0" are taken, "012" and "12x" are not. A number too large for 64 bits is
        // caught by `ec`.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() || text[0] == '+'
            || (text.size() > 1 && text[0] == '0') || n > max)
            return std::nullopt;
        return n;
    }

    // Lower case only: digests are compared as text, and an upper-case one could never match.
    bool isSha256(std::string_view text)
    {
        return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
               });
    }

    std::string quoted(std::string_view text)
    {
        std::string s = "'";
        s += text;
        s += '\'';
        return s;
    }

    // The row's fault, or nothing; `row` gets its fields unescaped.
    std::optional<std::string> readRow(const std::vector<std::string_view>& f, ManifestRow& row)
    {
        // The fields are input, its size and SHA-256, output, its size and SHA-256, status,
        // message and number, at positions 0 to 8.
        if (f.size() != 9)
            return std::to_string(f.size()) + " fields where a manifest row has 9";
        const auto text = [&](std::size_t at, const char* column, std::string& into) -> std::optional<std::string> {
            std::optional<std::string> plain = unescapeField(f[at]);
            if (!plain)
                return std::string(column) + " " + quoted(f[at]) + " holds a backslash that escapes nothing";
            into = std::move(*plain);
            return std::nullopt;
        };
        const auto path = [&](std::size_t at, const char* column, std::string& into) -> std::optional<std::string> {
            if (auto fault = text(at, column, into))
                return fault;
            // A relative path would mean another file when the manifest is read from another
            // folder.
            if (!into.empty() && !into.starts_with('/'))
                return std::string(column) + " " + quoted(f[at]) + " is no absolute path";
            return std::nullopt;
        };
        const auto size = [&](std::size_t at, const char* column, std::string& into) -> std::optional<std::string> {
            into = f[at];
            if (!into.empty() && !wholeCount(into, std::numeric_limits<std::uint64_t>::max()))
                return std::string(column) + " " + quoted(f[at]) + " is no size";
            return std::nullopt;
        };
        const auto sha = [&](std::size_t at, const char* column, std::string& into) -> std::optional<std::string> {
            into = f[at];
            if (!into.empty() && !isSha256(into))
                return std::string(column) + " " + quoted(f[at]) + " is no SHA-256";
            return std::nullopt;
        };
        // The braces run all seven checks, from left to right, before the loop looks at the first
        // result. So each of these fields has been visited, and the fault reported is the one
        // furthest left.
        for (auto fault :
             { path(0, "input", row.input), size(1, "input size", row.inputSize), sha(2, "input sha256", row.inputSha),
               path(3, "output", row.output), size(4, "output size", row.outputSize),
               sha(5, "output sha256", row.outputSha), text(7, "message", row.message) })
            if (fault)
                return fault;
        row.status = f[6];
        row.number = f[8];
        if (row.status == kOptionsStatus) {
            if (!row.input.empty() || !row.inputSize.empty() || !row.inputSha.empty() || !row.output.empty()
                || !row.outputSize.empty() || !row.outputSha.empty() || !row.number.empty())
                return std::string("the options row holds more than options");
            // The message has been unescaped once by now, so the tabs in it separate the options;
            // a tab inside a value is still escaped and is undone for each option on its own.
            const std::vector<std::string_view> options = splitFields(row.message);
            for (std::size_t i = 0; i < options.size(); ++i) {
                // --rerun takes up no other option than those a manifest records: --help or a
                // FILE there would run something else than the run recorded.
                const std::optional<std::string> option = unescapeField(options[i]);
                const std::optional<bool> takesValue = option ? recordedOptionTakesValue(*option) : std::nullopt;
                if (!takesValue)
                    return "options: " + quoted(options[i]) + " is no option a manifest records";
                // Steps on to the value so that the loop does not take it for an option. With two
                // fields, `i` goes from 0 to 1 here and the loop then ends at 2; with one field it
                // reaches the size, and the value is lacking.
                if (*takesValue && ++i == options.size())
                    return "options: " + *option + " without its value";
                if (*takesValue && !unescapeField(options[i]))
                    return "options: " + quoted(options[i]) + " holds a backslash that escapes nothing";
            }
            return std::nullopt;
        }
        if (std::find(std::begin(kStatuses), std::end(kStatuses), row.status) == std::end(kStatuses))
            return "status " + quoted(row.status)
                + " is none of written, skipped, failed, refused, not reached, options";
        if (row.input.empty() && (!row.inputSize.empty() || !row.inputSha.empty() || !row.number.empty()))
            return std::string("an input's size, SHA-256 or number without the input");
        // Together with the check above, a row has a number exactly when it has an input.
        // readManifest and rerunPlan rely on that when they turn the number back into an integer.
        if (!row.input.empty() && !wholeCount(row.number, kMaxNumber))
            return "number " + quoted(row.number) + " is no output number";
        // verifyManifest has nothing to compare such an output with, and would call it changed.
        if (vouched(row) && !row.output.empty() && (row.outputSize.empty() || row.outputSha.empty()))
            return "a " + row.status + " output without its size and SHA-256";
        return std::nullopt;
    }

} // namespace

std::string ManifestRead::faultText(const std::string& path) const
{
    std::string text = escapeField(path);
    if (fault && fault->line != 0)
        text += ":" + std::to_string(fault->line);
    return text + ": " + (fault ? fault->what : std::string());
}

// Either the rows of a whole, well-formed record or a fault with no rows at all, so a caller
// cannot act on half a manifest.
ManifestRead readManifest(const std::string& path)
{
    ManifestRead read;
    const auto refuse = [&](std::size_t line, std::string what) {
        read.rows.clear();
        read.fault = ManifestRead::Fault{ line, std::move(what) };
        return std::move(read);
    };
    LineReader in(path);
    const auto readFault = [&] {
        return in.faultLine() != 0 ? refuse(in.faultLine(), in.fault()) : refuse(0, "cannot be read: " + in.fault());
    };
    std::string line;
    if (!in.next(line)) {
        // An empty file ends without a fault of the reader; it is refused below, like any file
        // with another first line.
        if (!in.fault().empty())
            return readFault();
        return refuse(1, "no manifest: the header is not velmora-batch's");
    }
    if (line != kManifestHeader)
        return refuse(1, "no manifest: the header is not velmora-batch's");
    std::map<std::uint64_t, std::pair<std::string, std::size_t>> inputOf; // number: input, line
    bool options = false;
    for (std::size_t number = 2; in.next(line); ++number) {
        ManifestRow row;
        if (std::optional<std::string> fault = readRow(splitFields(line), row))
            return refuse(number, std::move(*fault));
        if (row.status == kOptionsStatus) {
            if (options)
                return refuse(number, "a second options row");
            options = true;
        } else if (!row.input.empty()) {
            // readRow has let the number through under the same limit, so there is a value to
            // take.
            const std::uint64_t n = *wholeCount(row.number, kMaxNumber);
            const auto [at, fresh] = inputOf.try_emplace(n, row.input, number);
            if (!fresh && at->second.first != row.input)
                return refuse(number,
                              "number " + row.number + " is " + quoted(escapeField(row.input)) + " here but "
                                  + quoted(escapeField(at->second.first)) + " on line "
                                  + std::to_string(at->second.second));
        }
        read.rows.push_back(std::move(row));
    }
    // The loop ends alike at the end of the file and at a reading error. Without this check a
    // record cut short by an error would pass as a shorter one.
    if (!in.fault().empty())
        return readFault();
    if (!options)
        return refuse(0, "no options row");
    return read;
}

// The result is the program's exit status: 0 when every output checked matches, 1 when some
// differ, 2 when the manifest itself cannot be used.
int verifyManifest(const std::string& path)
{
    const ManifestRead read = readManifest(path);
    if (read.fault) {
        std::fprintf(stderr, "velmora-batch: %s\n", read.faultText(path).c_str());
        return 2;
    }
    const std::vector<ManifestRow>* rows = &read.rows;
    PosixFiles files;
    Sha256 sha;
    std::set<std::string> seen;
    std::string out;
    std::size_t differ = 0;
    for (const ManifestRow& r : *rows) {
        // Each name is checked once, against the first row that vouches for it; rows that failed
        // or name no output are passed over.
        if (!vouched(r) || r.output.empty() || !seen.insert(r.output).second)
            continue;
        const auto digest = fileDigest(files, sha, r.output);
        // Only a file that does not exist is "missing". One that is there but cannot be opened or
        // read counts as "changed".
        if (!digest && digest.error == ENOENT)
            out.append("missing\t");
        else if (!digest || std::to_string(digest->first) != r.outputSize || digest->second != r.outputSha)
            out.append("changed\t");
        else
            continue;
        ++differ;
        out.append(escapeField(r.output)).push_back('\n');
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Said on stderr, so that stdout holds the files that differ and nothing else: a silent
    // success could also mean a manifest that records nothing.
    if (differ == 0)
        std::fprintf(stderr, "velmora-batch: %zu outputs match\n", seen.size());
    else
        std::fprintf(stderr, "velmora-batch: %zu of %zu outputs do not match\n", differ, seen.size());
    return differ == 0 ? 0 : 1;
}

// Folds the rows into one entry for each input number and expects rows that readManifest accepted.
// It looks only at whether outputs exist, not at their contents.
RerunPlan rerunPlan(FilePort& files, const std::vector<ManifestRow>& rows)
{
    RerunPlan plan;
    std::map<std::uint64_t, RerunPlan::Input> inputs; // by number: the run's order
    std::unordered_map<std::string, bool> present;    // output: whether a file is there now
    for (const ManifestRow& r : rows) {
        if (r.status == kOptionsStatus) {
            for (const std::string_view option : splitFields(r.message))
                plan.options.push_back(unescapeField(option).value_or(std::string())); // readManifest saw them
            continue;
        }
        // A name given in many rows is looked at once.
        const auto there = [&](const std::string& path) {
            const auto [at, fresh] = present.try_emplace(path, false);
            if (fresh)
                at->second = files.identify(path).has_value();
            return at->second;
        };
        // A row that vouches for its work but names no output, as for an input that only went into
        // a report, asks for nothing to be done again.
        const bool redo = !vouched(r) || (!r.output.empty() && !there(r.output));
        if (r.number.empty()) {
            plan.runOutputAgain |= redo;
            if (vouched(r))
                plan.runOutputsWritten.insert(r.output);
            continue;
        }
        std::uint64_t number = 0; // readManifest saw it is one
        std::from_chars(r.number.data(), r.number.data() + r.number.size(), number);
        RerunPlan::Input& input = inputs[number];
        input.path = r.input;
        input.number = number;
        // A "not reached" row may have no SHA-256 and must not wipe out one that another row gave.
        if (!r.inputSha.empty())
            input.sha = r.inputSha;
        // One row is enough: an input with one output still there and another failed is run again
        // as a whole.
        input.again |= redo;
    }
    // The map is sorted by number, so the inputs come out in the order of the run however the rows
    // were mixed.
    for (auto& [number, input] : inputs)
        plan.inputs.push_back(std::move(input));
    return plan;
}

// Writes a row that was read back, with the same 9 fields in the same order as
// ManifestRecorder::row. Sizes, digests, status and number go out unescaped, since readRow admits
// only digits, hexadecimal and fixed words in them.
std::string manifestLine(const ManifestRow& r)
{
    std::string line = escapeField(r.input);
    for (const std::string_view field : { std::string_view(r.inputSize), std::string_view(r.inputSha) })
        line.append("\t").append(field);
    line.append("\t").append(escapeField(r.output));
    for (const std::string_view field :
         { std::string_view(r.outputSize), std::string_view(r.outputSha), std::string_view(r.status) })
        line.append("\t").append(field);
    line.append("\t").append(escapeField(r.message)).append("\t").append(r.number).push_back('\n');
    return line;
}

} // namespace velmora
