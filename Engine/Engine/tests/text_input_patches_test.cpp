#include "Engine/builtins/text_input_patches.h"

#include "Engine/evaluator/builtin_registry.h"

#include "Base/type_names.h"
#include "Base/unstructured.h"
#include "patch_harness.h"
#include "renderer_input_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::identical;
using testing::layerNode;
using testing::RendererInputRig;

constexpr std::uint64_t kField = 60;
constexpr std::uint64_t kOtherField = 61;
constexpr std::uint64_t kTextInputInfo = 70;

// Two text fields, showing "First" and "Second", and a text input info.
struct FieldsRig : RendererInputRig {
    FieldsRig() {
        load({with(make(BuiltinLayerTextInput, kField), kTextInputTextTag, Value("First")),
              with(make(BuiltinLayerTextInput, kOtherField), kTextInputTextTag, Value("Second")),
              make(BuiltinLayerTextInputInfo, kTextInputInfo)},
             {layerNode(kField), layerNode(kOtherField)});
        step();
    }

    // A one-frame pulse on the input: true in one frame, false from the next.
    void pulse(std::uint64_t field, std::uint64_t tag) {
        set(field, tag, Value(true));
        step();
        set(field, tag, Value(false));
    }
    void pulseLoop(std::uint64_t field, std::uint64_t tag, Loop loop) {
        setLoop(field, tag, std::move(loop));
        step();
        set(field, tag, Value(false));
    }

    // The renderer reports an edit of the field, newer than anything the engine has answered so far.
    void edit(std::uint64_t field, const std::string& text, bool enter = false) {
        sequence = std::max<std::int64_t>(sequence + 1, layers().frame + 1);
        WireRendererUpdateInputRequest update;
        update.textInput = RendererTextInput{field, sequence, text, enter};
        input(std::move(update));
    }

    Value text(std::uint64_t field = kField, std::size_t slice = 0) {
        return output(field, kTextInputTextOutputTag, slice);
    }
    bool editing(std::uint64_t field = kField, std::size_t slice = 0) {
        return static_cast<bool>(output(field, kTextInputEditingTag, slice));
    }
    Value enterPressed(std::uint64_t field = kField) { return output(field, kTextInputEnterPressedTag); }
    RendererTextInputStatus status() { return layers().textInputStatus; }

    std::int64_t sequence = 0;
};

TEST(TextInputLayerPatch, RecordIsAHiddenTextLayerWithEditingPortsAndThreeOutputs) {
    const std::vector<Patch> records = TextInputLayerPatch().prototypePatches();
    ASSERT_EQ(records.size(), 1u);
    const Patch& record = records[0];
    EXPECT_EQ(record.name, "Text Input");
    EXPECT_TRUE(record.prototype.empty());
    const std::vector<std::uint64_t> inputTags{1, 12, 16, 17, 303, 301, 302, 304, 11,  2,   14, 3,
                                               7, 13, 4,  5,  180, 181, 182, 160, 161, 163, 162};
    ASSERT_EQ(record.inputs.size(), inputTags.size());
    for (std::size_t at = 0; at < inputTags.size(); ++at) {
        EXPECT_EQ(record.inputs[at].tag, inputTags[at]) << "input " << at;
    }
    for (const std::size_t pulse : {4, 5, 6}) {
        EXPECT_EQ(record.inputs[pulse].typeInfo.type, TypeBoolean);
        EXPECT_EQ(record.inputs[pulse].typeInfo.subtype, SubtypePulse);
        EXPECT_TRUE(identical(record.inputs[pulse].defaultValue, Value()));
    }
    const Port& keyboard = record.inputs[7];
    EXPECT_EQ(keyboard.name, "Keyboard Type");
    EXPECT_EQ(keyboard.typeInfo.type, TypeInt);
    EXPECT_EQ(keyboard.typeInfo.subtype, 2);
    EXPECT_TRUE(identical(keyboard.defaultValue, Value()));
    const Unstructured::Array options = keyboard.editorData.at("enumOptions").asArray();
    ASSERT_EQ(options.size(), 12u);
    EXPECT_EQ(options.front(), Unstructured("Default"));
    EXPECT_EQ(options.back(), Unstructured("ASCII Numbers"));

    ASSERT_EQ(record.outputs.size(), 3u);
    const std::uint64_t outputTags[] = {1001, 1000, 1002};
    const char* outputNames[] = {"Text", "Editing", "Enter Pressed"};
    for (std::size_t at = 0; at < 3; ++at) {
        EXPECT_EQ(record.outputs[at].tag, outputTags[at]);
        EXPECT_EQ(record.outputs[at].name, outputNames[at]);
        EXPECT_TRUE(identical(record.outputs[at].defaultValue, Value()));
    }
    const Unstructured::Map info = record.editorData.at("libraryInfo").asMap();
    EXPECT_EQ(info.at("tags"), Unstructured(Unstructured::Array{Unstructured("hidden")}));
}

