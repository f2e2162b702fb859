#include "Operations/KELayerVecBindingEdits.h"

#include "Operations/KEInsertionModel.h"

KEInsertionModelRef KEInsertionModelLayerVecBindingEdits::addLayerVecBinding(
    const KEInsertionModel& model, const KELayerVecBindingRequest& request, std::uint64_t state,
    const KEPatchLibraryQueries& library) const {
    return model.addLayerVecBindingForPort(request.layerPort, request.component, request.valuePort,
                                           request.valuePatch, request.layerPatch, state, request.binding,
                                           request.insertionPoint, library);
}

KEInsertionModelRef KEInsertionModelLayerVecBindingEdits::legacyAddLayerVecBinding(
    const KEInsertionModel& model, const KELayerVecBindingRequest& request, const KEValueRef& currentValue,
    const KEPatchLibraryQueries& library) const {
    return model.l_addLayerVecBindingForPort(request.layerPort, currentValue, request.component,
                                             request.valuePort, request.valuePatch, request.layerPatch,
                                             request.binding, request.insertionPoint, library);
}
