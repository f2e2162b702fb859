#include "Values/KEVecValueComponent.h"

#include "Values/KELayerPortConnectionDraggingTargetView.h"
#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEPortValueEditorClass.h"
#include "Values/KEValueScrubbingGestureRecognizer.h"
#include "Values/KEValueStepping.h"

#include "SharedViews/KEActionProxy.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEStyle.h"

#include "Outcome/KELog.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"
#include "Quiltwork/text_measurement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

using namespace kelvo::quiltwork;

namespace {

const KEVecValueComponentState& stateOf(const QWComponentState& state) {
    static const KEVecValueComponentState kInitial = KEVecValueComponent::initialState();
    const auto* current = state.get<KEVecValueComponentState>();
    return current != nullptr ? *current : kInitial;
}

bool isBound(const KEPortBindingModelRef& binding, std::int64_t subport) {
    return binding &&
           (binding->isBoundToEntirePort() || binding->componentBound(static_cast<std::size_t>(subport)));
}

double componentOf(const KEFloatVec4& raw, std::int64_t subport) {
    switch (subport) {
    case 0:
        return raw.x;
    case 1:
        return raw.y;
    case 2:
        return raw.z;
    case 3:
        return raw.w;
    default:
        return 0;
    }
}

void setComponent(KEFloatVec4& raw, std::int64_t subport, double number) {
    switch (subport) {
    case 0:
        raw.x = number;
        break;
    case 1:
        raw.y = number;
        break;
    case 2:
        raw.z = number;
        break;
    case 3:
        raw.w = number;
        break;
    default:
        break;
    }
}

bool includes(const KEVecValueSubComponents& include, std::int64_t subport) {
    return std::any_of(include.begin(), include.end(),
                       [subport](const KEVecSubPort& shown) { return shown.subport == subport; });
}

// The component edited: the editing subport while editing. A focus on the whole port (Tab onto the editor
// from another port) or on a component not shown edits the first component that can be edited, so the
// keyboard always lands in a field.
std::int64_t editedSubport(const KEPortValueEditorArguments& arguments,
                           const KEVecValueSubComponents& include) {
    if (!arguments.editing || !arguments.isInput) {
        return -1;
    }
    const auto subport = static_cast<std::int64_t>(arguments.editingSubport);
    if (arguments.editingSubport != KENotFound && includes(include, subport) &&
        !isBound(arguments.bindingModel, subport)) {
        return subport;
    }
    for (const KEVecSubPort& shown : include) {
        if (!isBound(arguments.bindingModel, shown.subport)) {
            return shown.subport;
        }
    }
    return -1;
}

// The width a field lays its text out at (as the field measures it for its layout).
double measuredTextWidth(const std::string& text, const QWMTextLabelComponentAttrs& attrs) {
    const QWFont font = attrs.font.value_or(QWFont::systemFont(kQWSystemFontSize));
    const double unbounded = std::numeric_limits<double>::max();
    return std::ceil(qwm_boundingRectWithSize(text, {unbounded, unbounded},
                                              QWStringDrawingUsesLineFragmentOrigin, font,
                                              attrs.lineBreakMode)
                         .size.width);
}

std::string indexedIdentifier(const char* prefix, std::uint64_t index) {
    return std::string(prefix) + "." + std::to_string(index);
}

std::int64_t subportOfSender(const QWComponent& sender) {
    const auto* text = dynamic_cast<const KEEditableTextComponent*>(&sender);
    return text != nullptr && text->identifier() ? KEVecSubPortFromComponentIdentifier(*text->identifier())
                                                 : -1;
}

} // namespace

// ---- Shown components