TEST(TextInputInfoPatch, RecordHasEditingAndAKeyboardTypeWithOtherTagsAndDefaults) {
    const Patch record = TextInputInfoPatch().prototypePatch();
    EXPECT_EQ(record.name, "Text Input Info");
    EXPECT_TRUE(record.inputs.empty());
    EXPECT_TRUE(record.editorData.empty());
    ASSERT_EQ(record.outputs.size(), 2u);
    EXPECT_EQ(record.outputs[0].tag, 1001u);
    EXPECT_TRUE(identical(record.outputs[0].defaultValue, Value(false)));
    EXPECT_EQ(record.outputs[1].tag, 1002u);
    EXPECT_TRUE(identical(record.outputs[1].defaultValue, Value()));
    EXPECT_EQ(record.outputs[1].editorData.at("enumOptions").asArray().size(), keyboardTypes().size());
}

TEST(TextInputLayerPatch, TheTextFollowsItsInputUntilSetTextTakesItOver) {
    FieldsRig rig;
    EXPECT_TRUE(identical(rig.text(), Value("First")));
    rig.set(kField, kTextInputTextTag, Value("Changed"));
    rig.step();
    EXPECT_TRUE(identical(rig.text(), Value("Changed")));

    rig.set(kField, kTextInputTextTag, Value("Set"));
    rig.pulse(kField, kTextInputSetTextTag);
    EXPECT_TRUE(identical(rig.text(), Value("Set")));
    rig.set(kField, kTextInputTextTag, Value("Ignored"));
    rig.step();
    EXPECT_TRUE(identical(rig.text(), Value("Set")));
    rig.pulse(kField, kTextInputSetTextTag);
    EXPECT_TRUE(identical(rig.text(), Value("Ignored")));
    EXPECT_FALSE(rig.editing());
    EXPECT_TRUE(identical(rig.enterPressed(), Value(false)));
}

TEST(TextInputLayerPatch, TheFocusCycleTakesEditsOnceReportsEnterAndEndsOnEndEditing) {
    FieldsRig rig;
    rig.set(kField, kTextInputKeyboardTypeTag, Value(7LL));
    rig.pulse(kField, kTextInputBeginEditingTag);
    EXPECT_TRUE(rig.editing());
    EXPECT_EQ(rig.status(), (RendererTextInputStatus{kField, 0, "First", 7}));
    rig.step();
    EXPECT_TRUE(identical(rig.output(kTextInputInfo, kTextInputInfoEditingTag), Value(true)));
    EXPECT_TRUE(identical(rig.output(kTextInputInfo, kTextInputInfoKeyboardTypeTag), Value(7LL)));

    rig.edit(kField, "Hello");
    rig.step();
    EXPECT_TRUE(identical(rig.text(), Value("Hello")));
    EXPECT_TRUE(rig.editing());
    EXPECT_EQ(rig.status().text, "Hello");

    // The same edit, still in the renderer's input, is not taken again: Set Text wins over it for good.
    rig.set(kField, kTextInputTextTag, Value("Reset"));
    rig.pulse(kField, kTextInputSetTextTag);
    EXPECT_TRUE(identical(rig.text(), Value("Reset")));
    EXPECT_EQ(rig.status().text, "Reset");
    rig.step(2);
    EXPECT_TRUE(identical(rig.text(), Value("Reset")));

    rig.edit(kField, "Not this", true);
    rig.step();
    EXPECT_TRUE(identical(rig.enterPressed(), Value(true)));
    EXPECT_TRUE(identical(rig.text(), Value("Reset")));
    EXPECT_TRUE(rig.editing());
    rig.step();
    EXPECT_TRUE(identical(rig.enterPressed(), Value(false)));
    EXPECT_TRUE(rig.editing());

    rig.pulse(kField, kTextInputEndEditingTag);
    EXPECT_FALSE(rig.editing());
    EXPECT_TRUE(identical(rig.text(), Value("Reset"))) << "the edited text stays";
    EXPECT_EQ(rig.status(), RendererTextInputStatus{});
    rig.step();
    EXPECT_TRUE(identical(rig.output(kTextInputInfo, kTextInputInfoEditingTag), Value(false)));
    EXPECT_TRUE(identical(rig.output(kTextInputInfo, kTextInputInfoKeyboardTypeTag), Value(0LL)));

    // Once unfocused, edits are ignored.
    rig.edit(kField, "Too late");
    rig.step();
    EXPECT_TRUE(identical(rig.text(), Value("Reset")));
}

