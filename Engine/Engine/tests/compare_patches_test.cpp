#include "Engine/builtins/compare_patches.h"

#include "Engine/builtin_registration.h"
#include "patch_harness.h"

#include "Base/path.h"
#include "Base/unstructured.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kNaN;
using testing::identical;
using testing::PatchHarness;
using testing::untouchedOutput;
using testing::withInputTypes;
using testing::withUntouchedOutputs;

template <class Op> std::unique_ptr<ComparePatch<Op>> makeKind() {
    return std::make_unique<ComparePatch<Op>>("Compare", std::vector<std::string>{},
                                              std::vector<std::string>{}, std::vector<std::string>{});
}

// One frame of a comparison patch whose inputs all have this type, holding these values; its output
// defaults to untouchedOutput() so that "writes nothing" shows.
template <class Op> Value compareOnce(TypeInfo type, const std::vector<Value>& inputs) {
    PatchHarness harness;
    auto kind = makeKind<Op>();
    Patch record = kind->prototypePatches().front();
    harness.registerKind(1, std::move(kind));
    harness.place(1,
                  withUntouchedOutputs(withInputTypes(record, std::vector<TypeInfo>(inputs.size(), type))));
    for (std::size_t at = 0; at < inputs.size(); ++at) {
        harness.set(at, inputs[at]);
    }
    harness.frame();
    return harness.output();
}

Value matrixWith(std::size_t row, std::size_t column, double entry) {
    FloatMat4 matrix = FloatMat4Identity;
    matrix.m[row][column] = entry;
    return Value(matrix);
}

Path linePath(bool closed) {
    PathBuilder builder;
    builder.moveTo({0, 0}).lineTo({1, 1});
    Path path;
    path.elements = builder.elements;
    if (closed) {
        PathElement close;
        close.instruction = PathInstruction::Close;
        path.elements.push_back(close);
    }
    return path;
}

struct Case {
    const char* name;
    TypeInfo type;
    std::vector<Value> inputs;
    Value expected; // untouchedOutput() when nothing is written
};

