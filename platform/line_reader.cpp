/*
 * Reads a regular file in chunks and gives it out line by line, holding each line to a bound. The
 * constructor opens and checks the file; next() looks for a line feed from m_at on and calls
 * fill() for more while there is none. A fault is final: once one is set, next() returns false.
 * The end of the file returns false too, so a caller has to look at fault() to tell the two apart.
 */
#include "platform/line_reader.h"

#include "platform/messages.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

LineReader::LineReader(const std::string& path, std::size_t maxLine) : m_maxLine(maxLine)
{
    // O_NONBLOCK: opening a FIFO for reading waits for a writer; the check below refuses it
    // before any read could wait.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_fault = englishReasonText(errno);
        return;
    }
    struct stat st = {};
    if (::fstat(m_fd, &st) != 0) {
        m_fault = englishReasonText(errno);
    } else if (S_ISDIR(st.st_mode)) {
        // A folder can be opened for reading, and only a read would fail, so it gets its reason
        // here.
        m_fault = englishReasonText(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        m_fault = "not a regular file";
    } else {
        // The flag was for the open alone; the reads that follow expect to wait for their data.
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
        // Only a regular file keeps its descriptor; the refusals fall through to the close below.
        return;
    }
    ::close(m_fd);
    m_fd = -1;
}

LineReader::~LineReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LineReader::fill()
{
    // Drops the lines already given out, so the buffer holds no more than the unread rest and one
    // new chunk.
    if (m_at > 0) {
        m_buffer.erase(0, m_at);
        m_at = 0;
    }
    constexpr std::size_t kChunk = 64 * 1024;
    const std::size_t had = m_buffer.size();
    m_buffer.resize(had + kChunk);
    ssize_t n;
    do
        n = ::read(m_fd, m_buffer.data() + had, kChunk);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        // Takes back the room made for the chunk, as nothing was read into it.
        m_buffer.resize(had);
        m_fault = englishReasonText(errno);
        return false;
    }
    m_buffer.resize(had + static_cast<std::size_t>(n));
    // Only a read of 0 bytes means the end; a short one does not.
    m_end = n == 0;
    return true;
}

bool LineReader::next(std::string& line)
{
    if (m_fd < 0 || !m_fault.empty())
        return false;
    std::size_t searched = m_at;
    for (;;) {
        const std::size_t nl = m_buffer.find('\n', searched);
        const std::size_t end = nl == std::string::npos ? m_buffer.size() : nl;
        // This also runs before a line feed is found, so an overlong line is refused as soon as
        // the buffer shows it. With a bound of 65536, a line of 65536 bytes passes and one of
        // 65537 does not.
        if (end - m_at > m_maxLine) {
            m_faultLine = m_number + 1;
            m_fault = "a line longer than " + std::to_string(m_maxLine) + " bytes";
            return false;
        }
        // At the end an unread rest is a last line without its line feed, but an empty rest is no
        // line: "a\nb" gives two lines, "a\n" one.
        if (nl != std::string::npos || (m_end && m_at < m_buffer.size())) {
            line.assign(m_buffer, m_at, end - m_at);
            m_at = nl == std::string::npos ? m_buffer.size() : nl + 1;
            ++m_number;
            return true;
        }
        if (m_end)
            return false;
        // fill() moves the unread rest to the start of the buffer: no need to search it again.
        searched = m_buffer.size() - m_at;
        if (!fill())
            return false;
    }
}

} // namespace velmora
