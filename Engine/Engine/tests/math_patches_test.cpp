// The operator families: MathPatch (add, subtract, multiply, divide, remainder, minimum, maximum, power)
// and MathPatchUnary (length, square root, absolute value), run in a real evaluator.

#include "Engine/builtins/math_operators.h"
#include "Engine/builtins/math_unary.h"

#include "Engine/builtin_registration.h"
#include "Engine/editor_data.h"
#include "patch_harness.h"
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
using testing::kMaxInt;
using testing::kMinInt;
using testing::kNaN;
using testing::F;
using testing::I;
using testing::S;
using testing::V2;
using testing::V3;
using testing::V4;
using testing::identical;
using testing::untouchedOutput;

const TypeInfo kFloat{TypeFloat, 0};
const TypeInfo kVec2{TypeVec2, 0};
const TypeInfo kVec3{TypeVec3, 0};
const TypeInfo kVec4{TypeVec4, 0};
const TypeInfo kColour{TypeVec4, SubtypeColor};
const TypeInfo kInt{TypeInt, 0};
const TypeInfo kString{TypeString, 0};

enum class Op { Add, Sub, Mul, Div, Mod, Min, Max, Pow, Length, Sqrt, Abs };

std::unique_ptr<PatchPrototype> makeKind(Op op) {
    const std::vector<std::string> none;
    switch (op) {
    case Op::Add:
        return std::make_unique<MathPatch<plus_op>>("+", none, none, none);
    case Op::Sub:
        return std::make_unique<MathPatch<minus_op>>("-", none, none, none);
    case Op::Mul:
        return std::make_unique<MathPatch<mult_op>>("*", none, none, none);
    case Op::Div:
        return std::make_unique<MathPatch<div_op>>("/", none, none, none);
    case Op::Mod:
        return std::make_unique<MathPatch<mod_op>>("Mod", none, none, none);
    case Op::Min:
        return std::make_unique<MathPatch<min_op>>("Min", none, none, none);
    case Op::Max:
        return std::make_unique<MathPatch<max_op>>("Max", none, none, none);
    case Op::Pow:
        return std::make_unique<MathPatch<pow_op>>("Power", none, none, none);
    case Op::Length:
        return std::make_unique<MathPatchUnary<length_op>>("Length", none, none, none);
    case Op::Sqrt:
        return std::make_unique<MathPatchUnary<sqrt_op>>("Sqrt", none, none, none);
    case Op::Abs:
        return std::make_unique<MathPatchUnary<abs_op>>("Abs", none, none, none);
    }
    return nullptr;
}

// One evaluation of a patch whose inputs have the given types, fed the given values; untouchedOutput()
// when it writes nothing.
Value evaluate(Op op, const std::vector<TypeInfo>& types, const std::vector<Value>& inputs) {
    std::unique_ptr<PatchPrototype> kind = makeKind(op);
    Patch record = kind->prototypePatches().front();
    record = testing::withUntouchedOutputs(testing::withInputTypes(std::move(record), types));
    return testing::evaluateOnce(std::move(kind), std::move(record), inputs).front();
}

struct Row {
    const char* name;
    Op op;
    TypeInfo type; // of every input, one per value
    std::vector<Value> inputs;
    Value expected;
};

void runRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<TypeInfo> types(row.inputs.size(), row.type);
        EXPECT_TRUE(identical(evaluate(row.op, types, row.inputs), row.expected));
    }
}

// ---- Two-input operators

