// The timing summary's median, read from a histogram so that a run of any length keeps it in bounded
// memory: within 1/2048 of the true median, exact below 2048 ns, the longest time exact.

#include "frame_times.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kelvo::run {
namespace {

double trueMedian(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
}

TEST(FrameTimes, TheMedianIsWithinTheHistogramsResolutionAndTheMaximumIsExact) {
    std::mt19937_64 random(7);
    std::lognormal_distribution<double> spread(std::log(0.004), 1.5); // around 4 ms, from µs to seconds
    const struct {
        const char* name;
        std::vector<double> times;
    } cases[] = {
        {"one frame", {0.0166}},
        {"an even count", {0.001, 0.004, 0.002, 0.003}},
        {"an odd count", {0.010, 0.030, 0.020}},
        {"nanoseconds, exact", {1e-9, 5e-9, 2e-9, 7e-9}},
        {"equal times", std::vector<double>(1001, 0.0125)},
        {"hours", {3600.0, 7200.0, 1e5}},
        {"a spread",
         [&] {
             std::vector<double> times(10'001);
             std::generate(times.begin(), times.end(), [&] { return spread(random); });
             return times;
         }()},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        FrameTimes summary;
        for (const double time : each.times) {
            summary.add(time);
        }
        EXPECT_EQ(summary.count(), each.times.size());
        EXPECT_EQ(summary.maximum(), *std::max_element(each.times.begin(), each.times.end()));
        const double expected = trueMedian(each.times);
        EXPECT_NEAR(summary.median(), expected, expected / 2048.0 + 0.5e-9);
        EXPECT_LE(summary.median(), summary.maximum());
    }
}

TEST(FrameTimes, NoFramesAndTimesOutOfRange) {
    FrameTimes none;
    EXPECT_EQ(none.count(), 0u);
    EXPECT_EQ(none.median(), 0.0);
    EXPECT_EQ(none.maximum(), 0.0);

    FrameTimes odd;
    odd.add(-1.0);
    odd.add(std::numeric_limits<double>::quiet_NaN());
    odd.add(1e30); // beyond 2^64 ns
    EXPECT_EQ(odd.count(), 3u);
    EXPECT_EQ(odd.median(), 0.0);
    EXPECT_EQ(odd.maximum(), 1e30);
}

// Every time falls in a bucket whose middle is within 1/2048 of it, and the buckets follow each other.
TEST(FrameTimes, BucketsCoverEveryTimeInOrder) {
    std::size_t previous = 0;
    for (std::uint64_t nanoseconds = 1; nanoseconds < (std::uint64_t{1} << 40);
         nanoseconds += nanoseconds / 3 + 1) {
        const std::size_t bucket = FrameTimes::bucketOf(nanoseconds);
        EXPECT_GE(bucket, previous);
        previous = bucket;
        const double middle = FrameTimes::middleOf(bucket);
        EXPECT_NEAR(middle, static_cast<double>(nanoseconds), static_cast<double>(nanoseconds) / 2048.0 + 0.5)
            << nanoseconds;
    }
    EXPECT_LT(FrameTimes::bucketOf(std::numeric_limits<std::uint64_t>::max()), std::size_t{60'000});
}

} // namespace
} // namespace kelvo::run
