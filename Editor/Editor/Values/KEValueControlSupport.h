// What the editors built on one small control (check box, pulse button, colour well, anchor grid, font
// label) share: whether the control takes input, the styling they read, the path their actions name, and
// view attributes that reach the control's own setters (a colour, a font, a KEValue) with the value as the
// component gave it, rather than through the Qt property of the same name: the check box takes the row's
// font for its baseline, not as its widget font, and the anchor grid compares values by identity.
//
// Main thread only.

#pragma once

#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEPortValueDynamicComponent.h"

#include "SharedViews/KEActionProxy.h"

#include "Model/KEValue.h"

#include "Quiltwork/qt_values.h"
#include "Quiltwork/view_configuration.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

// An editor takes input on an input port that its binding does not bind as a whole (no binding model: not
// bound); outputs and bound inputs only show the value.
inline bool KEEditorIsBoundToEntirePort(const KEPortValueEditorArguments& arguments) {
    return arguments.bindingModel && arguments.bindingModel->isBoundToEntirePort();
}
inline bool KEEditorIsEnabled(const KEPortValueEditorArguments& arguments) {
    return arguments.isInput && !KEEditorIsBoundToEntirePort(arguments);
}

// The styling handed in, or an empty one.
inline const KEPortValueComponentStyling::Attributes&
KEEditorStyling(const KEPortValueEditorArguments& arguments) {
    static const KEPortValueComponentStyling::Attributes kNone;
    return arguments.styling != nullptr ? *arguments.styling : kNone;
}

// A theme colour as an attribute value: none for an absent colour.
inline kelvo::quiltwork::QWAttributeValue KEThemeColorValue(const KEThemeColor* color) {
    return color != nullptr ? kelvo::quiltwork::QWAttributeValue(color->color)
                            : kelvo::quiltwork::QWAttributeValue();
}

// Sends an editor action for the editor's port, from the editor up the responder chain: `Method` with the
// editor, the extra arguments, then the patch and port of its path. Nothing without a path.
template <auto Method, class... Args>
void KESendEditorAction(const KEPortValueDynamicComponent& editor, Args&&... args) {
    const KEComponentIndexPathRef& path = editor.path();
    if (!path) {
        return;
    }
    ke_sendAction<Method>(kelvo::quiltwork::QWResponderRef(&editor),
                          static_cast<const kelvo::quiltwork::QWComponent*>(&editor),
                          std::forward<Args>(args)..., path->patch(), path->port());
}

// A KEValue as an attribute value: compared by identity, as the controls compare it.
inline kelvo::quiltwork::QWAttributeValue KEValueAttributeValue(const KEValueRef& value) {
    return kelvo::quiltwork::QWOpaqueValue(value);
}

// `identifier` applied with `set` on views of class View: a QColor setter takes a QWColor (an absent colour
// gives an invalid QColor), a KEValue setter a value made by KEValueAttributeValue, any other setter the
// attribute's own type. A view of another class is left alone.
template <class View, class Arg>
kelvo::quiltwork::QWViewAttributeValueMap::Entry
KEViewSetterAttribute(const char* identifier, void (View::*set)(Arg),
                      kelvo::quiltwork::QWAttributeValue value) {
    using Plain = std::remove_cvref_t<Arg>;
    auto apply = [set](QWidget* widget, const kelvo::quiltwork::QWAttributeValue& given) {
        auto* view = qobject_cast<View*>(widget);
        if (view == nullptr) {
            return;
        }
        if constexpr (std::is_same_v<Plain, QColor>) {
            const auto* color = std::get_if<kelvo::quiltwork::QWColor>(&given);
            (view->*set)(color != nullptr ? kelvo::quiltwork::QWQtColor(*color) : QColor());
        } else if constexpr (std::is_same_v<Plain, KEValueRef>) {
            const auto* opaque = std::get_if<kelvo::quiltwork::QWOpaqueValue>(&given);
            (view->*set)(opaque != nullptr ? std::static_pointer_cast<const KEValue>(*opaque) : KEValueRef());
        } else if constexpr (std::is_same_v<Plain, std::optional<kelvo::quiltwork::QWFont>>) {
            const auto* font = std::get_if<kelvo::quiltwork::QWFont>(&given);
            (view->*set)(font != nullptr ? std::optional<kelvo::quiltwork::QWFont>(*font) : std::nullopt);
        } else {
            if (const auto* typed = std::get_if<Plain>(&given)) {
                (view->*set)(*typed);
            }
        }
    };
    return {kelvo::quiltwork::QWViewAttribute(identifier, apply), std::move(value)};
}