TEST(MathPatch, AdditionAndSubtraction) {
    runRows({
        {"float sum", Op::Add, kFloat, {F(1), F(2), F(3)}, F(6)},
        {"float difference folds left", Op::Sub, kFloat, {F(10), F(3), F(2)}, F(5)},
        {"float difference", Op::Sub, kFloat, {F(3), F(10)}, F(-7)},
        {"overflow is made 0", Op::Add, kFloat, {F(1e308), F(1e308)}, F(0)},
        {"the fold goes on from 0", Op::Add, kFloat, {F(1e308), F(1e308), F(-1e308)}, F(-1e308)},
        {"NaN is made 0", Op::Add, kFloat, {F(kNaN), F(5), F(2)}, F(2)},
        {"infinity is made 0", Op::Add, kFloat, {F(kInf), F(1)}, F(0)},
        {"infinity minus infinity", Op::Sub, kFloat, {F(kInf), F(kInf)}, F(0)},
        {"vec2 sum", Op::Add, kVec2, {V2(1, 2), V2(3, 4)}, V2(4, 6)},
        {"vec3 difference", Op::Sub, kVec3, {V3(1, 2, 3), V3(1, 1, 1)}, V3(0, 1, 2)},
        {"one component overflows", Op::Add, kVec2, {V2(1e308, 1), V2(1e308, 1)}, V2(0, 2)},
        {"colour: alpha added, nothing clamped",
         Op::Add,
         kColour,
         {V4(0.5, 0.5, 0.5, 1), V4(0.75, 0, 0, 1)},
         V4(1.25, 0.5, 0.5, 2)},
        {"int sum wraps", Op::Add, kInt, {I(kMaxInt), I(1)}, I(kMinInt)},
        {"int difference wraps", Op::Sub, kInt, {I(kMinInt), I(1)}, I(kMaxInt)},
        {"int reads floats truncated", Op::Add, kInt, {F(2.7), F(2.7)}, I(4)},
        {"a float fills a vector", Op::Add, kVec3, {F(2), V3(1, 2, 3)}, V3(3, 4, 5)},
        {"a longer vector is cut", Op::Add, kVec2, {V3(1, 2, 3), V2(1, 1)}, V2(2, 3)},
        {"texts joined", Op::Add, kString, {S("ab"), S("cd"), S("e")}, S("abcde")},
        {"an int joins as digits", Op::Add, kString, {I(3), S("x")}, S("3x")},
        {"empty texts", Op::Add, kString, {S(""), S("")}, S("")},
    });
}

TEST(MathPatch, MultiplicationAndDivision) {
    runRows({
        {"float product", Op::Mul, kFloat, {F(2), F(3), F(4)}, F(24)},
        {"float quotient folds left", Op::Div, kFloat, {F(100), F(2), F(5)}, F(10)},
        {"by zero", Op::Div, kFloat, {F(5), F(0)}, F(0)},
        {"negative by zero gives +0", Op::Div, kFloat, {F(-5), F(0)}, F(0)},
        {"zero by zero", Op::Div, kFloat, {F(0), F(0)}, F(0)},
        {"zero divisor in the middle", Op::Div, kFloat, {F(6), F(0), F(3)}, F(0)},
        {"zero divisor last", Op::Div, kFloat, {F(6), F(3), F(0)}, F(0)},
        {"product overflow", Op::Mul, kFloat, {F(1e200), F(1e200)}, F(0)},
        {"quotient overflow", Op::Div, kFloat, {F(1e300), F(1e-10)}, F(0)},
        {"vec2 product", Op::Mul, kVec2, {V2(2, 3), V2(4, 5)}, V2(8, 15)},
        {"only the zero component", Op::Div, kVec3, {V3(1, 2, 3), V3(0, 2, 3)}, V3(0, 1, 1)},
        {"colour product",
         Op::Mul,
         kColour,
         {V4(1, 0.5, 0.25, 1), V4(0.5, 0.5, 0.5, 0.5)},
         V4(0.5, 0.25, 0.125, 0.5)},
        {"colour by zero alpha", Op::Div, kColour, {V4(1, 1, 1, 1), V4(1, 1, 1, 0)}, V4(1, 1, 1, 0)},
        {"int product", Op::Mul, kInt, {I(7), I(6)}, I(42)},
        {"int product wraps", Op::Mul, kInt, {I(kMaxInt), I(2)}, I(-2)},
        {"int product wraps to 0", Op::Mul, kInt, {I(1LL << 62), I(4)}, I(0)},
        {"int quotient truncates", Op::Div, kInt, {I(7), I(2)}, I(3)},
        {"negative dividend", Op::Div, kInt, {I(-7), I(2)}, I(-3)},
        {"negative divisor", Op::Div, kInt, {I(7), I(-2)}, I(-3)},
        {"int by zero", Op::Div, kInt, {I(7), I(0)}, I(0)},
        {"int zero by zero", Op::Div, kInt, {I(0), I(0)}, I(0)},
        {"int zero divisor in the middle", Op::Div, kInt, {I(100), I(0), I(5)}, I(0)},
        {"most negative by -1 wraps, no trap", Op::Div, kInt, {I(kMinInt), I(-1)}, I(kMinInt)},
        {"a float fills a vector", Op::Mul, kVec3, {F(2), V3(1, 2, 3)}, V3(2, 4, 6)},
        {"int reads floats truncated", Op::Div, kInt, {F(7.9), F(2.5)}, I(3)},
        {"a float truncated to a zero divisor", Op::Div, kInt, {I(7), F(0.5)}, I(0)},
    });
}

