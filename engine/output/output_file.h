#pragma once

#include "engine/output/listing.h"
#include "engine/working_state.h"

#include <span>
#include <string>
#include <string_view>

namespace velmora {

// One output on its way. It is written under a hidden temporary name in its own folder and
// takes its final name in commit(), whole, so a stop, a kill or a crash at any moment leaves
// under that name the earlier file or the new one, never a part. An output not committed is
// abandoned when it goes: its temporary file is deleted.
class OutputFile
{
public:
    // Makes the temporary file for `path`, first deleting what killed runs left in that folder
    // (once a run). On failure shows `cannotOpenText` under "確認", owned by the main window,
    // marks the run's output as failed, and the output is invalid. Every failure's detail line
    // names `path` and the reason; `about` follows the path in the lines under
    // `cannotOpenText`, where that text speaks of another kind of output.
    OutputFile(RunContext& ctx, std::string path, MessageId cannotOpenText, std::string_view about = {});
    // The output `entry` lists, unless the existing-outputs rule keeps the file under its name
    // under `existing` (engine/output/fate.h): then kept() is true, the output is invalid and
    // nothing is made.
    OutputFile(RunContext& ctx, const OutputEntry& entry, ExistingOutputs existing);
    ~OutputFile() { abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    explicit operator bool() const { return static_cast<bool>(m_temp); }
    // Whether the file under its name stays as it is, counted as skipped: nothing to write.
    bool kept() const { return m_kept; }

    // Appends all of data, a piece at a time, and asks between pieces whether the run is to
    // stop. False and abandoned after a stop, which shows nothing, or after a failed write,
    // which shows the write failure without owner and marks the run's output as failed.
    bool write(std::span<const std::uint8_t> data);
    // Gives the output its final name; an earlier file of that name is replaced. Refused when
    // the name leads to an input of the run (the refusal under "確認"), or to a file that may
    // not be replaced: read-only, held by another process, no regular file (`cannotOpenText`).
    // A failed rename shows the write failure. After any of these: marked, abandoned, false.
    bool commit();
    // Drops the output in hand, deleting its temporary file, and shows nothing: what a stop
    // does, and what becomes of an output that failed.
    void abandon();

private:
    // Shows the failure with the reason the file layer gave, marks and abandons; tells the
    // run's record, `refused` when something that stays is in the way.
    bool fail(int error, MessageId text, const char* caption, Owner owner, bool refused = false,
              std::string_view about = {});

    RunContext& m_ctx;
    std::string m_path;
    MessageId m_cannotOpenText;
    std::string m_about;
    TempFile m_temp;
    bool m_written = false; // a piece was told to the run's record
    bool m_kept = false;
    // For an input worked on ahead of its turn: the output is made and written here, and takes
    // its name in its turn, a step of its lane.
};

// Deletes the temporary files that killed runs left in `folder`, once per run and folder:
// for every writer, before its first file there.
void removeLeftoversOnce(RunContext& ctx, const std::string& folder);

} // namespace velmora
