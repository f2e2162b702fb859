#include "Values/KEValueStepping.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using C = KETextCommand;
using S = KEScrubSize;
using D = KEScrubDirection;

TEST(KEValueStepping, TheCommandTable) {
    const struct {
        KETextCommand command;
        KEScrubSize size;
        KEScrubDirection direction;
        bool horizontal;
    } cases[] = {
        {C::moveUp, S::Normal, D::Up, false},
        {C::moveDown, S::Normal, D::Down, false},
        {C::moveUpAndModifySelection, S::Coarse, D::Up, false},
        {C::moveDownAndModifySelection, S::Coarse, D::Down, false},
        {C::moveParagraphBackwardAndModifySelection, S::Fine, D::Up, false},
        {C::moveParagraphForwardAndModifySelection, S::Fine, D::Down, false},
        {C::moveBackward, S::Fine, D::Up, false},
        {C::moveForward, S::Fine, D::Down, false},
        {C::moveToBeginningOfDocument, S::Larger, D::Up, false},
        {C::moveToEndOfDocument, S::Larger, D::Down, false},
        {C::moveToBeginningOfDocumentAndModifySelection, S::Largest, D::Up, false},
        {C::moveToEndOfDocumentAndModifySelection, S::Largest, D::Down, false},
        {C::moveLeft, S::Normal, D::Left, true},
        {C::moveRight, S::Normal, D::Right, true},
        {C::moveLeftAndModifySelection, S::Coarse, D::Left, true},
        {C::moveRightAndModifySelection, S::Coarse, D::Right, true},
        {C::moveWordLeftAndModifySelection, S::Fine, D::Left, true},
        {C::moveWordRightAndModifySelection, S::Fine, D::Right, true},
        {C::moveWordLeft, S::Fine, D::Left, true},
        {C::moveWordRight, S::Fine, D::Right, true},
        {C::moveToLeftEndOfLine, S::Larger, D::Left, true},
        {C::moveToRightEndOfLine, S::Larger, D::Right, true},
        {C::moveToLeftEndOfLineAndModifySelection, S::Largest, D::Left, true},
        {C::moveToRightEndOfLineAndModifySelection, S::Largest, D::Right, true},
    };
    for (const auto& c : cases) {
        const int index = static_cast<int>(c.command);
        EXPECT_EQ(sizeFromCommand(c.command, true), c.size) << index;
        EXPECT_EQ(directionFromCommand(c.command, true), c.direction) << index;
        // Horizontal commands count only where allowed.
        EXPECT_EQ(sizeFromCommand(c.command, false), c.horizontal ? S::None : c.size) << index;
        KEScrubCommandEntry entry{};
        EXPECT_EQ(lookupCommand(c.command, entry, false), !c.horizontal) << index;
    }
    for (KETextCommand other : {C::insertNewline, C::cancelOperation, C::insertTab, C::insertBacktab}) {
        EXPECT_EQ(sizeFromCommand(other, true), S::None);
        EXPECT_EQ(directionFromCommand(other, true), D::Up);
    }
}

TEST(KEValueStepping, StepTables) {
    const struct {
        KEScrubSize size;
        double floatStep;
        double percentStep;
        std::int64_t integerStep;
    } cases[] = {
        {S::None, 0, 0, 0},
        {S::Fine, 0.1, 0.001, 1},
        {S::Normal, 1, 0.01, 1},
        {S::Coarse, 10, 0.1, 10},
        {S::Larger, 100, 0.5, 100},
        {S::Largest, 500, 1.0, 500},
        {static_cast<KEScrubSize>(6), 0, 0, 0},
        {static_cast<KEScrubSize>(1000), 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floatStepForSize(c.size), c.floatStep) << int(c.size);
        EXPECT_EQ(percentStepForSize(c.size), c.percentStep) << int(c.size);
        EXPECT_EQ(integerStepForSize(c.size), c.integerStep) << int(c.size);
    }
}

