/*
 * Reads bands of pixel rows at computed file offsets and lends callers spans of two reused
 * buffers, input and output.
 */
#include "engine/input_rows.h"

#include <algorithm>

namespace velmora {

std::size_t InputRows::bandRows(std::size_t unit, std::size_t rows) const
{
    const std::size_t unitBytes = std::max<std::size_t>(1, unit * m_stride);
    // Whole units, at least one even if it alone exceeds kBandBytes; the cap at `rows` may cut the
    // last.
    const std::size_t units = std::max<std::size_t>(1, kBandBytes / unitBytes);
    return std::min(rows, units * unit);
}

std::span<const std::uint8_t> InputRows::read(std::size_t first, std::size_t count)
{
    const std::size_t bytes = count * m_stride;
    // Grown, never shrunk: the pages of one input are there for the next.
    if (m_buffers.in.size() < bytes)
        m_buffers.in.resize(bytes);
    if (!readInto(first, count, m_buffers.in.data()))
        return {};
    // Valid until the next read(), which overwrites the buffer and may move it.
    return { m_buffers.in.data(), bytes };
}

bool InputRows::readInto(std::size_t first, std::size_t count, std::uint8_t* into)
{
    const FileStatus read =
        m_files.readAt(m_file, m_firstRowAt + std::uint64_t(first) * m_stride, { into, count * m_stride });
    m_error = read.error;
    return static_cast<bool>(read);
}

std::span<std::uint8_t> InputRows::output(std::size_t size)
{
    if (m_buffers.out.size() < size)
        m_buffers.out.resize(size);
    // Bytes of an earlier output may remain, so the caller must fill the whole span.
    return { m_buffers.out.data(), size };
}

} // namespace velmora
