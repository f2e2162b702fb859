#include "Engine/builtins/vector_pack.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include <cstdint>
#include <string>
#include <utility>

namespace kelvo::engine {

namespace {

constexpr std::uint8_t kSubtypePosition = 1; // vec2 position, vec3 3D point, and the vec4 of "Vec4"
constexpr std::uint8_t kSubtypeSize = 2;

double component(const PatchPrototype::State& state, std::uint64_t tag) {
    return static_cast<double>(state.read(tag));
}

Unstructured::Map unimportant() {
    return libraryEditorData({}, {}, {kEditorDataLibraryInfoTagUnimportant});
}

} // namespace

void MakeVec2Patch::evaluate(State& state) {
    const double x = component(state, 1);
    const double y = component(state, 2);
    state.write(3, Value(FloatVec2{x, y}));
}

std::vector<Patch> MakeVec2Patch::prototypePatches() {
    std::vector<Patch> patches;
    patches.push_back(prototypeRecord("Point", numberPorts(1, {"X", "Y"}, kSubtypePosition),
                                      {variantPort(3, "", TypeVec2, kSubtypePosition, Value(FloatVec2{}))}));
    patches.push_back(prototypeRecord("Size", numberPorts(1, {"W", "H"}, kSubtypeSize),
                                      {variantPort(3, "", TypeVec2, kSubtypeSize, Value(FloatVec2{}))}));
    return patches;
}

void MakeVec3Patch::evaluate(State& state) {
    const double x = component(state, 1);
    const double y = component(state, 2);
    const double z = component(state, 3);
    state.write(4, Value(FloatVec3{x, y, z}));
}

Patch MakeVec3Patch::prototypePatch() {
    return prototypeRecord("Point 3D", numberPorts(1, {"X", "Y", "Z"}, kSubtypePosition),
                           {variantPort(4, "", TypeVec3, kSubtypePosition, Value(FloatVec3{}))},
                           unimportant());
}

void MakeVec4Patch::evaluate(State& state) {
    const double x = component(state, 1);
    const double y = component(state, 2);
    const double z = component(state, 3);
    const double w = component(state, 4);
    state.write(5, Value(FloatVec4{x, y, z, w}));
}

// Subtype 1, not the colour subtype: its default is all zeros, alpha included.
Patch MakeVec4Patch::prototypePatch() {
    return prototypeRecord("Vec4", numberPorts(1, {"X", "Y", "Z", "W"}, kSubtypePosition),
                           {variantPort(5, "", TypeVec4, kSubtypePosition, Value(FloatVec4{}))},
                           unimportant());
}

} // namespace kelvo::engine
