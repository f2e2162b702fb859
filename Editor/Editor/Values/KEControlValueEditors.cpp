#include "Values/KEControlValueEditors.h"

#include "Values/KEAnchorValueComponent.h"
#include "Values/KECheckmarkValueComponent.h"
#include "Values/KEColorValueComponent.h"
#include "Values/KEFontValueComponent.h"
#include "Values/KEPortValueEditorClass.h"

void KEInstallControlValueEditors() {
    using K = KEPortValueEditorKind;
    KESetPortValueEditorConstructor(K::Color, &KEColorValueComponent::newWithArguments);
    KESetPortValueEditorConstructor(K::Font, &KEFontValueComponent::newWithArguments);
    KESetPortValueEditorConstructor(K::Anchor, &KEAnchorValueComponent::newWithArguments);
    KESetPortValueEditorConstructor(K::Pulse, &KEPulseValueComponent::newWithArguments);
    KESetPortValueEditorConstructor(K::Checkmark, &KECheckmarkValueComponent::newWithArguments);
}