TEST(TextInputLayerPatch, EditsForAnotherFieldOrNotNewerThanTheTextAreIgnored) {
    FieldsRig rig;
    rig.pulse(kField, kTextInputBeginEditingTag);
    const std::int64_t focusFrame = rig.layers().frame;

    WireRendererUpdateInputRequest stale;
    stale.textInput = RendererTextInput{kField, focusFrame, "Stale", false};
    rig.input(stale);
    rig.step();
    EXPECT_TRUE(identical(rig.text(), Value("First")));

    rig.edit(kOtherField, "Wrong field");
    rig.step();
    EXPECT_TRUE(identical(rig.text(), Value("First")));
    EXPECT_TRUE(identical(rig.text(kOtherField), Value("Second")));
}

TEST(TextInputLayerPatch, BeginAndEndInOneFrameLeaveTheFieldUnfocused) {
    FieldsRig rig;
    for (const bool focusedBefore : {false, true}) {
        SCOPED_TRACE(focusedBefore ? "focused before" : "unfocused before");
        if (focusedBefore) {
            rig.pulse(kField, kTextInputBeginEditingTag);
            ASSERT_TRUE(rig.editing());
        }
        rig.set(kField, kTextInputBeginEditingTag, Value(true));
        rig.pulse(kField, kTextInputEndEditingTag);
        rig.set(kField, kTextInputBeginEditingTag, Value(false));
        EXPECT_FALSE(rig.editing());
        rig.step();
    }
}

TEST(TextInputLayerPatch, TheFirstFieldToAskInAFrameWinsAndALaterAskTakesTheFocus) {
    FieldsRig rig;
    rig.set(kOtherField, kTextInputBeginEditingTag, Value(true));
    rig.pulse(kField, kTextInputBeginEditingTag);
    rig.set(kOtherField, kTextInputBeginEditingTag, Value(false));
    EXPECT_NE(rig.editing(kField), rig.editing(kOtherField)) << "exactly one field holds the focus";
    const std::uint64_t winner = rig.editing(kField) ? kField : kOtherField;
    const std::uint64_t loser = winner == kField ? kOtherField : kField;
    EXPECT_EQ(rig.status().layerId, winner);

    rig.pulse(loser, kTextInputBeginEditingTag);
    EXPECT_TRUE(rig.editing(loser));
    EXPECT_EQ(rig.status().layerId, loser);
    rig.step();
    EXPECT_FALSE(rig.editing(winner));

    // Asking again while holding the focus rewrites the status with the current keyboard.
    rig.set(loser, kTextInputKeyboardTypeTag, Value(3LL));
    rig.step();
    EXPECT_EQ(rig.status().keyboardType, 0) << "a new keyboard waits for the focus to be taken again";
    rig.pulse(loser, kTextInputBeginEditingTag);
    EXPECT_EQ(rig.status().keyboardType, 3);
    rig.step();
    EXPECT_TRUE(identical(rig.output(kTextInputInfo, kTextInputInfoKeyboardTypeTag), Value(3LL)));
}

TEST(TextInputLayerPatch, ALoopedFieldIsOneFieldPerSliceAndOnlyTheFocusedSliceTakesEdits) {
    FieldsRig rig;
    rig.setLoop(kField, kTextInputTextTag, {Value("zero"), Value("one")});
    rig.step();
    rig.pulseLoop(kField, kTextInputBeginEditingTag, {Value(false), Value(true)});
    EXPECT_FALSE(rig.editing(kField, 0));
    EXPECT_TRUE(rig.editing(kField, 1));
    rig.edit(kField, "typed");
    rig.step();
    EXPECT_TRUE(identical(rig.text(kField, 0), Value("zero")));
    EXPECT_TRUE(identical(rig.text(kField, 1), Value("typed")));
}

TEST(TextInputLayerPatch, RenderersDrawTheFieldsText) {
    FieldsRig rig;
    rig.pulse(kField, kTextInputBeginEditingTag);
    rig.edit(kField, "Drawn");
    rig.step();
    const RenderLayerHierarchy hierarchy = rig.layers().hierarchy;
    ASSERT_EQ(hierarchy.sublayers.size(), 2u);
    EXPECT_EQ(hierarchy.sublayers[0].layer.id, kField);
    ASSERT_TRUE(hierarchy.sublayers[0].layer.text.has_value());
    EXPECT_EQ(hierarchy.sublayers[0].layer.text->text, "Drawn");
}

} // namespace
} // namespace kelvo::engine