TEST(KEValueStepping, FloatsAndPercents) {
    const KEValueRef minusOne = KEValue::valueWithFloat(-1);
    const KEValueRef zero = KEValue::valueWithFloat(0);
    const struct {
        KEScrubSize size;
        KEScrubDirection direction;
        KEValueRef sentinel;
        double number;
        double floatResult;
        double percentResult;
    } cases[] = {
        {S::Coarse, D::Up, nullptr, 2.5, 12.5, 2.6},
        {S::Coarse, D::Down, nullptr, 2.5, -7.5, 2.4},
        {S::Coarse, D::Left, nullptr, 2.5, 2.5, 2.5},
        {S::Coarse, D::Right, nullptr, 2.5, 2.5, 2.5},
        {S::Normal, D::Down, nullptr, 0.5, -0.5, 0.49},
        {S::Fine, D::Up, nullptr, 2.5, 2.6, 2.501},
        {S::Normal, D::Up, minusOne, -1, 0, 0}, // away from "automatic": zero
        {S::Normal, D::Down, minusOne, -1, 0, 0},
        {S::Normal, D::Up, zero, 0, 1, 0.01}, // a zero sentinel steps normally
        {S::Normal, D::Up, minusOne, 4, 5, 4.01},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(scrubFloat(c.size, c.direction, c.sentinel, c.number), c.floatResult)
            << int(c.size) << " " << int(c.direction) << " " << c.number;
        EXPECT_DOUBLE_EQ(scrubPercent(c.size, c.direction, c.sentinel, c.number), c.percentResult)
            << int(c.size) << " " << int(c.direction) << " " << c.number;
    }
    EXPECT_TRUE(scrubIsFromNonZeroAutoSentinel(minusOne, -1));
    EXPECT_FALSE(scrubIsFromNonZeroAutoSentinel(zero, 0));
    EXPECT_FALSE(scrubIsFromNonZeroAutoSentinel(nullptr, -1));
    EXPECT_TRUE(KEIsFractionSubtype(KEFloatSubtype::Progress));
    EXPECT_TRUE(KEIsFractionSubtype(11));
    EXPECT_FALSE(KEIsFractionSubtype(KEFloatSubtype::Plain));
}

TEST(KEValueStepping, Integers) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t number;
        KEScrubSize size;
        KEScrubDirection direction;
        KEValueRef sentinel;
        std::int64_t result;
    } cases[] = {
        {7, S::Fine, D::Up, nullptr, 8},
        {7, S::Normal, D::Down, nullptr, 6},
        {7, S::Largest, D::Down, nullptr, -493},
        {7, S::Coarse, D::Left, nullptr, 7},
        {-1, S::Coarse, D::Up, KEValue::valueWithInteger(-1), 0},
        {kMax, S::Coarse, D::Up, nullptr, kMax}, // saturates
        {12345678901, S::Normal, D::Up, nullptr, 12345678902},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scrubInteger(c.number, c.size, c.direction, c.sentinel), c.result) << c.number;
    }
}

TEST(KEValueStepping, Points) {
    const KEValueRef minusOne = KEValue::valueWithFloat(-1);
    const struct {
        KEScrubSize size;
        KEScrubDirection direction;
        KEValueRef sentinel;
        KEScrubPoint point;
        KEScrubPoint result;
    } cases[] = {
        {S::Normal, D::Up, nullptr, {1, 2}, {1, 3}},
        {S::Normal, D::Down, nullptr, {1, 2}, {1, 1}},
        {S::Coarse, D::Left, nullptr, {1, 2}, {-9, 2}},
        {S::Coarse, D::Right, nullptr, {1, 2}, {11, 2}},
        {S::Normal, D::Left, minusOne, {-1, -1}, {0, -1}},
        {S::Normal, D::Up, minusOne, {-1, -1}, {-1, 0}},
        {S::Normal, static_cast<KEScrubDirection>(9), nullptr, {1, 2}, {1, 2}},
    };
    for (const auto& c : cases) {
        const KEScrubPoint result = scrubPoint(c.size, c.direction, c.sentinel, c.point);
        EXPECT_DOUBLE_EQ(result.x, c.result.x) << int(c.direction);
        EXPECT_DOUBLE_EQ(result.y, c.result.y) << int(c.direction);
    }
}

