#include "Engine/builtins/round_progress.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kRoundInputTag = 10;
constexpr std::uint64_t kRoundedTag = 100;
constexpr std::uint64_t kRoundedDownTag = 101;
constexpr std::uint64_t kRoundedUpTag = 102;

constexpr std::uint64_t kRoundStartTag = 1;
constexpr std::uint64_t kRoundEndTag = 2;
constexpr std::uint64_t kRoundValueTag = 3;
constexpr std::uint64_t kRoundProgressTag = 100;
constexpr std::uint8_t kRoundSubtypeProgress = 6;

} // namespace

// Floats throughout, so numbers beyond the integer range round too, and NaN and infinities pass.
void RoundPatch::evaluate(State& state) {
    const double x = static_cast<double>(state.read(kRoundInputTag));
    state.write(kRoundedTag, Value(std::round(x)));
    state.write(kRoundedDownTag, Value(std::floor(x)));
    state.write(kRoundedUpTag, Value(std::ceil(x)));
}

Patch RoundPatch::prototypePatch() {
    return prototypeRecord("Round", {prototypePort(kRoundInputTag, "", TypeFloat, 0, Value(0.0))},
                           {prototypePort(kRoundedTag, "Rounded", TypeFloat, 0, Value(0.0)),
                            prototypePort(kRoundedDownTag, "Rounded Down", TypeFloat, 0, Value(0.0)),
                            prototypePort(kRoundedUpTag, "Rounded Up", TypeFloat, 0, Value(0.0))});
}

void ProgressPatch::evaluate(State& state) {
    const double start = static_cast<double>(state.read(kRoundStartTag));
    const double end = static_cast<double>(state.read(kRoundEndTag));
    const double value = static_cast<double>(state.read(kRoundValueTag));
    const double width = end - start;
    // False for NaN too.
    const bool wide = std::fabs(width) >= std::numeric_limits<double>::epsilon();
    state.write(kRoundProgressTag, Value(wide ? (value - start) / width : 0.0));
}

// "Value" is listed first although its tag is 3.
Patch ProgressPatch::prototypePatch() {
    return prototypeRecord("Progress",
                           {prototypePort(kRoundValueTag, "Value", TypeFloat, 0, Value(0.0)),
                            prototypePort(kRoundStartTag, "Start Value", TypeFloat, 0, Value(0.0)),
                            prototypePort(kRoundEndTag, "End Value", TypeFloat, 0, Value(1.0))},
                           {prototypePort(kRoundProgressTag, "Progress", TypeFloat, kRoundSubtypeProgress, Value(0.0))},
                           libraryEditorData({"Convert Range"}, {"R"}, {kEditorDataLibraryInfoTagImportant}));
}

} // namespace kelvo::engine
