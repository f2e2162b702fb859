#include "Values/KETextFieldValueComponent.h"

#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEPortValueEditorClass.h"
#include "Values/KEValueScrubbingGestureRecognizer.h"
#include "Values/KEValueStepping.h"

#include "SharedViews/KEActionProxy.h"

#include "Outcome/KELog.h"
#include "Quiltwork/component_scope.h"

#include <cmath>

using namespace kelvo::quiltwork;

namespace {

std::string formattedText(const KEValueRef& value, const KETypeInfoRef& typeInfo) {
    return value && typeInfo ? KEValueFormatter::stringFromValue(*value, *typeInfo) : "";
}

const KETextFieldValueComponentState& stateOf(const QWComponentState& state) {
    static const KETextFieldValueComponentState kInitial;
    const auto* current = state.get<KETextFieldValueComponentState>();
    return current != nullptr ? *current : kInitial;
}

} // namespace

// ---- The component

bool KETextFieldValueComponent::canDisplayPort(const KEPortModel& port) {
    return KEPortValueEditorClassOfKind(KEPortValueEditorKind::TextField).canDisplayPort(port);
}

std::shared_ptr<KEPortValueDynamicComponent>
KETextFieldValueComponent::newWithPort(const KEPortValueEditorArguments& arguments) {
    static const KEPortValueComponentStyling::Attributes kNoStyling;
    return newWithPort(arguments.port, arguments.port ? arguments.port->typeInfo() : nullptr,
                       arguments.isInput, arguments.styling != nullptr ? *arguments.styling : kNoStyling,
                       arguments.value, arguments.editing);
}

std::shared_ptr<KEPortValueDynamicComponent> KETextFieldValueComponent::newWithSubport(
    std::uint64_t subport, const KEPortModelRef& port, KEPortValueLocation,
    const KEPortValueComponentStyling::Attributes& styling, const KEValueRef& value, bool editing) {
    if (subport > 3) {
        KELog("Invalid component: a text field for vector component " + std::to_string(subport));
        return nullptr;
    }
    if (!port) {
        return nullptr;
    }
    return newWithPort(port, KETypeInfo::typeInfoWithType(KEValueType::Float, port->hint()), true, styling,
                       KEValue::valueWithFloat(value ? value->valueForComponentIndex(subport) : 0.0),
                       editing);
}

std::shared_ptr<KEPortValueDynamicComponent>
KETextFieldValueComponent::newWithPort(const KEPortModelRef& port, const KETypeInfoRef& formatValueAs,
                                       bool isInput, const KEPortValueComponentStyling::Attributes& styling,
                                       const KEValueRef& value, bool editing) {
    if (!port || !formatValueAs) {
        return nullptr;
    }
    QWComponentScope scope(typeid(KETextFieldValueComponent));
    const KETextFieldValueComponentState& state = stateOf(scope.state());
    std::string text = editing && state.text ? *state.text : formattedText(value, formatValueAs);

    QWViewAttributeValueMap viewAttributes;
    if (isInput) {
        KEAddValueFieldGestures(viewAttributes, port->type() != KEValueType::String);
    }
    const auto field = KEEditableTextComponent::newWithTextAttributes(
        KEValueFieldTextAttributes(text, styling, styling.fieldColor, isInput), std::move(viewAttributes),
        KEValueFieldStyle(styling, QWColor{0, 0, 0, 1}, QWColor{1, 1, 1, 1}), std::string("0"), isInput,
        editing, editing, state.scrubbing, KETextChangedAction::of<&KEValueFieldActions::fieldTextChanged>(),
        KETextCommandHandler::of<&KEValueFieldActions::fieldCommand>(), KEValueFieldSize(styling, 3));
    auto editor = newWithComponent<KETextFieldValueComponent>(field, formatValueAs, std::move(text));
    editor->setCanHaveFocus(isInput);
    return editor;
}

KETextFieldValueComponent::KETextFieldValueComponent(QWComponentViewConfiguration view,
                                                     QWComponentRef component, KETypeInfoRef typeInfo,
                                                     std::string text)
    : KEPortValueDynamicComponent(std::move(view), std::move(component)), typeInfo_(std::move(typeInfo)),
      text_(std::move(text)) {}

