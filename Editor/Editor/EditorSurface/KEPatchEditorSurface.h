// KEPatchEditorSurface: what the editor asks of its patch graph surface beyond the surface base: the status
// message, where new patches go and the layout through which insertions are placed, and the connection
// being dragged. The graph surface adopts it; until the graph exists, KEPlaceholderGraphSurface does.
// Main thread only.

#pragma once

#include "GraphCore/KEConnectionDraggingTarget.h"
#include "GraphCore/KEPatchLayoutCoordinator.h"

#include "Model/KEGeometry.h"
#include "Model/KEPatchModel.h"

#include <cstdint>
#include <string>

class KEPatchEditorSurface {
  public:
    // Shows the message in place of any earlier one; hideStatusMessage() removes it.
    virtual void showStatusMessage(const std::string& message) = 0;
    virtual void hideStatusMessage() = 0;
    // The message shown, or empty.
    virtual std::string statusMessage() const = 0;

    virtual const KEPatchLayoutCoordinator& layoutCoordinator() const = 0;
    // Grid cells: the centre of the visible graph, and the places beside a port of the current patch.
    virtual KEPoint centerInsertionPoint() const = 0;
    virtual KEPoint insertionPointForOutputPort(std::uint64_t port) const = 0;
    virtual KEPoint insertionPointForInputPort(std::uint64_t port) const = 0;

    // The target of the connection being dragged, or none.
    virtual KEConnectionDraggingTargetRef connectionDraggingTarget() const = 0;

    // New patches for a layer of the current patch (see KEEditorControllerInterface); nothing by default.
    virtual void addLayerInteraction(std::uint64_t /*layer*/, const std::string& /*prototype*/,
                                     std::int64_t /*component*/) {}
    virtual void addLayerBindingForPort(const KEPortModelRef& /*port*/, const KEPatchModelRef& /*layerPatch*/) {}
    virtual void addLayerBindingForPort(const KEPortModelRef& /*port*/, std::size_t /*component*/,
                                        const KEPatchModelRef& /*layerPatch*/) {}
    virtual void addOutputBindingForPort(const KEPortModelRef& /*port*/, const KEPatchModelRef& /*layerPatch*/) {}

  protected:
    ~KEPatchEditorSurface() = default;
};
