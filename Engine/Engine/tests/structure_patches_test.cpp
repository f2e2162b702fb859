// The structure kinds (Object At Index, Structure Key, Subarray, Array Count, Array Builder, Array Append,
// Settings Dictionary) and the Structure Formatter, through the real evaluator.

#include "Engine/builtins/structure_patches.h"

#include "Engine/builtin_registration.h"
#include "Engine/builtins/structure_formatter.h"
#include "patch_harness.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingKind;
using testing::expectPort;
using testing::identical;
using testing::PatchHarness;
using testing::stepFrames;

using Node = Unstructured;
using Nodes = Unstructured::Array;
using Members = Unstructured::Map;

Value structureTree(Node node) {
    return Value(std::move(node));
}

Value structureArray(Nodes nodes) {
    return structureTree(Node(std::move(nodes)));
}

Value map(Members members) {
    return structureTree(Node(std::move(members)));
}

const Value kUndefined = structureTree(Node());

// The first slice of output 0 of one patch of `Kind` after a frame with the inputs set (none: left alone).
template <class Kind>
Value evaluate(const std::vector<std::optional<Value>>& inputs, Patch record = Kind().prototypePatch()) {
    PatchHarness harness;
    harness.registerKind(1, std::make_unique<Kind>());
    harness.place(1, std::move(record));
    for (std::size_t at = 0; at < inputs.size(); ++at) {
        if (inputs[at]) {
            harness.set(at, *inputs[at]);
        }
    }
    harness.frame();
    return harness.output();
}

const Nodes kThreeInts{Node(10LL), Node(20LL), Node(30LL)};
const Members kNumberedMap{{"0", Node("zero")}, {"1", Node("one")}, {"-3", Node("minus three")}};

// ---- Object At Index and Structure Key

TEST(ArrayIndexPatch, ReadsAnElementOrANumberedMember) {
    struct Row {
        const char* name;
        std::optional<Value> structure; // none: the default empty array
        Value index;
        Value expected;
    };
    const Row rows[] = {
        {"the second element", structureArray(kThreeInts), Value(1LL), structureTree(Node(20LL))},
        {"one past the end", structureArray(kThreeInts), Value(3LL), kUndefined},
        {"-1", structureArray(kThreeInts), Value(-1LL), kUndefined},
        {"the default empty array", std::nullopt, Value(0LL), kUndefined},
        {"a map by the index's text", map(kNumberedMap), Value(1LL), structureTree(Node("one"))},
        {"a negative index's text", map(kNumberedMap), Value(-3LL), structureTree(Node("minus three"))},
        {"no leading zeros", map({{"01", Node(1LL)}}), Value(1LL), kUndefined},
        {"a float index truncates", structureArray(kThreeInts), Value(1.9), structureTree(Node(20LL))},
        {"-0.5 is index 0", structureArray(kThreeInts), Value(-0.5), structureTree(Node(10LL))},
        {"a text is no structure", Value("abc"), Value(0LL), kUndefined},
        {"a number is no structure", Value(4.0), Value(0LL), kUndefined},
        {"the undefined tree", kUndefined, Value(0LL), kUndefined},
        {"a nested array comes whole", structureArray({Node(kThreeInts)}), Value(0LL), structureArray(kThreeInts)},
        {"the largest index", structureArray(kThreeInts), Value(std::numeric_limits<long long>::max()), kUndefined},
        {"a NaN index is the most negative",
         map({{"-9223372036854775808", Node("least")}, {"0", Node("zero")}}),
         Value(std::numeric_limits<double>::quiet_NaN()), structureTree(Node("least"))},
        {"a NaN index is outside every array", structureArray(kThreeInts),
         Value(std::numeric_limits<double>::quiet_NaN()), kUndefined},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(identical(evaluate<ArrayIndexPatch>({row.structure, row.index}), row.expected));
    }
}

