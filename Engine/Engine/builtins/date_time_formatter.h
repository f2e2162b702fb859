// DateTimeFormatterPatch, "Date & Time Formatter": a time in seconds since 1970-01-01 00:00:00 UTC (tag 1)
// as text (tag 1001), by one of thirteen preset strftime formats chosen by Format (tag 2), or, for any
// other Format, by the Custom Format text (tag 3). The seconds are truncated toward zero and broken down
// in UTC; month names and AM/PM are those of the "C" locale whatever the process locale is.
//
// The output is always a text: the empty one when the format produces nothing, when the result would
// need more than 127 bytes, and when the time is no date at all (NaN, an infinity, beyond the 64-bit
// seconds or the calendar's years).

#pragma once

#include "Engine/evaluator/patch_prototype.h"

#include "Base/patch.h"

namespace kelvo::engine {

class DateTimeFormatterPatch final : public PatchPrototype {
  public:
    void evaluate(State& state) override;
    Patch prototypePatch() override;
};

} // namespace kelvo::engine
