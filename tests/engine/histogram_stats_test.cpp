#include "engine/ops/histogram_stats.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>

namespace velmora::test {
namespace {

    struct StatsCase
    {
        const char* name;
        std::uint64_t everyValue; // the count of every value not in `counts`
        std::map<int, std::uint64_t> counts;
        // pixels min max mean std median mode p1 p5 p25 p75 p95 p99, worked out by hand
        const char* fields;
    };
    void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }

    class HistogramStatsTest : public ::testing::TestWithParam<StatsCase>
    {
    };

    TEST_P(HistogramStatsTest, MatchesTheHandMadeFigures)
    {
        const StatsCase& c = GetParam();
        PixelCounts counts;
        counts.fill(c.everyValue);
        for (const auto& [value, n] : c.counts)
            counts[std::size_t(value)] = n;
        const std::optional<HistogramStats> stats = histogramStats(counts);
        EXPECT_EQ(statsFields(stats), c.fields);
        if (stats) {
            EXPECT_EQ(stats->median, histogramPercentile(counts, 50));
        }
    }

    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Histograms, HistogramStatsTest, ::testing::Values(
        StatsCase{ "OneValue",         0, { { 77, 5 } },
                   "5\t77\t77\t77.000\t0.000\t77\t77\t77\t77\t77\t77\t77\t77" },
        // Half the pixels at 10: the cumulative count there is exactly 50 %, so 10 is the median;
        // the tie for the mode goes to the lower value.
        StatsCase{ "TwoValuesTied",    0, { { 10, 3 }, { 20, 3 } },
                   "6\t10\t20\t15.000\t5.000\t10\t10\t10\t10\t10\t20\t20\t20" },
        StatsCase{ "AllZero",          0, { { 0, 1000 } },
                   "1000\t0\t0\t0.000\t0.000\t0\t0\t0\t0\t0\t0\t0\t0" },
        StatsCase{ "All255",           0, { { 255, 7 } },
                   "7\t255\t255\t255.000\t0.000\t255\t255\t255\t255\t255\t255\t255\t255" },
        // One pixel of each value: std = sqrt((256² - 1) / 12) = 73.9003; p1 needs 2.56 pixels,
        // so 3, value 2; p95 needs 243.2, so 244, value 243.
        StatsCase{ "Uniform",          1, { },
                   "256\t0\t255\t127.500\t73.900\t127\t0\t2\t12\t63\t191\t243\t253" },
        // Cumulative 1, 5, 20, 75, 95, 99, 100 of 100: p1, p5, p75, p95 and p99 land exactly on a
        // cumulative count, p25 and the median past one. Mean 3.05; std sqrt(10.15 - 3.05²).
        StatsCase{ "PercentileEdges",  0, { { 0, 1 }, { 1, 4 }, { 2, 15 }, { 3, 55 }, { 4, 20 }, { 5, 4 }, { 6, 1 } },
                   "100\t0\t6\t3.050\t0.921\t3\t3\t0\t1\t3\t3\t4\t5" },
        // Above 2^32: 2^33 at 0 misses half of 2^34 + 2 by one pixel.
        StatsCase{ "AboveTwoTo32",     0, { { 0, 8589934592 }, { 200, 8589934594 } },
                   "17179869186\t0\t200\t100.000\t100.000\t200\t200\t0\t0\t0\t200\t200\t200" },
        // 100 × 2^62 passes 64 bits: the comparison must not wrap.
        StatsCase{ "PastSixtyFourBits", 0, { { 1, 4611686018427387904 }, { 2, 4611686018427387904 } },
                   "9223372036854775808\t1\t2\t1.500\t0.500\t1\t1\t1\t1\t1\t2\t2\t2" },
        StatsCase{ "Empty",            0, { { 0, 0 } },
                   "\t\t\t\t\t\t\t\t\t\t\t\t" }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    TEST(HistogramStatsTest, HeaderNamesTheFields)
    {
        EXPECT_EQ(statsHeader(), "pixels\tmin\tmax\tmean\tstd\tmedian\tmode\tp1\tp5\tp25\tp75\tp95\tp99");
        EXPECT_EQ(threeDecimals(2.0 / 3), "0.667");
        EXPECT_EQ(threeDecimals(1e6), "1000000.000");
    }

} // namespace
} // namespace velmora::test