TEST(ArrayIndexPatch, ALoopOfIndicesSelectsALoopOfElements) {
    PatchHarness harness;
    harness.registerKind(1, std::make_unique<ArrayIndexPatch>());
    harness.place(1, ArrayIndexPatch().prototypePatch());
    harness.set(0, structureArray(kThreeInts));
    harness.setLoop(1, Loop{Value(2LL), Value(0LL), Value(5LL)});
    harness.frame();
    const Loop& loop = harness.outputLoop();
    ASSERT_EQ(loop.size(), 3u);
    EXPECT_TRUE(identical(loop[0], structureTree(Node(30LL))));
    EXPECT_TRUE(identical(loop[1], structureTree(Node(10LL))));
    EXPECT_TRUE(identical(loop[2], kUndefined));
}

TEST(ObjectForKeyPatch, ReadsAMemberByItsExactKey) {
    const Members members{{"1", Node("one")}, {"Name", Node("n")}, {"", Node("empty")}, {"a.b", Node(7LL)}};
    struct Row {
        const char* name;
        std::optional<Value> structure; // none: the default empty map
        std::optional<Value> key;       // none: the default empty key
        Value expected;
    };
    const Row rows[] = {
        {"a key", map(members), Value("Name"), structureTree(Node("n"))},
        {"case matters", map(members), Value("name"), kUndefined},
        {"the empty key", map(members), std::nullopt, structureTree(Node("empty"))},
        {"the empty key in the default map", std::nullopt, std::nullopt, kUndefined},
        {"a dot has no meaning", map(members), Value("a.b"), structureTree(Node(7LL))},
        {"an int key reads as its text", map(members), Value(1LL), structureTree(Node("one"))},
        {"an array is no map", structureArray({Node("x"), Node("y")}), Value("1"), kUndefined},
        {"a vector is a map of its components", Value(FloatVec2{3, 4}), Value("X"), structureTree(Node(3.0))},
        {"a member that is a map comes whole", map({{"m", Node(members)}}), Value("m"), map(members)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(identical(evaluate<ObjectForKeyPatch>({row.structure, row.key}), row.expected));
    }
}

// ---- Subarray and Array Count

TEST(SubarrayPatch, CutsARunKeptWithinTheArray) {
    const Nodes letters{Node("a"), Node("b"), Node("c"), Node("d"), Node("e")};
    const auto run = [&](std::size_t from, std::size_t count) {
        return structureArray(Nodes(letters.begin() + static_cast<long>(from),
                           letters.begin() + static_cast<long>(from + count)));
    };
    struct Row {
        const char* name;
        std::optional<Value> structure; // none: the default empty array
        std::optional<Value> location;  // none: the default 0
        std::optional<Value> length;    // none: the default 1
        Value expected;
    };
    const Row rows[] = {
        {"1 and 3", structureArray(letters), Value(1LL), Value(3LL), run(1, 3)},
        {"past the end", structureArray(letters), Value(4LL), Value(10LL), run(4, 1)},
        {"a location past the end is the last element", structureArray(letters), Value(7LL), Value(2LL), run(4, 1)},
        {"a negative location is 0", structureArray(letters), Value(-3LL), Value(2LL), run(0, 2)},
        {"length 0", structureArray(letters), Value(2LL), Value(0LL), structureArray({})},
        {"a negative length", structureArray(letters), Value(2LL), Value(-1LL), structureArray({})},
        {"floats truncate", structureArray(letters), Value(2.9), Value(1.99), run(2, 1)},
        {"an empty array", structureArray({}), Value(3LL), Value(3LL), structureArray({})},
        {"a map is no array", map({{"a", Node(1LL)}}), Value(0LL), Value(3LL), structureArray({})},
        {"the defaults", std::nullopt, std::nullopt, std::nullopt, structureArray({})},
        {"the extreme numbers", structureArray(letters), Value(std::numeric_limits<long long>::min()),
         Value(std::numeric_limits<long long>::max()), structureArray(letters)},
        {"a NaN location starts at 0", structureArray(letters), Value(std::numeric_limits<double>::quiet_NaN()),
         Value(2LL), run(0, 2)},
        {"a length no integer holds is empty", structureArray(letters), Value(1LL), Value(1e300), structureArray({})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(
            identical(evaluate<SubarrayPatch>({row.structure, row.location, row.length}), row.expected));
    }
}

TEST(ArrayCountPatch, CountsTheTopLevel) {
    struct Row {
        const char* name;
        std::optional<Value> structure; // none: the default empty array
        long long expected;
    };
    const Row rows[] = {
        {"the default empty array", std::nullopt, 0},
        {"three elements", structureArray(kThreeInts), 3},
        {"a map's members", map({{"a", Node(1LL)}, {"b", Node(2LL)}}), 2},
        {"only the top level", structureArray({Node(Nodes(10)), Node(Nodes(10))}), 2},
        {"a number", Value(5.0), 0},
        {"a text", Value("abc"), 0},
        {"the undefined tree", kUndefined, 0},
        {"a vec2 is a map of two", Value(FloatVec2{1, 2}), 2},
        {"a vec3", Value(FloatVec3{1, 2, 3}), 3},
        {"a colour", Value(FloatVec4{1, 2, 3, 1}), 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(identical(evaluate<ArrayCountPatch>({row.structure}), Value(row.expected)));
    }
}

// ---- Array Builder

// The Array Builder record with these inputs.
Patch builderWith(const std::vector<Port>& inputs) {
    Patch record = ArrayBuilderPatch().prototypePatch();
    record.inputs = Array<Port>(inputs);
    return record;
}

Port input(std::uint64_t tag, Type type) {
    Port port;
    port.tag = tag;
    port.typeInfo.type = type;
    port.defaultValue = Value::defaultValue(type);
    return port;
}

TEST(ArrayBuilderPatch, GathersEveryInputsTreeInListOrder) {
    EXPECT_TRUE(identical(evaluate<ArrayBuilderPatch>({}), structureArray({Node()})));

    const Value built = evaluate<ArrayBuilderPatch>(
        {Value(3LL), Value(true), Value(FloatVec2{1, 2}), Value("s"), Value(FloatMat4Identity)},
        builderWith({input(5, TypeInt), input(1, TypeBoolean), input(9, TypeVec2), input(2, TypeString),
                     input(0, TypeMat4)}));
    EXPECT_TRUE(identical(
        built,
        structureArray({Node(3LL), Node(1LL), Node(Members{{"X", Node(1.0)}, {"Y", Node(2.0)}}), Node("s"), Node()})));
}

TEST(ArrayBuilderPatch, LoopsGiveOneArrayPerSlice) {
    PatchHarness harness;
    harness.registerKind(1, std::make_unique<ArrayBuilderPatch>());
    harness.place(1, builderWith({input(1, TypeInt), input(2, TypeInt)}));
    harness.setLoop(0, Loop{Value(1LL), Value(2LL), Value(3LL)});
    harness.set(1, Value(9LL));
    harness.frame();
    const Loop& loop = harness.outputLoop();
    ASSERT_EQ(loop.size(), 3u);
    for (long long at = 0; at < 3; ++at) {
        EXPECT_TRUE(identical(loop[static_cast<std::size_t>(at)], structureArray({Node(at + 1), Node(9LL)})));
    }
}

// ---- Array Append

constexpr std::size_t kArray = 0;
constexpr std::size_t kItem = 1;
constexpr std::size_t kAppend = 2;

TEST(ArrayAppendPatch, AppendsOnceWhenAppendTurnsOn) {
    PatchHarness harness;
    auto& kind = harness.registerKind(1, std::make_unique<CountingKind<ArrayAppendPatch>>());
    harness.place(1, ArrayAppendPatch().prototypePatch());
    harness.set(kArray, structureArray({Node(1LL)}));
    harness.set(kItem, Value(2LL));
    harness.frame(); // the first evaluation, Append off: a copy of the array
    EXPECT_TRUE(identical(harness.output(), structureArray({Node(1LL)})));

    harness.set(kAppend, Value(true));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), structureArray({Node(1LL), Node(2LL)})));
    const int evaluations = kind.evaluations;

    harness.frame(); // held on, nothing else changed
    harness.set(kItem, Value(3LL));
    harness.frame(); // a change of Item alone
    EXPECT_EQ(kind.evaluations, evaluations);
    EXPECT_TRUE(identical(harness.output(), structureArray({Node(1LL), Node(2LL)})));

    harness.set(kArray, structureArray({Node(5LL)})); // Array changes while Append is held on: it appends again
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), structureArray({Node(5LL), Node(3LL)})));

    harness.set(kAppend, Value(false));
    harness.frame(); // falling is no reason to run
    EXPECT_TRUE(identical(harness.output(), structureArray({Node(5LL), Node(3LL)})));
    harness.set(kArray, structureArray({Node(6LL)}));
    harness.frame(); // Append off: the output follows Array
    EXPECT_TRUE(identical(harness.output(), structureArray({Node(6LL)})));
    harness.set(kArray, Value("not an array"));
    harness.frame();
    EXPECT_TRUE(identical(harness.output(), structureArray({})));
}

