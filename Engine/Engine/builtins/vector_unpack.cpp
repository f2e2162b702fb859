#include "Engine/builtins/vector_unpack.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include <cstdint>
#include <string>
#include <utility>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kVectorTag = 100;
constexpr std::uint64_t kUnpackXTag = 201;
constexpr std::uint64_t kUnpackYTag = 202;
constexpr std::uint64_t kZTag = 203;
constexpr std::uint64_t kWTag = 204;
constexpr std::uint8_t kUnpackSubtypePosition = 1;
constexpr std::uint8_t kUnpackSubtypeSize = 2;

// The vector input, then float outputs tagged 201, 202, ... with the given names and the input's subtype.
Patch unpackRecord(std::string name, Type type, std::uint8_t subtype, Value defaultValue,
                   std::vector<std::string> names, Unstructured::Map editorData) {
    return prototypeRecord(std::move(name),
                           {variantPort(kVectorTag, "", type, subtype, std::move(defaultValue))},
                           numberPorts(kUnpackXTag, std::move(names), subtype), std::move(editorData));
}

Unstructured::Map unpackUnimportant() {
    return libraryEditorData({}, {}, {kEditorDataLibraryInfoTagUnimportant});
}

} // namespace

void GetVec2Patch::evaluate(State& state) {
    const FloatVec2 vector = static_cast<FloatVec2>(state.read(kVectorTag));
    state.write(kUnpackXTag, Value(vector.x));
    state.write(kUnpackYTag, Value(vector.y));
}

std::vector<Patch> GetVec2Patch::prototypePatches() {
    std::vector<Patch> patches;
    patches.push_back(
        unpackRecord("Point Unpack", TypeVec2, kUnpackSubtypePosition, Value(FloatVec2{}), {"X", "Y"}, {}));
    patches.push_back(
        unpackRecord("Size Unpack", TypeVec2, kUnpackSubtypeSize, Value(FloatVec2{}), {"W", "H"}, {}));
    return patches;
}

void GetVec3Patch::evaluate(State& state) {
    const FloatVec3 vector = static_cast<FloatVec3>(state.read(kVectorTag));
    state.write(kUnpackXTag, Value(vector.x));
    state.write(kUnpackYTag, Value(vector.y));
    state.write(kZTag, Value(vector.z));
}

Patch GetVec3Patch::prototypePatch() {
    return unpackRecord("Point 3D Unpack", TypeVec3, kUnpackSubtypePosition, Value(FloatVec3{}), {"X", "Y", "Z"},
                        unpackUnimportant());
}

void GetVec4Patch::evaluate(State& state) {
    const FloatVec4 vector = static_cast<FloatVec4>(state.read(kVectorTag));
    state.write(kUnpackXTag, Value(vector.x));
    state.write(kUnpackYTag, Value(vector.y));
    state.write(kZTag, Value(vector.z));
    state.write(kWTag, Value(vector.w));
}

// Subtype 1, as "Vec4" has: its default is all zeros.
Patch GetVec4Patch::prototypePatch() {
    return unpackRecord("Vec4 Unpack", TypeVec4, kUnpackSubtypePosition, Value(FloatVec4{}), {"X", "Y", "Z", "W"},
                        unpackUnimportant());
}

} // namespace kelvo::engine
