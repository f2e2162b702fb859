#include "Values/KEEnumValueComponent.h"

#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEPortValueDropdown.h"
#include "Values/KEPortValueEditorClass.h"
#include "Values/KEValueScrubbingGestureRecognizer.h"
#include "Values/KEValueStepping.h"

#include "SharedViews/KEActionProxy.h"

#include "Preferences/size_multiplier.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_scope.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

using namespace kelvo::quiltwork;

namespace {

bool scrubbingIn(const QWComponentState& state) {
    const bool* scrubbing = state.get<bool>();
    return scrubbing != nullptr && *scrubbing;
}

} // namespace

bool KEEnumValueComponent::canDisplayPort(const KEPortModel& port) {
    return KEPortValueEditorClassOfKind(KEPortValueEditorKind::Enum).canDisplayPort(port);
}

std::vector<std::string> KEEnumValueComponent::optionNames(const KEPortModel& port) {
    const KEPortEditorDataRef& editorData = port.editorData();
    if (!editorData || !editorData->enumOptions()) {
        return {};
    }
    return *editorData->enumOptions();
}

KEValueRef KEEnumValueComponent::valueForScrubbing(const KEPortModel& port, const KEValueRef& start,
                                                   double distance, std::uint32_t modifierFlags) {
    const KETypeInfoRef typeInfo =
        port.typeInfo() ? port.typeInfo()
                        : KETypeInfo::typeInfoWithType(KEValueType::Integer, KEIntegerSubtype::Enumeration);
    const double multiplier = multiplierForInteractiveScrubOfType(*typeInfo, modifierFlags);
    const double reached = multiplier * distance + static_cast<double>(start ? start->integerValue() : 0);
    // Truncates toward zero and saturates, as every integer reading of a float does.
    std::int64_t result = KEValue::valueWithFloat(reached)->integerValue();
    const std::size_t count = optionNames(port).size();
    if (count > 0) {
        result = std::clamp<std::int64_t>(result, 0, static_cast<std::int64_t>(count) - 1);
    }
    return KEValue::valueWithInteger(result);
}

std::shared_ptr<KEPortValueDynamicComponent>
KEEnumValueComponent::make(const KEPortValueEditorArguments& arguments) {
    if (!arguments.port) {
        return nullptr;
    }
    QWComponentScope scope(typeid(KEEnumValueComponent));
    const bool scrubbing = scrubbingIn(scope.state());
    const bool enabled = KEPortValueEditorIsEnabled(arguments);

    std::vector<KEDropdownComponentItem> items;
    const std::vector<std::string> names = optionNames(*arguments.port);
    items.reserve(names.size());
    for (std::size_t index = 0; index < names.size(); ++index) {
        items.push_back(
            {names[index], {}, false, KEValue::valueWithInteger(static_cast<std::int64_t>(index)), 0});
    }

    QWComponentViewConfiguration labelView;
    labelView.attributes.set(QWViewAttribute("setEnabled:"), enabled);
    labelView.attributes.set(QWViewAttribute("setEditingAppearance:"), scrubbing);
    const auto [gesture, gestureValue] = QWComponentGestureAttribute<KEValueScrubbingGestureRecognizer>(
        {}, QWComponentGestureAction::of<&KEEnumValueScrubActions::mouseScrubbed>());
    labelView.attributes.set(gesture, gestureValue);

    const KEPortValueComponentStyling::Attributes& styling = KEPortValueEditorStyling(arguments);
    const KEPortValueDropdownLook look = KEPortValueDropdownLookFor(styling, arguments.isInput);
    // In a patch node the editor is as wide as its widest option, up to a limit; elsewhere it grows with
    // the selected option from a least width.
    QWComponentSize size;
    const double width = 40 * kelvo::preferences::KESizeMultiplier();
    KEDropdownViewSizing sizing = KEDropdownViewSizing::SelectedItem;
    if (styling.sizing == 0) {
        size.maxWidth = QWRelativeDimension::points(width);
        sizing = KEDropdownViewSizing::AllItems;
    } else {
        size.minWidth = QWRelativeDimension::points(width);
    }
    const std::int64_t selection = arguments.value ? arguments.value->integerValue() : 0;
    auto dropdown = KEDropdownComponent::newWithView(
        std::move(labelView), look.textAttributes, look.style, std::move(items),
        static_cast<std::uint64_t>(selection),
        KEDropdownAction::of<&KEDropdownMenuResponder::menuPickedObject>(), enabled, false, sizing, size);
    return newWithComponent<KEEnumValueComponent>(std::move(dropdown), enabled);
}

