// The layer list.

#include "LayerHierarchy/Components/KELayerHierarchyComponent.h"

#include "LayerHierarchy/Components/KELayerRowDropComponent.h"
#include "LayerHierarchy/KELayerConnectionDragging.h"

#include "LayerHierarchy/KELayerHierarchyComponentResponder.h"
#include "SharedViews/KEGestureRecognizers.h"
#include "SharedViews/KEStyle.h"
#include "SystemModels/KESystemLookup.h"
#include "Values/KEPortValueDynamicComponent.h"

#include "Model/KEEditorFocus.h"

#include "Paneware/KEView.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/responder.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/memoizer.h"
#include "Quiltwork/stack_layout_component.h"

#include <cmath>
#include <map>
#include <tuple>

using namespace kelvo::quiltwork;

namespace {

// What a row is drawn from. A row that shows no port rows depends on the props only through its flags;
// one that shows port rows depends on the whole props (focus, canvas state, drag target).
using RowKey = std::tuple<const KELayerRowModel*, const KEPortBindingsState*, const KEGraphProps*, std::uint64_t,
                          std::optional<std::set<std::string>>, const KEPortValuesManager*, const KEValueFormatter*,
                          const KESystemLookup*>;

bool rowShowsPorts(const KELayerRowInputs& row) {
    return row.portsExpanded ||
           (row.bindingsState &&
            !row.bindingsState->bindingsForLayerPatch(row.rowModel->identifier()).value_or(std::vector<KEPortBindingModelRef>{}).empty());
}

RowKey rowKey(const KELayerRowInputs& row, const KEPortValuesManager* manager, const KEValueFormatter* formatter) {
    const std::uint64_t layer = row.rowModel->identifier();
    const KEEditorFocus* focus = row.props ? row.props->focus().get() : nullptr;
    const bool enabled = KELayerRowComponent::enableStateFor(row).enabled;
    const bool showsPorts = rowShowsPorts(row);
    std::uint64_t flags = 0;
    const auto flag = [&](bool value, int bit) { flags |= static_cast<std::uint64_t>(value) << bit; };
    flag(row.props && row.props->hoveredLayer() == layer, 0);
    flag(focus != nullptr && focus->patchSelected(layer), 1);
    flag(focus != nullptr && focus->editingPatchTitle(layer), 2);
    flag(focus != nullptr && focus->target() == KEEditorFocusTarget::LayerPreview && focus->selectedPatch() == layer, 3);
    flag(enabled, 4);
    flag(row.portsExpanded, 5);
    flag(row.showLiveValues, 6);
    flag(row.showingChildren, 7);
    flag(row.showingTouchMenu, 8);
    flag(row.inspectedLayer, 9);
    flag(row.dragging, 10);
    flags |= static_cast<std::uint64_t>(row.dropTargetHighlight & 0xff) << 11;
    std::optional<std::set<std::string>> categories;
    if (row.expandedLayerPortCategories != nullptr) {
        if (const auto found = row.expandedLayerPortCategories->find(layer); found != row.expandedLayerPortCategories->end()) {
            categories = found->second;
        }
    }
    // The manager, formatter and system lookup: the shared objects the row's editors and preview take from
    // the context (a row built before the panel had the lookup must not outlive its arrival).
    return {row.rowModel.get(), row.bindingsState.get(), showsPorts ? row.props.get() : nullptr, flags,
            std::move(categories), manager, formatter, QWComponentContext<const KESystemLookup>::get().get()};
}

} // namespace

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

    std::vector<KELayerListStackComponent::Child> children;
    const std::size_t shown = inputs.rowModels.size() - 1;
    // Rows far from what shows are not built at all when their height is known: every row without port
    // rows is as high as the first one built of its kind (group or not), whatever its width.
    std::map<bool, double> plainRowHeights;
    double y = 0;
    // Neighbouring rows left unbuilt make one space of their added heights.
    double unbuilt = 0;
    std::size_t unbuiltRows = 0;
    const auto flushUnbuilt = [&] {
        if (unbuilt > 0) {
            QWComponentSize size;
            size.height = QWRelativeDimension::points(unbuilt);
            children.push_back({QWComponent::newWithView({}, size), 0, unbuiltRows});
            unbuilt = 0;
            unbuiltRows = 0;
        }
    };
    const double margin = KELayerListStackComponent::kMountMargin;
    // The drop indicator sits below the row at the drop's index (the root row counts), so above drawn row
    // `index`; it is always built, so the rows below it move down by its height.
    const bool showsDrop = inputs.dragReordering && inputs.proposedDrop.index != KERowNotFound &&
                           inputs.proposedDrop.index >= 0 && static_cast<std::size_t>(inputs.proposedDrop.index) <= shown;
    const auto addDrop = [&] {
        flushUnbuilt();
        children.push_back({KELayerRowDropComponent::newWithDropInfo(inputs.proposedDrop), 0, 0});
        y += KEStyle::layerRowHeight() + 2;
    };
    for (std::size_t i = 0; i < shown; ++i) {
        if (showsDrop && static_cast<std::size_t>(inputs.proposedDrop.index) == i) {
            addDrop();
        }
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
        if (KELayerRowIsConnectionDraggingTarget(inputs.props.get(), row->identifier())) {
            rowInputs.dropTargetHighlight = 1; // a connection dragged from the graph rests on the row
        }
        const bool last = i + 1 == shown;
        const double spacingAfter =
            last && inputs.dragReordering && inputs.proposedDrop.index == KERowNotFound ? KEStyle::layerRowHeight() + 2 : 0;
        const bool showsPorts = rowShowsPorts(rowInputs);
        const bool group = row->patch() && row->patch()->canContainChildLayers();
        const auto known = plainRowHeights.find(group);
        if (inputs.visibleRange && !showsPorts && known != plainRowHeights.end() &&
            (y > inputs.visibleRange->second + margin || y + known->second < inputs.visibleRange->first - margin)) {
            unbuilt += known->second + spacingAfter;
            ++unbuiltRows;
            y += known->second + spacingAfter;
            continue;
        }
        flushUnbuilt();
        // An unchanged row is the previous pass's, with its layout: a hover rebuilds two rows, not all.
        const auto rowComponent = QWMemoize(rowKey(rowInputs, inputs.portValuesManager.get(), inputs.valueFormatter.get()),
                                            [&] { return KELayerRowComponent::newWithInputs(rowInputs); });
        if (rowComponent) {
            constexpr double kMeasuringWidth = 300;
            const double height = rowComponent
                                      ->layoutThatFits({{kMeasuringWidth, 0}, {kMeasuringWidth, kQWInfinity}},
                                                       {kMeasuringWidth, kQWComponentParentDimensionUndefined})
                                      .size()
                                      .height;
            if (!showsPorts) {
                plainRowHeights.emplace(group, height);
            }
            y += height + spacingAfter;
        }
        children.push_back({rowComponent, spacingAfter, 1});
    }
    flushUnbuilt();
    if (showsDrop && static_cast<std::size_t>(inputs.proposedDrop.index) == shown) {
        addDrop();
    }
    static const QWViewClass listViewClass("KEView", [] { return new KEView; });
    QWViewAttributeValueMap attributes;
    const auto [drag, dragValue] = QWComponentGestureAttribute<KEDragGestureRecognizer>(
        {}, QWComponentGestureAction::of<&KELayerListStackComponent::dragged>());
    attributes.set(drag, dragValue);
    return std::make_shared<KELayerHierarchyComponent>(std::make_shared<KELayerListStackComponent>(
        QWComponentViewConfiguration{listViewClass, std::move(attributes)}, std::move(children), inputs.visibleRange));
}