KEVecValueSubComponents specialCaseType(const KETypeInfo& typeInfo) {
    const auto& labels = KEValueFormatter::labelTextsForFloatType(typeInfo.subtype());
    const auto shown = [&labels](std::initializer_list<std::int64_t> subports) {
        KEVecValueSubComponents result;
        for (const std::int64_t subport : subports) {
            result.push_back({subport, std::string(labels[static_cast<std::size_t>(subport)])});
        }
        return result;
    };
    const KEValueType type = typeInfo.type();
    const bool vector = type == KEValueType::Vec2 || type == KEValueType::Vec3 || type == KEValueType::Vec4;
    if (!vector) {
        KELog("Unable to determine component count for port.");
        return {};
    }
    if (typeInfo.subtype() == KEFloatSubtype::Rotation) {
        return shown({2});
    }
    if (type == KEValueType::Vec2 || typeInfo.subtype() == KEFloatSubtype::Position) {
        return shown({0, 1});
    }
    if (type == KEValueType::Vec4) {
        return shown({0, 1, 2, 3});
    }
    return shown({0, 1, 2});
}

std::string KEVecValueComponentState::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<KEVecValueComponentState " + std::string(address) +
           " scrubbing:" + std::to_string(scrubbingSubport) + ">";
}

std::int64_t KEVecSubPortFromComponentIdentifier(const std::string& identifier) {
    const std::size_t dot = identifier.rfind('.');
    const std::string_view piece = dot == std::string::npos ? std::string_view(identifier)
                                                            : std::string_view(identifier).substr(dot + 1);
    std::int64_t subport = -1;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), subport);
    return error == std::errc() && end == piece.data() + piece.size() ? subport : -1;
}

QWComponentViewConfiguration layerDraggingTargetView(bool isTarget) {
    return {KELayerPortConnectionDraggingTargetView::viewClass(),
            {KELayerPortConnectionDraggingTargetView::isConnectionDraggingTargetAttribute(isTarget),
             KELayerPortConnectionDraggingTargetView::edgeInsetsAttribute({1, -4, -2, 1})}};
}

// ---- Label and value of one component

KEVecValueLabelComponent::KEVecValueLabelComponent(QWComponentRef child, std::uint64_t index)
    : QWCompositeComponent({}, std::move(child)), index_(index) {}

std::shared_ptr<const KEVecValueLabelComponent> KEVecValueLabelComponent::newWithTextAttributes(
    QWMTextLabelComponentAttrs attrs, QWViewAttributeValueMap viewAttributes,
    KEEditableTextComponentStyle style, KEPortValueLocation location, std::uint64_t index,
    QWComponentSize size) {
    QWComponentRef child;
    if (location == KEPortValueLocation::LayerInspector) {
        // Looks like the value fields beside it, but is never edited.
        child = KEEditableTextComponent::newWithTextAttributes(std::move(attrs), std::move(viewAttributes),
                                                               style, indexedIdentifier("label", index), true,
                                                               false, false, false, {}, {}, size);
    } else {
        child =
            QWMTextLabelComponent::newWithTextAttributes(std::move(attrs), std::move(viewAttributes), size);
    }
    return std::make_shared<const KEVecValueLabelComponent>(std::move(child), index);
}

KEVecValueSubvalueComponent::KEVecValueSubvalueComponent(QWComponentRef child, std::uint64_t index)
    : QWCompositeComponent({}, std::move(child)), index_(index) {}

std::shared_ptr<const KEVecValueSubvalueComponent> KEVecValueSubvalueComponent::newWithTextAttributes(
    QWMTextLabelComponentAttrs attrs, QWViewAttributeValueMap viewAttributes,
    KEEditableTextComponentStyle style, bool enabled, bool editing, bool scrubbing, std::uint64_t index) {
    auto field = KEEditableTextComponent::newWithTextAttributes(
        std::move(attrs), std::move(viewAttributes), style, indexedIdentifier("value", index), enabled,
        editing, editing, scrubbing, KETextChangedAction::of<&KEValueFieldActions::fieldTextChanged>(),
        KETextCommandHandler::of<&KEValueFieldActions::fieldCommand>(), {});
    return std::make_shared<const KEVecValueSubvalueComponent>(std::move(field), index);
}

// ---- The port form

bool KEVecValueComponent::canDisplayPort(const KEPortModel& port) {
    return KEPortValueEditorClassOfKind(KEPortValueEditorKind::Vec).canDisplayPort(port);
}

