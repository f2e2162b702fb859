#include "Engine/builtins/patch_multi_prototype.h"

#include "Engine/evaluator/patch_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using State = PatchPrototype::State;

// Records the pair of every routine it runs. Evaluates float, vec4, colour, mat4, boolean, int and layer;
// offers prototypes for a different set, one of whose builders gives nothing.
class StrictKind final : public PatchMultiPrototype<StrictKind> {
  public:
    static constexpr bool supports(Type type, std::uint8_t subtype) {
        return (type == TypeFloat || type == TypeString || type == TypeUnstructured || type == TypeModel ||
                (type == TypeVec4 && subtype == SubtypeColor) || type == TypeInt) &&
               subtype <= SubtypeColor;
    }
    static constexpr bool evaluates(Type type, std::uint8_t subtype) {
        return type == TypeFloat || type == TypeVec4 || type == TypeMat4 || type == TypeInt ||
               (type == TypeBoolean && subtype == SubtypeNone) ||
               (type == TypeUnstructured && subtype == SubtypeLayer);
    }

    // Constrained, so that instantiating it for a pair the kind does not evaluate would not compile.
    template <Type T, std::uint8_t S>
    requires(evaluates(T, S)) void evaluateType(State&) { ran.push_back({T, S}); }

    template <Type T, std::uint8_t S>
    requires(supports(T, S)) static std::optional<Patch> prototypeByType() {
        if (T == TypeInt) {
            return std::nullopt;
        }
        Patch patch;
        patch.name = std::to_string(T) + "/" + std::to_string(S);
        return patch;
    }

    std::vector<TypePair> ran;
};

// Evaluates every pair and lets other subtypes of vec4 and boolean fall to the next Type.
class FallingKind final : public PatchMultiPrototype<FallingKind> {
  public:
    static constexpr SubtypeFallback subtypeFallback = SubtypeFallback::NextType;
    static constexpr bool supports(Type, std::uint8_t) { return true; }

    template <Type T, std::uint8_t S> static std::optional<Patch> prototypeByType() {
        Patch patch;
        patch.name = std::to_string(T) + "/" + std::to_string(S);
        return patch;
    }
    template <Type T, std::uint8_t S> void evaluateType(State&) { ran.push_back({T, S}); }

    std::vector<TypePair> ran;
};

EvalPatch patchWithInputs(std::vector<TypeInfo> types) {
    std::vector<EvalPort> ports;
    for (TypeInfo& type : types) {
        EvalPort port;
        port.typeInfo = std::move(type);
        ports.push_back(std::move(port));
    }
    EvalPatch patch;
    patch.inputs = MutableArray<EvalPort>(std::move(ports));
    return patch;
}

template <class Kind> std::optional<TypePair> dispatch(Kind& kind, const EvalPatch& patch) {
    const EvalPatch parent;
    const RenderLayerHierarchy hierarchy;
    State state(nullptr, nullptr, parent, patch, hierarchy, nullptr, nullptr, nullptr, nullptr);
    kind.ran.clear();
    static_cast<PatchPrototype&>(kind).evaluate(state);
    EXPECT_LE(kind.ran.size(), 1u);
    return kind.ran.empty() ? std::nullopt : std::optional<TypePair>(kind.ran.front());
}

