#pragma once

#include "platform/bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace velmora {

// The truncated mean of a block of `cells` pixels from its sum, with no division in the loop:
// sum × m >> 55, with m verified at construction to give the exact quotient for every sum a
// block of 8-bit pixels can reach (0 to 255 × cells). Blocks too large for that (over about
// 11.8 million cells) divide.
class BlockMean
{
public:
    explicit BlockMean(std::uint64_t cells);

    std::uint8_t operator()(std::uint64_t sum) const
    {
        return static_cast<std::uint8_t>(m_multiplier != 0 ? (sum * m_multiplier) >> kShift : sum / m_cells);
    }
    bool usesMultiplier() const { return m_multiplier != 0; }

    static constexpr unsigned kShift = 55;

private:
    std::uint64_t m_cells;
    std::uint64_t m_multiplier = 0;
};

// Reduces the 8-bit image in `source` by `factor`: every output pixel is the truncated mean of
// a factor × factor block, blocks aligned on the first stored row and the leftmost column; the
// rows and columns left over are dropped; output rows are filled with 255. The header is the
// source's first N bytes (N from bytes 10-11) with the new width and height, and size fields
// giving the result's own lengths. The result is sized to itself.
//
// Nothing, when the factor is below 1, when the header is too short to take the fields an
// output gets, or when the source does not hold all the rows its header describes.
std::optional<Bytes> ReduceImage(std::span<const std::uint8_t> source, std::int64_t factor);

// The block means of `rows` output rows of `width` pixels from an 8-bit pixel area starting at
// `src` (rows `srcStride` bytes apart): output pixel (j, i) is the mean of the factor × factor
// block whose top-left source pixel is (factor·j, factor·i). Output rows go `dstStride` bytes
// apart; their fill is left to the caller.
void reduceRows(const std::uint8_t* src, std::size_t srcStride, std::size_t width, std::size_t rows,
                std::uint32_t factor, std::uint8_t* dst, std::size_t dstStride);

} // namespace velmora