TEST(MathPatch, RemainderAndPower) {
    const double third = 1.0 / 3.0;
    runRows({
        {"float remainders fold left", Op::Mod, kFloat, {F(17), F(10), F(4)}, F(3)},
        {"float powers fold left", Op::Pow, kFloat, {F(2), F(3), F(2)}, F(64)},
        {"7 mod 3", Op::Mod, kFloat, {F(7), F(3)}, F(1)},
        {"sign of the dividend", Op::Mod, kFloat, {F(-7), F(3)}, F(-1)},
        {"negative divisor", Op::Mod, kFloat, {F(7), F(-3)}, F(1)},
        {"both negative", Op::Mod, kFloat, {F(-7), F(-3)}, F(-1)},
        {"fractional", Op::Mod, kFloat, {F(5.5), F(2)}, F(1.5)},
        {"exact negative gives -0", Op::Mod, kFloat, {F(-6), F(3)}, F(-0.0)},
        {"by zero", Op::Mod, kFloat, {F(5), F(0)}, F(0)},
        {"negative by zero", Op::Mod, kFloat, {F(-5), F(0)}, F(0)},
        {"zero by zero", Op::Mod, kFloat, {F(0), F(0)}, F(0)},
        {"zero divisor in the middle", Op::Mod, kFloat, {F(6), F(0), F(4)}, F(0)},
        {"infinite dividend", Op::Mod, kFloat, {F(kInf), F(3)}, F(0)},
        {"infinite divisor", Op::Mod, kFloat, {F(3), F(kInf)}, F(3)},
        {"2 ^ 10", Op::Pow, kFloat, {F(2), F(10)}, F(1024)},
        {"2 ^ -1", Op::Pow, kFloat, {F(2), F(-1)}, F(0.5)},
        {"4 ^ 0.5", Op::Pow, kFloat, {F(4), F(0.5)}, F(2)},
        {"-2 ^ 3", Op::Pow, kFloat, {F(-2), F(3)}, F(-8)},
        {"negative base, fractional exponent", Op::Pow, kFloat, {F(-8), F(third)}, F(0)},
        {"0 ^ -1", Op::Pow, kFloat, {F(0), F(-1)}, F(0)},
        {"overflow", Op::Pow, kFloat, {F(10), F(400)}, F(0)},
        {"0 ^ 0", Op::Pow, kFloat, {F(0), F(0)}, F(1)},
        {"overflow then ^ 0", Op::Pow, kFloat, {F(10), F(400), F(0)}, F(1)},
        {"vec2 remainder", Op::Mod, kVec2, {V2(7, -7), V2(3, 0)}, V2(1, 0)},
        {"vec3 power", Op::Pow, kVec3, {V3(2, 3, 4), V3(2, 0, -1)}, V3(4, 1, 0.25)},
        {"colour remainder, alpha too",
         Op::Mod,
         kColour,
         {V4(0.5, 0.75, 1, 1), V4(0.25, 0.5, 0.3, 0.3)},
         V4(std::fmod(0.5, 0.25), std::fmod(0.75, 0.5), std::fmod(1, 0.3), std::fmod(1, 0.3))},
        {"colour power", Op::Pow, kColour, {V4(0.5, 0.5, 0.5, 1), V4(2, 2, 2, 2)}, V4(0.25, 0.25, 0.25, 1)},
        {"int 7 mod 3", Op::Mod, kInt, {I(7), I(3)}, I(1)},
        {"int sign of the dividend", Op::Mod, kInt, {I(-7), I(3)}, I(-1)},
        {"int negative divisor", Op::Mod, kInt, {I(7), I(-3)}, I(1)},
        {"int by zero", Op::Mod, kInt, {I(7), I(0)}, I(0)},
        {"int zero by zero", Op::Mod, kInt, {I(0), I(0)}, I(0)},
        {"int zero divisor in the middle", Op::Mod, kInt, {I(100), I(0), I(7)}, I(0)},
        {"most negative mod -1, no trap", Op::Mod, kInt, {I(kMinInt), I(-1)}, I(0)},
        {"int 2 ^ 10", Op::Pow, kInt, {I(2), I(10)}, I(1024)},
        {"int 2 ^ 62", Op::Pow, kInt, {I(2), I(62)}, I(4611686018427387904LL)},
        {"int 2 ^ -1", Op::Pow, kInt, {I(2), I(-1)}, I(0)},
        {"int -1 ^ -3", Op::Pow, kInt, {I(-1), I(-3)}, I(-1)},
        {"int 1 ^ -5", Op::Pow, kInt, {I(1), I(-5)}, I(1)},
        {"int 0 ^ 0", Op::Pow, kInt, {I(0), I(0)}, I(1)},
        {"int 0 ^ -1", Op::Pow, kInt, {I(0), I(-1)}, I(kMinInt)},
        {"int 2 ^ 63", Op::Pow, kInt, {I(2), I(63)}, I(kMinInt)},
        {"int 2 ^ 64", Op::Pow, kInt, {I(2), I(64)}, I(kMinInt)},
        {"int -3 ^ 41", Op::Pow, kInt, {I(-3), I(41)}, I(kMinInt)},
        {"int -2 ^ 63 is exact", Op::Pow, kInt, {I(-2), I(63)}, I(kMinInt)},
        {"int mod reads floats truncated", Op::Mod, kInt, {F(7.9), F(2.5)}, I(1)},
        {"int power reads floats truncated", Op::Pow, kInt, {F(7.9), F(2.5)}, I(49)},
    });
}