TEST(KEValueStepping, ScrubMultiplier) {
    const auto floatRange = [](double minimum, double maximum) {
        return KETypeInfo::typeInfoWithType(KEValueType::Float, 0, KEValue::valueWithFloat(minimum),
                                            KEValue::valueWithFloat(maximum));
    };
    const struct {
        KETypeInfoRef type;
        std::uint32_t modifiers;
        double multiplier;
    } cases[] = {
        {floatRange(0, 1), KEModifierFlagShift, 0.1},
        {floatRange(0, 1), KEModifierFlagOption, 0.001},
        {floatRange(0, 1), KEModifierFlagNone, 0.01},
        {floatRange(0.0005, 1.0005), KEModifierFlagNone, 0.01},
        {floatRange(0, 100), KEModifierFlagShift, 10},
        {floatRange(0, 100), KEModifierFlagOption | KEModifierFlagShift, 0.1}, // Option wins
        {KETypeInfo::typeInfoWithType(KEValueType::Float), KEModifierFlagNone, 1},
        {KETypeInfo::typeInfoWithType(KEValueType::Float), KEModifierFlagCommand, 1},
        {KETypeInfo::typeInfoWithType(KEValueType::Float, KEFloatSubtype::Progress), KEModifierFlagNone,
         0.01},
        {KETypeInfo::typeInfoWithType(KEValueType::Float, 11), KEModifierFlagShift, 0.1},
        {KETypeInfo::typeInfoWithType(KEValueType::Integer, KEIntegerSubtype::Enumeration),
         KEModifierFlagNone, 0.05},
        {KETypeInfo::typeInfoWithType(KEValueType::Integer), KEModifierFlagOption, 0.1},
        {KETypeInfo::typeInfoWithType(KEValueType::Vec4), KEModifierFlagOption, 0.001},
        {KETypeInfo::typeInfoWithType(KEValueType::Vec2), KEModifierFlagShift, 10},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(multiplierForInteractiveScrubOfType(*c.type, c.modifiers), c.multiplier)
            << c.type->debugDescription() << " modifiers " << c.modifiers;
    }
}

// An integer scrub counts from where it started, so the way back undoes the way out.
TEST(KEValueStepping, IntegerScrubsCountFromTheStartAndAreSymmetric) {
    const struct {
        std::int64_t start;
        double translation;
        double multiplier;
        std::int64_t result;
    } cases[] = {
        {5, 3, 1, 8},
        {5, -3, 1, 2},
        {5, 0, 1, 5},
        {5, 1, 0.1, 5},
        {5, 9, 0.1, 5},
        {5, 10, 0.1, 6},
        {5, -10, 0.1, 4},
        {-5, 1, 0.1, -5},
        {-5, -1, 0.1, -5},
        {-5, 10, 0.1, -4},
        {0, 2.7, 1, 2},
        {0, -2.2, 1, -3}, // whole points: the movement is rounded down
        {std::numeric_limits<std::int64_t>::max(), 100, 1, std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scrubIntegerFromStart(c.start, c.translation, c.multiplier), c.result)
            << c.start << " + " << c.translation << " x " << c.multiplier;
    }
    // Small moves out and back, one point at a time with Option held, return to the start.
    std::int64_t value = 7;
    double total = 0;
    for (double step : {1.0, 1.0, 1.0, -1.0, -1.0, -1.0}) {
        total += step;
        value = scrubIntegerFromStart(7, total, 0.1);
    }
    EXPECT_EQ(value, 7);
}

} // namespace