TEST(ArrayAppendPatch, FirstEvaluationAndNonArrays) {
    struct Row {
        const char* name;
        std::optional<Value> structure; // none: the default empty array
        std::optional<Value> item;      // none: the default undefined tree
        Value expected;
    };
    const Row rows[] = {
        {"the default array", std::nullopt, Value(FloatVec2{1, 2}),
         structureArray({Node(Members{{"X", Node(1.0)}, {"Y", Node(2.0)}})})},
        {"an unconnected item adds the undefined tree", structureArray({Node(1LL)}), std::nullopt,
         structureArray({Node(1LL), Node()})},
        {"a map passes unchanged", map({{"k", Node(1LL)}}), Value(2LL), map({{"k", Node(1LL)}})},
        {"a number passes unchanged", Value(4.5), Value(2LL), Value(4.5)},
        {"an item without a tree form", structureArray({}), Value::Image(4), structureArray({Node()})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Append already on when the patch is first met: it appends in that first evaluation.
        EXPECT_TRUE(
            identical(evaluate<ArrayAppendPatch>({row.structure, row.item, Value(true)}), row.expected));
    }
}

// ---- Settings Dictionary

Port named(std::string name, Type type, std::uint8_t subtype = SubtypeNone) {
    Port port;
    port.name = std::move(name);
    port.typeInfo = TypeInfo{type, subtype};
    port.defaultValue = Value::defaultValue(type, subtype);
    return port;
}

Value dictionary(const std::vector<Port>& inputs, const std::vector<std::optional<Value>>& values) {
    Patch record = PortNameDictionaryPatch().prototypePatch();
    record.inputs = Array<Port>(inputs);
    return evaluate<PortNameDictionaryPatch>(values, std::move(record));
}

TEST(PortNameDictionaryPatch, MapsInputNamesToTheirConvertedValues) {
    EXPECT_TRUE(identical(
        evaluate<PortNameDictionaryPatch>({}),
        map({{"Bar", Node(Members{{"W", Node(1.0)}, {"X", Node(1.0)}, {"Y", Node(1.0)}, {"Z", Node(1.0)}})},
             {"Foo", Node(1LL)}})));
    EXPECT_TRUE(identical(dictionary({named("b", TypeInt), named("a", TypeInt), named("B", TypeInt)},
                                     {Value(1LL), Value(2LL), Value(3LL)}),
                          map({{"B", Node(3LL)}, {"a", Node(2LL)}, {"b", Node(1LL)}})));
    EXPECT_TRUE(identical(dictionary({named("x", TypeInt), named("x", TypeInt)}, {Value(1LL), Value(2LL)}),
                          map({{"x", Node(2LL)}})));
    // An int port reads a number no integer holds as the most negative integer.
    EXPECT_TRUE(
        identical(dictionary({named("n", TypeInt)}, {Value(std::numeric_limits<double>::quiet_NaN())}),
                  map({{"n", Node(std::numeric_limits<long long>::min())}})));
    EXPECT_TRUE(identical(dictionary({named("", TypeInt), named("kept", TypeInt)}, {Value(1LL), Value(2LL)}),
                          map({{"kept", Node(2LL)}})));
    EXPECT_TRUE(identical(dictionary({named("", TypeInt)}, {Value(1LL)}), map({})));
    EXPECT_TRUE(
        identical(dictionary({named("on", TypeBoolean, SubtypePulse), named("picture", TypeImage),
                              named("f", TypeFloat), named("s", TypeString), named("t", TypeUnstructured)},
                             {Value(true), Value::Image(3), Value(2LL), Value(7LL), structureArray({Node(1LL)})}),
                  map({{"f", Node(2.0)},
                       {"on", Node(1LL)},
                       {"picture", Node()},
                       {"s", Node("7")},
                       {"t", Node(Nodes{Node(1LL)})}})));
}

// ---- Structure Formatter

std::string formatted(const std::optional<Value>& value) {
    const Value text = evaluate<StructureFormatter>({value});
    EXPECT_EQ(text.type(), TypeString);
    return static_cast<std::string>(text);
}

TEST(StructureFormatter, WritesIndentedText) {
    struct Row {
        const char* name;
        std::optional<Value> value; // none: unconnected
        std::string expected;
    };
    const Row rows[] = {
        {"unconnected", std::nullopt, "null"},
        {"a value without a tree form", Value::Image(2), "null"},
        {"the worked example",
         map({{"a", Node(1LL)}, {"b", Node(Nodes{Node(2LL), Node("x")})}, {"c", Node(Members{})}}),
         "{\n  \"a\": 1,\n  \"b\":   [    2,\n    \"x\",\n  ],\n  \"c\": {\n  },\n}"},
        {"an integer", structureTree(Node(42LL)), "42"},
        {"a negative integer", Value(-42LL), "-42"},
        {"an id", structureTree(Node(18446744073709551615ULL)), "18446744073709551615"},
        {"3.0", Value(3.0), "3"},
        {"1000000.0", Value(1000000.0), "1e+06"},
        {"100000.0", Value(100000.0), "100000"},
        {"0.00001", Value(0.00001), "1e-05"},
        {"0.1 and 2.5", structureArray({Node(0.1), Node(2.5)}), "[  0.1,\n  2.5,\n]"},
        {"six digits", Value(3.14159265), "3.14159"},
        {"NaN", Value(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {"-NaN", Value(-std::numeric_limits<double>::quiet_NaN()), "nan"},
        {"infinities",
         structureArray(
             {Node(std::numeric_limits<double>::infinity()), Node(-std::numeric_limits<double>::infinity())}),
         "[  inf,\n  -inf,\n]"},
        {"-0", Value(-0.0), "-0"},
        {"a text with a quote, unescaped", Value("say \"hi\"\\"), "\"say \"hi\"\\\""},
        {"an empty map", map({}), "{\n}"},
        {"an empty array", structureArray({}), "[]"},
        {"an empty array as a member", map({{"k", Node(Nodes{})}}), "{\n  \"k\":   [  ],\n}"},
        {"keys in byte order", map({{"b", Node(1LL)}, {"a", Node(2LL)}, {"B", Node(3LL)}}),
         "{\n  \"B\": 3,\n  \"a\": 2,\n  \"b\": 1,\n}"},
        {"undefined inside", structureArray({Node()}), "[  null,\n]"},
        {"a vector is a map", Value(FloatVec2{1, 2}), "{\n  \"X\": 1,\n  \"Y\": 2,\n}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formatted(row.value), row.expected);
    }
}

TEST(StructureFormatter, MarksValuesNestedTooDeep) {
    // Within the limit everything is written; one level deeper the marker stands for the value.
    const auto nested = [](std::size_t depth) {
        Node node(1LL);
        for (std::size_t level = 0; level < depth; ++level) {
            node = Node(Nodes{std::move(node)});
        }
        return node;
    };
    const std::string whole = formatStructure(nested(kStructureFormatterMaxDepth));
    EXPECT_EQ(whole.find(kStructureFormatterDepthMarker), std::string::npos);
    EXPECT_NE(whole.find("1,"), std::string::npos);
    const std::string cut = formatStructure(nested(kStructureFormatterMaxDepth + 1));
    EXPECT_NE(cut.find(std::string(kStructureFormatterDepthMarker) + ","), std::string::npos);
    EXPECT_EQ(cut.find("1,"), std::string::npos);
    EXPECT_EQ(cut.back(), ']');
}

// ---- Records and registration

TEST(StructureKinds, RecordsHoldTheirPortsInOrder) {
    const Members hiddenValue{{"hiddenValue", Node(1LL)}};
    const auto expectPorts = [](const Patch& record, std::size_t inputs, std::size_t outputs) {
        EXPECT_EQ(record.inputs.size(), inputs) << record.name;
        EXPECT_EQ(record.outputs.size(), outputs) << record.name;
        EXPECT_EQ(record.identifier, 0u);
        EXPECT_TRUE(record.prototype.empty());
        return record.inputs.size() == inputs && record.outputs.size() == outputs;
    };

    const Patch index = ArrayIndexPatch().prototypePatch();
    EXPECT_EQ(index.name, "Object At Index");
    if (expectPorts(index, 2, 1)) {
        expectPort(index.inputs[0], 1, "Array", TypeInfo{TypeUnstructured, 0}, structureArray({}));
        expectPort(index.inputs[1], 2, "Index", TypeInfo{TypeInt, 0}, Value(0LL));
        expectPort(index.outputs[0], 10, "", TypeInfo{TypeUnstructured, 0}, kUndefined);
        EXPECT_EQ(index.outputs[0].editorData, hiddenValue);
    }

    const Patch key = ObjectForKeyPatch().prototypePatch();
    EXPECT_EQ(key.name, "Structure Key");
    if (expectPorts(key, 2, 1)) {
        expectPort(key.inputs[0], 1, "Map", TypeInfo{TypeUnstructured, 0}, map({}));
        expectPort(key.inputs[1], 2, "Key", TypeInfo{TypeString, 0}, Value(""));
        expectPort(key.outputs[0], 10, "", TypeInfo{TypeUnstructured, 0}, kUndefined);
        EXPECT_EQ(key.outputs[0].editorData, hiddenValue);
    }

    const Patch subarray = SubarrayPatch().prototypePatch();
    EXPECT_EQ(subarray.name, "Subarray");
    if (expectPorts(subarray, 3, 1)) {
        expectPort(subarray.inputs[0], 1, "Array", TypeInfo{TypeUnstructured, 0}, structureArray({}));
        TypeInfo atLeastZero{TypeInt, 0};
        atLeastZero.minimumValue = Value(0LL);
        expectPort(subarray.inputs[1], 2, "Location", atLeastZero, Value(0LL));
        expectPort(subarray.inputs[2], 3, "Length", atLeastZero, Value(1LL));
        expectPort(subarray.outputs[0], 10, "Subarray", TypeInfo{TypeUnstructured, 0}, structureArray({}));
    }

    const Patch count = ArrayCountPatch().prototypePatch();
    EXPECT_EQ(count.name, "Array Count");
    if (expectPorts(count, 1, 1)) {
        expectPort(count.inputs[0], 1, "Array", TypeInfo{TypeUnstructured, 0}, structureArray({}));
        expectPort(count.outputs[0], 10, "", TypeInfo{TypeInt, 0}, Value(0LL));
    }

    const Patch builder = ArrayBuilderPatch().prototypePatch();
    EXPECT_EQ(builder.name, "Array Builder");
    EXPECT_EQ(builder.editorData,
              (Members{{"inputCount", Node(Members{{"min", Node(1LL)}, {"max", Node(32LL)}})}}));
    if (expectPorts(builder, 1, 1)) {
        expectPort(builder.inputs[0], 1, "", TypeInfo{TypeUnstructured, 0}, kUndefined);
        expectPort(builder.outputs[0], 10, "Array", TypeInfo{TypeUnstructured, 0}, structureArray({}));
    }

    const Patch append = ArrayAppendPatch().prototypePatch();
    EXPECT_EQ(append.name, "Array Append");
    if (expectPorts(append, 3, 1)) {
        expectPort(append.inputs[0], 1, "Array", TypeInfo{TypeUnstructured, 0}, structureArray({}));
        expectPort(append.inputs[1], 2, "Item", TypeInfo{TypeUnstructured, 0}, kUndefined);
        expectPort(append.inputs[2], 3, "Append", TypeInfo{TypeBoolean, 0}, Value(false));
        expectPort(append.outputs[0], 10, "", TypeInfo{TypeUnstructured, 0}, structureArray({}));
    }

    const Members unimportant{{"libraryInfo", Node(Members{{"tags", Node(Nodes{Node("unimportant")})}})}};
    const Patch settings = PortNameDictionaryPatch().prototypePatch();
    EXPECT_EQ(settings.name, "Settings Dictionary");
    EXPECT_EQ(settings.editorData, unimportant);
    if (expectPorts(settings, 2, 1)) {
        expectPort(settings.inputs[0], 0, "Foo", TypeInfo{TypeInt, 0}, Value(1LL));
        expectPort(settings.inputs[1], 0, "Bar", TypeInfo{TypeVec4, SubtypeColor}, Value(1LL));
        expectPort(settings.outputs[0], 100, "", TypeInfo{TypeUnstructured, 0}, map({{"Foo", Node(1LL)}}));
    }

    const Patch formatter = StructureFormatter().prototypePatch();
    EXPECT_EQ(formatter.name, "Structure Formatter");
    EXPECT_EQ(formatter.editorData, unimportant);
    if (expectPorts(formatter, 1, 1)) {
        expectPort(formatter.inputs[0], 1, "", TypeInfo{TypeUnstructured, 0}, kUndefined);
        EXPECT_EQ(formatter.inputs[0].editorData, hiddenValue);
        expectPort(formatter.outputs[0], 2, "", TypeInfo{TypeString, 0}, Value());
        EXPECT_TRUE(formatter.outputs[0].editorData.empty());
    }

    for (const Patch& record : {index, key, subarray, count, append}) {
        EXPECT_TRUE(record.editorData.empty()) << record.name;
    }
}

TEST(StructureKinds, RegisteredUnderTheirBuiltins) {
    struct Row {
        Builtin builtin;
        const char* prototype;
        const char* name;
    };
    const Row rows[] = {
        {BuiltinStructureFormat, "builtin.structure.format", "Structure Formatter"},
        {BuiltinStructureArrayIndex, "builtin.structure.array.index", "Object At Index"},
        {BuiltinStructureDictionaryKey, "builtin.structure.dictionary.key", "Structure Key"},
        {BuiltinStructureCount, "builtin.structure.count", "Array Count"},
        {BuiltinStructureDictionaryWithPortNames, "builtin.structure.dictionary.withPortNames",
         "Settings Dictionary"},
        {BuiltinStructureArrayAppend, "builtin.structure.array.append", "Array Append"},
        {BuiltinStructureArrayBuilder, "builtin.structure.array.builder", "Array Builder"},
        {BuiltinStructureSubarray, "builtin.structure.subarray", "Subarray"},
    };
    BuiltinRegistry registry;
    testing::CountingIds ids{1};
    registerBuiltinKinds(registry, ids);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(registry.builtin(row.builtin), &prototypeNull);
        std::size_t records = 0;
        for (const Patch& record : registry.prototypePatches()) {
            if (record.builtin == row.builtin) {
                ++records;
                EXPECT_EQ(record.prototype, row.prototype);
                EXPECT_EQ(record.name, row.name);
            }
        }
        EXPECT_EQ(records, 1u);
    }
}

} // namespace
} // namespace kelvo::engine