TEST(MathPatch, MinimumAndMaximum) {
    std::vector<Value> many;
    for (int at = 0; at < 32; ++at) {
        many.push_back(F((at * 7) % 32)); // every number 0 to 31 once, not in order
    }
    runRows({
        {"float minimum", Op::Min, kFloat, {F(3), F(1), F(2)}, F(1)},
        {"float maximum", Op::Max, kFloat, {F(3), F(1), F(2)}, F(3)},
        {"a later NaN is passed over", Op::Min, kFloat, {F(5), F(kNaN)}, F(5)},
        {"a first NaN becomes 0", Op::Min, kFloat, {F(kNaN), F(5)}, F(0)},
        {"NaN in the middle", Op::Min, kFloat, {F(3), F(kNaN), F(1)}, F(1)},
        {"-inf first", Op::Min, kFloat, {F(-kInf), F(4)}, F(0)},
        {"-inf last", Op::Min, kFloat, {F(4), F(-kInf)}, F(0)},
        {"the fold goes on from 0", Op::Min, kFloat, {F(-kInf), F(4), F(-1)}, F(-1)},
        {"+inf maximum", Op::Max, kFloat, {F(kInf), F(4)}, F(0)},
        {"+inf, then 4 and 7", Op::Max, kFloat, {F(kInf), F(4), F(7)}, F(7)},
        {"-inf loses the maximum", Op::Max, kFloat, {F(-kInf), F(4)}, F(4)},
        {"+inf loses the minimum", Op::Min, kFloat, {F(kInf), F(4)}, F(4)},
        {"tie keeps +0", Op::Min, kFloat, {F(0.0), F(-0.0)}, F(0.0)},
        {"tie keeps -0", Op::Min, kFloat, {F(-0.0), F(0.0)}, F(-0.0)},
        {"maximum tie keeps +0", Op::Max, kFloat, {F(0.0), F(-0.0)}, F(0.0)},
        {"maximum tie keeps -0", Op::Max, kFloat, {F(-0.0), F(0.0)}, F(-0.0)},
        {"vec2 minimum per component", Op::Min, kVec2, {V2(1, 5), V2(3, 2)}, V2(1, 2)},
        {"vec2 maximum per component", Op::Max, kVec2, {V2(1, 5), V2(3, 2)}, V2(3, 5)},
        {"a NaN component", Op::Min, kVec3, {V3(1, kNaN, 3), V3(2, 7, 0)}, V3(1, 0, 0)},
        {"a float fills a vector, minimum", Op::Min, kVec2, {F(2), V2(1, 3)}, V2(1, 2)},
        {"a float fills a vector, maximum", Op::Max, kVec2, {F(2), V2(1, 3)}, V2(2, 3)},
        {"colour maximum", Op::Max, kColour, {V4(1, 0, 0, 1), V4(0, 0, 1, 0.5)}, V4(1, 0, 1, 1)},
        {"colour minimum", Op::Min, kColour, {V4(1, 0, 0, 1), V4(0, 0, 1, 0.5)}, V4(0, 0, 0, 0.5)},
        {"int minimum", Op::Min, kInt, {I(-3), I(2)}, I(-3)},
        {"int maximum at the bottom", Op::Max, kInt, {I(kMinInt), I(-1)}, I(-1)},
        {"int minimum at the top", Op::Min, kInt, {I(kMaxInt), I(0)}, I(0)},
        {"int minimum reads floats truncated", Op::Min, kInt, {F(2.7), F(-2.7)}, I(-2)},
        {"int maximum reads floats truncated", Op::Max, kInt, {F(2.7), F(-2.7)}, I(2)},
        {"32 inputs all take part", Op::Max, kFloat, many, F(31)},
        {"32 inputs, minimum", Op::Min, kFloat, many, F(0)},
    });
}

