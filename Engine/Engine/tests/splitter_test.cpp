#include "Engine/builtins/splitter.h"

#include "Engine/builtin_registration.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/tests/splitter_graph.h"

#include "Base/path.h"
#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::place;
using testing::SplitterGraph;

std::vector<TypePair> pairsOf(const std::vector<Patch>& records) {
    std::vector<TypePair> pairs;
    for (const Patch& record : records) {
        pairs.push_back({record.inputs[0].typeInfo.type, record.inputs[0].typeInfo.subtype});
    }
    return pairs;
}

const std::vector<TypePair> kOrder(kPrototypePairOrder.begin(), kPrototypePairOrder.end());

// ---- Prototypes

TEST(SplitterPrototypes, SixteenRecordsInThePairOrder) {
    SplitterPatch splitter;
    const std::vector<Patch> records = splitter.prototypePatches();
    ASSERT_EQ(records.size(), 16u);
    EXPECT_EQ(pairsOf(records), kOrder);
    EXPECT_EQ(pairsOf(records)[4], (TypePair{TypeVec4, SubtypeColor}));
    EXPECT_EQ(pairsOf(records)[7], (TypePair{TypeBoolean, SubtypePulse}));
    EXPECT_EQ(pairsOf(records)[14], (TypePair{TypeUnstructured, SubtypeLayer}));
    EXPECT_EQ(pairsOf(records)[15], (TypePair{TypeString, SubtypeNone}));
    EXPECT_EQ(records, splitter.prototypePatches());
}

TEST(SplitterPrototypes, EveryRecordHasTheSplitterShape) {
    SplitterPatch splitter;
    testing::expectFrameRecords(splitter.prototypePatches(), {"",
                                                              "Splitter",
                                                              {},
                                                              {{"hiddenValue", Unstructured(1LL)}},
                                                              testing::libraryInfoMap({"s"}, {"important"})});
}

TEST(SplitterPrototypes, DefaultsOfTheSubtypedPairs) {
    SplitterPatch splitter;
    const std::vector<Patch> records = splitter.prototypePatches();
    EXPECT_EQ(records[3].inputs[0].defaultValue, Value(FloatVec4{0, 0, 0, 0}));
    EXPECT_EQ(records[4].inputs[0].defaultValue, Value(FloatVec4{0, 0, 0, 1}));
    EXPECT_EQ(records[5].inputs[0].defaultValue, Value(FloatMat4Identity));
    EXPECT_EQ(records[7].inputs[0].defaultValue, Value(false));
    EXPECT_EQ(records[14].inputs[0].defaultValue, Value(Unstructured::Undefined()));
}

// ---- Evaluation

// A root holding one splitter (id 10, input 11, output 12) whose ports have the given type; the output's
// default is a marker that shows whether anything was written.
Patch rootWithSplitter(Type type, std::uint8_t subtype, std::vector<Port> extraInputs = {}) {
    Patch record = SplitterPatch::prototypeByType<TypeFloat, SubtypeNone>().value();
    Patch splitter = place(record, 10, 11, 12);
    std::vector<Port> inputs = splitter.inputs.elements();
    std::vector<Port> outputs = splitter.outputs.elements();
    inputs[0].typeInfo = TypeInfo{type, subtype};
    outputs[0].typeInfo = TypeInfo{type, subtype};
    outputs[0].defaultValue = Value("untouched");
    inputs.insert(inputs.end(), extraInputs.begin(), extraInputs.end());
    splitter.inputs = Array<Port>(std::move(inputs));
    splitter.outputs = Array<Port>(std::move(outputs));
    return testing::group(1, {}, {}, {splitter}, {});
}

Value matrix() {
    FloatMat4 m = FloatMat4Identity;
    m.m[0][3] = 5.0;
    m.m[2][1] = -1.5;
    return Value(m);
}

Value path() {
    Path p;
    p.elements.push_back(PathElement{PathInstruction::MoveTo, {FloatVec2{1, 2}}});
    return Value(p);
}

Unstructured xy(double x, double y) {
    return Unstructured(Unstructured::Map{{"X", Unstructured(x)}, {"Y", Unstructured(y)}});
}

using SplitterEvaluation = SplitterGraph;

