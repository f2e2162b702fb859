#include "Values/KEPortValueDropdown.h"

using namespace kelvo::quiltwork;

KEPortValueDropdownLook KEPortValueDropdownLookFor(const KEPortValueComponentStyling::Attributes& styling,
                                                   bool isInput) {
    KEPortValueDropdownLook look;
    look.textAttributes.font = styling.font;
    look.textAttributes.alignment = isInput ? QWTextAlignment::Left : QWTextAlignment::Right;
    if (styling.fieldColor != nullptr) {
        look.textAttributes.color = styling.fieldColor->color;
    }
    look.textAttributes.lineBreakMode = QWLineBreakMode::WordWrapping;
    if (styling.hoverBackground != nullptr) {
        look.style.hoverBackgroundColor = styling.hoverBackground->color;
    }
    if (styling.hoverForeground != nullptr) {
        look.style.hoverForegroundColor = styling.hoverForeground->color;
    }
    look.style.editingForegroundColor = KESystemBlackColor().color;
    look.style.editingBackgroundColor = KESystemWhiteColor().color;
    return look;
}

bool KEPortValueEditorIsEnabled(const KEPortValueEditorArguments& arguments) {
    return arguments.isInput && !(arguments.bindingModel && arguments.bindingModel->isBoundToEntirePort());
}

const KEPortValueComponentStyling::Attributes&
KEPortValueEditorStyling(const KEPortValueEditorArguments& arguments) {
    static const KEPortValueComponentStyling::Attributes kNone;
    return arguments.styling != nullptr ? *arguments.styling : kNone;
}