// The last input's type picks the variant; the others are converted to it.
TEST(MathPatch, LastInputChoosesTheVariant) {
    const Value none = untouchedOutput();
    struct DispatchRow {
        const char* name;
        Op op;
        std::vector<TypeInfo> types;
        std::vector<Value> inputs;
        Value expected;
    };
    const DispatchRow rows[] = {
        {"float ports, string last: text",
         Op::Add,
         {kFloat, kFloat, kString},
         {F(1.5), F(2), S("x")},
         S("1.52x")},
        {"subtraction has no text", Op::Sub, {kFloat, kFloat, kString}, {F(1.5), F(2), S("x")}, none},
        {"mat4", Op::Add, {kFloat, {TypeMat4, 0}}, {F(1), F(2)}, none},
        {"boolean", Op::Add, {kFloat, {TypeBoolean, 0}}, {F(1), Value(true)}, none},
        {"pulse", Op::Mul, {kFloat, {TypeBoolean, SubtypePulse}}, {F(1), Value(true)}, none},
        {"image", Op::Add, {kFloat, {TypeImage, 0}}, {F(1), F(2)}, none},
        {"vec4 of subtype 1", Op::Add, {kVec4, {TypeVec4, 1}}, {V4(1, 1, 1, 1), V4(1, 1, 1, 1)}, none},
        {"string for an arithmetic operator", Op::Div, {kFloat, kString}, {F(6), S("3")}, none},
        {"type 200", Op::Add, {kFloat, {200, 0}}, {F(1), F(2)}, none},
        {"boolean of subtype 2 computes in integers",
         Op::Mul,
         {kInt, {TypeBoolean, 2}},
         {I(6), Value(true)},
         I(6)},
        {"int of any subtype", Op::Add, {kInt, {TypeInt, 9}}, {F(2.5), I(1)}, I(3)},
        {"float of any subtype", Op::Add, {kFloat, {TypeFloat, 6}}, {F(0.25), F(0.5)}, F(0.75)},
        {"vec2 of the size subtype", Op::Add, {kVec2, {TypeVec2, 2}}, {V2(1, 2), V2(3, 4)}, V2(4, 6)},
        {"colour last, vec4 before",
         Op::Add,
         {kVec4, kColour},
         {V4(1, 2, 3, 4), V4(1, 1, 1, 1)},
         V4(2, 3, 4, 5)},
    };
    for (const DispatchRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(identical(evaluate(row.op, row.types, row.inputs), row.expected));
    }
}

// Stored documents may hold fewer inputs than the prototypes' two: a missing input reads as the zero of
// the variant, and nothing is read beyond the patch's ports.
TEST(MathPatch, MissingInputsReadAsZero) {
    runRows({
        {"no input: float 0 + 0", Op::Add, kFloat, {}, F(0)},
        {"one input: 5 + 0", Op::Add, kFloat, {F(5)}, F(5)},
        {"one input: 5 * 0", Op::Mul, kFloat, {F(5)}, F(0)},
        {"one input: 5 ^ 0", Op::Pow, kFloat, {F(5)}, F(1)},
        {"one input: 7 / 0", Op::Div, kInt, {I(7)}, I(0)},
        {"one input: text", Op::Add, kString, {S("ab")}, S("ab")},
        {"one input: vec2 minimum with 0", Op::Min, kVec2, {V2(-1, 1)}, V2(-1, 0)},
    });
}

// A freshly placed patch computes what its prototype's output shows: the operation on zeros.
TEST(MathPatch, FreshPatchesComputeTheirOutputDefault) {
    for (const Op op : {Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Mod, Op::Min, Op::Max, Op::Pow}) {
        std::unique_ptr<PatchPrototype> kind = makeKind(op);
        for (const Patch& record : kind->prototypePatches()) {
            SCOPED_TRACE(std::to_string(int(op)) + " " + to_string(record.outputs[0].defaultValue));
            const Value expected = record.outputs[0].defaultValue;
            const Value got =
                testing::evaluateOnce(makeKind(op), testing::withUntouchedOutputs(record), {}).front();
            EXPECT_TRUE(identical(got, expected));
        }
    }
    const std::vector<std::string> none;
    MathPatch<pow_op> power("Power", none, none, none);
    const std::vector<Value> ones = {F(1), V2(1, 1), V3(1, 1, 1), V4(1, 1, 1, 1), V4(1, 1, 1, 1), I(1)};
    const std::vector<Patch> records = power.prototypePatches();
    ASSERT_EQ(records.size(), ones.size());
    for (std::size_t at = 0; at < ones.size(); ++at) {
        EXPECT_TRUE(identical(records[at].outputs[0].defaultValue, ones[at]));
    }
}

