#pragma once

#include <cstddef>
#include <string>

namespace velmora {

// A text file read a line at a time, for the files a user names to be read whole (a preset, a
// manifest): what is no regular file is refused before a byte is read, so a FIFO cannot hold the
// program nor a device feed it without end, and a line past the bound is refused rather than
// kept in memory, so a huge file costs one line's memory.
class LineReader
{
public:
    static constexpr std::size_t kMaxLine = 64 * 1024;

    // Opens `path` without blocking on a FIFO; fault() tells when it is none to read.
    explicit LineReader(const std::string& path, std::size_t maxLine = kMaxLine);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line into `line`, without its '\n' (the last line may lack one); false at the end
    // of the file or on a fault.
    bool next(std::string& line);
    // The number of the line next() gave last, from 1.
    std::size_t lineNumber() const { return m_number; }
    // Why the file cannot be read, in words ("Is a directory", "not a regular file", "a line
    // longer than 65536 bytes"); empty while there is no fault.
    const std::string& fault() const { return m_fault; }
    // The line the fault is on, 0 for one of the whole file.
    std::size_t faultLine() const { return m_faultLine; }

private:
    bool fill();

    int m_fd = -1;
    std::size_t m_maxLine;
    std::string m_buffer;
    std::size_t m_at = 0;
    bool m_end = false;
    std::size_t m_number = 0;
    std::string m_fault;
    std::size_t m_faultLine = 0;
};

} // namespace velmora
