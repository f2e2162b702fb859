#include "Values/KEMenuAndMediaValueEditors.h"

#include "Values/KEEnumValueComponent.h"
#include "Values/KELayerIDValueComponent.h"
#include "Values/KEMediaValueComponent.h"
#include "Values/KEPortValueEditorClass.h"

void KEInstallMenuAndMediaValueEditors() {
    KESetPortValueEditorConstructor(KEPortValueEditorKind::Enum, &KEEnumValueComponent::make);
    KESetPortValueEditorConstructor(KEPortValueEditorKind::LayerID, &KELayerIDValueComponent::make);
    KESetPortValueEditorConstructor(KEPortValueEditorKind::Media, &KEMediaValueComponent::make);
}
