// KEGraphProps: the immutable props of the graph and layer surfaces, which a surface places in the component
// context of the tree it builds so that the components deep inside it (port value hosts first of all) read
// the editor focus, the live port values, the layer rows and the connection drag target without having
// them passed through every factory.

#pragma once

#include "Graph/KEConnectionDraggingTarget.h"
#include "Model/KEEditorFocus.h"
#include "Model/KELayerRowModel.h"
#include "Model/KEPatchAndValuesModel.h"

#include <memory>
#include <vector>

class KEGraphProps;
using KEGraphPropsRef = std::shared_ptr<const KEGraphProps>;

class KEGraphProps final {
    struct Passkey {};

  public:
    // `focus` may be none (nothing focused); `dragTarget` is none while no connection is dragged over a port.
    static KEGraphPropsRef propsWithFocus(KEEditorFocusRef focus, KEValuesMap portValues,
                                          std::vector<KELayerRowModelRef> layerRowModels,
                                          KEConnectionDraggingTargetRef dragTarget);

    KEGraphProps(Passkey, KEEditorFocusRef focus, KEValuesMap portValues,
                 std::vector<KELayerRowModelRef> layerRowModels, KEConnectionDraggingTargetRef dragTarget);

    const KEEditorFocusRef& focus() const { return focus_; }
    // Port identifier to its latest value.
    const KEValuesMap& portValues() const { return portValues_; }
    const std::vector<KELayerRowModelRef>& layerRowModels() const { return layerRowModels_; }
    const KEConnectionDraggingTargetRef& dragTarget() const { return dragTarget_; }

  private:
    KEEditorFocusRef focus_;
    KEValuesMap portValues_;
    std::vector<KELayerRowModelRef> layerRowModels_;
    KEConnectionDraggingTargetRef dragTarget_;
};
