#include "LayerHierarchy/Components/KELayerDraggingStackComponent.h"

#include "LayerHierarchy/Components/KELayerRowComponent.h"

#include "Graph/KEFreeformLayoutComponent.h"
#include "Values/KEPortValueDynamicComponent.h"

#include "Paneware/KEView.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/stack_layout_component.h"

using namespace kelvo::quiltwork;

KELayerDraggingStackComponent::KELayerDraggingStackComponent(QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}

std::shared_ptr<const KELayerDraggingStackComponent>
KELayerDraggingStackComponent::newWithRowModels(const KELayerRowList& rowModels,
                                                const std::shared_ptr<KEPortValuesManager>& portValuesManager,
                                                const KEGraphPropsRef& props, QWPoint targetPoint) {
    QWComponentScope scope(typeid(KELayerDraggingStackComponent));
    QWComponentContext<KEPortValuesManager> manager(portValuesManager);
    QWComponentContext<const KEGraphProps> graphProps(props);
    QWComponentContext<KEPortValueStaticMarker> marker(KEPortValueStaticMarker::marker());
    std::vector<KEFreeformLayoutChild> children;
    // Last first, so that the first row is mounted last and lies on top.
    for (std::size_t i = rowModels.size(); i-- > 0;) {
        KELayerRowInputs inputs;
        inputs.rowModel = rowModels[i];
        inputs.props = props;
        inputs.dragging = true;
        QWComponentSize size;
        size.width = QWRelativeDimension::points(kCardWidth);
        const double at = i == 0 ? 0 : kCardOffset;
        children.push_back({QWStackLayoutComponent::newWithView(
                                {}, size, {}, {{.component = KELayerRowComponent::newWithInputs(inputs)}}),
                            {at, at}});
    }
    static const QWViewClass viewClass("KEView", [] {
        auto* view = new KEView;
        view->setAlpha(0.9);
        return view;
    });
    QWComponentSize size;
    size.width = QWRelativeDimension::percent(1);
    size.height = QWRelativeDimension::percent(1);
    return std::make_shared<KELayerDraggingStackComponent>(KEFreeformLayoutComponent::newWithView(
        {viewClass, {}}, size, KEFreeformLayoutConfiguration{{1, 1}, targetPoint}, std::move(children)));
}

KELayerDraggingStackComponentHostView::KELayerDraggingStackComponentHostView(QWidget* parent)
    : KEBasicComponentHostView(parent), manager_(std::make_shared<KEPortValuesManager>()) {}

void KELayerDraggingStackComponentHostView::setTargetPoint(QWPoint point) {
    if (point.x != targetPoint_.x || point.y != targetPoint_.y) {
        targetPoint_ = point;
        setNeedsComponentUpdate();
    }
}

void KELayerDraggingStackComponentHostView::setDragOffset(QWPoint offset) {
    if (offset.x != dragOffset_.x || offset.y != dragOffset_.y) {
        dragOffset_ = offset;
        setNeedsComponentUpdate();
    }
}

void KELayerDraggingStackComponentHostView::setRowModels(const KELayerRowList& rowModels) {
    if (rowModels != rowModels_) {
        rowModels_ = rowModels;
        setNeedsComponentUpdate();
    }
}

void KELayerDraggingStackComponentHostView::setProps(const KEGraphPropsRef& props) {
    if (props == props_) {
        return;
    }
    props_ = props;
    const bool wanted =
        props && props->portValues() ? manager_->shareWithPortValues(props->portValues()) : false;
    if (wanted) {
        setNeedsComponentUpdate();
    }
}

QWComponentRef KELayerDraggingStackComponentHostView::buildComponentFromInputs() {
    ++buildCount_;
    // The target point is in the parent's coordinates; the stack is laid out in this view's own.
    const QWPoint p{targetPoint_.x - x(), targetPoint_.y - y()};
    return KELayerDraggingStackComponent::newWithRowModels(rowModels_, manager_, props_,
                                                           {dragOffset_.x - p.x, dragOffset_.y - p.y});
}
