// The layers panel's host view.

#include "LayerHierarchy/KELayerHierarchyComponentHostView.h"

#include "LayerHierarchy/Components/KELayerPortInspectorComponent.h"
#include "LayerHierarchy/Components/KELiveValuesOrStatePickerComponent.h"
#include "LayerHierarchy/Components/KELayerRowButtons.h"
#include "LayerHierarchy/KELayerHierarchyComponentResponder.h"
#include "LayerHierarchy/KELayoutQuery.h"

#include "Model/KEEditorFocus.h"
#include "Resources/KEResourceManager.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEEditableTextComponent.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEGestureRecognizers.h"
#include "SharedViews/KEScrollComponent.h"
#include "SharedViews/KESplitView.h"
#include "SharedViews/KESplitViewComponent.h"
#include "SharedViews/KEStyle.h"
#include "SharedViews/KEViewClasses.h"
#include "Values/KEPortValueDynamicComponent.h"

#include "Preferences/preferences.h"
#include "Quiltwork/center_layout_component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/layered_layout_components.h"
#include "Quiltwork/responder.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <QCoreApplication>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <utility>

using namespace kelvo::quiltwork;
using kelvo::preferences::KEPreferences;

namespace {

constexpr QWStackLayoutStyle kColumn{QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start,
                                     QWStackLayoutAlignItems::Stretch};

QWComponentViewConfiguration scrollView() {
    return {KEVerticalScrollViewClass(),
            {{QWViewAttribute("setHasVerticalScroller:"), true},
             {QWViewAttribute("setBackgroundColor:"), QWColor{0, 0, 0, 0}}}};
}

QWComponentRef wrapWithInsets(QWComponentRef component) {
    const double inset = KEStyle::layerRowPreviewInset();
    return QWInsetComponent::newWithInsets({inset, inset, inset, inset}, std::move(component));
}

bool sameRows(const KELayerRowList& a, const KELayerRowList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

KELayerHierarchyComponentHostView::KELayerHierarchyComponentHostView(std::shared_ptr<KEPortValuesManager> portValuesManager,
                                                                     QWidget* parent)
    : KEBasicComponentHostView(parent), manager_(std::move(portValuesManager)) {
    dividerPercentage_ =
        KEPreferences::rememberAdditionalWindowSettings() ? KEPreferences::fixedPortInspectorSizeRatio() : 0.3;
}

bool KELayerHierarchyComponentHostView::shouldRebuildComponentsWithOldProps(const KEGraphPropsRef& oldProps,
                                                                            const KEGraphPropsRef& newProps) {
    if (!oldProps && newProps) {
        return true;
    }
    if (oldProps == newProps || !oldProps || !newProps || oldProps->isEqualToGraphProps(*newProps)) {
        return false;
    }
    if (oldProps->focus() != newProps->focus()) {
        const auto inPanel = [](const KEGraphPropsRef& props) {
            return props->focus() && props->focus()->responder() == KEEditorResponder::LayerHierarchy;
        };
        if (inPanel(oldProps) || inPanel(newProps)) {
            return true;
        }
    }
    return oldProps->hoveredLayer() != newProps->hoveredLayer() || oldProps->dragTarget() != newProps->dragTarget() ||
           oldProps->bindingsState() != newProps->bindingsState();
}

double KELayerHierarchyComponentHostView::dividerPercentageForPosition(double position, double height) {
    if (height <= 0) {
        return 0;
    }
    return std::clamp(position, 0.1 * height, height - 0.1 * height) / height;
}

// ======== Inputs

void KELayerHierarchyComponentHostView::setProps(const KEGraphPropsRef& props) {
    if (props == props_) {
        return;
    }
    const bool observerAsked =
        manager_ && props && props->portValues() && manager_->shareWithPortValues(props->portValues());
    const bool rebuild = observerAsked || shouldRebuildComponentsWithOldProps(props_, props);
    props_ = props;
    if (rebuild) {
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setRowModels(const KELayerRowList& rowModels) {
    if (!sameRows(rowModels, rowModels_)) {
        rowModels_ = rowModels;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setCanvasStates(const std::vector<KECanvasStateModelRef>& states) {
    if (states != canvasStates_) {
        canvasStates_ = states;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setShowLiveValues(bool show) {
    if (show != showLiveValues_) {
        showLiveValues_ = show;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setExpandedPorts(const LayerSet& layers) {
    if (layers != expandedPorts_) {
        expandedPorts_ = layers;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setExpandedLayerGroups(const LayerSet& groups) {
    if (groups != expandedLayerGroups_) {
        expandedLayerGroups_ = groups;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setExpandedLayerPortCategories(
    const std::optional<KELayerPortCategoryMap>& categories) {
    if (categories != expandedLayerPortCategories_) {
        expandedLayerPortCategories_ = categories;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setProposedDrop(const KELayerDropInfo& drop) {
    if (!KELayerDropInfoIsEqual(drop, proposedDrop_)) {
        proposedDrop_ = drop;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setDragReordering(bool dragReordering) {
    if (dragReordering != dragReordering_) {
        dragReordering_ = dragReordering;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setValueFormatter(const KEValueFormatterRef& formatter) {
    if (formatter != valueFormatter_) {
        valueFormatter_ = formatter;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setSystemLookup(const KESystemLookupRef& systemLookup) {
    if (systemLookup != systemLookup_) {
        systemLookup_ = systemLookup;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setResourceManager(const std::shared_ptr<KEResourceManager>& resourceManager) {
    if (resourceManager != resourceManager_) {
        resourceManager_ = resourceManager;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setSelectedLayerPatch(const KEPatchModelRef& patch) {
    if (patch != selectedLayerPatch_) {
        selectedLayerPatch_ = patch;
        inspectedLayers_ = {patch ? patch->identifier() : 0};
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setCanInsertLayers(bool canInsert) {
    if (canInsert != canInsertLayers_) {
        canInsertLayers_ = canInsert;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setTouchMenuLayerIdentifier(std::uint64_t layer) {
    if (layer != touchMenuLayerIdentifier_) {
        touchMenuLayerIdentifier_ = layer;
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::setDividerPercentage(double percentage) {
    if (percentage != dividerPercentage_) {
        dividerPercentage_ = percentage;
        KEPreferences::setFixedPortInspectorSizeRatio(percentage);
        setNeedsComponentUpdate();
    }
}

QScrollArea* KELayerHierarchyComponentHostView::layerListEnclosingView() const {
    return qobject_cast<QScrollArea*>(layerListView_.data());
}

// ======== Building

QWComponentRef KELayerHierarchyComponentHostView::buildComponentFromInputs() {
    ++buildCount_;
    QWComponentContext<KEResourceManager> resources(resourceManager_);
    QWComponentContext<const KESystemLookup> systems(systemLookup_);
    QWComponentRef content;
    if (!canInsertLayers_) {
        content = layerListComponent();
    } else {
        static const QWViewClass splitClass("KESplitView", [] {
            auto* split = new KESplitView;
            split->setOrientation(Qt::Vertical);
            split->setHandleWidth(1);
            split->setChildrenCollapsible(false);
            return split;
        });
        content = KESplitViewComponent::newWithView(
            {splitClass, {}}, {}, {0},
            {{fixedInspectorComponent(), QWRelativeDimension::percent(dividerPercentage_)},
             {layerListComponent(), QWRelativeDimension::percent(1 - dividerPercentage_)}});
    }
    QWComponentRef background;
    if (KEPreferences::useTranslucentBackground()) {
        background = QWComponent::newWithView(
            {KEPlainViewClass(), {{QWViewAttribute("setBackgroundColor:"), KEColors::oveSidebarBackgroundColor().color}}},
            {});
    }
    return QWBackgroundLayoutComponent::newWithComponent(content, background);
}

QWComponentRef KELayerHierarchyComponentHostView::disabledComponent() {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = QCoreApplication::translate(
                     "KELayerHierarchyComponentHostView",
                     "Patch groups cannot contain layers. Patches with layers are called Components.\n\nTo create a "
                     "Component:\n\u2022 Select any Layer.\n\u2022 In the layer menu, select 'Group into Component'.")
                     .toStdString();
    attrs.font = KEFonts::oveRegularSystemControlFont();
    const QColor disabled = QPalette().color(QPalette::Disabled, QPalette::WindowText);
    attrs.color = QWColor{disabled.redF(), disabled.greenF(), disabled.blueF(), disabled.alphaF()};
    QWComponentSize size;
    size.maxWidth = QWRelativeDimension::points(320);
    return QWCenterLayoutComponent::newWithCenteringOptions(
        QWCenterLayoutComponentCenteringXY, QWCenterLayoutComponentSizingDefault,
        QWInsetComponent::newWithInsets({20, 20, 20, 20}, QWMTextLabelComponent::newWithTextAttributes(attrs, {}, size)),
        {});
}

QWComponentRef KELayerHierarchyComponentHostView::layerListComponent() {
    if (!canInsertLayers_) {
        return disabledComponent();
    }
    KELayerHierarchyListInputs inputs;
    inputs.rowModels = rowModels_;
    inputs.props = props_;
    inputs.portValuesManager = manager_;
    inputs.bindingsState = props_ ? props_->bindingsState() : nullptr;
    inputs.showLiveValues = showLiveValues_;
    inputs.expandedPorts = expandedPorts_;
    inputs.expandedLayerGroups = expandedLayerGroups_;
    inputs.expandedLayerPortCategories = expandedLayerPortCategories_ ? &*expandedLayerPortCategories_ : nullptr;
    inputs.inspectedLayers = inspectedLayers_;
    inputs.proposedDrop = proposedDrop_;
    inputs.dragReordering = dragReordering_;
    inputs.valueFormatter = valueFormatter_;
    inputs.touchMenuLayerIdentifier = touchMenuLayerIdentifier_;
    // Before the list's scroll view exists, the host's own height stands for what shows.
    builtRange_ = visibleListRange().value_or(std::pair<double, double>{0, static_cast<double>(height())});
    inputs.visibleRange = builtRange_;
    const auto list = KELayerHierarchyComponent::newWithInputs(inputs);
    const KEEditorFocus* focus = props_ ? props_->focus().get() : nullptr;
    const std::uint64_t selectedState = focus != nullptr ? focus->selectedCanvasState().value_or(0) : 0;
    return QWStackLayoutComponent::newWithView(
        {}, {}, kColumn,
        {{.component = KELiveValuesOrStatePickerComponent::newWithShowLiveValues(showLiveValues_, selectedState,
                                                                                canvasStates_)},
         {.component = KEScrollComponent::newWithDocument(list, scrollView(), KEScrollAxisVertical, {}),
          .flexGrow = true,
          .flexShrink = true}});
}

QWComponentRef KELayerHierarchyComponentHostView::fixedInspectorComponent() {
    QWComponentContext<KEPortValuesManager> manager(manager_);
    QWComponentContext<const KEGraphProps> props(props_);
    QWComponentContext<KEValueFormatter> formatter(valueFormatter_);

    KELayerRowModelRef rowModel;
    if (props_ && props_->layerRowModels() && selectedLayerPatch_) {
        for (const KELayerRowModelRef& row : *props_->layerRowModels()) {
            if (row->patch() && row->patch()->identifier() == selectedLayerPatch_->identifier()) {
                rowModel = row;
                break;
            }
        }
    }
    const QWColor paneColor{1, 1, 1, 0.8};
    QWComponentRef header;
    if (selectedLayerPatch_) {
        QWMTextLabelComponentAttrs attrs;
        attrs.text = rowModel ? rowModel->patch()->name() : selectedLayerPatch_->name();
        attrs.font = KEFonts::oveLayerTitleExpandedFont();
        attrs.color = KEColors::oveSidebarEnabledNormalControlColor().color;
        attrs.lineBreakMode = QWLineBreakMode::TruncatingTail;
        KEEditableTextComponentStyle style;
        style.editingForegroundColor = KEColors::oveSidebarTextColor().color;
        const auto title = KEEditableTextComponent::newWithTextAttributes(
            attrs,
            {QWComponentGestureAttribute<KEDoubleClickGestureRecognizer>(
                {}, QWComponentGestureAction::of<&KELayerHierarchyComponentHostView::doubleClickedLayerTitle>())},
            style, std::string("title"), true, editingSelectedLayerTitle_, editingSelectedLayerTitle_,
            editingSelectedLayerTitle_, KETextChangedAction::of<&KELayerHierarchyComponentHostView::titleChangedText>(),
            KETextCommandHandler::of<&KELayerHierarchyComponentHostView::titleCommand>(), {});
        const QColor text = QPalette().color(QPalette::WindowText);
        const auto line = QWStackLayoutComponent::newWithView(
            {}, {},
            {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Start},
            {{.component = title, .flexGrow = true, .flexShrink = true},
             {.component = QWInsetComponent::newWithInsets(
                  {2, 5, 0, 0}, KELayerRowInteractionButtonComponent::newWithModel(
                                    selectedLayerPatch_, QWColor{text.redF(), text.greenF(), text.blueF(), 1})),
              .spacingAfter = 1}});
        QWComponentSize separatorSize;
        separatorSize.height = QWRelativeDimension::points(1);
        QWComponentSize headerSize;
        headerSize.width = QWRelativeDimension::percent(1);
        header = QWStackLayoutComponent::newWithView(
            {KEPlainViewClass(), {{QWViewAttribute("setBackgroundColor:"), paneColor}}}, headerSize, kColumn,
            {{.component = wrapWithInsets(line)},
             {.component = QWComponent::newWithView(
                  {KEPlainViewClass(), {{QWViewAttribute("setBackgroundColor:"), KEColors::oveSidebarBorderColor().color}}},
                  separatorSize)}});
    }
    const auto inspector = KELayerPortInspectorComponent::newWithModel(
        selectedLayerPatch_, props_ ? props_->bindingsState() : nullptr, props_,
        expandedLayerPortCategories_ ? &*expandedLayerPortCategories_ : nullptr, true, showLiveValues_, false,
        KELayerPortInspectorStyleFixed);
    const auto column = QWStackLayoutComponent::newWithView(
        {}, {}, kColumn,
        {{.component = header},
         {.component = KEScrollComponent::newWithDocument(wrapWithInsets(inspector), scrollView(), KEScrollAxisVertical, {}),
          .flexGrow = true,
          .flexShrink = true}});
    return QWBackgroundLayoutComponent::newWithComponent(
        column, QWComponent::newWithView({KEPlainViewClass(), {{QWViewAttribute("setBackgroundColor:"), paneColor}}}, {}));
}

void KELayerHierarchyComponentHostView::updateOutputsFromLayout(QWComponentLayout& layout, const QWMountedComponents&) {
    KELayoutQuery(layout, KELayoutQueryDirection::Forward, [this](const QWComponentLayout& child, QWRect) {
        const QWComponent* component = child.component().get();
        if (const auto* scroll = dynamic_cast<const KEScrollComponent*>(component);
            scroll != nullptr && dynamic_cast<const KELayerHierarchyComponent*>(scroll->content().get()) != nullptr) {
            layerListLayout_ = child;
            layerListView_ = scroll->viewContext().view;
            if (QScrollArea* area = layerListEnclosingView();
                area != nullptr && area->verticalScrollBar() != watchedScrollBar_) {
                watchedScrollBar_ = area->verticalScrollBar();
                QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { listScrolled(); });
                QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { listScrolled(); });
            }
            return KELayoutQueryAnswer::Stop;
        }
        if (dynamic_cast<const KESplitViewComponent*>(component) != nullptr) {
            auto* split = qobject_cast<QSplitter*>(component->viewContext().view);
            if (split != nullptr && split != splitter_) {
                splitter_ = split;
                QObject::connect(split, &QSplitter::splitterMoved, this,
                                 [this](int position, int) { splitterMoved(position); });
            }
        }
        return KELayoutQueryAnswer::Enter;
    });
}

std::optional<std::pair<double, double>> KELayerHierarchyComponentHostView::visibleListRange() const {
    const QScrollArea* area = layerListEnclosingView();
    if (area == nullptr) {
        return std::nullopt;
    }
    const double top = area->verticalScrollBar()->value();
    return std::pair<double, double>{top, top + area->viewport()->height()};
}

void KELayerHierarchyComponentHostView::listScrolled() {
    const std::optional<std::pair<double, double>> shown = visibleListRange();
    if (!shown || !builtRange_) {
        return;
    }
    // Rows stay mounted a margin beyond what showed at the build; half of it is left before a rebuild.
    const double slack = KELayerListStackComponent::kMountMargin / 2;
    if (shown->first < builtRange_->first - slack || shown->second > builtRange_->second + slack) {
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::splitterMoved(int position) {
    if (splitter_ == nullptr) {
        return;
    }
    setDividerPercentage(dividerPercentageForPosition(position, splitter_->height()));
}

// ======== Title field

void KELayerHierarchyComponentHostView::doubleClickedLayerTitle(const QWComponent&, QWGestureRecognizer& gesture) {
    if (gesture.state() == QWGestureRecognizerState::Ended && selectedLayerPatch_) {
        editingSelectedLayerTitle_ = true;
        titleBeforeEditing_ = selectedLayerPatch_->name();
        setNeedsComponentUpdate();
    }
}

void KELayerHierarchyComponentHostView::titleChangedText(const QWComponent& sender, const std::string& text) {
    if (selectedLayerPatch_) {
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerTitleChanged>(this, &sender, text,
                                                                                     selectedLayerPatch_->identifier());
    }
}

bool KELayerHierarchyComponentHostView::titleCommand(const QWComponent& sender, KETextCommand command) {
    if (command != KETextCommand::insertNewline && command != KETextCommand::cancelOperation) {
        return false;
    }
    editingSelectedLayerTitle_ = false;
    const std::optional<std::string> before = std::exchange(titleBeforeEditing_, std::nullopt);
    if (selectedLayerPatch_) {
        const std::uint64_t layer = selectedLayerPatch_->identifier();
        // Escape brings back the name the layer had when the editing began.
        if (command == KETextCommand::cancelOperation && before) {
            QWComponentActionSend<&KELayerHierarchyComponentResponder::layerTitleChanged>(this, &sender, *before,
                                                                                         layer);
        }
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerTitleEndedEditing>(this, &sender, layer);
    }
    setNeedsComponentUpdate();
    return true;
}
