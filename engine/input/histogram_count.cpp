#include "engine/input/histogram_count.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velmora {

namespace {

    // Hands `count` the pixel runs among `bytes`, skipping the fill at the end of each row.
    template <class Count>
    void forEachPixelRun(std::span<const std::uint8_t> bytes, RowShape rows, std::size_t column, Count&& count)
    {
        if (rows.width == 0)
            return;
        const std::uint8_t* p = bytes.data();
        std::size_t n = bytes.size();
        if (rows.stride == rows.width) {
            count(p, n);
            return;
        }
        while (n > 0) {
            std::size_t k;
            if (column < rows.width) {
                k = std::min(n, rows.width - column);
                count(p, k);
            } else {
                k = std::min(n, rows.stride - column);
            }
            p += k;
            n -= k;
            column += k;
            if (column == rows.stride)
                column = 0;
        }
    }

} // namespace

void countPixels(std::span<const std::uint8_t> bytes, RowShape rows, std::size_t column, PixelCounts& counts)
{
    // Four tables in turn: with one, a run of equal bytes makes every increment wait for the
    // store of the one before. An entry never exceeds the input's size, below 2^32.
    std::array<std::array<std::uint32_t, 256>, 4> t{};
    forEachPixelRun(bytes, rows, column, [&](const std::uint8_t* p, std::size_t n) {
        for (; n >= 4; p += 4, n -= 4) {
            ++t[0][p[0]];
            ++t[1][p[1]];
            ++t[2][p[2]];
            ++t[3][p[3]];
        }
        for (; n > 0; --n)
            ++t[0][*p++];
    });
    for (std::size_t v = 0; v < 256; ++v)
        counts[v] += std::uint64_t(t[0][v]) + t[1][v] + t[2][v] + t[3][v];
}

void PairCounts::count(std::span<const std::uint8_t> bytes, RowShape rows, std::size_t column)
{
    forEachPixelRun(bytes, rows, column, [this](const std::uint8_t* p, std::size_t n) { countWords(p, n); });
}

// A word equal to the one before, as in any flat area, is only counted in a register and added
// with its repeats when the run ends, so a run of equal bytes never waits on its own stores. An
// entry never exceeds four times the number of words, below 2^31.
void PairCounts::countWords(const std::uint8_t* p, std::size_t n)
{
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8); // the byte order does not matter: every pair is folded
        if (v == m_word) {
            ++m_repeats;
            continue;
        }
        if (m_repeats != 0) {
            addWord(m_word, m_repeats);
            m_repeats = 0;
        }
        m_word = v;
        addWord(v, 1);
    }
    for (; n > 0; --n)
        ++m_single[*p++];
}

void PairCounts::addWord(std::uint64_t v, std::uint32_t times)
{
    m_pairs[v & 0xFFFF] += times;
    m_pairs[(v >> 16) & 0xFFFF] += times;
    m_pairs[(v >> 32) & 0xFFFF] += times;
    m_pairs[v >> 48] += times;
}

void PairCounts::moveTo(PixelCounts& counts)
{
    addWord(m_word, m_repeats);
    m_word = 0;
    m_repeats = 0;
    // Row by row of the table, high byte fixed: the row's sum goes to the high byte's count and
    // each entry to its low byte's, in loops the compiler turns into vector code.
    PixelCounts low{};
    for (std::size_t high = 0; high < 256; ++high) {
        const std::uint32_t* row = m_pairs.data() + high * 256;
        std::uint64_t sum = 0;
        for (std::size_t v = 0; v < 256; ++v) {
            sum += row[v];
            low[v] += row[v];
        }
        counts[high] += sum;
    }
    for (std::size_t v = 0; v < 256; ++v)
        counts[v] += low[v];
    std::fill(m_pairs.begin(), m_pairs.end(), 0u);
    for (std::size_t v = 0; v < 256; ++v)
        counts[v] += std::exchange(m_single[v], 0);
}

void PairCounts::clear()
{
    PixelCounts unread{};
    moveTo(unread);
}

} // namespace velmora
