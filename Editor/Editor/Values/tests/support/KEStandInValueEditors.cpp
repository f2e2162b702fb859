#include "KEStandInValueEditors.h"

#include "Values/KEPortValueComponentResponder.h"

#include "SharedViews/KEActionProxy.h"
#include "SharedViews/KEEditableTextComponent.h"

#include "Quiltwork/component_scope.h"

using namespace kelvo::quiltwork;

namespace {

template <KEPortValueEditorKind Kind>
std::shared_ptr<KEPortValueDynamicComponent> makeOfKind(const KEPortValueEditorArguments& arguments);

std::string formattedText(const KEValueRef& value, const KETypeInfoRef& typeInfo) {
    return value && typeInfo ? KEValueFormatter::stringFromValue(*value, *typeInfo) : "";
}

QWColor colorOf(const KEThemeColor* color, QWColor fallback) {
    return color != nullptr ? color->color : fallback;
}

} // namespace

std::shared_ptr<KEPortValueDynamicComponent>
KEStandInValueComponent::build(const KEPortValueEditorArguments& arguments, KEPortValueEditorKind kind,
                               const KETypeInfoRef& typeInfo) {
    QWComponentScope scope(typeid(KEStandInValueComponent), "editor");
    const std::string* typed = scope.state().get<std::string>();
    const std::string formatted = formattedText(arguments.value, typeInfo);
    const std::string text = arguments.editing && typed ? *typed : formatted;

    static const KEPortValueComponentStyling::Attributes kNoStyling;
    const KEPortValueComponentStyling::Attributes& styling =
        arguments.styling ? *arguments.styling : kNoStyling;
    QWMTextLabelComponentAttrs attrs;
    attrs.text = text;
    attrs.font = styling.font;
    attrs.color = colorOf(styling.fieldColor, QWColor{0, 0, 0, 1});
    attrs.alignment = arguments.isInput ? QWTextAlignment::Left : QWTextAlignment::Right;
    attrs.lineBreakMode = QWLineBreakMode::TruncatingTail;
    KEEditableTextComponentStyle style;
    if (styling.hoverBackground != nullptr) {
        style.hoverBackgroundColor = styling.hoverBackground->color;
    }
    if (styling.hoverForeground != nullptr) {
        style.hoverForegroundColor = styling.hoverForeground->color;
    }
    style.editingForegroundColor = QWColor{0, 0, 0, 1};
    style.editingBackgroundColor = QWColor{1, 1, 1, 1};
    const double fontSize = styling.font ? styling.font->pointSize : kQWSystemFontSize;
    QWComponentSize size;
    size.minWidth = QWRelativeDimension::points(3 * fontSize);
    const auto field = KEEditableTextComponent::newWithTextAttributes(
        attrs, {}, style, std::string("text"), arguments.isInput, arguments.editing && arguments.isInput,
        arguments.editing && arguments.isInput, false,
        KETextChangedAction::of<&KEStandInValueActions::standInTextChanged>(),
        KETextCommandHandler::of<&KEStandInValueActions::standInCommand>(), size);
    auto editor = newWithComponent<KEStandInValueComponent>(field, kind, text, typeInfo);
    if (editor) {
        editor->setCanHaveFocus(arguments.isInput);
    }
    return editor;
}

namespace {

template <KEPortValueEditorKind Kind>
std::shared_ptr<KEPortValueDynamicComponent> makeOfKind(const KEPortValueEditorArguments& arguments) {
    return KEStandInValueComponent::build(arguments, Kind,
                                          arguments.port ? arguments.port->typeInfo() : nullptr);
}

std::shared_ptr<KEPortValueDynamicComponent>
makeSubport(std::uint64_t subport, const KEPortModelRef& port, KEPortValueLocation location,
            const KEPortValueComponentStyling::Attributes& styling, const KEValueRef& value, bool editing) {
    if (!port || subport > 3) {
        return nullptr;
    }
    KEPortValueEditorArguments arguments;
    arguments.port = port;
    arguments.location = location;
    arguments.styling = &styling;
    arguments.value = KEValue::valueWithFloat(value ? value->valueForComponentIndex(subport) : 0.0);
    arguments.editing = editing;
    return KEStandInValueComponent::build(arguments, KEPortValueEditorKind::TextField,
                                          KETypeInfo::typeInfoWithType(KEValueType::Float, port->hint()));
}

} // namespace

