#pragma once

#include "platform/bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// How many pixels of each of the 256 values: 64-bit, as a batch passes 2^32 pixels easily.
using PixelCounts = std::array<std::uint64_t, 256>;

// Where the pixels lie in the stored rows: the first `width` bytes of every `stride` are
// pixels, the rest row fill. A width of 0 has no pixel at all.
struct RowShape
{
    std::size_t width = 0, stride = 0;
};

// Adds the pixel values among `bytes` to `counts`, the fill left out; the first byte lies
// `column` bytes into its stored row. For inputs below kPairCountsFrom.
void countPixels(std::span<const std::uint8_t> bytes, RowShape rows, std::size_t column, PixelCounts& counts);

// From this many bytes of rows on, PairCounts counts faster than countPixels: below it, folding
// the table of pairs costs more than the increments it saves.
inline constexpr std::size_t kPairCountsFrom = std::size_t(1) << 20;

// The same counts as countPixels, in a table of all 65536 byte pairs that is folded into the 256
// values at the end: half the increments, which saves a quarter to a third of the time. Fed span
// by span, so one object serves an input read in pieces, and input after input; at most 2^32 - 1
// bytes between two moveTo calls.
class PairCounts
{
public:
    void count(std::span<const std::uint8_t> bytes, RowShape rows, std::size_t column);
    // Adds what was counted to `counts` and starts again from nothing.
    void moveTo(PixelCounts& counts);
    // Forgets what was counted.
    void clear();

private:
    void countWords(const std::uint8_t* p, std::size_t n);
    void addWord(std::uint64_t v, std::uint32_t times);

    PrefaultedVector<std::uint32_t> m_pairs = PrefaultedVector<std::uint32_t>(65536);
    std::array<std::uint32_t, 256> m_single{}; // the bytes after the last whole word of a span
    // The last word counted, and how many times it has come again since.
    std::uint64_t m_word = 0;
    std::uint32_t m_repeats = 0;
};

} // namespace velmora
