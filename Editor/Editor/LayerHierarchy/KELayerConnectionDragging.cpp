#include "LayerHierarchy/KELayerConnectionDragging.h"

#include "LayerHierarchy/Components/KELayerPortComponent.h"
#include "LayerHierarchy/Components/KELayerRowComponent.h"
#include "LayerHierarchy/KELayerHierarchyController.h"
#include "LayerHierarchy/KELayoutQuery.h"

#include "Model/KEIdentifier.h"

using namespace kelvo::quiltwork;

namespace {

bool frameContains(QWRect frame, QWPoint point) {
    return point.x >= frame.origin.x && point.x < frame.origin.x + frame.size.width && point.y >= frame.origin.y &&
           point.y < frame.origin.y + frame.size.height;
}

} // namespace

KEConnectionDraggingTargetRef KELayerConnectionTargetAtPoint(QWPoint point, const QWComponentLayout& layout) {
    KEConnectionDraggingTargetRef found;
    KELayoutQueryInScroll(layout, [&](const QWComponentLayout& child, QWRect frame) {
        if (const auto* port = dynamic_cast<const KELayerPortComponent*>(child.component().get())) {
            if (frameContains(frame, point) && port->layerPatch() && port->identifier() != 0) {
                found = KEConnectionDraggingTarget::targetWithResponder(
                    KEEditorResponder::LayerHierarchy, port->identifier(), port->layerPatch()->identifier(), KENotFound);
                return KELayoutQueryAnswer::Stop;
            }
            return KELayoutQueryAnswer::Skip;
        }
        if (const auto* row = dynamic_cast<const KELayerRowComponent*>(child.component().get())) {
            if (!frameContains(frame, point)) {
                return KELayoutQueryAnswer::Skip;
            }
            // The row, unless one of its inputs lies under the point.
            found = KEConnectionDraggingTarget::targetWithResponder(KEEditorResponder::LayerHierarchy, 0,
                                                                    row->identifier(), KENotFound);
        }
        return KELayoutQueryAnswer::Enter;
    });
    return found;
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
    const QPointF point = pointInLayerList(windowPoint);
    return KELayerConnectionTargetAtPoint({point.x(), point.y()}, hostView_->layerListComponentLayout());
}
