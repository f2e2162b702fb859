#include "Preferences/size_multiplier.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using kelvo::preferences::KESetSizeMultiplier;
using kelvo::preferences::KESizeMultiplier;

TEST(SizeMultiplier, IsOneUntilSetAndThenTheValueSet) {
    EXPECT_EQ(KESizeMultiplier(), 1.0);
    KESetSizeMultiplier(2.0);
    EXPECT_EQ(KESizeMultiplier(), 2.0);
    KESetSizeMultiplier(1.0);
    EXPECT_EQ(KESizeMultiplier(), 1.0);
}

TEST(SizeMultiplierDeathTest, OnlyPositiveFiniteMultipliersAreAccepted) {
    for (double bad :
         {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_DEATH(KESetSizeMultiplier(bad), "positive finite") << bad;
    }
}

} // namespace
