// The single-purpose number patches: vector pack, transition, trigonometry, round and progress.

#include "Engine/builtins/round_progress.h"
#include "Engine/builtins/transition.h"
#include "Engine/builtins/trigonometry.h"
#include "Engine/builtins/vector_pack.h"

#include "Engine/editor_data.h"
#include "patch_harness.h"

#include "Base/path.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kInf;
using testing::kNaN;
using testing::F;
using testing::I;
using testing::V2;
using testing::V3;
using testing::V4;
using testing::identical;
using testing::untouchedOutput;

// Inputs set by position; nullopt-like gaps are left at their defaults by passing fewer values.
template <class Kind> std::vector<Value> run(const Patch& record, const std::vector<Value>& inputs) {
    return testing::evaluateOnce(std::make_unique<Kind>(), testing::withUntouchedOutputs(record), inputs);
}

// ---- Vector pack

TEST(VectorPack, PacksNumbersInTagOrder) {
    MakeVec2Patch vec2;
    const std::vector<Patch> points = vec2.prototypePatches();
    ASSERT_EQ(points.size(), 2u);
    const Patch point3D = MakeVec3Patch().prototypePatch();
    const Patch vec4 = MakeVec4Patch().prototypePatch();
    struct Row {
        const char* name;
        const Patch* record;
        bool vec2;
        std::vector<Value> inputs;
        Value expected;
    };
    const Row rows[] = {
        {"Point at defaults", &points[0], true, {}, V2(0, 0)},
        {"Size at defaults", &points[1], true, {}, V2(0, 0)},
        {"Point 3D at defaults", &point3D, false, {}, V3(0, 0, 0)},
        {"Vec4 at defaults", &vec4, false, {}, V4(0, 0, 0, 0)},
        {"Point", &points[0], true, {F(3), F(-2.5)}, V2(3, -2.5)},
        {"Size", &points[1], true, {F(100), F(50)}, V2(100, 50)},
        {"Point 3D", &point3D, false, {F(1), F(2), F(3)}, V3(1, 2, 3)},
        {"Vec4", &vec4, false, {F(1), F(2), F(3), F(4)}, V4(1, 2, 3, 4)},
        {"int and boolean", &points[0], true, {I(7), Value(true)}, V2(7, 1)},
        {"a vector gives its first component", &points[0], true, {V3(4, 5, 6), F(1)}, V2(4, 1)},
        {"a number text", &points[0], true, {Value(" 2.5"), Value("2.5x")}, V2(2.5, 1)},
        {"an empty text and an image", &points[0], true, {Value(""), Value::Image(3)}, V2(0, 1)},
        {"no clamping, no test for infinities", &points[0], true, {F(kInf), F(-1e300)}, V2(kInf, -1e300)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Value> outputs = row.vec2 ? run<MakeVec2Patch>(*row.record, row.inputs)
                                           : row.record == &point3D
                                               ? run<MakeVec3Patch>(*row.record, row.inputs)
                                               : run<MakeVec4Patch>(*row.record, row.inputs);
        EXPECT_TRUE(identical(outputs.front(), row.expected));
    }
}

TEST(VectorPack, PrototypesCarryTheEditorsContract) {
    MakeVec2Patch vec2;
    std::vector<Patch> records = vec2.prototypePatches();
    records.push_back(MakeVec3Patch().prototypePatch());
    records.push_back(MakeVec4Patch().prototypePatch());
    struct Expected {
        const char* name;
        std::vector<std::string> inputs;
        std::uint8_t subtype;
        std::uint64_t outputTag;
        TypeInfo output;
        bool unimportant;
    };
    const Expected expected[] = {
        {"Point", {"X", "Y"}, 1, 3, {TypeVec2, 1}, false},
        {"Size", {"W", "H"}, 2, 3, {TypeVec2, 2}, false},
        {"Point 3D", {"X", "Y", "Z"}, 1, 4, {TypeVec3, 1}, true},
        {"Vec4", {"X", "Y", "Z", "W"}, 1, 5, {TypeVec4, 1}, true},
    };
    PortEditorData variant;
    variant.hiddenValue = true;
    variant.isVariant = true;
    PatchEditorData unimportant;
    unimportant.libraryInfo.tags = {kEditorDataLibraryInfoTagUnimportant};
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t at = 0; at < 4; ++at) {
        SCOPED_TRACE(expected[at].name);
        const Patch& record = records[at];
        EXPECT_EQ(record.name, expected[at].name);
        ASSERT_EQ(record.inputs.size(), expected[at].inputs.size());
        for (std::size_t input = 0; input < record.inputs.size(); ++input) {
            EXPECT_EQ(record.inputs[input].tag, input + 1);
            EXPECT_EQ(record.inputs[input].name, expected[at].inputs[input]);
            EXPECT_EQ(record.inputs[input].typeInfo, (TypeInfo{TypeFloat, expected[at].subtype}));
            EXPECT_TRUE(identical(record.inputs[input].defaultValue, F(0)));
            EXPECT_TRUE(record.inputs[input].editorData.empty());
        }
        ASSERT_EQ(record.outputs.size(), 1u);
        const Port& output = record.outputs[0];
        EXPECT_EQ(output.tag, expected[at].outputTag);
        EXPECT_EQ(output.name, "");
        EXPECT_EQ(output.typeInfo, expected[at].output);
        EXPECT_EQ(output.defaultValue, Value::defaultValue(expected[at].output.type));
        EXPECT_EQ(output.editorData, static_cast<Unstructured::Map>(variant));
        EXPECT_EQ(record.editorData, expected[at].unimportant ? static_cast<Unstructured::Map>(unimportant)
                                                              : Unstructured::Map{});
    }
}