KEVecValueComponent::KEVecValueComponent(QWComponentViewConfiguration view, QWComponentRef component,
                                         KEVecValueSubComponents include, KEPortValueLocation location,
                                         bool canHaveFocus, std::vector<ShownField> fields)
    : KEPortValueDynamicComponent(std::move(view), std::move(component)), include_(std::move(include)),
      location_(location), fields_(std::move(fields)) {
    setCanHaveFocus(canHaveFocus);
}

bool KEVecValueComponent::applyLiveValueInPlace(const KEValueRef& value) const {
    if (fields_.empty() || fields_.size() != include_.size() || !port() || !port()->typeInfo() || !value ||
        value->type() != port()->type()) {
        return false;
    }
    const KEFloatVec4 numbers = value->floatVec4Value();
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        std::string text = KEValueFormatter::stringFromNumber(componentOf(numbers, include_[i].subport),
                                                              *port()->typeInfo());
        const ShownField& shown = fields_[i];
        if (!shown.field->isMounted() || measuredTextWidth(text, shown.field->attrs()) > shown.textWidth) {
            return false;
        }
        texts.push_back(std::move(text));
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        fields_[i].field->showTextInPlace(texts[i]);
    }
    return true;
}

std::shared_ptr<KEPortValueDynamicComponent>
KEVecValueComponent::newWithPort(const KEPortValueEditorArguments& arguments) {
    if (!arguments.port || !arguments.port->typeInfo()) {
        return nullptr;
    }
    static const KEPortValueComponentStyling::Attributes kNoStyling;
    const KEPortValueComponentStyling::Attributes& styling =
        arguments.styling != nullptr ? *arguments.styling : kNoStyling;
    const KETypeInfo& typeInfo = *arguments.port->typeInfo();
    QWComponentScope scope(typeid(KEVecValueComponent), {},
                           [] { return QWComponentState::make(KEVecValueComponent::initialState()); });
    const KEVecValueComponentState& state = stateOf(scope.state());

    KEVecValueSubComponents include = specialCaseType(typeInfo);
    const KEFloatVec4 numbers = arguments.value ? arguments.value->floatVec4Value() : KEFloatVec4{};
    const std::int64_t edited = editedSubport(arguments, include);
    const KEEditableTextComponentStyle style =
        KEValueFieldStyle(styling, KEColors::oveNodePortValueEditingColor().color,
                          KEColors::oveNodePortValueEditingBackground().color);
    const double spacing = KEStyle::spacingBetweenSubportPortLabelAndValue();
    bool canHaveFocus = false;

    std::vector<QWStackLayoutComponentChild> groups;
    std::vector<ShownField> fields;
    for (const KEVecSubPort& shown : include) {
        const std::int64_t i = shown.subport;
        std::string text = KEValueFormatter::stringFromNumber(componentOf(numbers, i), typeInfo);
        if (i == edited && state.editingText) {
            text = *state.editingText;
        }
        const bool bound = isBound(arguments.bindingModel, i);

        QWViewAttributeValueMap labelAttributes;
        if (arguments.location == KEPortValueLocation::LayerInspector) {
            KEAddValueLabelGesture(labelAttributes);
        }
        QWViewAttributeValueMap valueAttributes;
        KEAddValueFieldGestures(valueAttributes, !bound);

        const auto label = KEVecValueLabelComponent::newWithTextAttributes(
            KEValueFieldTextAttributes(shown.label, styling, styling.mainColor, arguments.isInput),
            std::move(labelAttributes), style, arguments.location, static_cast<std::uint64_t>(i), {});
        QWMTextLabelComponentAttrs valueText =
            KEValueFieldTextAttributes(std::move(text), styling, styling.fieldColor, arguments.isInput);
        const double textWidth = measuredTextWidth(*valueText.text, valueText);
        const auto value = KEVecValueSubvalueComponent::newWithTextAttributes(
            std::move(valueText), std::move(valueAttributes), style, arguments.isInput, i == edited,
            i == state.scrubbingSubport, static_cast<std::uint64_t>(i));
        fields.push_back(
            {std::dynamic_pointer_cast<const KEEditableTextComponent>(value->child()), textWidth});

        const QWComponentViewConfiguration groupView =
            arguments.location == KEPortValueLocation::LayerInspector
                ? layerDraggingTargetView(arguments.connectionDragIndex == static_cast<std::uint64_t>(i))
                : QWComponentViewConfiguration{};
        const auto group = QWStackLayoutComponent::newWithView(
            groupView, {},
            {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start,
             QWStackLayoutAlignItems::Start},
            {{.component = label, .spacingAfter = spacing, .flexShrink = true},
             {.component = value, .spacingAfter = spacing, .flexGrow = true, .flexShrink = true}});
        groups.push_back({.component = group, .flexShrink = true});
        canHaveFocus = canHaveFocus || (arguments.isInput && !bound);
    }

    const auto content = QWStackLayoutComponent::newWithView(
        {}, KEValueFieldSize(styling, 8),
        {QWStackLayoutDirection::Horizontal, 0,
         arguments.isInput ? QWStackLayoutJustifyContent::Start : QWStackLayoutJustifyContent::End,
         QWStackLayoutAlignItems::Start},
        std::move(groups));
    return newWithComponent<KEVecValueComponent>(content, std::move(include), arguments.location,
                                                 canHaveFocus, std::move(fields));
}