KEEnumValueComponent::KEEnumValueComponent(QWComponentViewConfiguration view, QWComponentRef component,
                                           bool enabled)
    : KEPortValueDynamicComponent(std::move(view), std::move(component)), enabled_(enabled) {}

std::shared_ptr<const KEDropdownComponent> KEEnumValueComponent::dropdown() const {
    return std::dynamic_pointer_cast<const KEDropdownComponent>(component());
}

void KEEnumValueComponent::send(const KEValueRef& value) const {
    if (!path()) {
        return;
    }
    ke_sendAction<&KEPortValueComponentResponder::valueComponentChanged>(QWResponderRef(this), this, value,
                                                                         path()->patch(), path()->port());
}

void KEEnumValueComponent::menuPickedObject(const QWComponent&, const std::any& object) const {
    const auto* value = std::any_cast<KEValueRef>(&object);
    if (value != nullptr && *value) {
        send(*value);
    }
}

void KEEnumValueComponent::beginScrubbing() const {
    updateState([](const QWComponentState&) { return QWComponentState::make(true); },
                QWStateUpdateMode::Synchronous);
}

void KEEnumValueComponent::endScrubbing() const {
    updateState([](const QWComponentState&) { return QWComponentState::make(false); },
                QWStateUpdateMode::Synchronous);
}

void KEEnumValueComponent::mouseScrubbed(const QWComponent&, QWGestureRecognizer& gesture) const {
    auto* scrub = dynamic_cast<KEValueScrubbingGestureRecognizer*>(&gesture);
    if (scrub == nullptr || !path() || !port()) {
        return;
    }
    // A disabled editor starts no scrub and sends no value; but one that became disabled while scrubbed
    // (bound, say) still ends the scrub it began, so that the cursor and the receiver's undo group close.
    const bool ending = gesture.state() != QWGestureRecognizerState::Began &&
                        gesture.state() != QWGestureRecognizerState::Changed &&
                        gesture.state() != QWGestureRecognizerState::Possible;
    if (!enabled_ && !(ending && scrub->initialValue())) {
        return;
    }
    const std::uint64_t patch = path()->patch();
    const std::uint64_t portIdentifier = path()->port();
    switch (gesture.state()) {
    case QWGestureRecognizerState::Began:
        // No value reads as the first option.
        scrub->setInitialValue(value() ? value() : KEValue::valueWithInteger(0));
        beginScrubbing();
        ke_sendAction<&KEPortValueComponentResponder::valueDidBeginScrubbing>(QWResponderRef(this), this,
                                                                              patch, portIdentifier);
        QGuiApplication::setOverrideCursor(QCursor(Qt::SizeHorCursor));
        break;
    case QWGestureRecognizerState::Changed: {
        if (!scrub->initialValue()) {
            break;
        }
        const double distance = std::floor(scrub->translationInView(gesture.view()).x());
        const KEValueRef reached =
            valueForScrubbing(*port(), scrub->initialValue(), distance, KECurrentModifierFlags());
        if (reached && !KEValue::isEqual(reached, value())) {
            send(reached);
        }
        break;
    }
    case QWGestureRecognizerState::Possible:
        break;
    default:
        endScrubbing();
        // Only a scrub that began pushed the cursor.
        if (scrub->initialValue()) {
            scrub->setInitialValue(nullptr);
            QGuiApplication::restoreOverrideCursor();
        }
        ke_sendAction<&KEPortValueComponentResponder::valueDidEndScrubbing>(QWResponderRef(this), this, patch,
                                                                            portIdentifier);
        break;
    }
}
