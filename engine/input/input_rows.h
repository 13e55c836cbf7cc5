#pragma once

#include "engine/input/bmp_decode.h"
#include "platform/bytes.h"
#include "platform/ports.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace velmora {

// The buffers an operation reads an input's rows into and builds its output in: the run's, so
// that they are made once and reused from input to input.
struct BandBuffers
{
    Bytes in, out;
    Bytes stored; // rows as a 32-bit input stores them, before they are made 24-bit
    Bytes stream; // a piece of an RLE8 stream
    Bytes window; // the rows a pyramid level holds at once
};

// The pixel rows of the input in hand, read from its open file a band at a time. What an
// operation holds of an input is a band of about kBandBytes, not the picture, so its memory
// does not grow with the picture's size; and a band small enough to stay in the cache is
// written out before the next is read. The rows are those of the picture the input stands for
// (bmp_decode.h): an RLE8 stream decoded, a top-down file's rows put bottom first, a 32-bit
// file's pixels made 24-bit.
class InputRows
{
public:
    static constexpr std::size_t kBandBytes = std::size_t(1) << 20;

    // Rows stored as they are read, bottom row first, from `firstRowAt` on.
    InputRows(FilePort& files, const FileHandle& file, std::uint64_t firstRowAt, std::size_t stride,
              BandBuffers& buffers)
        : m_files(files)
        , m_file(file)
        , m_firstRowAt(firstRowAt)
        , m_stride(stride)
        , m_buffers(buffers)
    {
    }
    // The rows of `picture`, decoded as it needs.
    InputRows(FilePort& files, const FileHandle& file, const StoredPicture& picture, BandBuffers& buffers);
    // The same rows, read into `buffers` on another thread; only where shareable().
    InputRows(const InputRows& rows, BandBuffers& buffers);

    // Whether bands of these rows may be read on several threads at once: not those of an RLE8
    // stream, which is decoded from its start.
    bool shareable() const { return !m_rle8; }
    BandBuffers& buffers() const { return m_buffers; }

    std::size_t stride() const { return m_stride; }
    // How many rows a band takes: a whole number of `unit`s, at least one, as many as fit in
    // about kBandBytes, never more than `rows`.
    std::size_t bandRows(std::size_t unit, std::size_t rows) const;
    // Rows [first, first + count) of the picture, bottom row first; empty after a failed read.
    // The span lives until the next read.
    std::span<const std::uint8_t> read(std::size_t first, std::size_t count);
    // The same rows into a buffer of the caller's, which holds count × stride() bytes.
    bool readInto(std::size_t first, std::size_t count, std::uint8_t* into);
    // A buffer of `size` bytes for the output of one band, valid until the next call.
    std::span<std::uint8_t> output(std::size_t size);

    // Whether a read failed (the file shrank, changed or could not be read since its check), and why.
    bool failed() const { return m_error != 0; }
    int error() const { return m_error; }
    // Marks a read as failed for `error`: a read of these rows made on another thread.
    void fail(int error) { m_error = error; }

private:
    bool readStored(std::size_t first, std::size_t count, std::uint8_t* into);

    FilePort& m_files;
    const FileHandle& m_file;
    std::uint64_t m_firstRowAt;
    std::size_t m_stride;
    BandBuffers& m_buffers;
    std::optional<StoredPicture> m_picture; // when its rows are not read as they are stored
    std::optional<Rle8Rows> m_rle8;
    int m_error = 0;
};

} // namespace velmora
