// The frame times of a run, summed up for `kelvo-run --timing` in memory that does not grow with the run:
// the count, the total, the longest time exactly, and the median read from a histogram whose buckets are
// whole nanoseconds below 2048 ns and 1/1024 of a power of two above, so that the median is within 1/2048
// of the true one however many frames there are.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvo::run {

class FrameTimes {
  public:
    // A frame's time in seconds; a negative or NaN time counts as 0.
    void add(double seconds);

    std::uint64_t count() const { return count_; }
    // In seconds; 0 for no frames. The median of an even count is the mean of the two middle times.
    double median() const;
    double maximum() const { return maximum_; }

    // The histogram's bucket of a time in nanoseconds, and the middle of a bucket in nanoseconds.
    static std::size_t bucketOf(std::uint64_t nanoseconds);
    static double middleOf(std::size_t bucket);

  private:
    // The middle of the bucket that holds the time of rank `rank` (0 is the shortest).
    double timeOfRank(std::uint64_t rank) const;

    std::vector<std::uint64_t> counts_;
    std::uint64_t count_ = 0;
    double maximum_ = 0.0;
};

} // namespace kelvo::run
