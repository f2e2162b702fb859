#include "Canvas/KECanvasMagnification.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using KECanvasMagnification::constrainMagnificationLevel;
using KECanvasMagnification::kMaximumMagnification;
using KECanvasMagnification::kMinimumMagnification;

TEST(KECanvasMagnification, SnapsToPowersOfTwoWithinTheLimits) {
    struct Row {
        double level;
        double expected;
    };
    const Row rows[] = {
        {1.4, 1.0}, {1.5, 2.0},     {32, 16},         {0.03125, 0.05}, {0, 0.05},
        {-1, 0.05}, {0.7, 0.5},     {0.75, 1.0},      {1.0, 1.0},      {16, 16},
        {2.9, 4.0}, {0.125, 0.125}, {0.0625, 0.0625}, {1e300, 16},     {std::nan(""), 0.05},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(constrainMagnificationLevel(row.level, kMinimumMagnification, kMaximumMagnification),
                  row.expected)
            << row.level;
    }
}

// Zooming in doubles and zooming out halves before snapping: the steps from 1.0.
TEST(KECanvasMagnification, ZoomSteps) {
    const auto step = [](double level, double factor) {
        return constrainMagnificationLevel(level * factor, kMinimumMagnification, kMaximumMagnification);
    };
    std::vector<double> in{1.0};
    while (in.back() < 16) {
        in.push_back(step(in.back(), 2));
    }
    EXPECT_EQ(in, (std::vector<double>{1, 2, 4, 8, 16}));
    EXPECT_EQ(step(16, 2), 16);
    std::vector<double> out{1.0};
    while (out.back() > 0.05) {
        out.push_back(step(out.back(), 0.5));
    }
    EXPECT_EQ(out, (std::vector<double>{1, 0.5, 0.25, 0.125, 0.0625, 0.05}));
    EXPECT_EQ(step(0.05, 0.5), 0.05);
    EXPECT_EQ(step(0.7, 2), 1.0);
    EXPECT_EQ(step(0.75, 2), 2.0);
}

TEST(KECanvasMagnification, AMinimumAboveTheMaximumWins) {
    EXPECT_EQ(constrainMagnificationLevel(1, 4, 2), 4);
}

} // namespace