TEST(PatchMultiPrototype, DispatchSelectsThePairOfTheTypedPort) {
    struct Row {
        const char* name;
        Type type;
        std::uint8_t subtype;
        std::optional<TypePair> strict;  // what StrictKind runs
        std::optional<TypePair> falling; // what FallingKind runs
    };
    const std::optional<TypePair> none;
    const Row rows[] = {
        {"float", TypeFloat, 0, TypePair{0, 0}, TypePair{0, 0}},
        {"float, subtype 6", TypeFloat, 6, TypePair{0, 0}, TypePair{0, 0}},
        {"vec2, subtype 2", TypeVec2, 2, none, TypePair{1, 0}},
        {"vec3", TypeVec3, 0, none, TypePair{2, 0}},
        {"vec4", TypeVec4, 0, TypePair{3, 0}, TypePair{3, 0}},
        {"colour", TypeVec4, 4, TypePair{3, 4}, TypePair{3, 4}},
        {"vec4, subtype 1", TypeVec4, 1, none, TypePair{4, 0}},
        {"mat4, subtype 3", TypeMat4, 3, TypePair{4, 0}, TypePair{4, 0}},
        {"boolean", TypeBoolean, 0, TypePair{5, 0}, TypePair{5, 0}},
        {"pulse, not evaluated by the strict kind", TypeBoolean, 1, none, TypePair{5, 1}},
        {"boolean, subtype 2", TypeBoolean, 2, none, TypePair{6, 0}},
        {"int, subtype 1", TypeInt, 1, TypePair{6, 0}, TypePair{6, 0}},
        {"image", TypeImage, 0, none, TypePair{7, 0}},
        {"video", TypeVideo, 0, none, TypePair{8, 0}},
        {"sound", TypeSound, 0, none, TypePair{9, 0}},
        {"path", TypePath, 0, none, TypePair{10, 0}},
        {"string, subtype 9", TypeString, 9, none, TypePair{11, 0}},
        {"model", TypeModel, 5, none, TypePair{12, 0}},
        {"unstructured", TypeUnstructured, 0, none, TypePair{13, 0}},
        {"layer", TypeUnstructured, 1, TypePair{13, 1}, TypePair{13, 1}},
        {"unstructured, subtype 2", TypeUnstructured, 2, none, none},
        {"type 14", 14, 0, none, none},
        {"type 255", 255, 0, none, none},
    };
    StrictKind strict;
    FallingKind falling;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the last input counts.
        const EvalPatch patch =
            patchWithInputs({TypeInfo{.type = TypeString}, TypeInfo{row.type, row.subtype}});
        EXPECT_EQ(dispatch(strict, patch), row.strict);
        EXPECT_EQ(dispatch(falling, patch), row.falling);
    }
}

TEST(PatchMultiPrototype, PatchWithoutInputsDispatchesAsFloat) {
    StrictKind strict;
    EXPECT_EQ(dispatch(strict, patchWithInputs({})), (TypePair{TypeFloat, SubtypeNone}));
}

TEST(PatchMultiPrototype, EvaluationSlotsNameEveryPairOnce) {
    for (std::size_t slot = 0; slot < kEvaluationPairs.size(); ++slot) {
        const TypePair pair = kEvaluationPairs[slot];
        EXPECT_EQ(evaluationSlot(pair.type, pair.subtype, SubtypeFallback::Nothing), slot);
        EXPECT_EQ(evaluationSlot(pair.type, pair.subtype, SubtypeFallback::NextType), slot);
    }
}

TEST(PatchMultiPrototype, PrototypesFollowTheFixedPairOrderAndSkipEmptyResults) {
    StrictKind strict;
    std::vector<std::string> names;
    for (const Patch& patch : strict.prototypePatches()) {
        names.push_back(patch.name);
    }
    // Supported: float, colour, int (builder gives nothing), unstructured, layer, string; model never asked.
    EXPECT_EQ(names, (std::vector<std::string>{"0/0", "3/4", "13/0", "13/1", "11/0"}));

    FallingKind falling;
    names.clear();
    for (const Patch& patch : falling.prototypePatches()) {
        names.push_back(patch.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"0/0", "1/0", "2/0", "3/0", "3/4", "4/0", "5/0", "5/1", "6/0",
                                               "7/0", "8/0", "9/0", "10/0", "13/0", "13/1", "11/0"}));
}

TEST(PatchMultiPrototype, PrototypePairsAreTheSixteenOfTheOrder) {
    int count = 0;
    for (int type = 0; type < 256; ++type) {
        for (int subtype = 0; subtype < 256; ++subtype) {
            count += isPrototypePair(static_cast<Type>(type), static_cast<std::uint8_t>(subtype)) ? 1 : 0;
        }
    }
    EXPECT_EQ(count, 16);
    EXPECT_FALSE(isPrototypePair(TypeModel, 0));
    EXPECT_TRUE(isPrototypePair(TypeUnstructured, SubtypeLayer));
}

} // namespace
} // namespace kelvo::engine
