// Text Length, Trim Text and Text Size.

#include "Engine/builtins/text_patches.h"
#include "Engine/builtins/text_size.h"

#include "Engine/editor_data.h"
#include "patch_harness.h"

#include "Letterset/text_builder.h"
#include "letterset_test_fonts.h"
#include "value_shorthands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::kMaxInt;
using testing::identical;

// "héllo" with a precomposed é, with e and a combining accent, and an emoji outside the BMP.
const std::string kPrecomposed = "h\xC3\xA9llo";
const std::string kCombining = "he\xCC\x81llo";
const std::string kEmoji = "\xF0\x9F\x98\x80";

TEST(TextLengthPatch, CountsUtf16Units) {
    const Patch record = TextLengthPatch().prototypePatch();
    struct Row {
        const char* name;
        std::string text;
        long long length;
    };
    const Row rows[] = {
        {"precomposed", kPrecomposed, 5},
        {"combining accent", kCombining, 6},
        {"emoji takes two", kEmoji, 2},
        {"mixed", "a" + kEmoji + "b", 4},
        {"empty", "", 0},
        {"invalid bytes count as empty", "ab\xFF", 0},
        {"overlong form", "\xC0\xAF", 0},
        {"encoded surrogate", "\xED\xA0\x80", 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"cut sequence", "a\xE2\x82", 0},
        {"NUL is a character", std::string("a\0b", 3), 3},
        {"largest code point", "\xF4\x8F\xBF\xBF", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Value length =
            testing::evaluateOnce(std::make_unique<TextLengthPatch>(), record, {Value(row.text)}).front();
        EXPECT_TRUE(identical(length, Value(row.length)));
    }
    // Other kinds are read as their text.
    EXPECT_TRUE(
        identical(testing::evaluateOnce(std::make_unique<TextLengthPatch>(), record, {Value(12.5)}).front(),
                  Value(4LL)));
    // The default text, unconnected.
    EXPECT_TRUE(identical(testing::evaluateOnce(std::make_unique<TextLengthPatch>(), record, {}).front(),
                          Value(21LL)));
}

TEST(TextSubstringPatch, CutsUtf16Units) {
    const Patch record = TextSubstringPatch().prototypePatch();
    struct Row {
        const char* name;
        std::string text;
        Value position;
        Value length;
        std::string expected;
    };
    const Row rows[] = {
        {"defaults", "Hello World", Value(0LL), Value(0LL), ""},
        {"a word", "Hello World", Value(6LL), Value(5LL), "World"},
        {"clipped at the end", "Hello World", Value(6LL), Value(100LL), "World"},
        {"at the end", "Hello World", Value(11LL), Value(3LL), ""},
        {"beyond the end", "Hello World", Value(12LL), Value(3LL), ""},
        {"negative position", "Hello World", Value(-3LL), Value(5LL), "Hello"},
        {"negative length", "Hello World", Value(2LL), Value(-5LL), ""},
        {"length near the limit", "Hello World", Value(6LL), Value(kMaxInt), "World"},
        {"position near the limit", "Hello World", Value(kMaxInt), Value(kMaxInt), ""},
        {"floats truncate", "Hello World", Value(6.9), Value(2.9), "Wo"},
        {"multibyte", kPrecomposed, Value(1LL), Value(3LL), "\xC3\xA9ll"},
        {"an emoji takes two positions", "a" + kEmoji + "b", Value(1LL), Value(2LL), kEmoji},
        {"after the emoji", "a" + kEmoji + "b", Value(3LL), Value(1LL), "b"},
        {"half an emoji stays a valid text", "a" + kEmoji + "b", Value(2LL), Value(2LL),
         "\xEF\xBF\xBD"
         "b"},
        {"the other half", "a" + kEmoji + "b", Value(0LL), Value(2LL), "a\xEF\xBF\xBD"},
        {"invalid bytes are empty", "ab\xFF", Value(0LL), Value(2LL), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Value result = testing::evaluateOnce(std::make_unique<TextSubstringPatch>(), record,
                                                   {Value(row.text), row.position, row.length})
                                 .front();
        EXPECT_TRUE(identical(result, Value(row.expected)));
        EXPECT_TRUE(isValidUtf8(static_cast<std::string>(result)));
    }
}

TEST(TextPatches, Prototypes) {
    const Patch length = TextLengthPatch().prototypePatch();
    EXPECT_EQ(length.name, "Text Length");
    ASSERT_EQ(length.inputs.size(), 1u);
    EXPECT_EQ(length.inputs[0].tag, 11u);
    EXPECT_EQ(length.inputs[0].typeInfo, (TypeInfo{TypeString, 0}));
    EXPECT_EQ(length.inputs[0].defaultValue, Value("Lorem ipsum sit dolor"));
    EXPECT_EQ(length.outputs[0].tag, 12u);
    EXPECT_EQ(length.outputs[0].typeInfo, (TypeInfo{TypeInt, 0}));
    EXPECT_EQ(length.outputs[0].defaultValue, Value(21LL));
    PatchEditorData lengthLibrary;
    lengthLibrary.libraryInfo = {{"strlen", "length", "string"}, {}, {kEditorDataLibraryInfoTagUnimportant}};
    EXPECT_EQ(length.editorData, static_cast<Unstructured::Map>(lengthLibrary));

    const Patch trim = TextSubstringPatch().prototypePatch();
    EXPECT_EQ(trim.name, "Trim Text");
    const std::uint64_t tags[] = {10, 11, 12};
    const char* names[] = {"Text", "Position", "Length"};
    ASSERT_EQ(trim.inputs.size(), 3u);
    for (std::size_t at = 0; at < 3; ++at) {
        EXPECT_EQ(trim.inputs[at].tag, tags[at]);
        EXPECT_EQ(trim.inputs[at].name, names[at]);
    }
    EXPECT_EQ(trim.inputs[1].defaultValue, Value(0LL));
    EXPECT_EQ(trim.outputs[0].tag, 100u);
    EXPECT_EQ(trim.outputs[0].defaultValue, Value(""));
    PatchEditorData trimLibrary;
    trimLibrary.libraryInfo.aliases = {"substring"};
    EXPECT_EQ(trim.editorData, static_cast<Unstructured::Map>(trimLibrary));
}

// ---- Text size, measured with the test fonts only

class TextSizePatchTest : public ::testing::Test {
  protected:
    void SetUp() override { letterset::testing::useTestFonts(); }

    // Inputs in list order: Box Size, Text, Font Name, Font Size, Character Spacing, Line Height,
    // Paragraph Spacing.
    FloatVec2 measure(const std::vector<Value>& inputs) {
        const Value size =
            testing::evaluateOnce(std::make_unique<TextSizePatch>(), TextSizePatch().prototypePatch(), inputs)
                .front();
        EXPECT_EQ(size.type(), TypeVec2);
        return static_cast<FloatVec2>(size);
    }

    // What Letterset reports for the same settings.
    static letterset::KTRect direct(const std::string& text, const std::string& font, double size,
                                    double width) {
        const std::shared_ptr<letterset::KTTextBuilder> builder = letterset::KTTextBuilder::create();
        builder->setText(text);
        builder->setFontName(font);
        builder->setFontSize(size);
        return builder->boundingRectWithSize({width, 0.0});
    }
};

TEST_F(TextSizePatchTest, DefaultsMeasureHelloWorld) {
    const FloatVec2 size = measure({});
    const letterset::KTRect expected = direct("Hello World", "HelveticaNeue-Bold", 50.0, 0.0);
    EXPECT_EQ(size.x, expected.width);
    EXPECT_EQ(size.y, expected.height);
    EXPECT_GT(size.x, 0.0);
}

TEST_F(TextSizePatchTest, EveryInputReachesTheMeasurement) {
    const FloatVec2 base = measure({});
    // A narrow box wraps onto two lines.
    const FloatVec2 wrapped = measure({Value(FloatVec2{200.0, 0.0})});
    EXPECT_DOUBLE_EQ(wrapped.y, 2 * base.y);
    EXPECT_LT(wrapped.x, base.x);
    // A NaN box is no box.
    const FloatVec2 nanBox = measure({Value(FloatVec2{std::nan(""), std::nan("")})});
    EXPECT_EQ(nanBox.x, base.x);
    EXPECT_EQ(nanBox.y, base.y);
    // Longer text, other font, other size.
    EXPECT_GT(measure({Value(FloatVec2{}), Value("Hello World!")}).x, base.x);
    EXPECT_LT(measure({Value(FloatVec2{}), Value("Hello World"), Value("HelveticaNeue")}).x, base.x);
    EXPECT_DOUBLE_EQ(
        measure({Value(FloatVec2{}), Value("Hello World"), Value("HelveticaNeue-Bold"), Value(100.0)}).x,
        2 * base.x);
    // Spacing, line height, paragraph spacing.
    EXPECT_NEAR(measure({Value(FloatVec2{}), Value("Hello World"), Value("HelveticaNeue-Bold"), Value(50.0),
                         Value(10.0)})
                    .x,
                base.x + 100.0, 0.01);
    EXPECT_DOUBLE_EQ(measure({Value(FloatVec2{}), Value("Hello World"), Value("HelveticaNeue-Bold"),
                              Value(50.0), Value(-10000.0), Value(80.0)})
                         .y,
                     80.0);
    EXPECT_DOUBLE_EQ(measure({Value(FloatVec2{}), Value("Hello\nWorld"), Value("HelveticaNeue-Bold"),
                              Value(50.0), Value(-10000.0), Value(0.0), Value(20.0)})
                         .y,
                     2 * base.y + 20.0);
    // A font name that is not UTF-8 is passed as no name: the system font.
    EXPECT_EQ(measure({Value(FloatVec2{}), Value("Hello World"), Value("Bad\xFF")}).x,
              measure({Value(FloatVec2{}), Value("Hello World"), Value("")}).x);
}

TEST_F(TextSizePatchTest, MeasuresAgainOnlyWhenAnInputChanges) {
    testing::PatchHarness harness;
    harness.registerKind(BuiltinTextSize, std::make_unique<TextSizePatch>());
    harness.place(BuiltinTextSize, TextSizePatch().prototypePatch());
    harness.frame();
    const Value first = harness.output();
    harness.frame();
    EXPECT_EQ(harness.output(), first);
    harness.set(1, Value("Hi"));
    harness.frame();
    EXPECT_LT(static_cast<FloatVec2>(harness.output()).x, static_cast<FloatVec2>(first).x);
}

TEST_F(TextSizePatchTest, EachLoopIndexKeepsItsOwnBuilder) {
    testing::PatchHarness harness;
    harness.registerKind(BuiltinTextSize, std::make_unique<TextSizePatch>());
    harness.place(BuiltinTextSize, TextSizePatch().prototypePatch());
    harness.setLoop(1, {Value("a"), Value("Hello World"), Value("")});
    harness.frame();
    const Loop& sizes = harness.outputLoop();
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_GT(static_cast<FloatVec2>(sizes[1]).x, static_cast<FloatVec2>(sizes[0]).x);
    EXPECT_EQ(static_cast<FloatVec2>(sizes[2]).x, 0.0);
    // The next frame's states share each slice's builder.
    const Evaluator::States* states = harness.evaluator().statesForPatch(10);
    ASSERT_NE(states, nullptr);
    ASSERT_EQ(states->size(), 3u);
    const auto* first = dynamic_cast<const TextSizePatchState*>((*states)[0].get());
    const auto* second = dynamic_cast<const TextSizePatchState*>((*states)[1].get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->builder, second->builder);
    const std::unique_ptr<IPersistent> next = first->next();
    EXPECT_EQ(dynamic_cast<const TextSizePatchState&>(*next).builder, first->builder);
}

TEST(TextSizePatch, Prototype) {
    const Patch record = TextSizePatch().prototypePatch();
    EXPECT_EQ(record.name, "Text Size");
    EXPECT_TRUE(record.editorData.empty());
    struct Expected {
        std::uint64_t tag;
        const char* name;
        TypeInfo type;
        Value defaultValue;
    };
    const Expected inputs[] = {
        {3, "Box Size", {TypeVec2, 2}, Value(FloatVec2{})},
        {5, "Text", {TypeString, 0}, Value("Hello World")},
        {1, "Font Name", {TypeString, 1}, Value("HelveticaNeue-Bold")},
        {2, "Font Size", {TypeFloat, 0}, Value(50.0)},
        {6, "Character Spacing", {TypeFloat, 11}, Value(letterset::kKTTextAutoCharacterSpacingSentinalValue)},
        {7, "Line Height", {TypeFloat, 0}, Value(0.0)},
        {8, "Paragraph Spacing", {TypeFloat, 0}, Value(0.0)},
    };
    ASSERT_EQ(record.inputs.size(), 7u);
    for (std::size_t at = 0; at < 7; ++at) {
        SCOPED_TRACE(inputs[at].name);
        const Port& port = record.inputs[at];
        EXPECT_EQ(port.tag, inputs[at].tag);
        EXPECT_EQ(port.name, inputs[at].name);
        EXPECT_EQ(port.typeInfo.type, inputs[at].type.type);
        EXPECT_EQ(port.typeInfo.subtype, inputs[at].type.subtype);
        EXPECT_EQ(port.defaultValue, inputs[at].defaultValue);
        EXPECT_FALSE(port.typeInfo.maximumValue.has_value());
        EXPECT_TRUE(port.editorData.empty());
    }
    EXPECT_EQ(record.inputs[4].typeInfo.autoSentinelValue, Value(-10000.0));
    EXPECT_FALSE(record.inputs[4].typeInfo.minimumValue.has_value());
    for (std::size_t at : {5u, 6u}) {
        EXPECT_EQ(record.inputs[at].typeInfo.minimumValue, Value(0.0));
        EXPECT_EQ(record.inputs[at].typeInfo.autoSentinelValue, Value(0.0));
    }
    ASSERT_EQ(record.outputs.size(), 1u);
    EXPECT_EQ(record.outputs[0].tag, 101u);
    EXPECT_EQ(record.outputs[0].name, "Size");
    EXPECT_EQ(record.outputs[0].typeInfo, (TypeInfo{TypeVec2, 2}));
}

} // namespace
} // namespace kelvo::engine
