#pragma once

#include "engine/input/histogram_count.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// The percentiles every statistics line gives, in this order, besides the median (the 50th).
inline constexpr std::array<int, 6> kStatsPercentiles{ 1, 5, 25, 75, 95, 99 };

// What a histogram says about its pixels. Values are pixel values 0 to 255.
struct HistogramStats
{
    std::uint64_t pixels = 0;
    int min = 0, max = 0;     // the lowest and highest value present
    double mean = 0, std = 0; // std: the population's (divided by the pixel count)
    int median = 0;
    int mode = 0; // the most frequent value, the lowest among ties
    std::array<int, kStatsPercentiles.size()> percentiles{};
};

// The statistics of `counts`, or nothing when it holds no pixel: an empty histogram has no mean,
// median or minimum, and 0 would read as one. Sums are exact (128 bits); mean and std are
// computed in double from them. The total must fit 64 bits, as every count of a run does.
std::optional<HistogramStats> histogramStats(const PixelCounts& counts);

// The p-th percentile of `counts` (0 < p <= 100): the smallest value whose cumulative count
// reaches p % of the total, compared exactly. `counts` must hold a pixel.
int histogramPercentile(const PixelCounts& counts, int p);

// The names of the fields statsFields() gives, tab-separated: "pixels\tmin\t...\tp99".
std::string statsHeader();
// The statistics as tab-separated fields in the order of statsHeader(), mean and std with three
// decimals and a point whatever the locale; nothing present gives as many empty fields.
std::string statsFields(const std::optional<HistogramStats>& stats);
// A number with three decimals and a point, whatever the locale: "127.500".
std::string threeDecimals(double value);

} // namespace velmora
