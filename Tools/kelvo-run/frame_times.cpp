#include "frame_times.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace kelvo::run {

namespace {

// Exact below 2^11 ns; above, each power of two splits into 2^10 buckets.
constexpr unsigned kSubBits = 10;
constexpr std::uint64_t kSubBuckets = std::uint64_t{1} << kSubBits;
constexpr std::uint64_t kExact = kSubBuckets * 2;

} // namespace

std::size_t FrameTimes::bucketOf(std::uint64_t nanoseconds) {
    if (nanoseconds < kExact) {
        return static_cast<std::size_t>(nanoseconds);
    }
    // The shift leaves the top eleven bits: a mantissa in [2^10, 2^11).
    const unsigned shift = static_cast<unsigned>(std::bit_width(nanoseconds)) - (kSubBits + 1);
    const std::uint64_t mantissa = nanoseconds >> shift;
    return static_cast<std::size_t>(kExact + (shift - 1) * kSubBuckets + (mantissa - kSubBuckets));
}

double FrameTimes::middleOf(std::size_t bucket) {
    if (bucket < kExact) {
        return static_cast<double>(bucket);
    }
    const std::uint64_t above = bucket - kExact;
    const unsigned shift = static_cast<unsigned>(above / kSubBuckets) + 1;
    const double low =
        std::ldexp(static_cast<double>(kSubBuckets + above % kSubBuckets), static_cast<int>(shift));
    return low + (std::ldexp(1.0, static_cast<int>(shift)) - 1.0) / 2.0;
}

void FrameTimes::add(double seconds) {
    if (!(seconds > 0.0)) {
        seconds = 0.0;
    }
    const double nanoseconds = std::round(seconds * 1e9);
    const std::uint64_t whole = nanoseconds >= 18446744073709549568.0
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : static_cast<std::uint64_t>(nanoseconds);
    const std::size_t bucket = bucketOf(whole);
    if (bucket >= counts_.size()) {
        counts_.resize(bucket + 1);
    }
    ++counts_[bucket];
    ++count_;
    maximum_ = count_ == 1 ? seconds : std::max(maximum_, seconds);
}

double FrameTimes::timeOfRank(std::uint64_t rank) const {
    std::uint64_t below = 0;
    for (std::size_t bucket = 0; bucket < counts_.size(); ++bucket) {
        below += counts_[bucket];
        if (rank < below) {
            // The middle of the longest time's bucket may lie beyond it.
            return std::min(middleOf(bucket) / 1e9, maximum_);
        }
    }
    return maximum_;
}

double FrameTimes::median() const {
    if (count_ == 0) {
        return 0.0;
    }
    const std::uint64_t middle = count_ / 2;
    if (count_ % 2 == 1) {
        return timeOfRank(middle);
    }
    return (timeOfRank(middle - 1) + timeOfRank(middle)) / 2.0;
}

} // namespace kelvo::run
