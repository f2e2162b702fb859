#include "Graph/KEGraphProps.h"

#include <utility>

KEGraphPropsRef KEGraphProps::propsWithFocus(KEEditorFocusRef focus, KEValuesMap portValues,
                                             std::vector<KELayerRowModelRef> layerRowModels,
                                             KEConnectionDraggingTargetRef dragTarget) {
    return std::make_shared<const KEGraphProps>(Passkey{}, std::move(focus), std::move(portValues),
                                                std::move(layerRowModels), std::move(dragTarget));
}

KEGraphProps::KEGraphProps(Passkey, KEEditorFocusRef focus, KEValuesMap portValues,
                           std::vector<KELayerRowModelRef> layerRowModels,
                           KEConnectionDraggingTargetRef dragTarget)
    : focus_(std::move(focus)), portValues_(std::move(portValues)),
      layerRowModels_(std::move(layerRowModels)), dragTarget_(std::move(dragTarget)) {}