std::shared_ptr<QWComponentController> KEVecValueComponent::newController() const {
    return std::make_shared<KEVecValueComponentController>();
}

// ---- The controller

std::shared_ptr<const KEVecValueComponent> KEVecValueComponentController::vecValueComponent() const {
    return std::dynamic_pointer_cast<const KEVecValueComponent>(component());
}

void KEVecValueComponentController::setState(KEVecValueComponentState state, QWStateUpdateMode mode) {
    updateState([state = std::move(state)](const QWComponentState&) { return QWComponentState::make(state); },
                mode);
}

double KEVecValueComponentController::rawValueForSubPort(std::int64_t subport) const {
    if (subport < 0 || subport > 3) {
        KELog("Attempted to get raw value for invalid component");
        return 0;
    }
    const auto editor = vecValueComponent();
    return editor && editor->value()
               ? editor->value()->valueForComponentIndex(static_cast<std::size_t>(subport))
               : 0;
}

KEValueRef KEVecValueComponentController::valueFromRawValue(const KEFloatVec4& raw) const {
    const auto editor = vecValueComponent();
    if (!editor || !editor->port()) {
        return nullptr;
    }
    switch (editor->port()->type()) {
    case KEValueType::Vec2:
        return KEValue::valueWithFloatVec2({raw.x, raw.y});
    case KEValueType::Vec3:
        return KEValue::valueWithFloatVec3({raw.x, raw.y, raw.z});
    case KEValueType::Vec4:
        return KEValue::valueWithFloatVec4(raw);
    default:
        return nullptr;
    }
}

void KEVecValueComponentController::sendUpdateValue(double number, std::int64_t subport) {
    const auto editor = vecValueComponent();
    if (!editor || !editor->path()) {
        return;
    }
    KEFloatVec4 raw = editor->value() ? editor->value()->floatVec4Value() : KEFloatVec4{};
    setComponent(raw, subport, number);
    const KEValueRef whole = valueFromRawValue(raw);
    const std::uint64_t patch = editor->path()->patch();
    const std::uint64_t port = editor->path()->port();
    if (editor->location() == KEPortValueLocation::LayerInspector ||
        editor->location() == KEPortValueLocation::CanvasOverlay) {
        ke_sendAction<&KEPortValueComponentResponder::valueComponentChangedComponent>(
            QWResponderRef(this), editor.get(), number, whole, patch, port,
            static_cast<std::uint64_t>(subport));
    } else {
        ke_sendAction<&KEPortValueComponentResponder::valueComponentChanged>(
            QWResponderRef(this), editor.get(), whole, patch, port);
    }
}

void KEVecValueComponentController::fieldTextChanged(const QWComponent& sender, const std::string& text) {
    const auto editor = vecValueComponent();
    const std::int64_t subport = subportOfSender(sender);
    if (!editor || !editor->port() || !editor->port()->typeInfo() || subport < 0) {
        return;
    }
    const KETypeInfoRef formatAs = editor->port()->typeInfo()->byChangingType(KEValueType::Float);
    const KEValueRef value =
        editor->valueFormatter() ? editor->valueFormatter()->valueFromString(text, *formatAs) : nullptr;
    setState({text, -1}, QWStateUpdateMode::Synchronous);
    // A text that reads as nothing changes nothing: a half-typed field sends no zero.
    if (value) {
        sendUpdateValue(value->floatValue(), subport);
    }
}