TEST(MathPatch, PrototypesFollowTheVariantOrder) {
    MathPatch<plus_op> add("+", {"Add", "Plus", "Math"}, {"=", "+"}, {});
    const std::vector<Patch> records = add.prototypePatches();
    const TypeInfo inputs[] = {kFloat, kVec2, kVec3, kVec4, kColour, kInt, kString};
    const TypeInfo outputs[] = {kFloat, kVec2, kVec3, kVec4, kVec4, kInt, kString};
    const Value defaults[] = {F(0), V2(0, 0), V3(0, 0, 0), V4(0, 0, 0, 0), V4(0, 0, 0, 0), I(0), S("")};
    ASSERT_EQ(records.size(), 7u);
    PatchEditorData editorData;
    editorData.libraryInfo = {{"Add", "Plus", "Math"}, {"=", "+"}, {}};
    editorData.inputCount = {2, 32};
    for (std::size_t at = 0; at < records.size(); ++at) {
        SCOPED_TRACE(at);
        const Patch& record = records[at];
        EXPECT_EQ(record.name, "+");
        EXPECT_EQ(record.identifier, 0u);
        EXPECT_EQ(record.prototype, "");
        ASSERT_EQ(record.inputs.size(), 2u);
        for (const Port& input : record.inputs) {
            EXPECT_EQ(input.tag, 0u);
            EXPECT_EQ(input.name, "");
            EXPECT_EQ(input.typeInfo, inputs[at]);
            // A colour input defaults like any vec4: alpha 0.
            EXPECT_TRUE(identical(input.defaultValue, defaults[at]));
        }
        ASSERT_EQ(record.outputs.size(), 1u);
        EXPECT_EQ(record.outputs[0].tag, 1u);
        EXPECT_EQ(record.outputs[0].typeInfo, outputs[at]);
        EXPECT_TRUE(identical(record.outputs[0].defaultValue, defaults[at]));
        EXPECT_EQ(record.editorData, static_cast<Unstructured::Map>(editorData));
    }
    const std::vector<std::string> none;
    EXPECT_EQ(MathPatch<minus_op>("-", none, none, none).prototypePatches().size(), 6u);
}

// ---- One-input operators

TEST(MathPatchUnary, LengthSquareRootAndAbsoluteValue) {
    runRows({
        {"vec2 length", Op::Length, kVec2, {V2(3, 4)}, F(5)},
        {"vec3 length", Op::Length, kVec3, {V3(1, 2, 2)}, F(3)},
        {"colour length counts alpha", Op::Length, kColour, {V4(0, 0, 0, 1)}, F(1)},
        {"float length", Op::Length, kFloat, {F(-2.5)}, F(2.5)},
        {"length of -0", Op::Length, kFloat, {F(-0.0)}, F(0.0)},
        {"int length is a float", Op::Length, kInt, {I(-7)}, F(7)},
        {"vec4 length of a float", Op::Length, kVec4, {F(2)}, F(4)},
        {"vec2 length of a vec3", Op::Length, kVec2, {V3(3, 4, 12)}, F(5)},
        {"NaN length", Op::Length, kVec2, {V2(kNaN, 1)}, F(kNaN)},
        {"no rescaling", Op::Length, kVec2, {V2(1e200, 1e200)}, F(kInf)},
        {"length of the most negative int", Op::Length, kInt, {I(kMinInt)}, F(9223372036854775808.0)},
        {"root of a negative", Op::Sqrt, kFloat, {F(-4)}, F(0)},
        {"root of -0", Op::Sqrt, kFloat, {F(-0.0)}, F(-0.0)},
        {"root of NaN", Op::Sqrt, kFloat, {F(kNaN)}, F(kNaN)},
        {"root of -inf", Op::Sqrt, kFloat, {F(-kInf)}, F(0)},
        {"root of +inf", Op::Sqrt, kFloat, {F(kInf)}, F(kInf)},
        {"vec2 root", Op::Sqrt, kVec2, {V2(9, -1)}, V2(3, 0)},
        {"colour root is a vec4", Op::Sqrt, kColour, {V4(0.25, -1, 1, 4)}, V4(0.5, 0, 1, 2)},
        {"int root 16", Op::Sqrt, kInt, {I(16)}, I(4)},
        {"int root 15", Op::Sqrt, kInt, {I(15)}, I(3)},
        {"int root 0", Op::Sqrt, kInt, {I(0)}, I(0)},
        {"int root -1", Op::Sqrt, kInt, {I(-1)}, I(0)},
        {"int root of the largest", Op::Sqrt, kInt, {I(kMaxInt)}, I(3037000499LL)},
        {"absolute -0", Op::Abs, kFloat, {F(-0.0)}, F(0.0)},
        {"absolute NaN", Op::Abs, kFloat, {F(-kNaN)}, F(kNaN)},
        {"vec3 absolute", Op::Abs, kVec3, {V3(-1, 2, -3)}, V3(1, 2, 3)},
        {"colour absolute", Op::Abs, kColour, {V4(-1, 0.5, -0.25, -1)}, V4(1, 0.5, 0.25, 1)},
        {"int absolute", Op::Abs, kInt, {I(-5)}, I(5)},
        {"int absolute through a double", Op::Abs, kInt, {I((1LL << 53) + 1)}, I(1LL << 53)},
        {"absolute of the most negative saturates", Op::Abs, kInt, {I(kMinInt)}, I(kMaxInt)},
        {"int absolute of a float", Op::Abs, kInt, {F(-2.7)}, I(2)},
        {"int root of a float", Op::Sqrt, kInt, {F(-2.7)}, I(0)},
        {"int length of a float", Op::Length, kInt, {F(-2.7)}, F(2)},
        {"no input reads 0", Op::Length, kFloat, {}, F(0)},
    });
    const Value none = untouchedOutput();
    for (const TypeInfo& type : {TypeInfo{TypeMat4, 0}, TypeInfo{TypeBoolean, 0}, TypeInfo{TypeBoolean, 1},
                                 TypeInfo{TypeImage, 0}, TypeInfo{TypeVec4, 1}, TypeInfo{TypeString, 0}}) {
        SCOPED_TRACE(to_string(Value(static_cast<long long>(type.type))) + "/" +
                     std::to_string(type.subtype));
        EXPECT_TRUE(identical(evaluate(Op::Abs, {type}, {F(-1)}), none));
    }
    EXPECT_TRUE(identical(evaluate(Op::Abs, {{TypeBoolean, 2}}, {F(-3)}), I(3)));
}