bool KETextFieldValueComponent::applyLiveValueInPlace(const KEValueRef& value) const {
    const auto field = std::dynamic_pointer_cast<const KEEditableTextComponent>(component());
    std::string text = formattedText(value, typeInfo_);
    if (!field || !field->showTextInPlace(text)) {
        return false;
    }
    text_ = std::move(text);
    return true;
}

std::shared_ptr<QWComponentController> KETextFieldValueComponent::newController() const {
    return std::make_shared<KETextFieldValueComponentController>();
}

// ---- The controller

std::shared_ptr<const KETextFieldValueComponent>
KETextFieldValueComponentController::textFieldValueComponent() const {
    return std::dynamic_pointer_cast<const KETextFieldValueComponent>(component());
}

void KETextFieldValueComponentController::updateText(std::optional<std::string> text,
                                                     QWStateUpdateMode mode) {
    updateState(
        [text = std::move(text)](const QWComponentState& state) {
            return QWComponentState::make(
                KETextFieldValueComponentState::stateWithText(text, stateOf(state).scrubbing));
        },
        mode);
}

void KETextFieldValueComponentController::setScrubbing(bool scrubbing) {
    updateState(
        [scrubbing](const QWComponentState& state) {
            return QWComponentState::make(
                KETextFieldValueComponentState::stateWithText(stateOf(state).text, scrubbing));
        },
        QWStateUpdateMode::Synchronous);
}

void KETextFieldValueComponentController::sendUpdateValue(const KEValueRef& value) {
    const auto editor = textFieldValueComponent();
    if (!editor || !editor->port() || !editor->path()) {
        KELog("Must have a port! A text field value without a port or a path");
        return;
    }
    // A text that reads as nothing changes nothing: a half-typed field sends no zero.
    if (!value) {
        return;
    }
    ke_sendAction<&KEPortValueComponentResponder::valueComponentChanged>(
        QWResponderRef(this), editor.get(), value, editor->path()->patch(), editor->path()->port());
}

void KETextFieldValueComponentController::fieldTextChanged(const QWComponent&, const std::string& text) {
    const auto editor = textFieldValueComponent();
    if (!editor || !editor->typeInfo()) {
        return;
    }
    const KEValueRef value = editor->valueFormatter()
                                 ? editor->valueFormatter()->valueFromString(text, *editor->typeInfo())
                                 : nullptr;
    updateText(text, QWStateUpdateMode::Asynchronous);
    sendUpdateValue(value);
}

bool KETextFieldValueComponentController::fieldCommand(const QWComponent&, KETextCommand command) {
    const auto editor = textFieldValueComponent();
    if (!editor || !editor->path()) {
        return false;
    }
    if (KEEndEditingWithCommand(*this, command)) {
        return true;
    }
    if (command == KETextCommand::insertTab || command == KETextCommand::insertBacktab) {
        ke_sendAction<&KEPortValueComponentResponder::valueShouldSelectNextPortInDirection>(
            QWResponderRef(this), editor.get(), command == KETextCommand::insertTab, editor->path()->patch(),
            editor->path()->port());
        // The field's own handling of the key follows.
        return false;
    }
    return keyboardScrubWithCommand(command);
}

bool KETextFieldValueComponentController::keyboardScrubWithCommand(KETextCommand command) {
    const KEScrubSize size = sizeFromCommand(command, false);
    const auto editor = textFieldValueComponent();
    if (size == KEScrubSize::None || !editor || !editor->port() || !editor->port()->typeInfo()) {
        return false;
    }
    const KETypeInfo& typeInfo = *editor->port()->typeInfo();
    const KEScrubDirection direction = directionFromCommand(command, false);
    const KEValueRef& current = editor->value();
    KEValueRef stepped;
    KETypeInfoRef shownAs = editor->port()->typeInfo();
    switch (typeInfo.type()) {
    case KEValueType::Float:
    case KEValueType::Vec2:
    case KEValueType::Vec3:
    case KEValueType::Vec4: {
        // A vector port comes here only through the editor of one of its components, whose value is a Float.
        const double number = current ? current->floatValue() : 0.0;
        const double next = KEIsFractionSubtype(typeInfo.subtype())
                                ? scrubPercent(size, direction, typeInfo.autoSentinelValue(), number)
                                : scrubFloat(size, direction, typeInfo.autoSentinelValue(), number);
        stepped = KEValue::valueWithFloat(typeInfo.constrainFloatValue(next));
        shownAs = typeInfo.byChangingType(KEValueType::Float);
        break;
    }
    case KEValueType::Integer: {
        const std::int64_t next = scrubInteger(current ? current->integerValue() : 0, size, direction,
                                               typeInfo.autoSentinelValue());
        stepped = KEValue::valueWithInteger(typeInfo.constrainIntegerValue(next));
        break;
    }
    default:
        return false;
    }
    updateText(KEValueFormatter::stringFromValue(*stepped, *shownAs), QWStateUpdateMode::Synchronous);
    sendUpdateValue(stepped);
    return true;
}