bool KEVecValueComponentController::fieldCommand(const QWComponent& sender, KETextCommand command) {
    const auto editor = vecValueComponent();
    const std::int64_t subport = subportOfSender(sender);
    if (!editor || !editor->path() || subport < 0) {
        return false;
    }
    if (KEEndEditingWithCommand(*this, command)) {
        return true;
    }
    switch (command) {
    case KETextCommand::insertTab:
    case KETextCommand::insertBacktab:
        selectNextSubPortFrom(subport, command == KETextCommand::insertTab);
        return true;
    default:
        return scrubComponentWithCommand(subport, command);
    }
}

void KEVecValueComponentController::selectNextSubPortFrom(std::int64_t subport, bool forward) {
    const auto editor = vecValueComponent();
    if (!editor || !editor->path()) {
        return;
    }
    const KEVecValueSubComponents& include = editor->include();
    const auto found = std::find_if(include.begin(), include.end(), [subport](const KEVecSubPort& shown) {
        return shown.subport == subport;
    });
    std::optional<std::int64_t> next;
    if (found != include.end()) {
        const std::ptrdiff_t step = forward ? 1 : -1;
        for (std::ptrdiff_t position = (found - include.begin()) + step;
             position >= 0 && position < static_cast<std::ptrdiff_t>(include.size()); position += step) {
            const std::int64_t candidate = include[static_cast<std::size_t>(position)].subport;
            if (!editor->bindingModel() ||
                !editor->bindingModel()->componentBound(static_cast<std::size_t>(candidate))) {
                next = candidate;
                break;
            }
            // Without a binding model only the neighbour counts; with one, bound components are skipped.
        }
    }
    if (next) {
        beginEditingSubport(*next);
        return;
    }
    endEditing();
    ke_sendAction<&KEPortValueComponentResponder::valueShouldSelectNextPortInDirection>(
        QWResponderRef(this), editor.get(), forward, editor->path()->patch(), editor->path()->port());
}

bool KEVecValueComponentController::scrubComponentWithCommand(std::int64_t subport, KETextCommand command) {
    const KEScrubSize size = sizeFromCommand(command, false);
    const auto editor = vecValueComponent();
    if (size == KEScrubSize::None || !editor || !editor->port() || !editor->port()->typeInfo()) {
        return false;
    }
    // Not clamped to the port's range, and the text typed earlier stays until editing ends.
    const double number =
        scrubFloat(size, directionFromCommand(command, false),
                   editor->port()->typeInfo()->autoSentinelValue(), rawValueForSubPort(subport));
    sendUpdateValue(number, subport);
    return true;
}

void KEVecValueComponentController::beginEditingSubport(std::int64_t subport) {
    const auto editor = vecValueComponent();
    if (!editor || !editor->path()) {
        return;
    }
    ke_sendAction<&KEPortValueComponentResponder::valueDidBeginEditingSubport>(
        QWResponderRef(this), editor.get(), editor->path()->patch(), editor->path()->port(),
        static_cast<std::uint64_t>(subport));
    setState({}, QWStateUpdateMode::Synchronous);
}

void KEVecValueComponentController::endEditing() {
    setState({}, QWStateUpdateMode::Synchronous);
}

bool KEVecValueComponentController::portIsBound() const {
    const auto editor = vecValueComponent();
    return editor && editor->bindingModel() && editor->bindingModel()->isBoundToEntirePort();
}

bool KEVecValueComponentController::subportIsBound(std::int64_t subport) const {
    const auto editor = vecValueComponent();
    return editor && isBound(editor->bindingModel(), subport);
}

void KEVecValueComponentController::bindPort() {
    const auto editor = vecValueComponent();
    if (editor && editor->path()) {
        ke_sendAction<&KELayerPortBindingActions::layerShouldAddPortBinding>(
            QWResponderRef(this), editor.get(), editor->path()->patch(), editor->path()->port());
    }
}