TEST(MathPatchUnary, PrototypesOfTheSixVariants) {
    const std::vector<std::string> none;
    const TypeInfo inputs[] = {kFloat, kVec2, kVec3, kVec4, kColour, kInt};
    const TypeInfo ownKind[] = {kFloat, kVec2, kVec3, kVec4, kVec4, kInt};
    const Value zeros[] = {F(0), V2(0, 0), V3(0, 0, 0), V4(0, 0, 0, 0), V4(0, 0, 0, 0), I(0)};

    const std::vector<Patch> lengths =
        MathPatchUnary<length_op>("Length", {"Distance"}, none, none).prototypePatches();
    const std::vector<Patch> roots =
        MathPatchUnary<sqrt_op>("\u221a", {"Square Root", "Root", "sqrt", "Math"}, none, none)
            .prototypePatches();
    ASSERT_EQ(lengths.size(), 6u);
    ASSERT_EQ(roots.size(), 6u);
    PatchEditorData rootEditorData;
    rootEditorData.libraryInfo.aliases = {"Square Root", "Root", "sqrt", "Math"};
    for (std::size_t at = 0; at < 6; ++at) {
        SCOPED_TRACE(at);
        for (const Patch* record : {&lengths[at], &roots[at]}) {
            ASSERT_EQ(record->inputs.size(), 1u);
            EXPECT_EQ(record->inputs[0].tag, 0u);
            EXPECT_EQ(record->inputs[0].typeInfo, inputs[at]);
            EXPECT_TRUE(identical(record->inputs[0].defaultValue, zeros[at]));
            ASSERT_EQ(record->outputs.size(), 1u);
            EXPECT_EQ(record->outputs[0].tag, 1u);
        }
        EXPECT_EQ(lengths[at].outputs[0].typeInfo, kFloat);
        EXPECT_TRUE(identical(lengths[at].outputs[0].defaultValue, F(0)));
        EXPECT_EQ(roots[at].outputs[0].typeInfo, ownKind[at]);
        EXPECT_TRUE(identical(roots[at].outputs[0].defaultValue, zeros[at]));
        // No input count: one input only.
        EXPECT_EQ(roots[at].editorData, static_cast<Unstructured::Map>(rootEditorData));
    }
}

// ---- Registration

