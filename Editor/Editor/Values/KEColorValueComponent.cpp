#include "Values/KEColorValueComponent.h"

#include "Values/KEPortValueEditorClass.h"
#include "Values/KERoundColorWell.h"
#include "Values/KEValueControlSupport.h"
#include "Values/KEValueScrubbingGestureRecognizer.h"
#include "Values/KEValueStepping.h"

#include "SharedViews/KEGestureRecognizers.h"

#include "Outcome/KELog.h"
#include "Quiltwork/click_gesture_recognizer.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/mount.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace kelvo::quiltwork;
using State = QWGestureRecognizerState;

namespace {

QWColor wellColorOf(const KEValueRef& value) {
    const KEColor color = value ? value->colorValue() : KEColor{0, 0, 0, 1};
    return QWColor{color.red, color.green, color.blue, color.alpha};
}

QWViewAttributeValueMap::Entry colorAttribute(const KEValueRef& value) {
    return KEViewSetterAttribute<KERoundColorWell>("setColor:", &KERoundColorWell::setColor,
                                                   wellColorOf(value));
}

std::string describe(const KERoundColorWell* well) {
    char text[64];
    std::snprintf(text, sizeof text, "<KERoundColorWell %p>", static_cast<const void*>(well));
    return text;
}

} // namespace

KEHSBColor KEHSBColorOf(const KEColor& color) {
    const double high = std::max({color.red, color.green, color.blue});
    const double low = std::min({color.red, color.green, color.blue});
    const double range = high - low;
    KEHSBColor hsb;
    hsb.brightness = high;
    hsb.saturation = high > 0 ? range / high : 0;
    hsb.alpha = color.alpha;
    if (range > 0) {
        double hue = 0;
        if (high == color.red) {
            hue = (color.green - color.blue) / range;
        } else if (high == color.green) {
            hue = (color.blue - color.red) / range + 2;
        } else {
            hue = (color.red - color.green) / range + 4;
        }
        hue /= 6;
        hsb.hue = hue < 0 ? hue + 1 : hue;
    }
    return hsb;
}

KEColor KEColorWithHSB(const KEHSBColor& hsb) {
    const double v = hsb.brightness;
    const double s = hsb.saturation;
    const double h = (hsb.hue - std::floor(hsb.hue)) * 6; // 0 up to 6
    const double sector = std::floor(h);
    const double f = h - sector;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (static_cast<int>(sector)) {
    case 0:
        return {v, t, p, hsb.alpha};
    case 1:
        return {q, v, p, hsb.alpha};
    case 2:
        return {p, v, t, hsb.alpha};
    case 3:
        return {p, q, v, hsb.alpha};
    case 4:
        return {t, p, v, hsb.alpha};
    default:
        return {v, p, q, hsb.alpha};
    }
}

KEColor KEColorByScrubbingBrightness(const KEColor& initial, double delta) {
    KEHSBColor hsb = KEHSBColorOf(initial);
    const double brightness = hsb.brightness + delta;
    // Brightness lives within 0 to 1 (NaN, from a NaN component, gives 0).
    hsb.brightness = brightness >= 0 ? std::min(brightness, 1.0) : 0.0;
    return KEColorWithHSB(hsb);
}

KEValueRef KEColorValueForPort(const KEPortModel& port, const KEColor& color) {
    if (port.type() == KEValueType::Vec3) {
        return KEValue::valueWithFloatVec3({color.red, color.green, color.blue});
    }
    if (port.hint() != KEFloatSubtype::Color) {
        return KEValue::valueWithFloatVec4({color.red, color.green, color.blue, color.alpha});
    }
    return KEValue::valueWithColor(color);
}

// --- KEColorValueComponent ---

bool KEColorValueComponent::canDisplayPort(const KEPortModel& port) {
    return KEPortValueEditorClassOfKind(KEPortValueEditorKind::Color).canDisplayPort(port);
}

KEColorValueComponent::KEColorValueComponent(QWComponentViewConfiguration view, QWComponentRef component)
    : KEPortValueDynamicComponent(std::move(view), std::move(component)) {}

std::shared_ptr<KEPortValueDynamicComponent>
KEColorValueComponent::newWithArguments(const KEPortValueEditorArguments& arguments) {
    QWComponentScope scope(typeid(KEColorValueComponent));
    const KEPortValueComponentStyling::Attributes& styling = KEEditorStyling(arguments);
    const double ring = arguments.editing ? 1.0 : (KEEditorIsBoundToEntirePort(arguments) ? 0.5 : 0.0);
    const std::vector<const QWSelector*> delegate{&QWSelector::of<
        &QWGestureRecognizerDelegate::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer>()};
    QWViewAttributeValueMap attributes{
        {QWViewAttribute("setEnabled:"), KEEditorIsEnabled(arguments)},
        colorAttribute(arguments.value),
        KEViewSetterAttribute<KERoundColorWell>("setMainColor:", &KERoundColorWell::setMainColor,
                                                KEThemeColorValue(styling.mainColor)),
        {QWViewAttribute("setLineWidth:"), ring},
        {QWViewAttribute("setShowsAlpha:"), !arguments.port || arguments.port->type() != KEValueType::Vec3},
        QWComponentActionAttribute(QWComponentAction::of<&KEColorValueComponentController::pickedColor>()),
        QWComponentGestureAttribute<QWClickGestureRecognizer>(
            {}, QWComponentGestureAction::of<&KEColorValueComponentController::clicked>(), delegate),
        QWComponentGestureAttribute<KEValueScrubbingGestureRecognizer>(
            {}, QWComponentGestureAction::of<&KEColorValueComponentController::mouseScrubbed>(), delegate),
    };
    static const QWViewClass viewClass("KERoundColorWell", [] { return new KERoundColorWell; });
    const double side = styling.font ? styling.font->pointSize : kQWSystemFontSize;
    QWComponentRef well =
        QWComponent::newWithView({viewClass, std::move(attributes)},
                                 {QWRelativeDimension::points(side), QWRelativeDimension::points(side)});
    return newWithComponent<KEColorValueComponent>(std::move(well));
}