KELayerListStackComponent::KELayerListStackComponent(QWComponentViewConfiguration view, std::vector<Child> children,
                                                     std::optional<std::pair<double, double>> visibleRange)
    : QWComponent(std::move(view), {}), children_(std::move(children)), visibleRange_(visibleRange) {
    for (const Child& child : children_) {
        if (child.component && child.rows > 0) {
            firstRowOfChild_.emplace(child.component.get(), rowCount_);
        }
        rowCount_ += child.rows;
    }
}

std::optional<std::size_t> KELayerListStackComponent::rowIndexOfChild(const QWComponent* child) const {
    const auto found = firstRowOfChild_.find(child);
    if (found == firstRowOfChild_.end()) {
        return std::nullopt;
    }
    return found->second;
}

QWComponentLayout KELayerListStackComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    const double width = std::isfinite(constrainedSize.max.width) ? constrainedSize.max.width : constrainedSize.min.width;
    const QWSizeRange rowRange{{width, 0}, {width, kQWInfinity}};
    const QWSize parent{width, kQWComponentParentDimensionUndefined};
    std::vector<QWComponentLayoutChild> laidOut;
    double y = 0;
    for (const Child& child : children_) {
        if (!child.component) {
            continue;
        }
        QWComponentLayout layout = child.component->layoutThatFits(rowRange, parent);
        const double height = layout.size().height;
        const bool near = !visibleRange_ || (y + height >= visibleRange_->first - kMountMargin &&
                                             y <= visibleRange_->second + kMountMargin);
        if (near) {
            laidOut.push_back({{0, y}, std::move(layout)});
        }
        y += height + child.spacingAfter;
    }
    return QWComponentLayout(self(), constrainedSize.clamp({width, y}), std::move(laidOut));
}

void KELayerListStackComponent::dragged(const QWComponent&, QWGestureRecognizer& gesture) {
    const QWidget* view = gesture.view();
    const QPointF windowPoint = view != nullptr ? gesture.locationInView(view->window()) : QPointF{};
    const auto send = [&](QWGestureRecognizerState state, QPointF point) {
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerHierarchyDragged>(
            this, static_cast<const QWComponent*>(this), state, point);
    };
    const auto* drag = dynamic_cast<const KEDragGestureRecognizer*>(&gesture);
    if (gesture.state() == QWGestureRecognizerState::Began && drag != nullptr) {
        // The drag begins some points away from the press: the row grabbed is the one pressed.
        send(QWGestureRecognizerState::Began, windowPoint - drag->translationInView(nullptr));
        send(QWGestureRecognizerState::Changed, windowPoint);
        return;
    }
    send(gesture.state(), windowPoint);
}
