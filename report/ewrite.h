#pragma once

#include "platform/ports.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// Where the report writer tells of a failure: shown to the user and recorded, so that the run
// it belongs to ends as failed. The engine's RunContext is one.
struct FailurePort
{
    virtual ~FailurePort() = default;
    // The text under the caption, and a detail line naming the file at `path` and the reason
    // for `error` (an errno value or a fileerr reason, as file calls give them).
    virtual void fail(MessageId text, std::string_view caption, Owner owner, const std::string& path, int error) = 0;
};

// A text report in a file of its own: text and decimal numbers collect in a fixed buffer that
// goes to the file only when the user calls Flush. Knows no line ends and never flushes by
// itself.
class EWrite
{
public:
    static constexpr std::size_t kCapacity = 4096;

    // Starts the file `name` in `folder` (the output path rule) afresh, under a temporary name
    // until Close. When an earlier file of that name may not be replaced (read-only, held by
    // another process) or the file cannot be made, fails with the report-open message without
    // owner and lives on without file, every Flush then failing.
    EWrite(std::string_view folder, std::string_view name, FilePort& files, FailurePort& failures);
    // A report never closed is abandoned: the earlier file stays as it was.
    ~EWrite() { Discard(); }
    EWrite(const EWrite&) = delete;
    EWrite& operator=(const EWrite&) = delete;

    // Append to the buffer. A piece that does not fit in what is left of it is dropped whole,
    // never cut, and false is returned; the one caller flushes after every short line, so this
    // only happens while flushes keep failing.
    bool AddText(std::string_view text);
    // All digits of value, no sign, no leading zeros: 0 gives "0".
    bool AddNumber(std::uint64_t value);
    // Hands the buffered bytes to the file in one write. On failure fails with the write-failure
    // message without owner, keeps the buffer for the next flush and returns false.
    bool Flush();

    // Gives what was flushed the report's name, replacing the earlier file, in one step: a
    // stop before it leaves the earlier report, never part of the new one. Text not flushed is
    // dropped. On failure fails with the report-open message when the earlier file may no longer be
    // replaced, or the write-failure message, both without owner, and returns false.
    bool Close();
    // Abandons the file: for a report that a failed flush has left incomplete or with a line
    // stored twice, which must not pass for a whole one.
    void Discard();

    // True from a successful open until Close or Discard.
    bool isOpen() const { return static_cast<bool>(m_file); }
    // The bytes appended since the last successful flush.
    std::span<const std::uint8_t> buffered() const { return std::span(m_buffer).first(m_fill); }

private:
    FilePort& m_files;
    FailurePort& m_failures;
    std::string m_path;
    TempFile m_file;
    // Why the file could not be made: every flush without a file fails for that reason.
    int m_openError = 0;
    // Inside the writer: appending never allocates.
    std::array<std::uint8_t, kCapacity> m_buffer;
    std::size_t m_fill = 0;
};

} // namespace velmora
