#include "engine/input/input_rows.h"

#include <algorithm>
#include <cstring>

namespace velmora {

InputRows::InputRows(FilePort& files, const FileHandle& file, const StoredPicture& picture, BandBuffers& buffers)
    : InputRows(files, file, picture.dataAt, picture.stride(), buffers)
{
    if (picture.rle8)
        m_rle8.emplace(files, file, picture, buffers.stream);
    else if (picture.decoded())
        m_picture = picture;
}

InputRows::InputRows(const InputRows& rows, BandBuffers& buffers)
    : InputRows(rows.m_files, rows.m_file, rows.m_firstRowAt, rows.m_stride, buffers)
{
    m_picture = rows.m_picture;
}

std::size_t InputRows::bandRows(std::size_t unit, std::size_t rows) const
{
    const std::size_t unitBytes = std::max<std::size_t>(1, unit * m_stride);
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
    return { m_buffers.in.data(), bytes };
}

bool InputRows::readInto(std::size_t first, std::size_t count, std::uint8_t* into)
{
    // Nothing to read: not even a stream to start again, which a band behind would.
    if (count == 0)
        return true;
    if (m_rle8) {
        if (m_rle8->read(first, count, into))
            return true;
        // The stream was found sound at the check: a fault now means the file changed since.
        m_error = m_rle8->error() != 0 ? m_rle8->error() : fileerr::kChanged;
        return false;
    }
    if (m_picture)
        return readStored(first, count, into);
    const FileStatus read =
        m_files.readAt(m_file, m_firstRowAt + std::uint64_t(first) * m_stride, { into, count * m_stride });
    m_error = read.error;
    return static_cast<bool>(read);
}

bool InputRows::readStored(std::size_t first, std::size_t count, std::uint8_t* into)
{
    const StoredPicture& p = *m_picture;
    const std::size_t storedStride = p.storedStride();
    // A top-down file holds the picture's rows [first, first + count) as one run of stored rows
    // counted from its end, the last of them first.
    const std::size_t storedFirst = p.topDown ? p.height - first - count : first;
    const bool widen = p.bits == 32;
    if (widen && m_buffers.stored.size() < count * storedStride)
        m_buffers.stored.resize(count * storedStride);
    std::uint8_t* stored = widen ? m_buffers.stored.data() : into;
    const FileStatus read =
        m_files.readAt(m_file, p.dataAt + std::uint64_t(storedFirst) * storedStride, { stored, count * storedStride });
    if (!read) {
        m_error = read.error;
        return false;
    }
    if (widen) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* src = stored + (p.topDown ? count - 1 - i : i) * storedStride;
            std::uint8_t* dst = into + i * m_stride;
            for (std::size_t x = 0; x < p.width; ++x, src += 4, dst += 3)
                std::memcpy(dst, src, 3);
            std::memset(dst, 0, m_stride - 3 * p.width);
        }
    } else if (p.topDown && count > 1) {
        for (std::size_t i = 0, j = count - 1; i < j; ++i, --j)
            std::swap_ranges(into + i * m_stride, into + (i + 1) * m_stride, into + j * m_stride);
    }
    return true;
}

std::span<std::uint8_t> InputRows::output(std::size_t size)
{
    if (m_buffers.out.size() < size)
        m_buffers.out.resize(size);
    return { m_buffers.out.data(), size };
}

} // namespace velmora
