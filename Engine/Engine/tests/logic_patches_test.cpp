#include "Engine/builtins/logic_patches.h"

#include "patch_harness.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::identical;
using testing::PatchHarness;
using testing::untouchedOutput;
using testing::withInputTypes;
using testing::withUntouchedOutputs;

enum class Logic { Or, And, Not };

const TypeInfo kBoolean{TypeBoolean, SubtypeNone};
const TypeInfo kPulse{TypeBoolean, SubtypePulse};

std::unique_ptr<PatchPrototype> makeKind(Logic logic) {
    const std::vector<std::string> none;
    switch (logic) {
    case Logic::Or:
        return std::make_unique<MathPatch<or_op>>("Or", none, none, none);
    case Logic::And:
        return std::make_unique<MathPatch<and_op>>("And", none, none, none);
    case Logic::Not:
        break;
    }
    return std::make_unique<MathPatchUnary<not_op>>("Not", none, none, none);
}

// One frame of a logic patch with inputs of these types holding these values; the output defaults to
// untouchedOutput().
Value logicOnce(Logic logic, const std::vector<TypeInfo>& types, const std::vector<Value>& inputs) {
    std::unique_ptr<PatchPrototype> kind = makeKind(logic);
    const Patch record = kind->prototypePatches().front();
    PatchHarness harness;
    harness.registerKind(1, std::move(kind));
    harness.place(1, withUntouchedOutputs(withInputTypes(record, types)));
    for (std::size_t at = 0; at < inputs.size(); ++at) {
        harness.set(at, inputs[at]);
    }
    harness.frame();
    return harness.output();
}

std::vector<Value> bools(std::size_t count, bool value) {
    return std::vector<Value>(count, Value(value));
}

struct LogicCase {
    const char* name;
    Logic logic;
    std::vector<TypeInfo> types; // empty: boolean for every input
    std::vector<Value> inputs;
    Value expected;
};

TEST(LogicPatches, FoldAndNegateBooleans) {
    std::vector<Value> lastTrue = bools(32, false);
    lastTrue.back() = Value(true);
    std::vector<Value> firstFalse = bools(32, true);
    firstFalse.front() = Value(false);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LogicCase cases[] = {
        {"or false false", Logic::Or, {}, bools(2, false), Value(false)},
        {"or false true", Logic::Or, {}, {Value(false), Value(true)}, Value(true)},
        {"or true false", Logic::Or, {}, {Value(true), Value(false)}, Value(true)},
        {"or 32 false", Logic::Or, {}, bools(32, false), Value(false)},
        {"or 32, last true", Logic::Or, {}, lastTrue, Value(true)},
        {"and true true", Logic::And, {}, bools(2, true), Value(true)},
        {"and true false", Logic::And, {}, {Value(true), Value(false)}, Value(false)},
        {"and 32 true", Logic::And, {}, bools(32, true), Value(true)},
        {"and 32, first false", Logic::And, {}, firstFalse, Value(false)},
        {"not false", Logic::Not, {}, {Value(false)}, Value(true)},
        {"not true", Logic::Not, {}, {Value(true)}, Value(false)},
        {"float 0 and int 0 are false", Logic::Or, {}, {Value(0.0), Value(0LL)}, Value(false)},
        {"float 0.5 is true", Logic::And, {}, {Value(0.5), Value(true)}, Value(true)},
        {"NaN is true", Logic::Not, {}, {Value(nan)}, Value(false)},
        {"empty text is false", Logic::Not, {}, {Value("")}, Value(true)},
        {"the word false is true", Logic::Not, {}, {Value("false")}, Value(false)},
        {"a matrix is false", Logic::Not, {}, {Value(FloatMat4Identity)}, Value(true)},
        {"last input a pulse", Logic::Or, {kBoolean, kPulse}, {Value(true), Value(true)}, untouchedOutput()},
        {"earlier input a pulse", Logic::Or, {kPulse, kBoolean}, {Value(true), Value(false)}, Value(true)},
        {"earlier input a float",
         Logic::And,
         {{TypeFloat, SubtypeNone}, kBoolean},
         {Value(2.0), Value(true)},
         Value(true)},
        {"last input an int",
         Logic::And,
         {kBoolean, {TypeInt, SubtypeNone}},
         {Value(true), Value(1LL)},
         untouchedOutput()},
        {"not of a pulse", Logic::Not, {kPulse}, {Value(true)}, untouchedOutput()},
        {"no inputs", Logic::Or, {}, {}, untouchedOutput()},
        {"not without inputs", Logic::Not, {}, {}, untouchedOutput()},
    };
    for (const LogicCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TypeInfo> types =
            c.types.empty() ? std::vector<TypeInfo>(c.inputs.size(), kBoolean) : c.types;
        EXPECT_TRUE(identical(logicOnce(c.logic, types, c.inputs), c.expected));
    }
}

TEST(LogicPatches, OfferOneBooleanPrototypeEach) {
    const std::vector<std::string> none;
    MathPatch<or_op> orKind("Or", {"Logic"}, {"O", "|"}, {"important"});
    const std::vector<Patch> records = orKind.prototypePatches();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].inputs.size(), 2u);
    EXPECT_EQ(records[0].name, "Or");
    EXPECT_EQ(records[0].inputs[0].typeInfo, kBoolean);
    EXPECT_EQ(records[0].inputs[0].defaultValue, Value(false));
    EXPECT_EQ(records[0].outputs[0].tag, 1u);
    EXPECT_EQ(records[0].outputs[0].defaultValue, Value(false));
    EXPECT_EQ(records[0].editorData.count("inputCount"), 1u);

    EXPECT_EQ(MathPatch<and_op>("And", none, none, none).prototypePatches().at(0).outputs[0].defaultValue,
              Value(false));

    const std::vector<Patch> notRecords =
        MathPatchUnary<not_op>("Not", {"!", "Logic"}, none, none).prototypePatches();
    ASSERT_EQ(notRecords.size(), 1u);
    EXPECT_EQ(notRecords[0].inputs.size(), 1u);
    EXPECT_EQ(notRecords[0].outputs[0].typeInfo, kBoolean);
    EXPECT_EQ(notRecords[0].outputs[0].defaultValue, Value(true));
    EXPECT_EQ(notRecords[0].editorData.count("inputCount"), 0u);
}

} // namespace
} // namespace kelvo::engine
