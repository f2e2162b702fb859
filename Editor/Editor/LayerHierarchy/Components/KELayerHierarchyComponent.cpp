// The layer list.

#include "LayerHierarchy/Components/KELayerHierarchyComponent.h"

#include "SharedViews/KEStyle.h"
#include "Values/KEPortValueDynamicComponent.h"

#include "Paneware/KEView.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/stack_layout_component.h"

using namespace kelvo::quiltwork;

KELayerHierarchyComponent::KELayerHierarchyComponent(QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}

std::int64_t KELayerHierarchyComponent::dropTargetHighlightFor(std::uint64_t layer, const KELayerDropInfo& drop) {
    if (layer == 0) {
        return 0;
    }
    if (layer == drop.parent) {
        return 1;
    }
    return layer == drop.mask ? 2 : 0;
}

std::shared_ptr<const KELayerHierarchyComponent>
KELayerHierarchyComponent::newWithInputs(const KELayerHierarchyListInputs& inputs) {
    if (inputs.rowModels.empty() || !inputs.props || !inputs.portValuesManager) {
        return nullptr;
    }
    QWComponentContext<KEPortValuesManager> manager(inputs.portValuesManager);
    QWComponentContext<const KEGraphProps> props(inputs.props);
    QWComponentContext<KEValueFormatter> formatter(inputs.valueFormatter);
    QWComponentContext<KEPortValueStaticMarker> marker(KEPortValueStaticMarker::marker());
    QWComponentScope scope(typeid(KELayerHierarchyComponent));

    std::vector<QWStackLayoutComponentChild> children;
    const std::size_t shown = inputs.rowModels.size() - 1;
    for (std::size_t i = 0; i < shown; ++i) {
        const KELayerRowModelRef& row = inputs.rowModels[i + 1];
        KELayerRowInputs rowInputs;
        rowInputs.rowModel = row;
        rowInputs.props = inputs.props;
        rowInputs.bindingsState = inputs.bindingsState;
        rowInputs.portsExpanded = inputs.expandedPorts.contains(row->identifier());
        rowInputs.expandedLayerPortCategories = inputs.expandedLayerPortCategories;
        rowInputs.showLiveValues = inputs.showLiveValues;
        rowInputs.showingChildren = inputs.expandedLayerGroups.contains(row->identifier());
        rowInputs.showingTouchMenu = row->identifier() == inputs.touchMenuLayerIdentifier;
        rowInputs.inspectedLayer = inputs.inspectedLayers.contains(row->identifier());
        rowInputs.dropTargetHighlight = dropTargetHighlightFor(row->identifier(), inputs.proposedDrop);
        const bool last = i + 1 == shown;
        children.push_back({.component = KELayerRowComponent::newWithInputs(rowInputs),
                            .spacingAfter = last && inputs.dragReordering && inputs.proposedDrop.index == KERowNotFound
                                                ? KEStyle::layerRowHeight() + 2
                                                : 0});
    }
    static const QWViewClass listViewClass("KEView", [] { return new KEView; });
    return std::make_shared<KELayerHierarchyComponent>(QWStackLayoutComponent::newWithView(
        {listViewClass, {}}, {},
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        std::move(children)));
}