std::shared_ptr<QWComponentController> KEColorValueComponent::newController() const {
    return std::make_shared<KEColorValueComponentController>();
}

bool KEColorValueComponent::applyLiveValueInPlace(const KEValueRef& value) const {
    const auto [attribute, color] = colorAttribute(value);
    return component() && QWApplyMountedViewAttribute(*component(), attribute, color);
}

// --- KEColorValueComponentController ---

KEColorValueComponentController::~KEColorValueComponentController() {
    if (cursorPushed_) {
        QGuiApplication::restoreOverrideCursor();
    }
}

std::shared_ptr<const KEColorValueComponent> KEColorValueComponentController::colorComponent() const {
    return std::dynamic_pointer_cast<const KEColorValueComponent>(component());
}

KERoundColorWell* KEColorValueComponentController::well() const {
    const auto editor = colorComponent();
    return editor && editor->component()
               ? qobject_cast<KERoundColorWell*>(editor->component()->viewContext().view)
               : nullptr;
}

void KEColorValueComponentController::pickedColor(const QWComponent& sender) {
    const auto editor = colorComponent();
    const auto* picked = qobject_cast<KERoundColorWell*>(sender.viewContext().view);
    if (!editor || !editor->port() || picked == nullptr) {
        return;
    }
    const QColor rgb = picked->color().toRgb();
    const KEColor color{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
    KESendEditorAction<&KEPortValueComponentResponder::valueComponentChanged>(
        *editor, KEColorValueForPort(*editor->port(), color));
}

void KEColorValueComponentController::clicked(const QWComponent&, QWGestureRecognizer& gesture) {
    const auto editor = colorComponent();
    if (editor && gesture.state() == State::Ended) {
        KESendEditorAction<&KEPortValueComponentResponder::valueDidBeginEditing>(*editor);
    }
}

void KEColorValueComponentController::mouseScrubbed(const QWComponent&, QWGestureRecognizer& gesture) {
    const auto editor = colorComponent();
    auto* scrub = dynamic_cast<KEValueScrubbingGestureRecognizer*>(&gesture);
    if (!editor || !editor->port() || scrub == nullptr) {
        return;
    }
    switch (gesture.state()) {
    case State::Began:
        KESendEditorAction<&KEPortValueComponentResponder::valueDidBeginScrubbing>(*editor);
        scrub->setInitialValue(editor->value());
        if (!cursorPushed_) {
            QGuiApplication::setOverrideCursor(Qt::SizeHorCursor);
            cursorPushed_ = true;
        }
        break;
    case State::Changed: {
        const double dx = scrub->translationInView().x();
        const double k =
            multiplierForInteractiveScrubOfType(*editor->port()->typeInfo(), KECurrentModifierFlags());
        const KEValueRef& initial = scrub->initialValue() ? scrub->initialValue() : editor->value();
        const KEColor start = initial ? initial->colorValue() : KEColor{0, 0, 0, 1};
        const KEColor color = KEColorByScrubbingBrightness(start, k * dx);
        KESendEditorAction<&KEPortValueComponentResponder::valueComponentChanged>(
            *editor, KEColorValueForPort(*editor->port(), color));
        if (editor->editing()) {
            KEColorPicker::shared().showColor(
                QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                                 static_cast<float>(color.blue), static_cast<float>(color.alpha)));
        }
        break;
    }
    default:
        if (cursorPushed_) {
            QGuiApplication::restoreOverrideCursor();
            cursorPushed_ = false;
        }
        KESendEditorAction<&KEPortValueComponentResponder::valueDidEndScrubbing>(*editor);
        break;
    }
}

void KEColorValueComponentController::colorPanelClosed() {
    if (const auto editor = colorComponent()) {
        KESendEditorAction<&KEPortValueComponentResponder::valueShouldEndEditing>(*editor);
    }
}

bool KEColorValueComponentController::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    QWGestureRecognizer& recognizer, QWGestureRecognizer& other) {
    const bool scrub = dynamic_cast<KEValueScrubbingGestureRecognizer*>(&recognizer) != nullptr;
    const bool pan = dynamic_cast<KEDragGestureRecognizer*>(&other) != nullptr;
    return !(scrub && pan);
}

void KEColorValueComponentController::stopObserving() {
    pickerClosed_.reset();
}

void KEColorValueComponentController::didUpdateComponent() {
    const auto editor = colorComponent();
    KERoundColorWell* shown = well();
    if (editor && editor->editing()) {
        if (shown != nullptr && !shown->isActive()) {
            KELog("Activating color well " + describe(shown));
            shown->activate();
        }
        if (!pickerClosed_) {
            pickerClosed_ = kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
                KEColorPickerWillCloseNotification, &KEColorPicker::shared(), nullptr,
                [this](const kelvo::toolbin::Notification&) { colorPanelClosed(); });
        }
    } else {
        // Before the deactivation, whose closing picker is no request to end editing.
        stopObserving();
        if (shown != nullptr && shown->isActive()) {
            shown->deactivate();
            KELog("Deactivating color well " + describe(shown));
        }
    }
    KEPortValueDynamicComponentController::didUpdateComponent();
}
