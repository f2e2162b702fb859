#include "Values/KEValueStepping.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

using C = KETextCommand;
using S = KEScrubSize;
using D = KEScrubDirection;

// Plain arrows step by Normal, Alt by Fine, Shift by Coarse, Control by Larger, Shift-Control by Largest.
constexpr std::array<KEScrubCommandEntry, 24> kCommandTable{{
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
}};

constexpr KEValueSubtype kUnitFractionSubtype = 11;

constexpr std::array<double, 6> kFloatSteps{0, 0.1, 1, 10, 100, 500};
constexpr std::array<double, 6> kPercentSteps{0, 0.001, 0.01, 0.1, 0.5, 1.0};
constexpr std::array<std::int64_t, 6> kIntegerSteps{0, 1, 1, 10, 100, 500};

template <class T> T stepIn(const std::array<T, 6>& steps, KEScrubSize size) {
    const auto index = static_cast<std::size_t>(size);
    return index < steps.size() ? steps[index] : T{};
}

double sign(KEScrubDirection direction) {
    return direction == D::Up ? 1.0 : (direction == D::Down ? -1.0 : 0.0);
}

double stepNumber(double step, KEScrubDirection direction, const KEValueRef& autoSentinel, double number) {
    if (scrubIsFromNonZeroAutoSentinel(autoSentinel, number)) {
        return 0;
    }
    return number + step * sign(direction);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

// The unit range: a minimum near 0 and a maximum near 1 (a missing bound reads as 0).
bool hasUnitRange(const KETypeInfo& typeInfo) {
    const double minimum = typeInfo.minimumValue() ? typeInfo.minimumValue()->floatValue() : 0.0;
    const double maximum = typeInfo.maximumValue() ? typeInfo.maximumValue()->floatValue() : 0.0;
    return minimum > -0.001 && minimum < 0.001 && maximum > 0.999 && maximum < 1.001;
}

} // namespace

bool KEIsFractionSubtype(KEValueSubtype subtype) {
    return subtype == KEFloatSubtype::Progress || subtype == kUnitFractionSubtype;
}

bool lookupCommand(KETextCommand command, KEScrubCommandEntry& entry, bool allowHorizontal) {
    for (const KEScrubCommandEntry& candidate : kCommandTable) {
        if (candidate.command == command && (allowHorizontal || !candidate.horizontal)) {
            entry = candidate;
            return true;
        }
    }
    return false;
}

KEScrubSize sizeFromCommand(KETextCommand command, bool allowHorizontal) {
    KEScrubCommandEntry entry{};
    return lookupCommand(command, entry, allowHorizontal) ? entry.size : KEScrubSize::None;
}

KEScrubDirection directionFromCommand(KETextCommand command, bool allowHorizontal) {
    KEScrubCommandEntry entry{};
    return lookupCommand(command, entry, allowHorizontal) ? entry.direction : KEScrubDirection::Up;
}

double floatStepForSize(KEScrubSize size) {
    return stepIn(kFloatSteps, size);
}

double percentStepForSize(KEScrubSize size) {
    return stepIn(kPercentSteps, size);
}

std::int64_t integerStepForSize(KEScrubSize size) {
    return stepIn(kIntegerSteps, size);
}

bool scrubIsFromNonZeroAutoSentinel(const KEValueRef& autoSentinel, double number) {
    if (!autoSentinel) {
        return false;
    }
    const double sentinel = autoSentinel->floatValue();
    return sentinel != 0 && sentinel == number;
}

double scrubFloat(KEScrubSize size, KEScrubDirection direction, const KEValueRef& autoSentinel,
                  double number) {
    return stepNumber(floatStepForSize(size), direction, autoSentinel, number);
}

double scrubPercent(KEScrubSize size, KEScrubDirection direction, const KEValueRef& autoSentinel,
                    double number) {
    return stepNumber(percentStepForSize(size), direction, autoSentinel, number);
}

std::int64_t scrubInteger(std::int64_t number, KEScrubSize size, KEScrubDirection direction,
                          const KEValueRef& autoSentinel) {
    if (scrubIsFromNonZeroAutoSentinel(autoSentinel, static_cast<double>(number))) {
        return 0;
    }
    const std::int64_t step = integerStepForSize(size);
    switch (direction) {
    case D::Up:
        return saturatingAdd(number, step);
    case D::Down:
        return saturatingAdd(number, -step);
    default:
        return number;
    }
}

KEScrubPoint scrubPoint(KEScrubSize size, KEScrubDirection direction, const KEValueRef& autoSentinel,
                        KEScrubPoint point) {
    const double step = floatStepForSize(size);
    switch (direction) {
    case D::Up:
    case D::Down:
        point.y = stepNumber(step, direction, autoSentinel, point.y);
        break;
    case D::Left:
        point.x = scrubIsFromNonZeroAutoSentinel(autoSentinel, point.x) ? 0 : point.x - step;
        break;
    case D::Right:
        point.x = scrubIsFromNonZeroAutoSentinel(autoSentinel, point.x) ? 0 : point.x + step;
        break;
    }
    return point;
}

double multiplierForInteractiveScrubOfType(const KETypeInfo& typeInfo, std::uint32_t modifierFlags) {
    const double base = (modifierFlags & KEModifierFlagOption) != 0  ? 0.1
                        : (modifierFlags & KEModifierFlagShift) != 0 ? 10.0
                                                                     : 1.0;
    switch (typeInfo.type()) {
    case KEValueType::Float:
        if (hasUnitRange(typeInfo) || KEIsFractionSubtype(typeInfo.subtype())) {
            return base * 0.01;
        }
        return base;
    case KEValueType::Integer:
        return typeInfo.subtype() == KEIntegerSubtype::Enumeration ? base * 0.05 : base;
    case KEValueType::Vec4:
        return base * 0.01;
    default:
        return base;
    }
}

std::int64_t scrubIntegerFromStart(std::int64_t startValue, double translationSinceStart, double multiplier) {
    const double change = std::trunc(std::floor(translationSinceStart) * multiplier);
    if (!std::isfinite(change)) {
        return startValue;
    }
    const std::int64_t steps = KEValue::valueWithFloat(change)->integerValue(); // saturates
    return saturatingAdd(startValue, steps);
}
