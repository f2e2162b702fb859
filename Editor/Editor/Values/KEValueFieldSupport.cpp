#include "Values/KEValueFieldSupport.h"

#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEValueScrubbingGestureRecognizer.h"

#include "SharedViews/KEActionProxy.h"

#include "Quiltwork/text_label_component.h"
#include "Quiltwork/text_measurement.h"

#include <QApplication>
#include <QCursor>

#include <cmath>
#include <limits>

using namespace kelvo::quiltwork;

bool KEValueScrubGestureDelegate::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    QWGestureRecognizer&, QWGestureRecognizer&) {
    return true;
}

QWMTextLabelComponentAttrs KEValueFieldTextAttributes(std::string text,
                                                      const KEPortValueComponentStyling::Attributes& styling,
                                                      const KEThemeColor* color, bool isInput,
                                                      QWLineBreakMode lineBreakMode) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = std::move(text);
    attrs.font = styling.font;
    attrs.alignment = isInput ? QWTextAlignment::Left : QWTextAlignment::Right;
    if (color != nullptr) {
        attrs.color = color->color;
    }
    attrs.lineBreakMode = lineBreakMode;
    return attrs;
}

KEEditableTextComponentStyle KEValueFieldStyle(const KEPortValueComponentStyling::Attributes& styling,
                                               QWColor editingForeground, QWColor editingBackground) {
    KEEditableTextComponentStyle style;
    if (styling.hoverBackground != nullptr) {
        style.hoverBackgroundColor = styling.hoverBackground->color;
    }
    if (styling.hoverForeground != nullptr) {
        style.hoverForegroundColor = styling.hoverForeground->color;
    }
    style.editingForegroundColor = editingForeground;
    style.editingBackgroundColor = editingBackground;
    return style;
}

double KEValueFieldFontSize(const KEPortValueComponentStyling::Attributes& styling) {
    return styling.font ? styling.font->pointSize : kQWSystemFontSize;
}

QWComponentSize KEValueFieldSize(const KEPortValueComponentStyling::Attributes& styling, double multiple) {
    const QWRelativeDimension width = QWRelativeDimension::points(multiple * KEValueFieldFontSize(styling));
    QWComponentSize size;
    if (styling.sizing == 0) {
        size.width = width;
    } else {
        size.minWidth = width;
    }
    // An empty text measures no height: the field keeps a line's, or it could never be clicked again.
    const QWFont font = styling.font.value_or(QWFont::systemFont(kQWSystemFontSize));
    const double unbounded = std::numeric_limits<double>::max();
    size.minHeight = QWRelativeDimension::points(std::ceil(
        qwm_boundingRectWithSize("0", {unbounded, unbounded}, QWStringDrawingUsesLineFragmentOrigin, font,
                                 QWLineBreakMode::TruncatingTail)
                  .size.height));
    return size;
}

void KEAddValueFieldGestures(QWViewAttributeValueMap& attributes, bool scrubs) {
    const auto [click, clickValue] =
        QWComponentClickGestureAttribute(QWComponentGestureAction::of<&KEValueFieldActions::fieldClicked>());
    attributes.set(click, clickValue);
    if (scrubs) {
        const auto [scrub, scrubValue] = QWComponentGestureAttribute<KEValueScrubbingGestureRecognizer>(
            {}, QWComponentGestureAction::of<&KEValueFieldActions::fieldScrubbed>(),
            {&QWSelector::of<&QWGestureRecognizerDelegate::
                                 gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer>()});
        attributes.set(scrub, scrubValue);
    }
}

void KEAddValueLabelGesture(QWViewAttributeValueMap& attributes) {
    const auto [click, clickValue] =
        QWComponentClickGestureAttribute(QWComponentGestureAction::of<&KEValueFieldActions::labelClicked>());
    attributes.set(click, clickValue);
}

void KEBeginScrub(const QWResponderRef& from, const KEPortValueDynamicComponent& editor) {
    if (editor.path()) {
        ke_sendAction<&KEPortValueComponentResponder::valueDidBeginScrubbing>(
            from, &editor, editor.path()->patch(), editor.path()->port());
    }
    QApplication::setOverrideCursor(QCursor(Qt::SizeHorCursor));
}

void KEEndScrub(const QWResponderRef& from, const KEPortValueDynamicComponent* editor) {
    QApplication::restoreOverrideCursor();
    if (editor != nullptr && editor->path()) {
        ke_sendAction<&KEPortValueComponentResponder::valueDidEndScrubbing>(
            from, editor, editor->path()->patch(), editor->path()->port());
    }
}

bool KEEndEditingWithCommand(KEPortValueDynamicComponentController& controller, KETextCommand command) {
    const auto editor = controller.valueComponent();
    switch (command) {
    case KETextCommand::insertNewline:
        if (editor && editor->path()) {
            ke_sendAction<&KEPortValueComponentResponder::valueShouldEndEditing>(
                QWResponderRef(&controller), editor.get(), editor->path()->patch(), editor->path()->port());
        }
        return true;
    case KETextCommand::cancelOperation:
        controller.cancelEditing();
        return true;
    default:
        return false;
    }
}

std::uint32_t KEScrubModifierFlags(const QWGestureRecognizer& gesture) {
    return KEModifierFlagsFromQt(gesture.lastEvent().modifiers);
}

double KEScrubLastMovement(const QWGestureRecognizer& gesture) {
    const auto* scrub = dynamic_cast<const KEValueScrubbingGestureRecognizer*>(&gesture);
    if (scrub == nullptr) {
        return 0;
    }
    return std::floor(scrub->translationInView().x() - scrub->previousTranslationInView().x());
}
