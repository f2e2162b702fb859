#include "LayerHierarchy/KELayerConnectionDragging.h"

#include "LayerHierarchy/Components/KELayerPortComponent.h"
#include "LayerHierarchy/Components/KELayerPortInspectorComponent.h"
#include "LayerHierarchy/Components/KELayerRowComponent.h"
#include "LayerHierarchy/KELayerHierarchyController.h"
#include "LayerHierarchy/KELayoutQuery.h"

#include "Model/KEIdentifier.h"
#include "Values/KEPortFocusNavigation.h"
#include "Values/KEPortValueHostComponent.h"
#include "Values/KEVecValueComponent.h"

using namespace kelvo::quiltwork;

KEConnectionDraggingTargetRef KELayerConnectionTargetAtPoint(QWPoint point, const QWComponentLayout& layout) {
    std::uint64_t layer = 0;
    std::uint64_t port = 0;
    std::uint64_t component = KENotFound;
    // Deeper components refine what the shallower ones set: the row or the inspector names the layer, a
    // port row its input, a vector editor one of the input's components.
    KELayoutQueryInScroll(layout, [&](const QWComponentLayout& child, QWRect frame) {
        if (!KEFrameContainsPoint(frame, point)) {
            return KELayoutQueryAnswer::Skip;
        }
        const QWComponent* shown = child.component().get();
        const QWPoint inside{point.x - frame.origin.x, point.y - frame.origin.y};
        if (const auto* row = dynamic_cast<const KELayerRowComponent*>(shown)) {
            layer = row->identifier();
        } else if (const auto* inspector = dynamic_cast<const KELayerPortInspectorComponent*>(shown)) {
            layer = inspector->identifier();
        } else if (const auto* input = dynamic_cast<const KELayerPortComponent*>(shown)) {
            port = input->identifier();
        } else if (const auto* vector = dynamic_cast<const KEVecValueComponent*>(shown)) {
            component = portVecValueIndexAtPoint(child, inside, vector);
            if (vector->path()) {
                port = vector->path()->port();
            }
            return KELayoutQueryAnswer::Skip;
        } else if (const auto* host = dynamic_cast<const KEPortValueHostComponent*>(shown)) {
            component = portValueHostIndexAtPoint(inside, *host);
            return KELayoutQueryAnswer::Skip;
        }
        return KELayoutQueryAnswer::Enter;
    });
    if (layer == 0) {
        return nullptr;
    }
    return KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder::LayerHierarchy, port, layer, component);
}

bool KELayerRowIsConnectionDraggingTarget(const KEGraphProps* props, std::uint64_t layer) {
    const KEConnectionDraggingTargetRef& drag = props ? props->dragTarget() : nullptr;
    return drag && drag->responder() == KEEditorResponder::LayerHierarchy && drag->port() == 0 &&
           drag->patch() == layer;
}

KEConnectionDraggingTargetRef KELayerHierarchyController::draggingTargetAtPoint(QPointF windowPoint) const {
    if (!hostView_ || !rootView_ || !rootView_->isVisible()) {
        return nullptr;
    }
    // The whole panel: the list and the fixed inspector below it.
    const QWidget* window = rootView_->window();
    const QPointF point = window != nullptr ? hostView_->mapFrom(window, windowPoint) : windowPoint;
    return KELayerConnectionTargetAtPoint({point.x(), point.y()}, hostView_->currentLayout());
}
