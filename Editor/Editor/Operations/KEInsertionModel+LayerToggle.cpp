// KEInsertionModel layer toggle: the layer panel's show and hide command, which sets the Enable inputs of
// the selected layers together. A mixed selection is shown as a whole; only an all-shown one is hidden.

#include "Operations/KEInsertionModel.h"

#include "Model/KEEditorFocus.h"
#include "Model/KELayerRowModel.h"
#include "Model/KEPatchModel.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kEnableTag = 1;

// The Enable input of the direct subpatch when it is a layer, or none.
KEPortModelRef enableInput(const KEPatchModel& currentPatch, std::uint64_t identifier) {
    const KEPatchModelRef layer = currentPatch.findPatchWithIdentifier(identifier);
    return layer && layer->isLayer() ? layer->findInputPortWithTag(kEnableTag) : nullptr;
}

} // namespace

bool KEInsertionModel::canToggleLayersEnabled(const KEIdentifierList& layers,
                                              const std::vector<KELayerRowModelRef>& layerRowModels) {
    return std::any_of(layerRowModels.begin(), layerRowModels.end(),
                       [&layers](const KELayerRowModelRef& row) {
                           return row && row->enablePort() &&
                                  std::find(layers.begin(), layers.end(), row->identifier()) != layers.end();
                       });
}

bool KEInsertionModel::expectedResultForToggleLayerEnabled(const KEIdentifierList& layers,
                                                           const KEPatchModel& currentPatch,
                                                           const KEValuesMap& portValues) {
    for (std::uint64_t identifier : layers) {
        const KEPortModelRef enable = enableInput(currentPatch, identifier);
        if (!enable) {
            continue;
        }
        const auto live = portValues.find(enable->identifier());
        const KEValueRef& value =
            live != portValues.end() && live->second ? live->second : enable->defaultValue();
        if (!value || !value->boolValue()) {
            return true;
        }
    }
    return false;
}

KEInsertionModelRef KEInsertionModel::toggleLayersEnabled(const KEIdentifierList& layers,
                                                          const KEValuesMap& portValues) const {
    if (!hasPatchOrLog("toggleLayersEnabled")) {
        return shared_from_this();
    }
    const KEValueRef enabled =
        KEValue::valueWithBool(expectedResultForToggleLayerEnabled(layers, *patch_, portValues));
    KEValuesMap values;
    if (focus_) {
        for (std::uint64_t identifier : focus_->selectedPatches()) {
            if (const KEPortModelRef enable = enableInput(*patch_, identifier)) {
                values.insert_or_assign(enable->identifier(), enabled);
            }
        }
    }
    return addValues(values);
}
