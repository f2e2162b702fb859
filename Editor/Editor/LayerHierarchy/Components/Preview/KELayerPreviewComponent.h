// KELayerPreviewComponent: a layer preview host as the places that show a layer's preview make it, with the
// preview context fixed by the place. The graph's layer preview node shows one for the layer its layer
// port names; KEInstallGraphLayerPreviews gives the graph that node body and lets the graph count the
// ports a mounted preview draws among its visible ports, so that they receive live values.
//
// Main thread only.

#pragma once

#include "LayerHierarchy/Components/Preview/KELayerPreviewHostComponent.h"

#include "Model/KEIdentifier.h"

#include <cstdint>
#include <memory>

class KELayerPreviewComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    // In the graph's layer preview node: the patch context, following the node's layer port (a change of
    // its value rebuilds the graph). Null when no preview takes the layer.
    static std::shared_ptr<const KELayerPreviewComponent>
    newWithLayerModel(KEPatchModelRef layer, std::uint64_t patchLayerPortID, bool allowsEditing, bool dimmed);

    const KELayerPreviewHostComponent& host() const;

    // The ports the mounted preview draws: those of the preview at the root of the host view's layout,
    // built first when it is due. None for a body that is not a mounted layer preview.
    static KEIdentifierList portsRequiredForPreviewOfBody(const kelvo::quiltwork::QWComponent& body);

    explicit KELayerPreviewComponent(std::shared_ptr<const KELayerPreviewHostComponent> host);
};

// Installs the graph's layer preview node body (a KELayerPreviewComponent of the layer named by the node's
// layer port, never editable, dimmed as the node) and the reader of its ports.
void KEInstallGraphLayerPreviews();