TEST(EqualsExactlyPatch, ComparesEveryTypeExactly) {
    const TypeInfo floatType{TypeFloat, SubtypeNone};
    const Unstructured map1(Unstructured::Map{{"a", Unstructured(1LL)}, {"b", Unstructured("x")}});
    const Unstructured map2(Unstructured::Map{{"a", Unstructured(1LL)}, {"b", Unstructured("x")}});
    std::vector<Value> equal32(32, Value(7.0));
    std::vector<Value> lastDiffers = equal32;
    lastDiffers.back() = Value(8.0);
    const Case cases[] = {
        {"zero and minus zero", floatType, {Value(0.0), Value(-0.0)}, Value(true)},
        {"near floats", floatType, {Value(1.0), Value(1.0000001)}, Value(false)},
        {"NaN and NaN", floatType, {Value(kNaN), Value(kNaN)}, Value(false)},
        {"int read as float", floatType, {Value(1LL), Value(1.0)}, Value(true)},
        {"three, last differs", floatType, {Value(2.0), Value(2.0), Value(3.0)}, Value(false)},
        {"three equal", floatType, {Value(2.0), Value(2.0), Value(2.0)}, Value(true)},
        {"first two differ", floatType, {Value(1.0), Value(2.0), Value(2.0)}, Value(false)},
        {"32 equal", floatType, equal32, Value(true)},
        {"32, last differs", floatType, lastDiffers, Value(false)},
        {"vec3 equal",
         {TypeVec3, SubtypeNone},
         {Value(FloatVec3{1, 2, 3}), Value(FloatVec3{1, 2, 3})},
         Value(true)},
        {"vec3 differ",
         {TypeVec3, SubtypeNone},
         {Value(FloatVec3{1, 2, 3}), Value(FloatVec3{1, 2, 4})},
         Value(false)},
        {"colour alpha differs",
         {TypeVec4, SubtypeColor},
         {Value(FloatVec4{1, 1, 1, 1}), Value(FloatVec4{1, 1, 1, 0.5})},
         Value(false)},
        {"vec2 from vec4 cut",
         {TypeVec2, SubtypeNone},
         {Value(FloatVec4{1, 2, 3, 4}), Value(FloatVec2{1, 2})},
         Value(true)},
        {"identity matrices",
         {TypeMat4, SubtypeNone},
         {Value(FloatMat4Identity), Value(FloatMat4Identity)},
         Value(true)},
        {"matrix zero signs",
         {TypeMat4, SubtypeNone},
         {matrixWith(0, 1, 0.0), matrixWith(0, 1, -0.0)},
         Value(false)},
        {"matrix same NaN bits",
         {TypeMat4, SubtypeNone},
         {matrixWith(2, 3, kNaN), matrixWith(2, 3, kNaN)},
         Value(true)},
        {"booleans", {TypeBoolean, SubtypeNone}, {Value(true), Value(false)}, Value(false)},
        {"pulses both off", {TypeBoolean, SubtypePulse}, {Value(false), Value(false)}, Value(true)},
        {"ints", {TypeInt, SubtypeNone}, {Value(5LL), Value(5LL)}, Value(true)},
        {"floats truncated as ints", {TypeInt, SubtypeNone}, {Value(2.7), Value(2.2)}, Value(true)},
        {"no images", {TypeImage, SubtypeNone}, {Value::Image(0), Value::Image(0)}, Value(true)},
        {"different images", {TypeImage, SubtypeNone}, {Value::Image(3), Value::Image(4)}, Value(false)},
        {"models compare too", {TypeModel, SubtypeNone}, {Value::Model(3), Value::Model(4)}, Value(false)},
        {"empty paths", {TypePath, SubtypeNone}, {Value(Path{}), Value(Path{})}, Value(true)},
        {"one more close",
         {TypePath, SubtypeNone},
         {Value(linePath(false)), Value(linePath(true))},
         Value(false)},
        {"empty strings", {TypeString, SubtypeNone}, {Value(""), Value("")}, Value(true)},
        {"case differs", {TypeString, SubtypeNone}, {Value("a"), Value("A")}, Value(false)},
        {"trailing blank", {TypeString, SubtypeNone}, {Value("text"), Value("text ")}, Value(false)},
        {"undefined trees",
         {TypeUnstructured, SubtypeNone},
         {Value(Unstructured()), Value(Unstructured())},
         Value(true)},
        {"equal maps", {TypeUnstructured, SubtypeNone}, {Value(map1), Value(map2)}, Value(true)},
        {"int node and float node",
         {TypeUnstructured, SubtypeLayer},
         {Value(Unstructured(1LL)), Value(Unstructured(1.0))},
         Value(false)},
        {"boolean of another subtype as int", {TypeBoolean, 7}, {Value(2.0), Value(2.9)}, Value(true)},
        // Taken as matrices these would all be the identity, and always equal.
        {"vec4 of another subtype compares vectors",
         {TypeVec4, 9},
         {Value(FloatVec4{1, 2, 3, 4}), Value(FloatVec4{1, 2, 3, 5})},
         Value(false)},
        {"vec4 of another subtype, equal",
         {TypeVec4, 9},
         {Value(FloatVec4{1, 2, 3, 4}), Value(FloatVec4{1, 2, 3, 4})},
         Value(true)},
        {"unstructured of another subtype",
         {TypeUnstructured, 2},
         {Value(1.0), Value(1.0)},
         untouchedOutput()},
        {"type above 13", {Type(14), SubtypeNone}, {Value(1.0), Value(1.0)}, untouchedOutput()},
        {"one input", floatType, {Value(1.0)}, untouchedOutput()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(identical(compareOnce<eq_op>(c.type, c.inputs), c.expected));
    }
}

TEST(EqualsExactlyPatch, OffersSixteenPrototypesThatStartTrue) {
    ComparePatch<eq_op> kind("Equals Exactly", {"=", "Conditional"}, {}, {"unimportant"});
    const std::vector<Patch> records = kind.prototypePatches();
    ASSERT_EQ(records.size(), kPrototypePairOrder.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TypePair pair = kPrototypePairOrder[i];
        SCOPED_TRACE(std::to_string(pair.type) + "/" + std::to_string(pair.subtype));
        const Patch& record = records[i];
        EXPECT_EQ(record.name, "Equals Exactly");
        ASSERT_EQ(record.inputs.size(), 2u);
        EXPECT_EQ(record.inputs[0].typeInfo, (TypeInfo{pair.type, pair.subtype}));
        EXPECT_EQ(record.inputs[0].tag, 0u);
        EXPECT_EQ(record.inputs[1].defaultValue, Value::defaultValue(pair.type));
        ASSERT_EQ(record.outputs.size(), 1u);
        EXPECT_EQ(record.outputs[0].tag, 1u);
        EXPECT_EQ(record.outputs[0].typeInfo, (TypeInfo{TypeBoolean, SubtypeNone}));
        EXPECT_EQ(record.outputs[0].defaultValue, Value(true));
        EXPECT_EQ(record.editorData.at("inputCount"),
                  Unstructured(Unstructured::Map{{"min", Unstructured(2LL)}, {"max", Unstructured(32LL)}}));
        // A fresh patch computes its own default.
        const Value zero = Value::defaultValue(pair.type);
        EXPECT_TRUE(
            identical(compareOnce<eq_op>(TypeInfo{pair.type, pair.subtype}, {zero, zero}), Value(true)));
    }
}

struct OrderCase {
    const char* name;
    TypeInfo type;
    std::vector<Value> inputs;
    bool gt, lt, gteq, lteq;
};

TEST(OrderingComparePatches, OrderEachInputAgainstTheNext) {
    const TypeInfo f{TypeFloat, SubtypeNone};
    const TypeInfo b{TypeBoolean, SubtypeNone};
    const TypeInfo i{TypeInt, SubtypeNone};
    const long long big = (1LL << 53) + 1;
    const OrderCase cases[] = {
        {"equal floats", f, {Value(1.0), Value(1.0)}, false, false, true, true},
        {"zero and minus zero", f, {Value(0.0), Value(-0.0)}, false, false, true, true},
        {"2 and 1", f, {Value(2.0), Value(1.0)}, true, false, true, false},
        {"1 and 2", f, {Value(1.0), Value(2.0)}, false, true, false, true},
        {"NaN first", f, {Value(kNaN), Value(1.0)}, false, false, false, false},
        {"NaN second", f, {Value(1.0), Value(kNaN)}, false, false, false, false},
        {"3 2 1", f, {Value(3.0), Value(2.0), Value(1.0)}, true, false, true, false},
        {"3 1 2", f, {Value(3.0), Value(1.0), Value(2.0)}, false, false, false, false},
        {"1 2 2", f, {Value(1.0), Value(2.0), Value(2.0)}, false, false, false, true},
        {"1 5 3", f, {Value(1.0), Value(5.0), Value(3.0)}, false, false, false, false},
        {"2^53+1 as floats", f, {Value(big), Value(big - 1)}, false, false, true, true},
        {"true false", b, {Value(true), Value(false)}, true, false, true, false},
        {"false true", b, {Value(false), Value(true)}, false, true, false, true},
        {"true true", b, {Value(true), Value(true)}, false, false, true, true},
        {"true true false", b, {Value(true), Value(true), Value(false)}, false, false, true, false},
        {"false false true", b, {Value(false), Value(false), Value(true)}, false, false, false, true},
        {"string read as bool", b, {Value("false"), Value(false)}, true, false, true, false},
        {"-1 and 0", i, {Value(-1LL), Value(0LL)}, false, true, false, true},
        {"2.7 and 2.2 as ints", i, {Value(2.7), Value(2.2)}, false, false, true, true},
        {"-2.7 and -2", i, {Value(-2.7), Value(-2LL)}, false, false, true, true},
        {"2^53+1 as ints", i, {Value(big), Value(big - 1)}, true, false, true, false},
        {"float subtype ignored", {TypeFloat, 3}, {Value(2.0), Value(1.0)}, true, false, true, false},
        {"boolean of another subtype as int",
         {TypeBoolean, 5},
         {Value(3.0), Value(2.0)},
         true,
         false,
         true,
         false},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(identical(compareOnce<gt_op>(c.type, c.inputs), Value(c.gt)));
        EXPECT_TRUE(identical(compareOnce<lt_op>(c.type, c.inputs), Value(c.lt)));
        EXPECT_TRUE(identical(compareOnce<gteq_op>(c.type, c.inputs), Value(c.gteq)));
        EXPECT_TRUE(identical(compareOnce<lteq_op>(c.type, c.inputs), Value(c.lteq)));
    }
}

TEST(OrderingComparePatches, WriteNothingForOtherTypes) {
    const TypeInfo types[] = {{TypeBoolean, SubtypePulse},
                              {TypeVec2, SubtypeNone},
                              {TypeString, SubtypeNone},
                              {TypeVec4, 9},
                              {TypeModel, SubtypeNone}};
    for (const TypeInfo& type : types) {
        SCOPED_TRACE(std::to_string(type.type) + "/" + std::to_string(type.subtype));
        EXPECT_TRUE(identical(compareOnce<gt_op>(type, {Value(2.0), Value(1.0)}), untouchedOutput()));
        EXPECT_TRUE(identical(compareOnce<lteq_op>(type, {Value(2.0), Value(1.0)}), untouchedOutput()));
    }
}

TEST(OrderingComparePatches, OfferFloatBooleanAndIntWithTheirRelationOfDefaults) {
    const auto check = [](std::vector<Patch> records, bool expected) {
        ASSERT_EQ(records.size(), 3u);
        const Type types[] = {TypeFloat, TypeBoolean, TypeInt};
        for (std::size_t at = 0; at < 3; ++at) {
            EXPECT_EQ(records[at].inputs[0].typeInfo.type, types[at]);
            EXPECT_EQ(records[at].outputs[0].defaultValue, Value(expected));
        }
    };
    check(makeKind<gt_op>()->prototypePatches(), false);
    check(makeKind<lt_op>()->prototypePatches(), false);
    check(makeKind<gteq_op>()->prototypePatches(), true);
    check(makeKind<lteq_op>()->prototypePatches(), true);
}

TEST(ComparePatchRegistration, RegistersTheFiveKindsWithTheirLibraryNames) {
    testing::CountingIds ids{900000};
    BuiltinRegistry registry;
    registerBuiltinKinds(registry, ids);
    EXPECT_NE(dynamic_cast<ComparePatch<eq_op>*>(registry.builtin(BuiltinCompareEq)), nullptr);
    EXPECT_NE(dynamic_cast<ComparePatch<lteq_op>*>(registry.builtin(BuiltinCompareLteq)), nullptr);
    std::size_t equals = 0;
    for (const Patch& record : registry.prototypePatches()) {
        if (record.builtin == BuiltinCompareEq) {
            ++equals;
            EXPECT_EQ(record.prototype, "builtin.compare.eq");
            EXPECT_EQ(record.name, "Equals Exactly");
            EXPECT_EQ(record.editorData.at("libraryInfo"),
                      Unstructured(Unstructured::Map{
                          {"aliases", Unstructured(Unstructured::Array{"=", "Conditional"})},
                          {"tags", Unstructured(Unstructured::Array{"unimportant"})}}));
        } else if (record.builtin == BuiltinCompareGt) {
            EXPECT_EQ(record.prototype, "builtin.compare.gt");
            EXPECT_EQ(record.name, "Greater Than");
        }
    }
    EXPECT_EQ(equals, 16u);
}

} // namespace
} // namespace kelvo::engine