TEST(VectorPack, LoopsRepeatTheShorterInput) {
    testing::PatchHarness harness;
    MakeVec2Patch vec2;
    harness.registerKind(BuiltinPoint, std::make_unique<MakeVec2Patch>());
    harness.place(BuiltinPoint, vec2.prototypePatches().front());
    harness.setLoop(0, {F(1), F(2), F(3)});
    harness.setLoop(1, {F(10), F(20)});
    harness.frame();
    const Loop expected = {V2(1, 10), V2(2, 20), V2(3, 10)};
    EXPECT_EQ(harness.outputLoop(), expected);
}

TEST(VectorPack, MissingPortsReadZeroAndMissingOutputsAreIgnored) {
    Patch record = MakeVec4Patch().prototypePatch();
    std::vector<Port> inputs(record.inputs.begin(), record.inputs.end());
    inputs.erase(inputs.begin() + 1); // no Y
    record.inputs = Array<Port>(inputs);
    EXPECT_TRUE(identical(run<MakeVec4Patch>(record, {F(1), F(3), F(4)}).front(), V4(1, 0, 3, 4)));

    Patch silent = MakeVec3Patch().prototypePatch();
    std::vector<Port> outputs(silent.outputs.begin(), silent.outputs.end());
    outputs[0].tag = 99;
    silent.outputs = Array<Port>(outputs);
    EXPECT_TRUE(identical(run<MakeVec3Patch>(silent, {F(1)}).front(), untouchedOutput()));
}

// ---- Transition

Patch transitionRecord(TypeInfo type) {
    for (const Patch& record : TransitionPatch().prototypePatches()) {
        if (record.inputs[2].typeInfo == type) {
            return record;
        }
    }
    ADD_FAILURE() << "no transition prototype for that type";
    return Patch{};
}