void KETextFieldValueComponentController::fieldClicked(const QWComponent&, QWGestureRecognizer& gesture) {
    const auto editor = textFieldValueComponent();
    if (gesture.state() != QWGestureRecognizerState::Ended || !editor || !editor->path()) {
        return;
    }
    const KEComponentIndexPath& path = *editor->path();
    if (path.subport() != KENotFound) {
        ke_sendAction<&KEPortValueComponentResponder::valueDidBeginEditingSubport>(
            QWResponderRef(this), editor.get(), path.patch(), path.port(), path.subport());
    } else {
        ke_sendAction<&KEPortValueComponentResponder::valueDidBeginEditing>(
            QWResponderRef(this), editor.get(), path.patch(), path.port());
    }
}

void KETextFieldValueComponentController::fieldScrubbed(const QWComponent&, QWGestureRecognizer& gesture) {
    const auto editor = textFieldValueComponent();
    if (!editor || !editor->path() || !editor->typeInfo()) {
        return;
    }
    auto* scrub = dynamic_cast<KEValueScrubbingGestureRecognizer*>(&gesture);
    switch (gesture.state()) {
    case QWGestureRecognizerState::Began:
        KEBeginScrub(QWResponderRef(this), *editor);
        setScrubbing(true);
        scrubbing_ = true;
        if (scrub != nullptr) {
            // Integers count from here: the whole movement since the start times the multiplier.
            scrub->setInitialValue(editor->value());
            scrub->setTranslation({0, 0});
        }
        return;
    case QWGestureRecognizerState::Changed: {
        const KETypeInfo& typeInfo = *editor->typeInfo();
        const double multiplier =
            multiplierForInteractiveScrubOfType(typeInfo, KEScrubModifierFlags(gesture));
        const KEValueRef& current = editor->value();
        if (typeInfo.type() == KEValueType::Float) {
            const double number = current ? current->floatValue() : 0.0;
            const double next =
                scrubIsFromNonZeroAutoSentinel(typeInfo.autoSentinelValue(), number)
                    ? 0.0
                    : typeInfo.constrainFloatValue(number + KEScrubLastMovement(gesture) * multiplier);
            sendUpdateValue(KEValue::valueWithFloat(next));
        } else if (typeInfo.type() == KEValueType::Integer) {
            const KEValueRef start =
                scrub != nullptr && scrub->initialValue() ? scrub->initialValue() : current;
            const double moved = scrub != nullptr ? scrub->translationInView().x() : 0.0;
            const std::int64_t next =
                scrubIntegerFromStart(start ? start->integerValue() : 0, moved, multiplier);
            sendUpdateValue(KEValue::valueWithInteger(typeInfo.constrainIntegerValue(next)));
        } else {
            KELog("Type unsupported for scrubbing: " +
                  std::string(NSStringFromKEValueType(typeInfo.type(), typeInfo.subtype()).value_or("?")) +
                  ".");
        }
        return;
    }
    case QWGestureRecognizerState::Ended:
    case QWGestureRecognizerState::Cancelled:
        if (scrubbing_) {
            endScrubbing();
        }
        return;
    default:
        return;
    }
}

void KETextFieldValueComponentController::endScrubbing() {
    scrubbing_ = false;
    setScrubbing(false);
    KEEndScrub(QWResponderRef(this), textFieldValueComponent().get());
}

void KETextFieldValueComponentController::willUnmount() {
    // The press that scrubs outlives the field: the cursor and the receiver's undo group must still close.
    if (scrubbing_) {
        endScrubbing();
    }
    KEPortValueDynamicComponentController::willUnmount();
}

void KETextFieldValueComponentController::didUpdateComponent() {
    const bool wasEditing = isEditing();
    KEPortValueDynamicComponentController::didUpdateComponent();
    if (wasEditing && !isEditing()) {
        updateText(std::nullopt, QWStateUpdateMode::Asynchronous);
    }
}