TEST_F(SplitterEvaluation, EveryPairCastsItsInput) {
    struct Row {
        const char* name;
        Type type;
        std::uint8_t subtype;
        Value input;
        std::optional<Value> output; // none: nothing written
    };
    const std::optional<Value> nothing;
    const Row rows[] = {
        // float
        {"float from a number text", TypeFloat, 0, Value("2.5"), Value(2.5)},
        {"float from letters", TypeFloat, 0, Value("abc"), Value(1.0)},
        {"float from the empty text", TypeFloat, 0, Value(""), Value(0.0)},
        {"float from an int", TypeFloat, 0, Value(3LL), Value(3.0)},
        {"float from a vec3", TypeFloat, 0, Value(FloatVec3{4, 5, 6}), Value(4.0)},
        {"float from a matrix", TypeFloat, 0, matrix(), Value(0.0)},
        {"float from true", TypeFloat, 0, Value(true), Value(1.0)},
        {"float passes an image", TypeFloat, 0, Value::Image(7), Value::Image(7)},
        {"float port, subtype 6", TypeFloat, 6, Value(2LL), Value(2.0)},
        // vectors
        {"vec2 from a number", TypeVec2, 0, Value(3.0), Value(FloatVec2{3, 3})},
        {"vec2 from a vec4", TypeVec2, 0, Value(FloatVec4{1, 2, 3, 4}), Value(FloatVec2{1, 2})},
        {"vec2 port, subtype 2", TypeVec2, 2, Value(1.0), Value(FloatVec2{1, 1})},
        {"vec3 from letters", TypeVec3, 0, Value("abc"), Value(FloatVec3{0, 0, 0})},
        {"vec3 passes a path", TypeVec3, 0, path(), path()},
        {"vec4 from a vec2", TypeVec4, 0, Value(FloatVec2{1, 2}), Value(FloatVec4{1, 2, 0, 0})},
        {"colour from a number", TypeVec4, 4, Value(0.5), Value(FloatVec4{0.5, 0.5, 0.5, 0.5})},
        {"colour from a vec3", TypeVec4, 4, Value(FloatVec3{1, 0, 0}), Value(FloatVec4{1, 0, 0, 0})},
        {"vec4 port, subtype 1", TypeVec4, 1, Value(1.0), nothing},
        // mat4
        {"mat4 from a number", TypeMat4, 0, Value(2.0), Value(FloatMat4Identity)},
        {"mat4 keeps a matrix", TypeMat4, 0, matrix(), matrix()},
        // boolean
        {"boolean from a number", TypeBoolean, 0, Value(2.0), Value(true)},
        {"boolean from zero", TypeBoolean, 0, Value(0LL), Value(false)},
        {"boolean from a matrix", TypeBoolean, 0, matrix(), Value(false)},
        {"boolean from the empty text", TypeBoolean, 0, Value(""), Value(false)},
        {"boolean from a text", TypeBoolean, 0, Value("no"), Value(true)},
        {"pulse from true", TypeBoolean, 1, Value(true), Value(true)},
        {"boolean port, subtype 2", TypeBoolean, 2, Value(true), nothing},
        // int
        {"int from a negative float", TypeInt, 0, Value(-2.7), Value(-2LL)},
        {"int from a number text", TypeInt, 0, Value("7.9"), Value(7LL)},
        {"int from NaN", TypeInt, 0, Value(std::numeric_limits<double>::quiet_NaN()), Value(0LL)},
        {"int port, subtype 1", TypeInt, 1, Value(4.0), Value(4LL)},
        // media and path: unchanged when the input is one, float 0.0 otherwise
        {"image from a float", TypeImage, 0, Value(1.5), Value(0.0)},
        {"image passes an image", TypeImage, 0, Value::Image(9), Value::Image(9)},
        {"video from a vec2", TypeVideo, 0, Value(FloatVec2{1, 2}), Value(0.0)},
        {"video passes a sound", TypeVideo, 0, Value::Sound(3), Value::Sound(3)},
        {"sound from true", TypeSound, 0, Value(true), Value(0.0)},
        {"path from a text", TypePath, 0, Value("x"), Value(0.0)},
        {"path passes a path", TypePath, 0, path(), path()},
        {"model from a text", TypeModel, 0, Value("x"), Value(0.0)},
        {"model passes a model", TypeModel, 0, Value::Model(4), Value::Model(4)},
        {"model port, subtype 3", TypeModel, 3, Value::Video(2), Value::Video(2)},
        // string
        {"string from an int", TypeString, 0, Value(42LL), Value("42")},
        {"string from true", TypeString, 0, Value(true), Value("1")},
        {"string from a number tree", TypeString, 0, Value(Unstructured(3.0)), Value("??")},
        {"string from a text tree", TypeString, 0, Value(Unstructured("hi")), Value("hi")},
        {"string keeps a text", TypeString, 0, Value("same"), Value("same")},
        // unstructured
        {"unstructured from a vec2", TypeUnstructured, 0, Value(FloatVec2{1, 2}), Value(xy(1, 2))},
        {"unstructured from true", TypeUnstructured, 0, Value(true), Value(Unstructured(1LL))},
        {"unstructured from a matrix", TypeUnstructured, 0, matrix(), Value(Unstructured::Undefined())},
        {"layer from a text", TypeUnstructured, 1, Value("hi"), Value(Unstructured("hi"))},
        {"unstructured port, subtype 2", TypeUnstructured, 2, Value(1.0), nothing},
        // no Type
        {"type 14", 14, 0, Value(1.0), nothing},
        {"type 200", 200, 0, Value(1.0), nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start(rootWithSplitter(row.type, row.subtype), {{11, row.input}});
        frame();
        EXPECT_EQ(loopOf(12), Loop{row.output.value_or(Value("untouched"))});
    }
}

TEST_F(SplitterEvaluation, PulseIsNotAnEdge) {
    start(rootWithSplitter(TypeBoolean, SubtypePulse), {{11, Value(true)}});
    frame();
    frame();
    frame();
    EXPECT_EQ(loopOf(12), Loop{Value(true)});
}

TEST_F(SplitterEvaluation, LoopsPassElementByElementUpToTheSliceLimit) {
    start(rootWithSplitter(TypeInt, SubtypeNone));
    setInput(11, Loop{Value(1.5), Value("8"), Value(true)});
    frame();
    EXPECT_EQ(loopOf(12), (Loop{Value(1LL), Value(8LL), Value(1LL)}));

    Loop long1200;
    for (int i = 0; i < 1200; ++i) {
        long1200.emplace_back(static_cast<double>(i));
    }
    setInput(11, long1200);
    frame();
    ASSERT_EQ(loopOf(12).size(), LoopMaxCount);
    EXPECT_EQ(loopOf(12)[999], Value(999LL));
}

TEST_F(SplitterEvaluation, PatchWithoutInputsSplitsAsFloat) {
    Patch splitter = place(SplitterPatch::prototypeByType<TypeString, SubtypeNone>().value(), 10, 11, 12);
    splitter.inputs = Array<Port>();
    start(testing::group(1, {}, {}, {splitter}, {}));
    frame();
    EXPECT_EQ(loopOf(12), Loop{Value(0.0)});
}

TEST_F(SplitterEvaluation, LastInputChoosesTheCaseButTagOneIsRead) {
    Port extra;
    extra.identifier = 13;
    extra.tag = 5;
    extra.typeInfo = TypeInfo{TypeInt, SubtypeNone};
    extra.defaultValue = Value(99LL);
    start(rootWithSplitter(TypeString, SubtypeNone, {extra}), {{11, Value(2.9)}});
    frame();
    EXPECT_EQ(loopOf(12), Loop{Value(2LL)});
}

// ---- Registration

TEST(SplitterRegistration, RecordsUnderTheSplitterIdComeInRegistrationOrder) {
    testing::CountingIds ids{90000};
    BuiltinRegistry registry;
    registerBuiltinKinds(registry, ids);

    EXPECT_NE(dynamic_cast<SplitterPatch*>(registry.builtin(BuiltinSplitter)), nullptr);
    std::vector<std::string> prototypes;
    std::vector<Patch> records;
    for (const Patch& record : registry.prototypePatches()) {
        if (record.builtin == BuiltinSplitter) {
            records.push_back(record);
        }
    }
    ASSERT_EQ(records.size(), 5u * 16u);
    const char* const blocks[] = {"builtin.splitter", "builtin.wirelessBroadcaster",
                                  "builtin.wirelessReceiver", "builtin.group.input", "builtin.group.output"};
    std::vector<std::uint64_t> seen;
    for (std::size_t block = 0; block < 5; ++block) {
        SCOPED_TRACE(blocks[block]);
        const std::vector<Patch> part(records.begin() + block * 16, records.begin() + (block + 1) * 16);
        EXPECT_EQ(pairsOf(part), kOrder);
        for (const Patch& record : part) {
            EXPECT_EQ(record.prototype, blocks[block]);
            EXPECT_EQ(record.inputs[0].identifier, 0u);
            seen.push_back(record.identifier);
        }
    }
    // The 80 records stand together and have distinct fresh ids.
    std::size_t first = 0;
    while (registry.prototypePatches()[first].builtin != BuiltinSplitter) {
        ++first;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(registry.prototypePatches()[first + i].identifier, records[i].identifier);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

} // namespace
} // namespace kelvo::engine