TEST(MathPatchRegistration, OperatorsRegisterWithTheirLibraryInformation) {
    BuiltinRegistry registry;
    testing::CountingIds ids{900000};
    registerBuiltinKinds(registry, ids);
    struct Expected {
        Builtin builtin;
        const char* prototype;
        const char* name;
        std::vector<std::string> aliases;
        std::vector<std::string> hotkeys;
        std::vector<std::string> tags;
        std::size_t count;
    };
    const Expected rows[] = {
        {1000, "builtin.math.add", "+", {"Add", "Plus", "Math"}, {"=", "+"}, {}, 7},
        {1001, "builtin.math.sub", "-", {"Subtract", "Minus", "Math"}, {"-"}, {}, 6},
        {1002, "builtin.math.mul", "\u00d7", {"Multiply", "Times", "Math"}, {"x", "*"}, {}, 6},
        {1003, "builtin.math.div", "\u2215", {"Divide", "Over", "\u00f7", "Math"}, {"/"}, {}, 6},
        {1004, "builtin.math.mod", "Mod", {"Modulo", "Remainder", "Math"}, {"%"}, {"unimportant"}, 6},
        {1005, "builtin.math.min", "Min", {"Minimum", "Math"}, {}, {}, 6},
        {1006, "builtin.math.max", "Max", {"Maximum", "Math"}, {}, {}, 6},
        {1015, "builtin.math.pow", "Power", {"Exponent", "Squared", "Cubed", "Math"}, {}, {}, 6},
        {1011, "builtin.math.length", "Length", {"Distance"}, {}, {}, 6},
        {1016, "builtin.math.sqrt", "\u221a", {"Square Root", "Root", "sqrt", "Math"}, {}, {}, 6},
        {1017, "builtin.math.abs", "Absolute Value", {"abs", "|"}, {}, {}, 6},
    };
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.prototype);
        EXPECT_NE(registry.builtin(row.builtin), &prototypeNull);
        std::size_t count = 0;
        for (const Patch& record : registry.prototypePatches()) {
            if (record.builtin != row.builtin) {
                continue;
            }
            ++count;
            EXPECT_EQ(record.prototype, row.prototype);
            EXPECT_EQ(record.name, row.name);
            EXPECT_NE(record.identifier, 0u);
            PatchEditorData editorData;
            editorData.libraryInfo = {row.aliases, row.hotkeys, row.tags};
            if (record.inputs.size() == 2) {
                editorData.inputCount = {2, 32};
            }
            EXPECT_EQ(record.editorData, static_cast<Unstructured::Map>(editorData));
        }
        EXPECT_EQ(count, row.count);
    }
}

// The evaluator computes the binary form of a number routine in line in place of the routine: for the
// kinds that name one it must give exactly what the routine gives, and it may only be named by those.
TEST(MathPatch, BinaryNumberFormGivesWhatTheNumberRoutineGives) {
    using Binary = PatchPrototype::NumberBinary;
    const struct {
        Op op;
        Binary binary;
    } kinds[] = {{Op::Add, Binary::Add},  {Op::Sub, Binary::Subtract}, {Op::Mul, Binary::Multiply},
                 {Op::Div, Binary::None}, {Op::Mod, Binary::None},     {Op::Min, Binary::None},
                 {Op::Max, Binary::None}, {Op::Pow, Binary::None}};
    const double kMax = std::numeric_limits<double>::max();
    const double pairs[][2] = {{1.5, 2.25},   {-3.0, 7.0},   {0.0, -0.0},    {-0.0, -0.0}, {kMax, kMax},
                               {-kMax, kMax}, {kMax, -kMax}, {1e308, 10.0},  {kInf, 1.0},  {kNaN, 2.0},
                               {2.0, kNaN},   {kInf, -kInf}, {4.9e-324, 0.5}};
    for (const auto& kind : kinds) {
        const auto patch = makeKind(kind.op);
        const PatchPrototype::NumberRoutine routine = patch->numberRoutine(TypeFloat, SubtypeNone);
        ASSERT_NE(routine.compute, nullptr) << static_cast<int>(kind.op);
        EXPECT_EQ(routine.binary, kind.binary) << static_cast<int>(kind.op);
        if (routine.binary == Binary::None) {
            continue;
        }
        for (const auto& pair : pairs) {
            const double* inputs[] = {&pair[0], &pair[1]};
            const double expected = routine.compute(inputs, 2);
            const double inLine = PatchPrototype::binaryNumbers(routine.binary, pair[0], pair[1]);
            EXPECT_TRUE(identical(F(inLine), F(expected)))
                << static_cast<int>(kind.op) << ": " << pair[0] << ", " << pair[1] << " gives " << inLine
                << ", the routine " << expected;
            EXPECT_EQ(std::signbit(inLine), std::signbit(expected)) << pair[0] << ", " << pair[1];
        }
    }
}

} // namespace
} // namespace kelvo::engine
