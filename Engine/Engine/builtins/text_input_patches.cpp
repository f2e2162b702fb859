#include "Engine/builtins/text_input_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/builtins/text_layer_patch.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/type_names.h"

#include <optional>
#include <utility>

namespace kelvo::engine {

namespace {

// An int enum port (subtype 2) offering the keyboard types; its default is float 0.
Port keyboardTypePort(std::uint64_t tag, const char* name) {
    Port port = prototypePort(tag, name, TypeInt, 2, Value());
    PortEditorData editorData;
    editorData.enumOptions = keyboardTypes();
    port.editorData = static_cast<Unstructured::Map>(editorData);
    return port;
}

void writeOutputs(PatchPrototype::State& state, bool editing, const std::string& text, bool enterPressed) {
    state.write(kTextInputEditingTag, Value(editing));
    state.write(kTextInputTextOutputTag, Value(text));
    state.write(kTextInputEnterPressedTag, Value(enterPressed));
}

} // namespace

std::unique_ptr<IPersistent> TextInputState::next() const {
    return std::make_unique<TextInputState>(*this);
}

std::unique_ptr<IPersistent> TextInputLayerPatch::initialState() {
    return std::make_unique<TextInputState>();
}

bool TextInputLayerPatch::needsEvaluate(const State& state) {
    return state.anyInputDirty() || state.isFirstResponder() || state.firstResponderJustChanged();
}

void TextInputLayerPatch::evaluate(State& state) {
    TextInputState scratch;
    auto* field = state.nextState != nullptr ? static_cast<TextInputState*>(state.nextState) : &scratch;
    const auto frame = static_cast<std::int64_t>(state.info().frameNumber);

    const bool setText = state.readRising(kTextInputSetTextTag);
    if (setText || !field->textOwned) {
        field->text = static_cast<std::string>(state.read(kTextInputTextTag));
        field->textFrame = frame;
        field->textOwned = field->textOwned || setText;
    }

    bool focused = state.isFirstResponder();
    const bool begin = state.readRising(kTextInputBeginEditingTag);
    const bool end = state.readRising(kTextInputEndEditingTag);
    const auto keyboardType =
        static_cast<KeyboardType>(static_cast<long long>(state.read(kTextInputKeyboardTypeTag)));

    if (begin && !end) {
        if (state.becomeFirstResponder()) {
            field->textOwned = true;
            field->textFrame = frame;
            state.updateTextInput(field->text, keyboardType);
            focused = true;
        }
    } else if (end && focused) {
        state.resignFirstResponder();
        focused = false;
    } else if (focused) {
        const std::optional<RendererTextInput>& input = state.textInput();
        if (setText) {
            // The renderer gets the text just set; whatever it typed meanwhile is not looked at.
            state.updateTextInput(field->text, keyboardType);
        } else if (input && input->layerId == state.patch.identifier && input->sequence > field->textFrame) {
            if (!input->enterPressed) {
                field->text = input->text;
                state.updateTextInput(field->text, keyboardType);
            }
            field->textFrame = frame;
            field->textOwned = true;
            writeOutputs(state, true, field->text, input->enterPressed);
            return;
        }
    }
    writeOutputs(state, focused, field->text, false);
}

std::vector<Patch> TextInputLayerPatch::prototypePatches() {
    std::vector<Port> inputs;
    inputs.push_back(makeLayerEnablePort());
    inputs.push_back(makeTextPort());
    inputs.push_back(makeFontNamePort());
    inputs.push_back(makeLayerPort(17, "Font Size", TypeFloat, 0, Value(50.0)));
    inputs.push_back(prototypePort(kTextInputSetTextTag, "Set Text", TypeBoolean, SubtypePulse, Value()));
    inputs.push_back(
        prototypePort(kTextInputBeginEditingTag, "Begin Editing", TypeBoolean, SubtypePulse, Value()));
    inputs.push_back(
        prototypePort(kTextInputEndEditingTag, "End Editing", TypeBoolean, SubtypePulse, Value()));
    inputs.push_back(keyboardTypePort(kTextInputKeyboardTypeTag, "Keyboard Type"));
    inputs.push_back(makeLayerPort(11, "Color", TypeVec4, 0, Value(FloatVec4{1.0, 1.0, 1.0, 1.0})));
    for (Port& port : makeLayerGeometryPorts()) {
        inputs.push_back(std::move(port));
    }
    inputs.push_back(makeCharacterSpacingPort());
    inputs.push_back(makeLineHeightPort());
    inputs.push_back(makeParagraphSpacingPort());
    for (Port& port : makeLayerShadowPorts()) {
        inputs.push_back(std::move(port));
    }
    std::vector<Port> outputs{
        prototypePort(kTextInputTextOutputTag, "Text", TypeString, SubtypeNone, Value()),
        prototypePort(kTextInputEditingTag, "Editing", TypeBoolean, SubtypeNone, Value()),
        prototypePort(kTextInputEnterPressedTag, "Enter Pressed", TypeBoolean, SubtypePulse, Value()),
    };
    return {prototypeRecord("Text Input", std::move(inputs), std::move(outputs),
                            libraryEditorData({}, {}, {kEditorDataLibraryInfoTagHidden}))};
}

bool TextInputInfoPatch::needsEvaluate(const State& state) {
    return state.firstResponderJustChanged();
}

void TextInputInfoPatch::evaluate(State& state) {
    const RendererTextInputStatus& status = state.textInputStatus();
    state.write(kTextInputInfoKeyboardTypeTag, Value(static_cast<long long>(status.keyboardType)));
    state.write(kTextInputInfoEditingTag, Value(status.layerId != 0));
}

Patch TextInputInfoPatch::prototypePatch() {
    std::vector<Port> outputs{
        prototypePort(kTextInputInfoEditingTag, "Editing", TypeBoolean, SubtypeNone, Value(false)),
        keyboardTypePort(kTextInputInfoKeyboardTypeTag, "Keyboard Type"),
    };
    return prototypeRecord("Text Input Info", {}, std::move(outputs));
}

} // namespace kelvo::engine
