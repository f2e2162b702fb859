// Canvas states and per-state combiners made through the editor, as a document that drives a layer input
// per state has them: for the panel's widget tests and the layers-shot screenshots.

#pragma once

#include "Editor/KEEditorViewController.h"
#include "Model/KECombinerStack.h"
#include "Model/KEPatchEditorData.h"
#include "Operations/KEInsertionModel.h"
#include "PatchLibrary/KEPatchLibrary.h"

#include <functional>
#include <vector>

namespace kelayersetup {

// `settle` runs until the editor holds the document's latest root.
inline std::vector<KECanvasStateModelRef> addCanvasStates(KEEditorViewController& editor, std::size_t count,
                                                          const std::function<void()>& settle) {
    for (std::size_t i = 0; i < count; ++i) {
        editor.insertInsertionModel(editor.currentPatchInsertionModel()->addNewCanvasState());
        settle();
    }
    const KEPatchEditorDataRef& data = editor.currentPatch()->editorData();
    return data && data->canvasStates() ? *data->canvasStates() : std::vector<KECanvasStateModelRef>{};
}

// A combiner of `state` on top of the layer input's chain, with the start value 1; the combiner added, or
// none when the edit could not be made.
inline KEPatchModelRef addCombiner(KEEditorViewController& editor, const KEPatchModelRef& layer,
                                   const KEPortModelRef& input, std::uint64_t state, double value,
                                   const std::function<void()>& settle) {
    const KEPortBindingModelRef binding =
        editor.bindingsState()->bindingForLayerPort(input->identifier(), layer->identifier());
    const KECombinerStackRef stack = binding && binding->entirePortCombinerStack()
                                         ? binding->entirePortCombinerStack()
                                         : KECombinerStack::emptyStackWithTargetPort(input, layer);
    const KECombinerInsertion inserted = editor.currentPatchInsertionModel()->insertCombinerForState(
        state, *stack, input->name(), KEValue::valueWithFloat(value), KEValue::valueWithFloat(1), layer->identifier(),
        input->typeInfo(), editor.patchLibrary(), {30, 4});
    if (!inserted.model || !inserted.combiner) {
        return nullptr;
    }
    editor.insertInsertionModel(inserted.model);
    settle();
    return inserted.combiner;
}

// The first number input of the layer that shows in the panel; none when it has none.
inline KEPortModelRef firstNumberInput(const KEPatchModel& layer) {
    for (const KEPortModelRef& input : layer.inputs()) {
        if (input->type() == KEValueType::Float && !input->isHidden()) {
            return input;
        }
    }
    return nullptr;
}

} // namespace kelayersetup
