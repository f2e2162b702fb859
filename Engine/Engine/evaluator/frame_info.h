// FrameInfo: the evaluator's frame clock as patches see it, and LoopMaxCount, the bound on loop slices.
//
// Kept apart from the evaluator so that patch kinds and the evaluation context can name them without
// pulling in the evaluator's own header.

#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvo::engine {

struct FrameInfo {
    std::uint64_t frameNumber = 0; // frames begun; 1 in the first frame
    double time = 0.0;             // seconds of prototype time; grows by 1 / frame rate per frame
    double deltaTime = 0.0;        // the frame interval, always 1/60 s once a frame has begun
};

// The most loop slices one patch is evaluated over, and the evaluator's loop index whenever no patch is
// being evaluated.
inline constexpr std::size_t LoopMaxCount = 1000;

} // namespace kelvo::engine
