#include "engine/ops/histogram_stats.h"

#include <charconv>
#include <cmath>

namespace velmora {

namespace {
    // GCC and Clang's 128-bit type: 100 × a cumulative count, and the sum of value × count,
    // pass 64 bits long before a count does.
    __extension__ using Wide = unsigned __int128;

    Wide totalOf(const PixelCounts& counts)
    {
        Wide total = 0;
        for (const std::uint64_t c : counts)
            total += c;
        return total;
    }

    int percentileOf(const PixelCounts& counts, Wide total, int p)
    {
        // cumulative / total >= p / 100, without a division that would round.
        Wide cumulative = 0;
        for (int v = 0; v < 256; ++v) {
            cumulative += counts[std::size_t(v)];
            if (cumulative * 100 >= total * Wide(p))
                return v;
        }
        return 255;
    }
} // namespace

int histogramPercentile(const PixelCounts& counts, int p) { return percentileOf(counts, totalOf(counts), p); }

std::optional<HistogramStats> histogramStats(const PixelCounts& counts)
{
    const Wide total = totalOf(counts);
    if (total == 0)
        return std::nullopt;
    HistogramStats s;
    s.pixels = static_cast<std::uint64_t>(total);
    Wide sum = 0;
    bool seen = false;
    for (int v = 0; v < 256; ++v) {
        const std::uint64_t c = counts[std::size_t(v)];
        if (c == 0)
            continue;
        if (!seen)
            s.min = v;
        seen = true;
        s.max = v;
        sum += Wide(c) * unsigned(v);
        if (c > counts[std::size_t(s.mode)])
            s.mode = v; // only a strictly larger count moves it: ties keep the lowest value
    }
    s.mean = double(sum) / double(total);
    // Two passes: the deviations from the mean, not sum of squares less the squared sum, which
    // cancels to nothing in doubles when the values lie close together.
    double squares = 0;
    for (int v = s.min; v <= s.max; ++v) {
        const double d = v - s.mean;
        squares += double(counts[std::size_t(v)]) * d * d;
    }
    s.std = std::sqrt(squares / double(total));
    s.median = percentileOf(counts, total, 50);
    for (std::size_t i = 0; i < kStatsPercentiles.size(); ++i)
        s.percentiles[i] = percentileOf(counts, total, kStatsPercentiles[i]);
    return s;
}

std::string threeDecimals(double value)
{
    char buffer[64];
    // to_chars, not printf: the window runs under the user's locale, which may want a comma.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string statsHeader()
{
    std::string header = "pixels\tmin\tmax\tmean\tstd\tmedian\tmode";
    for (const int p : kStatsPercentiles)
        header += "\tp" + std::to_string(p);
    return header;
}

std::string statsFields(const std::optional<HistogramStats>& stats)
{
    if (!stats)
        return std::string(6 + kStatsPercentiles.size(), '\t');
    const HistogramStats& s = *stats;
    std::string fields = std::to_string(s.pixels) + '\t' + std::to_string(s.min) + '\t' + std::to_string(s.max) + '\t'
        + threeDecimals(s.mean) + '\t' + threeDecimals(s.std) + '\t' + std::to_string(s.median) + '\t'
        + std::to_string(s.mode);
    for (const int p : s.percentiles)
        fields += '\t' + std::to_string(p);
    return fields;
}

} // namespace velmora
