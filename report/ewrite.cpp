/*
 * Collects report text in a fixed buffer and writes it to a temporary file, which takes the
 * report's name only at the end. The constructor makes the file, the Add methods fill the buffer,
 * Flush moves it to the file, and Close publishes the file or Discard drops it.
 */
#include "report/ewrite.h"

#include "platform/messages.h"

#include <algorithm>
#include <string>

namespace velmora {

EWrite::EWrite(std::string_view folder, std::string_view name, FilePort& files, FailurePort& failures)
    : m_files(files)
    , m_failures(failures)
    , m_path(joinOutputPath(folder, name))
{
    // Looked at first: the rename in Close would replace a read-only file too.
    if (const FileStatus free = m_files.mayReplace(m_path); free)
        m_file = m_files.createTemp(m_path);
    else
        m_file.error = free.error;
    if (!m_file) {
        m_openError = m_file.error;
        m_failures.fail(MessageId::CannotOpenReport, msg::text(MessageId::ReportOpenCaption), Owner::None, m_path,
                        m_openError);
    }
}

bool EWrite::AddText(std::string_view text)
{
    // Compares with the room left: with 4090 bytes held, 6 more fit and 7 are refused.
    if (text.size() > kCapacity - m_fill)
        return false;
    std::copy(text.begin(), text.end(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_fill));
    m_fill += text.size();
    return true;
}

bool EWrite::AddNumber(std::uint64_t value)
{
    char digits[20]; // 2^64 - 1 has 20 digits
    std::size_t n = sizeof digits;
    // Digits come out last first, so they fill the array from its end: 305 puts 5, 0, 3 at places
    // 19, 18, 17. The test at the end lets 0 give one digit.
    do {
        digits[--n] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return AddText(std::string_view(digits + n, sizeof digits - n));
}

bool EWrite::Flush()
{
    FileStatus written{ m_openError };
    // An empty buffer succeeds without a write, but only while there is a file. The fill is reset
    // only on success, so a failed flush can be tried again with the same bytes.
    if (m_file && (m_fill == 0 || (written = m_files.write(m_file.file, buffered())))) {
        m_fill = 0;
        return true;
    }
    m_failures.fail(MessageId::WriteFailed, msg::text(MessageId::WriteFailedCaption), Owner::None, m_path,
                    written.error);
    return false;
}

bool EWrite::Close()
{
    // After a failed open or a Discard there is nothing to publish, and no further message is
    // given.
    if (!m_file)
        return false;
    switch (m_files.publish(m_file, m_path, {})) {
    case Publish::Done:
        return true;
    case Publish::Kept:
    case Publish::Taken:
        m_failures.fail(MessageId::CannotOpenReport, msg::text(MessageId::ReportOpenCaption), Owner::None, m_path,
                        m_file.error);
        return false;
    case Publish::Failed:
        break;
    }
    m_failures.fail(MessageId::WriteFailed, msg::text(MessageId::WriteFailedCaption), Owner::None, m_path,
                    m_file.error);
    return false;
}

void EWrite::Discard()
{
    if (!m_file.path.empty())
        m_files.discard(m_file);
}

} // namespace velmora
