#include "LayerHierarchy/Components/Preview/KELayerPreviewComponent.h"

#include "Graph/KEGraphComponent.h"
#include "Graph/KEPatchComponent.h"

#include "Quiltwork/component_context.h"
#include "Quiltwork/component_scope.h"

using namespace kelvo::quiltwork;

KELayerPreviewComponent::KELayerPreviewComponent(std::shared_ptr<const KELayerPreviewHostComponent> host)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(host)) {}

std::shared_ptr<const KELayerPreviewComponent>
KELayerPreviewComponent::newWithLayerModel(KEPatchModelRef layer, std::uint64_t patchLayerPortID,
                                           bool allowsEditing, bool dimmed) {
    auto host = KELayerPreviewHostComponent::newWithLayerModel(std::move(layer), KEPreviewContextPatch,
                                                               allowsEditing, patchLayerPortID, 0, dimmed);
    if (!host) {
        return nullptr;
    }
    return std::make_shared<const KELayerPreviewComponent>(std::move(host));
}

const KELayerPreviewHostComponent& KELayerPreviewComponent::host() const {
    return static_cast<const KELayerPreviewHostComponent&>(*child());
}

KEIdentifierList KELayerPreviewComponent::portsRequiredForPreviewOfBody(const QWComponent& body) {
    const auto* preview = dynamic_cast<const KELayerPreviewComponent*>(&body);
    const auto* controller =
        preview ? dynamic_cast<const KELayerPreviewHostComponentController*>(preview->host().controller()) : nullptr;
    KELayerPreviewHostView* hostView = controller ? controller->hostView() : nullptr;
    if (hostView == nullptr) {
        return {};
    }
    // A host mounted in this pass builds its preview on its own next layout: the ports are wanted now.
    hostView->forceComponentUpdateIfNeeded();
    const auto* shown = dynamic_cast<const KELayerPreviewDynamicComponent*>(hostView->currentLayout().component().get());
    KEIdentifierList ports;
    if (shown) {
        for (const KEPortModelRef& port : shown->portsRequiredForPreview()) {
            ports.push_back(port->identifier());
        }
    }
    return ports;
}

void KEInstallGraphLayerPreviews() {
    KEPatchComponent::setLayerPreviewFactory(
        [](const KEPatchModelRef& patch, std::uint64_t layerPort, bool dimmed) -> QWComponentRef {
            const KEGraphPropsRef props = QWComponentContext<const KEGraphProps>::get();
            // The host's scope is named by its layer, which several nodes (or none) may share: each node
            // keeps its own, so that every host keeps its controller and mounted preview.
            QWComponentScope scope(typeid(KELayerPreviewComponent), patch->identifier());
            return KELayerPreviewComponent::newWithLayerModel(KELayerPreviewNodeLayer(*patch, props.get()),
                                                              layerPort, false, dimmed);
        });
    KEGraphLayoutSnapshot::setPreviewPortsReader(&KELayerPreviewComponent::portsRequiredForPreviewOfBody);
}
