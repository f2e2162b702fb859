// Stepping numbers without typing: the arrow-key commands of a number field step its value by a size that
// grows with the modifiers, and a mouse scrub adds, per point of horizontal movement, an amount that
// depends on the modifiers and on the port's type.
//
// The command table pairs each text-movement command with a size and a direction; the horizontal commands
// count only where the caller allows them (the canvas), number fields use the vertical ones. A size of 0
// means "not a stepping command".
//
// Stepping away from a non-zero auto sentinel ("automatic") restarts at zero.

#pragma once

#include "Model/KETypeInfo.h"
#include "Model/KEValue.h"
#include "SharedViews/KETextCommand.h"

#include <cstdint>

// The step size of a command.
enum class KEScrubSize : std::uint32_t {
    None = 0,
    Fine = 1,
    Normal = 2,
    Coarse = 3,
    Larger = 4,
    Largest = 5
};

// Up adds and down subtracts on one number; on a point up and down change y, left and right change x.
enum class KEScrubDirection : std::int32_t { Up = 0, Down = 1, Left = 2, Right = 3 };

struct KEScrubCommandEntry {
    KETextCommand command;
    KEScrubSize size;
    KEScrubDirection direction;
    bool horizontal;
};

// The modifier keys of an event, as stepping reads them (Option is Alt on this platform).
enum KEModifierFlags : std::uint32_t {
    KEModifierFlagNone = 0,
    KEModifierFlagShift = 1u << 0,
    KEModifierFlagOption = 1u << 1,
    KEModifierFlagCommand = 1u << 2,
    KEModifierFlagControl = 1u << 3,
};

struct KEScrubPoint {
    double x = 0;
    double y = 0;
    bool operator==(const KEScrubPoint&) const = default;
};

// Whether a Float subtype is stepped and scrubbed as a fraction: Progress (6) and the other unit-fraction
// subtype, 11.
bool KEIsFractionSubtype(KEValueSubtype subtype);

// The entry of `command`, when it is in the table (horizontal entries only when allowed).
bool lookupCommand(KETextCommand command, KEScrubCommandEntry& entry, bool allowHorizontal);
// The entry's size, or None.
KEScrubSize sizeFromCommand(KETextCommand command, bool allowHorizontal);
// The entry's direction, or Up (meaningless) when the command is not in the table.
KEScrubDirection directionFromCommand(KETextCommand command, bool allowHorizontal);

// The steps of each size; sizes beyond the table step by 0.
double floatStepForSize(KEScrubSize size);
double percentStepForSize(KEScrubSize size);
std::int64_t integerStepForSize(KEScrubSize size);

// Whether `number` sits at a sentinel whose number is not 0.
bool scrubIsFromNonZeroAutoSentinel(const KEValueRef& autoSentinel, double number);

double scrubFloat(KEScrubSize size, KEScrubDirection direction, const KEValueRef& autoSentinel,
                  double number);
double scrubPercent(KEScrubSize size, KEScrubDirection direction, const KEValueRef& autoSentinel,
                    double number);
std::int64_t scrubInteger(std::int64_t number, KEScrubSize size, KEScrubDirection direction,
                          const KEValueRef& autoSentinel);
KEScrubPoint scrubPoint(KEScrubSize size, KEScrubDirection direction, const KEValueRef& autoSentinel,
                        KEScrubPoint point);

// What one point of horizontal mouse movement is worth: 0.1 with Option, else 10 with Shift, else 1; for a
// Float of the unit range or a progress subtype a hundredth of that, for an enum Integer a twentieth, for a
// Vec4 a hundredth.
double multiplierForInteractiveScrubOfType(const KETypeInfo& typeInfo, std::uint32_t modifierFlags);

// The integer a scrub reaches: the value at the start of the scrub plus the whole movement since then
// (whole points) times the multiplier, truncated toward zero and saturating. Counting from the start keeps
// small moves symmetric: right 3 and left 3 come back to the start, whatever the multiplier.
std::int64_t scrubIntegerFromStart(std::int64_t startValue, double translationSinceStart, double multiplier);