void KEVecValueComponentController::bindSubport(std::int64_t subport) {
    const auto editor = vecValueComponent();
    if (editor && editor->path()) {
        ke_sendAction<&KEPortValueComponentResponder::valueDidTapLabel>(
            QWResponderRef(this), editor.get(), editor->path()->patch(), editor->path()->port(), subport);
    }
}

void KEVecValueComponentController::fieldClicked(const QWComponent& sender, QWGestureRecognizer& gesture) {
    const std::int64_t subport = subportOfSender(sender);
    if (gesture.state() != QWGestureRecognizerState::Ended || subport < 0) {
        return;
    }
    if (portIsBound()) {
        bindPort();
    } else if (subportIsBound(subport)) {
        bindSubport(subport);
    } else {
        beginEditingSubport(subport);
    }
}

void KEVecValueComponentController::labelClicked(const QWComponent& sender, QWGestureRecognizer& gesture) {
    const std::int64_t subport = subportOfSender(sender);
    if (gesture.state() != QWGestureRecognizerState::Ended || subport < 0) {
        return;
    }
    if (portIsBound()) {
        bindPort();
    } else {
        bindSubport(subport);
    }
}

void KEVecValueComponentController::fieldScrubbed(const QWComponent& sender, QWGestureRecognizer& gesture) {
    const auto editor = vecValueComponent();
    const std::int64_t subport = subportOfSender(sender);
    if (!editor || !editor->path() || !editor->port() || !editor->port()->typeInfo() || subport < 0) {
        return;
    }
    const KETypeInfo& typeInfo = *editor->port()->typeInfo();
    switch (gesture.state()) {
    case QWGestureRecognizerState::Began:
        if (subportIsBound(subport)) {
            return;
        }
        KEBeginScrub(QWResponderRef(this), *editor);
        setState({std::nullopt, subport}, QWStateUpdateMode::Synchronous);
        scrubbingSubport_ = subport;
        return;
    case QWGestureRecognizerState::Changed: {
        if (subportIsBound(subport)) {
            return;
        }
        const double number = rawValueForSubPort(subport);
        const double multiplier =
            multiplierForInteractiveScrubOfType(typeInfo, KEScrubModifierFlags(gesture));
        const double next =
            scrubIsFromNonZeroAutoSentinel(typeInfo.autoSentinelValue(), number)
                ? 0.0
                : typeInfo.constrainFloatValue(number + multiplier * KEScrubLastMovement(gesture));
        sendUpdateValue(next, subport);
        return;
    }
    case QWGestureRecognizerState::Ended:
    case QWGestureRecognizerState::Cancelled:
        if (scrubbingSubport_ == subport) {
            endScrubbing();
        }
        return;
    default:
        return;
    }
}

void KEVecValueComponentController::endScrubbing() {
    scrubbingSubport_ = -1;
    setState({}, QWStateUpdateMode::Synchronous);
    KEEndScrub(QWResponderRef(this), vecValueComponent().get());
}

void KEVecValueComponentController::willUnmount() {
    // The press that scrubs outlives the field: the cursor and the receiver's undo group must still close.
    if (scrubbingSubport_ >= 0) {
        endScrubbing();
    }
    KEPortValueDynamicComponentController::willUnmount();
}

void KEVecValueComponentController::didUpdateComponent() {
    const bool wasEditing = isEditing();
    KEPortValueDynamicComponentController::didUpdateComponent();
    // A component that became bound while scrubbed loses its scrub gesture, and with it the scrub's end:
    // end the scrub here, so that the cursor and the receiver's undo group close.
    if (scrubbingSubport_ >= 0 && subportIsBound(scrubbingSubport_)) {
        endScrubbing();
    }
    if (wasEditing && !isEditing()) {
        updateState(
            [](const QWComponentState& state) {
                return QWComponentState::make(
                    KEVecValueComponentState{std::nullopt, stateOf(state).scrubbingSubport});
            },
            QWStateUpdateMode::Asynchronous);
    }
}