KEStandInValueComponent::KEStandInValueComponent(QWComponentViewConfiguration view, QWComponentRef component,
                                                 KEPortValueEditorKind kind, std::string text,
                                                 KETypeInfoRef typeInfo)
    : KEPortValueDynamicComponent(std::move(view), std::move(component)), kind_(kind), text_(std::move(text)),
      typeInfo_(std::move(typeInfo)) {}

bool KEStandInValueComponent::applyLiveValueInPlace(const KEValueRef& value) const {
    const auto field = std::dynamic_pointer_cast<const KEEditableTextComponent>(component());
    std::string text = formattedText(value, typeInfo_);
    if (!field || !field->showTextInPlace(text)) {
        return false;
    }
    text_ = std::move(text);
    return true;
}

std::shared_ptr<KEPortValueDynamicComponent>
KEStandInValueComponent::make(const KEPortValueEditorArguments& arguments) {
    return makeOfKind<KEPortValueEditorKind::TextField>(arguments);
}

std::shared_ptr<QWComponentController> KEStandInValueComponent::newController() const {
    return std::make_shared<KEStandInValueComponentController>();
}

void KEInstallStandInValueEditors() {
    using K = KEPortValueEditorKind;
    KESetPortValueEditorConstructor(K::Color, &makeOfKind<K::Color>);
    KESetPortValueEditorConstructor(K::Font, &makeOfKind<K::Font>);
    KESetPortValueEditorConstructor(K::Anchor, &makeOfKind<K::Anchor>);
    KESetPortValueEditorConstructor(K::Vec, &makeOfKind<K::Vec>);
    KESetPortValueEditorConstructor(K::Media, &makeOfKind<K::Media>);
    KESetPortValueEditorConstructor(K::Pulse, &makeOfKind<K::Pulse>);
    KESetPortValueEditorConstructor(K::Checkmark, &makeOfKind<K::Checkmark>);
    KESetPortValueEditorConstructor(K::Enum, &makeOfKind<K::Enum>);
    KESetPortValueEditorConstructor(K::LayerID, &makeOfKind<K::LayerID>);
    KESetPortValueEditorConstructor(K::TextField, &makeOfKind<K::TextField>);
    KESetPortValueSubportEditorConstructor(&makeSubport);
}

void KEUninstallValueEditors() {
    for (const KEPortValueEditorClass& editorClass : KEPortValueEditorClasses()) {
        KESetPortValueEditorConstructor(editorClass.kind, nullptr);
    }
    KESetPortValueSubportEditorConstructor(nullptr);
}

void KEStandInValueComponentController::standInTextChanged(const QWComponent&, const std::string& text) {
    const auto editor = valueComponent();
    if (!editor || !editor->path() || !editor->port()) {
        return;
    }
    updateState([text](const QWComponentState&) { return QWComponentState::make(text); },
                QWStateUpdateMode::Asynchronous);
    const KEValueRef value =
        editor->valueFormatter()
            ? editor->valueFormatter()->valueFromString(text, *editor->port()->typeInfo())
            : nullptr;
    if (value) {
        ke_sendAction<&KEPortValueComponentResponder::valueComponentChanged>(
            QWResponderRef(this), editor.get(), value, editor->path()->patch(), editor->path()->port());
    }
}

bool KEStandInValueComponentController::standInCommand(const QWComponent&, KETextCommand command) {
    const auto editor = valueComponent();
    if (!editor || !editor->path()) {
        return false;
    }
    switch (command) {
    case KETextCommand::insertNewline:
        ke_sendAction<&KEPortValueComponentResponder::valueShouldEndEditing>(
            QWResponderRef(this), editor.get(), editor->path()->patch(), editor->path()->port());
        return true;
    case KETextCommand::cancelOperation:
        cancelEditing();
        return true;
    default:
        return false;
    }
}

void KEStandInValueComponentController::didUpdateComponent() {
    const bool wasEditing = isEditing();
    KEPortValueDynamicComponentController::didUpdateComponent();
    if (wasEditing && !isEditing()) {
        updateState([](const QWComponentState&) { return QWComponentState(); },
                    QWStateUpdateMode::Asynchronous);
    }
}

KEGraphPropsRef KEValueHostProps(KEEditorFocusRef focus, KEValuesMap values, KELayerRowList rows,
                                 KEConnectionDraggingTargetRef dragTarget) {
    KEGraphProps::Fields fields;
    fields.focus = std::move(focus);
    fields.portValues = std::make_shared<const KEPortValues>(std::move(values));
    fields.layerRowModels = std::make_shared<const KELayerRowList>(std::move(rows));
    fields.dragTarget = std::move(dragTarget);
    return KEGraphProps::make(std::move(fields));
}