TEST(TransitionPatch, BlendsWithoutClamping) {
    const TypeInfo kFloat{TypeFloat, 0};
    const TypeInfo kVec2{TypeVec2, 0};
    const TypeInfo kColour{TypeVec4, SubtypeColor};
    const TypeInfo kInt{TypeInt, 0};
    struct Row {
        const char* name;
        TypeInfo type;
        std::vector<Value> inputs; // progress, start, end; fewer leave the defaults
        Value expected;
    };
    const Row rows[] = {
        {"fresh float", kFloat, {}, F(0)},
        {"a quarter of the default range", kFloat, {F(0.25)}, F(0.25)},
        {"halfway", kFloat, {F(0.5), F(0), F(10)}, F(5)},
        {"beyond the end", kFloat, {F(2), F(0), F(10)}, F(20)},
        {"before the start", kFloat, {F(-0.5), F(0), F(10)}, F(-5)},
        {"equal ends", kFloat, {F(123.25), F(10), F(10)}, F(10)},
        {"falling", kFloat, {F(0.25), F(10), F(0)}, F(7.5)},
        {"int truncates", kInt, {F(0.25), I(0), I(10)}, I(2)},
        {"int truncates toward zero", kInt, {F(0.25), I(0), I(-10)}, I(-2)},
        {"int does not round", kInt, {F(0.25), I(10), I(0)}, I(7)},
        {"int almost there", kInt, {F(0.999), I(0), I(1)}, I(0)},
        {"int NaN progress", kInt, {F(kNaN), I(0), I(10)}, I(0)},
        {"int difference beyond the range, result saturates",
         kInt,
         {F(2), I(std::numeric_limits<long long>::min()), I(std::numeric_limits<long long>::max())},
         I(std::numeric_limits<long long>::max())},
        {"vec2", kVec2, {F(0.5), V2(0, 0), V2(10, 20)}, V2(5, 10)},
        {"vec2 towards a float", kVec2, {F(0.5), V2(0, 0), F(3)}, V2(1.5, 1.5)},
        {"colour defaults: black to white", kColour, {F(0.5)}, V4(0.5, 0.5, 0.5, 1)},
        {"colour alpha blends too", kColour, {F(0.5), V4(1, 0, 0, 0), V4(0, 0, 1, 1)}, V4(0.5, 0, 0.5, 0.5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(
            identical(run<TransitionPatch>(transitionRecord(row.type), row.inputs).front(), row.expected));
    }
}

TEST(TransitionPatch, LastInputChoosesTheVariant) {
    const Patch vec2 = transitionRecord({TypeVec2, 0});
    struct Row {
        const char* name;
        TypeInfo last;
        Value expected;
    };
    const Row rows[] = {
        {"vec2 of the size subtype", {TypeVec2, 2}, V2(5, 5)},
        {"string", {TypeString, 0}, untouchedOutput()},
        {"mat4", {TypeMat4, 0}, untouchedOutput()},
        {"boolean", {TypeBoolean, 0}, untouchedOutput()},
        {"pulse", {TypeBoolean, 1}, untouchedOutput()},
        {"vec4 of subtype 1", {TypeVec4, 1}, untouchedOutput()},
        {"boolean of subtype 2: int", {TypeBoolean, 2}, I(5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Patch record = vec2;
        std::vector<Port> inputs(record.inputs.begin(), record.inputs.end());
        inputs[2].typeInfo = row.last;
        record.inputs = Array<Port>(inputs);
        EXPECT_TRUE(identical(run<TransitionPatch>(record, {F(0.5), F(0), F(10)}).front(), row.expected));
    }
}

TEST(TransitionPatch, PrototypesOfTheSixVariants) {
    const std::vector<Patch> records = TransitionPatch().prototypePatches();
    const TypeInfo types[] = {{TypeFloat, 0}, {TypeVec2, 0}, {TypeVec3, 0},
                              {TypeVec4, 0},  {TypeVec4, 4}, {TypeInt, 0}};
    ASSERT_EQ(records.size(), 6u);
    PortEditorData passthrough;
    passthrough.passthroughForPortTag = 100;
    PatchEditorData library;
    library.libraryInfo = {{"Interpolate", "Lerp"}, {"t"}, {kEditorDataLibraryInfoTagImportant}};
    for (std::size_t at = 0; at < 6; ++at) {
        SCOPED_TRACE(at);
        const Patch& record = records[at];
        EXPECT_EQ(record.name, "Transition");
        ASSERT_EQ(record.inputs.size(), 3u);
        EXPECT_EQ(record.inputs[0].tag, 1u);
        EXPECT_EQ(record.inputs[0].name, "Progress");
        EXPECT_EQ(record.inputs[0].typeInfo, (TypeInfo{TypeFloat, 6}));
        EXPECT_EQ(record.inputs[1].tag, 2u);
        EXPECT_EQ(record.inputs[1].name, "Start");
        EXPECT_EQ(record.inputs[1].typeInfo, types[at]);
        EXPECT_EQ(record.inputs[1].defaultValue, Value::defaultValue(types[at].type, types[at].subtype));
        EXPECT_EQ(record.inputs[1].editorData, static_cast<Unstructured::Map>(passthrough));
        EXPECT_EQ(record.inputs[2].tag, 3u);
        EXPECT_EQ(record.inputs[2].name, "End");
        EXPECT_EQ(record.inputs[2].typeInfo, types[at]);
        EXPECT_TRUE(identical(record.inputs[2].defaultValue, F(1)));
        ASSERT_EQ(record.outputs.size(), 1u);
        EXPECT_EQ(record.outputs[0].tag, 100u);
        EXPECT_EQ(record.outputs[0].typeInfo, types[at]);
        EXPECT_EQ(record.outputs[0].defaultValue, Value::defaultValue(types[at].type, types[at].subtype));
        EXPECT_EQ(record.editorData, static_cast<Unstructured::Map>(library));
    }
    // The colour's Start and output default to opaque black.
    EXPECT_EQ(records[4].inputs[1].defaultValue, V4(0, 0, 0, 1));
}

// ---- Trigonometry

TEST(Trigonometry, DegreesInAndOut) {
    const Patch sine = SinePatch().prototypePatch();
    const Patch cosine = CosinePatch().prototypePatch();
    const Patch arctangent = ArctangentPatch().prototypePatch();
    struct Row {
        const char* name;
        int kind; // 0 sine, 1 cosine, 2 arctangent (inputs Y, X in list order)
        std::vector<Value> inputs;
        double expected;
    };
    const Row rows[] = {
        {"fresh sine", 0, {}, 0.0},
        {"fresh cosine", 1, {}, 1.0},
        {"fresh arctangent", 2, {}, 0.0},
        {"sine 90", 0, {F(90)}, 1.0},
        {"sine -90", 0, {F(-90)}, -1.0},
        {"cosine 180", 1, {F(180)}, -1.0},
        {"cosine 0", 1, {F(0)}, 1.0},
        {"sine 180 is not snapped", 0, {F(180)}, std::sin(M_PI)},
        {"cosine 90 is not snapped", 1, {F(90)}, std::cos(M_PI / 2)},
        {"sine 30 just below a half", 0, {F(30)}, 0.49999999999999994},
        {"(1, 1)", 2, {F(1), F(1)}, 45.0},
        {"(0, 1)", 2, {F(1), F(0)}, 90.0},
        {"(-1, 1)", 2, {F(1), F(-1)}, 135.0},
        {"(-1, 0)", 2, {F(0), F(-1)}, 180.0},
        {"(-1, -0)", 2, {F(-0.0), F(-1)}, -180.0},
        {"(0, -1)", 2, {F(-1), F(0)}, -90.0},
        {"(0, 0)", 2, {F(0), F(0)}, 0.0},
        {"(1, 0)", 2, {F(0), F(1)}, 0.0},
        {"a vec2 angle uses its first component", 0, {V2(90, 5)}, 1.0},
        {"a word angle reads 1", 0, {Value("right")}, std::sin(M_PI / 180)},
        {"infinite angle", 0, {F(kInf)}, kNaN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Value result = row.kind == 0   ? run<SinePatch>(sine, row.inputs).front()
                             : row.kind == 1 ? run<CosinePatch>(cosine, row.inputs).front()
                                             : run<ArctangentPatch>(arctangent, row.inputs).front();
        EXPECT_TRUE(identical(result, F(row.expected)));
    }
    EXPECT_NEAR(std::sin(M_PI), 1.2246e-16, 1e-20);
    EXPECT_NEAR(std::cos(M_PI / 2), 6.123e-17, 1e-20);
}

TEST(Trigonometry, Prototypes) {
    const Patch arctangent = ArctangentPatch().prototypePatch();
    ASSERT_EQ(arctangent.inputs.size(), 2u);
    EXPECT_EQ(arctangent.inputs[0].tag, 12u);
    EXPECT_EQ(arctangent.inputs[0].name, "Y");
    EXPECT_EQ(arctangent.inputs[1].tag, 11u);
    EXPECT_EQ(arctangent.inputs[1].name, "X");
    EXPECT_TRUE(identical(arctangent.inputs[1].defaultValue, F(1)));
    EXPECT_EQ(arctangent.outputs[0].tag, 101u);
    EXPECT_EQ(arctangent.outputs[0].typeInfo, (TypeInfo{TypeFloat, 3}));
    PatchEditorData atan;
    atan.libraryInfo = {{"atan2", "atan"}, {}, {kEditorDataLibraryInfoTagUnimportant}};
    EXPECT_EQ(arctangent.editorData, static_cast<Unstructured::Map>(atan));

    const Patch cosine = CosinePatch().prototypePatch();
    EXPECT_EQ(cosine.name, "Cosine");
    EXPECT_EQ(cosine.inputs[0].name, "Angle");
    EXPECT_EQ(cosine.inputs[0].tag, 11u);
    EXPECT_EQ(cosine.outputs[0].typeInfo, (TypeInfo{TypeFloat, 0}));
    EXPECT_TRUE(identical(cosine.outputs[0].defaultValue, F(1)));
    PatchEditorData cos;
    cos.libraryInfo.aliases = {"cos"};
    EXPECT_EQ(cosine.editorData, static_cast<Unstructured::Map>(cos));
    EXPECT_EQ(SinePatch().prototypePatch().name, "Sine");
}

// ---- Round and progress

TEST(RoundPatch, RoundsThreeWays) {
    const Patch record = RoundPatch().prototypePatch();
    struct Row {
        double input;
        double rounded;
        double down;
        double up;
    };
    const Row rows[] = {
        {0.0, 0.0, 0.0, 0.0},     {2.5, 3, 2, 3},           {-2.5, -3, -3, -2}, {0.5, 1, 0, 1},
        {1.2, 1, 1, 2},           {-0.4, -0.0, -1, -0.0},   {3, 3, 3, 3},       {1e20, 1e20, 1e20, 1e20},
        {kInf, kInf, kInf, kInf}, {kNaN, kNaN, kNaN, kNaN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        const std::vector<Value> outputs = run<RoundPatch>(record, {F(row.input)});
        ASSERT_EQ(outputs.size(), 3u);
        EXPECT_TRUE(identical(outputs[0], F(row.rounded)));
        EXPECT_TRUE(identical(outputs[1], F(row.down)));
        EXPECT_TRUE(identical(outputs[2], F(row.up)));
    }
    EXPECT_EQ(record.outputs[0].name, "Rounded");
    EXPECT_EQ(record.outputs[1].name, "Rounded Down");
    EXPECT_EQ(record.outputs[2].name, "Rounded Up");
    EXPECT_EQ(record.inputs[0].tag, 10u);
    EXPECT_TRUE(record.editorData.empty());
}

TEST(ProgressPatch, ConvertsFromARange) {
    const Patch record = ProgressPatch().prototypePatch();
    struct Row {
        const char* name;
        double value;
        double start;
        double end;
        double expected;
    };
    const double epsilon = std::numeric_limits<double>::epsilon();
    const Row rows[] = {
        {"fresh", 0, 0, 1, 0},
        {"middle", 15, 10, 20, 0.5},
        {"start", 10, 10, 20, 0},
        {"end", 20, 10, 20, 1},
        {"beyond", 25, 10, 20, 1.5},
        {"before", 5, 10, 20, -0.5},
        {"falling range", 7.5, 10, 0, 0.25},
        {"empty range", 123, 5, 5, 0},
        {"narrower than epsilon", 1, 0, 1e-17, 0},
        {"exactly epsilon wide", epsilon, 0, epsilon, 1},
        {"infinite end", 7, 3, kInf, 0},
        {"both infinite", 7, kInf, kInf, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Inputs in list order: Value, Start Value, End Value.
        EXPECT_TRUE(identical(run<ProgressPatch>(record, {F(row.value), F(row.start), F(row.end)}).front(),
                              F(row.expected)));
    }
    EXPECT_EQ(record.inputs[0].tag, 3u);
    EXPECT_EQ(record.inputs[0].name, "Value");
    EXPECT_EQ(record.inputs[1].tag, 1u);
    EXPECT_EQ(record.inputs[2].tag, 2u);
    EXPECT_TRUE(identical(record.inputs[2].defaultValue, F(1)));
    EXPECT_EQ(record.outputs[0].typeInfo, (TypeInfo{TypeFloat, 6}));
    PatchEditorData library;
    library.libraryInfo = {{"Convert Range"}, {"R"}, {kEditorDataLibraryInfoTagImportant}};
    EXPECT_EQ(record.editorData, static_cast<Unstructured::Map>(library));
}

} // namespace
} // namespace kelvo::engine
