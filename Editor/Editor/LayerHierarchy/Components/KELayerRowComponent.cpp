// The layer row.

#include "LayerHierarchy/Components/KELayerRowComponent.h"

#include "LayerHierarchy/Components/KEDisclosureArrowComponent.h"
#include "LayerHierarchy/Components/KELayerHierarchyArtwork.h"
#include "LayerHierarchy/Components/KELayerRowButtons.h"
#include "LayerHierarchy/Components/Preview/KELayerPreviewHostComponent.h"
#include "LayerHierarchy/Components/Preview/KETypedViewAttribute.h"
#include "LayerHierarchy/KELayerHierarchyComponentResponder.h"

#include "Model/KEEditorFocus.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEEditableTextComponent.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEGestureRecognizers.h"
#include "SharedViews/KEImageUtilities.h"
#include "SharedViews/KEStyle.h"
#include "SharedViews/KEViewClasses.h"

#include "Preferences/size_multiplier.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/image_component.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/layered_layout_components.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/responder.h"
#include "Quiltwork/stack_layout_component.h"

#include <QCursor>
#include <QGuiApplication>

#include <cmath>
#include <limits>

using namespace kelvo::quiltwork;
using kelvo::preferences::KESizeMultiplier;

namespace {

// Only the right button: a Control-click in the list adds to the selection.
class RowRightClickRecognizer final : public KERightClickGestureRecognizer {
  public:
    using KERightClickGestureRecognizer::KERightClickGestureRecognizer;
    void mouseDown(const QWGestureEvent&) override { setState(QWGestureRecognizerState::Failed); }
};


constexpr double kInfinity = std::numeric_limits<double>::infinity();

const QWViewClass& rowViewClass() {
    static const QWViewClass viewClass("KELayerRowView", [] { return new KELayerRowView; });
    return viewClass;
}

QWComponentRef plainView(const QWColor& color, QWComponentSize size) {
    return QWComponent::newWithView({KEPlainViewClass(), {{QWViewAttribute("setBackgroundColor:"), color}}}, size);
}

QWComponentSize square(double side) {
    QWComponentSize size;
    size.width = QWRelativeDimension::points(side);
    size.height = QWRelativeDimension::points(side);
    return size;
}

// One of the panel's marks, tinted.
QWComponentRef mark(const char* name, const QWColor& tint, QWComponentSize size) {
    const QImage image = KEImageReplaceWithColor(KELayerHierarchyImageNamed(name), QWQtColor(tint));
    return QWImageComponent::newWithImage(QWImageWithQImage(image), {}, size);
}

const QWColor& controlColor(bool enabled, bool selected) {
    if (enabled) {
        return selected ? KEColors::oveSidebarEnabledSelectionControlColor().color
                        : KEColors::oveSidebarEnabledNormalControlColor().color;
    }
    return selected ? KEColors::oveSidebarDisabledSelectionControlColor().color
                    : KEColors::oveSidebarDisabledNormalControlColor().color;
}

constexpr QWColor kClear{0, 0, 0, 0};

} // namespace

// ======== Row view

KELayerRowView::KELayerRowView(QWidget* parent) : KEView(parent) {}

void KELayerRowView::mouseEntered(QEvent*) {
    if (const auto row = std::dynamic_pointer_cast<const KELayerRowComponent>(qw_component(this))) {
        row->layerRowViewHovered(true);
    }
}

void KELayerRowView::mouseExited(QEvent*) {
    if (const auto row = std::dynamic_pointer_cast<const KELayerRowComponent>(qw_component(this))) {
        row->layerRowViewHovered(false);
    }
}

// ======== Row

KELayerRowComponent::KELayerRowComponent(QWComponentViewConfiguration view, QWComponentRef child)
    : QWCompositeComponent(std::move(view), std::move(child)) {}

KELayerRowComponent::EnableState KELayerRowComponent::enableStateFor(const KELayerRowInputs& inputs) {
    EnableState state;
    const KEPatchModelRef& patch = inputs.rowModel ? inputs.rowModel->patch() : nullptr;
    state.port = patch ? patch->findInputPortWithTag(1) : nullptr;
    if (!state.port) {
        return state;
    }
    KEValueRef value;
    if (inputs.props && inputs.props->portValues()) {
        if (const auto found = inputs.props->portValues()->find(state.port->identifier());
            found != inputs.props->portValues()->end()) {
            value = found->second;
        }
    }
    if (!value) {
        value = state.port->defaultValue();
    }
    state.enabled = value ? value->boolValue() : true;
    state.unbound = !inputs.bindingsState ||
                    !inputs.bindingsState->bindingForLayerPort(state.port->identifier(), patch->identifier());
    return state;
}

double KELayerRowComponent::spacingPerIndentLevel() {
    return 2 * 7 * KESizeMultiplier();
}

double KELayerRowComponent::spacingForIndentLevel(std::int64_t level) {
    return std::ceil(spacingPerIndentLevel() * static_cast<double>(level - 1));
}

std::shared_ptr<const KELayerRowComponent> KELayerRowComponent::newWithInputs(const KELayerRowInputs& inputs) {
    if (!inputs.rowModel || !inputs.rowModel->patch()) {
        return nullptr;
    }
    const KELayerRowModel& rowModel = *inputs.rowModel;
    const KEPatchModelRef& patch = rowModel.patch();
    const std::uint64_t identifier = rowModel.identifier();
    QWComponentScope scope(typeid(KELayerRowComponent), identifier);
    const double m = KESizeMultiplier();

    // ---- Derived state
    const KEEditorFocus* focus = inputs.props ? inputs.props->focus().get() : nullptr;
    const bool hovered = inputs.props && inputs.props->hoveredLayer() == identifier;
    // A dragged card has its own background: selection colours would leave its title unreadable.
    const bool selected = !inputs.dragging && focus != nullptr && focus->patchSelected(identifier);
    const bool editingTitle = focus != nullptr && focus->editingPatchTitle(identifier);
    const EnableState enableState = enableStateFor(inputs);
    const KEPortModelRef& enablePort = enableState.port;
    const bool enabled = enableState.enabled;
    const bool enableUnbound = enableState.unbound;
    const QWColor& control = controlColor(enabled, selected);
    QWColor background = kClear;
    if (selected) {
        background = KEColors::oveSidebarSelectionColor().color;
    } else if (inputs.inspectedLayer) {
        background = KEColors::oveSidebarInspectedColor().color;
    }
    if (inputs.dropTargetHighlight != 0) {
        background = KEColors::oveSidebarDropHintColor().color;
    }
    const double indent =
        inputs.dragging ? 0
                        : spacingForIndentLevel(rowModel.indentLevelMinusOneIfMask() +
                                                rowModel.maskAncestorCountMinusOneIfMask());
    const double p = KEStyle::layerRowPreviewInset();
    const double rowHeight = KEStyle::layerRowHeight();
    const KEPreviewContext context = selected ? KEPreviewContextSelectedLayer : KEPreviewContextLayer;
    const double previewSide = KEStyle::previewSizeForContext(context).width();

    // ---- Title line
    std::vector<QWStackLayoutComponentChild> titleLine;
    if (patch->canContainChildLayers()) {
        QWComponentSize arrowSize;
        arrowSize.width = QWRelativeDimension::points(15 * m);
        arrowSize.height = QWRelativeDimension::points(17 * m);
        titleLine.push_back(
            {.component = KEDisclosureArrowComponent::newWithPath(
                 KEStyle::disclosureTrianglePath(), QWComponentAction::of<&KELayerRowComponent::toggleGroupExpansion>(),
                 3 * M_PI / 2, M_PI, inputs.showingChildren ? 1 : 0, QWQtColor(control), arrowSize),
             .spacingBefore = -3 * m,
             .spacingAfter = 1 * m});
    }
    QWMTextLabelComponentAttrs titleAttrs;
    titleAttrs.text = patch->name();
    titleAttrs.font = inputs.portsExpanded ? KEFonts::oveLayerTitleExpandedFont() : KEFonts::oveLayerTitleFont();
    titleAttrs.color = control;
    titleAttrs.lineBreakMode = QWLineBreakMode::TruncatingTail;
    KEEditableTextComponentStyle titleStyle;
    titleStyle.editingForegroundColor = KEColors::oveSidebarTextColor().color;
    titleLine.push_back(
        {.component = KEEditableTextComponent::newWithTextAttributes(
             titleAttrs,
             {QWComponentGestureAttribute<KEDoubleClickGestureRecognizer>(
                  {}, QWComponentGestureAction::of<&KELayerRowComponent::doubleClickedLayerTitle>()),
              // A right click on the title is the row's: the field's own Copy and Select All menu stays
              // closed, and the click reaches the row's recognizer; a title being renamed keeps its menu.
              {QWViewAttribute("setContextMenuPolicy:"),
               static_cast<std::int64_t>(editingTitle ? Qt::DefaultContextMenu : Qt::NoContextMenu)}},
             titleStyle, std::string("title"), true, editingTitle, editingTitle, false,
             KETextChangedAction::of<&KELayerRowComponent::titleChangedText>(),
             KETextCommandHandler::of<&KELayerRowComponent::titleCommand>(), {}),
         .flexShrink = true});
    titleLine.push_back({.component = QWComponent::newWithView({}, {}), .flexGrow = true});
    const bool showsTouch = hovered || inputs.showingTouchMenu;
    if (showsTouch) {
        titleLine.push_back(
            {.component = QWInsetComponent::newWithInsets(
                 {2, 5, 0, 0}, KELayerRowInteractionButtonComponent::newWithModel(
                                   patch, selected ? KEColors::oveSidebarSelectionTextColor().color
                                                   : KEColors::oveSidebarInteraction().color)),
             .spacingAfter = 1});
    }
    const bool showsEye = enableUnbound && (!enabled || hovered || inputs.showingTouchMenu);
    if (showsEye) {
        titleLine.push_back({.component = KELayerRowEnabledButtonComponent::newWithModel(patch, enabled, selected)});
    }
    QWComponentSize titleSize;
    titleSize.width = QWRelativeDimension::percent(1);
    const auto titleRow = QWStackLayoutComponent::newWithView(
        {}, titleSize,
        {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Start},
        std::move(titleLine));

    // ---- Main column
    const auto inspector = KELayerPortInspectorComponent::newWithModel(
        patch, inputs.bindingsState, inputs.props, inputs.expandedLayerPortCategories, inputs.portsExpanded,
        inputs.showLiveValues, selected, KELayerPortInspectorStyleRow);
    const auto column = QWStackLayoutComponent::newWithView(
        {}, {},
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        {{.component = titleRow, .spacingBefore = 5, .spacingAfter = 2},
         {.component = inspector},
         {.component = QWComponent::newWithView({}, {}), .spacingAfter = 4 * m}});

    // ---- Content line
    std::vector<QWStackLayoutComponentChild> line;
    if (rowModel.hasMask()) {
        line.push_back({.component = QWInsetComponent::newWithInsets(
                            {p, p, p, 0}, mark("LayerMaskToIcon", control, square(previewSide)))});
    }
    QWComponentRef preview = KELayerPreviewHostComponent::newWithLayerModel(patch, context, true, 0, identifier, false);
    if (rowModel.isMask()) {
        const double side = 7 * m;
        QWComponentSize markSize = square(side);
        preview = QWOverlayLayoutComponent::newWithComponent(
            preview, QWInsetComponent::newWithInsets({kInfinity, kInfinity, -1, -1},
                                                     mark("LayerIsMaskOnly", control, markSize)));
    }
    line.push_back({.component = QWInsetComponent::newWithInsets({p, p, p, p}, preview),
                    .alignSelf = QWStackLayoutAlignSelf::Start});
    line.push_back({.component = column, .spacingBefore = 1, .spacingAfter = 8, .flexGrow = true, .flexShrink = true});
    if (inputs.portsExpanded) {
        QWComponentSize guideSize;
        guideSize.width = QWRelativeDimension::points(1);
        line.push_back({.component = QWStackLayoutComponent::newWithView(
                            {}, {},
                            {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start,
                             QWStackLayoutAlignItems::Stretch},
                            {{.component = plainView(hovered ? KEColors::oveSidebarBorderColor().color : kClear, guideSize),
                              .spacingBefore = 5.5,
                              .spacingAfter = 5.5,
                              .flexGrow = true}})});
        QWComponentSize arrowSize;
        arrowSize.width = QWRelativeDimension::points(30);
        line.push_back({.component = KEDisclosureArrowComponent::newWithPath(
                            KEStyle::trianglePath(), QWComponentAction::of<&KELayerRowComponent::toggleLayerRowExpansion>(),
                            M_PI, 0, 1,
                            QWQtColor(hovered ? KEColors::oveSidebarExpandPortsArrowColor().color : kClear), arrowSize)});
    }
    QWComponentSize lineSize;
    lineSize.minHeight = QWRelativeDimension::points(rowHeight);
    const auto content = QWStackLayoutComponent::newWithView(
        {}, lineSize,
        {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        std::move(line));

    QWComponentSize bottomSize;
    bottomSize.height = QWRelativeDimension::points(1);
    QWComponentSize stackSize;
    stackSize.width = inputs.dragging ? QWRelativeDimension::points(200) : QWRelativeDimension::percent(1);
    stackSize.minHeight = QWRelativeDimension::points(rowHeight);
    const auto stack = QWStackLayoutComponent::newWithView(
        {}, stackSize,
        {QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Stretch},
        {{.component = content}, {.component = plainView(KEColors::oveSidebarBorderColor().color, bottomSize)}});

    QWViewAttributeValueMap attributes;
    if (inputs.dragging) {
        attributes.set(QWViewAttribute("setBackgroundColor:"), KEColors::oveSidebarRowDraggingBackgroundColor().color);
    } else {
        attributes.set(QWViewAttribute("setBackgroundColor:"), background);
        const auto [click, clickValue] =
            QWComponentClickGestureAttribute(QWComponentGestureAction::of<&KELayerRowComponent::selectedLayerRow>());
        attributes.set(click, clickValue);
        const auto [doubleClick, doubleClickValue] = QWComponentGestureAttribute<KEDoubleClickGestureRecognizer>(
            {}, QWComponentGestureAction::of<&KELayerRowComponent::doubleClickedLayerRow>());
        attributes.set(doubleClick, doubleClickValue);
        const auto [rightClick, rightClickValue] = QWComponentGestureAttribute<RowRightClickRecognizer>(
            {}, QWComponentGestureAction::of<&KELayerRowComponent::rightClickedLayerRow>());
        attributes.set(rightClick, rightClickValue);
    }
    const auto [hover, hoverValue] = KETypedViewAttribute<KELayerRowView, bool>(
        "setShouldSendHoverEvents:", !inputs.dragging,
        [](KELayerRowView& view, const bool& send) { view.setShouldSendHoverEvents(send); });
    attributes.set(hover, hoverValue);

    auto row = std::make_shared<KELayerRowComponent>(
        QWComponentViewConfiguration{rowViewClass(), std::move(attributes)},
        QWInsetComponent::newWithInsets({0, indent, 0, 0}, stack));
    row->identifier_ = identifier;
    row->model_ = inputs.rowModel;
    row->enablePort_ = enablePort;
    row->manager_ = QWComponentContext<KEPortValuesManager>::get();
    row->indent_ = indent;
    row->showsEye_ = showsEye;
    row->showsTouch_ = showsTouch;
    row->enabled_ = enabled;
    row->selected_ = selected;
    row->dropTargetHighlight_ = inputs.dropTargetHighlight;
    row->editingTitle_ = editingTitle;
    return row;
}

std::shared_ptr<QWComponentController> KELayerRowComponent::newController() const {
    return std::make_shared<KELayerRowComponentController>();
}

void KELayerRowComponent::selectedLayerRow(const QWComponent&, QWGestureRecognizer& gesture) {
    if (gesture.state() == QWGestureRecognizerState::Ended) {
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowShouldSelect>(
            this, static_cast<const QWComponent*>(this), identifier_);
    }
}

void KELayerRowComponent::rightClickedLayerRow(const QWComponent&, QWGestureRecognizer& gesture) {
    if (gesture.state() == QWGestureRecognizerState::Ended && !editingTitle_) {
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowRightClicked>(
            this, static_cast<const QWComponent*>(this), identifier_, QCursor::pos());
    }
}

void KELayerRowComponent::doubleClickedLayerRow(const QWComponent&, QWGestureRecognizer& gesture) {
    if (gesture.state() == QWGestureRecognizerState::Ended) {
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowDoubleClicked>(
            this, static_cast<const QWComponent*>(this), identifier_);
    }
}

void KELayerRowComponent::doubleClickedLayerTitle(const QWComponent& sender, QWGestureRecognizer& gesture) {
    if (gesture.state() == QWGestureRecognizerState::Ended) {
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerTitleBeganEditing>(this, &sender, identifier_);
    }
}

void KELayerRowComponent::titleChangedText(const QWComponent&, const std::string& text) {
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerTitleChanged>(
        this, static_cast<const QWComponent*>(this), text, identifier_);
}

bool KELayerRowComponent::titleCommand(const QWComponent& sender, KETextCommand command) {
    if (command == KETextCommand::insertNewline) {
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerTitleEndedEditing>(this, &sender, identifier_);
        return true;
    }
    if (command == KETextCommand::cancelOperation) {
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerTitleCancelledEditing>(this, &sender,
                                                                                              identifier_);
        return true;
    }
    return false;
}

void KELayerRowComponent::toggleGroupExpansion(const QWComponent&) {
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowToggleGroupExpansion>(
        this, static_cast<const QWComponent*>(this), identifier_);
}

void KELayerRowComponent::toggleLayerRowExpansion(const QWComponent&) {
    const bool closeOther = !(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowTogglePorts>(
        this, static_cast<const QWComponent*>(this), identifier_, closeOther);
}

void KELayerRowComponent::layerRowViewHovered(bool hovered) const {
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowHovered>(this, hovered ? identifier_ : 0);
}

// ======== Controller

void KELayerRowComponentController::observe() {
    const auto row = std::dynamic_pointer_cast<const KELayerRowComponent>(component());
    const std::shared_ptr<KEPortValuesManager> manager = row ? row->manager() : nullptr;
    const std::uint64_t port = row && row->enablePort() ? row->enablePort()->identifier() : 0;
    const std::shared_ptr<KEPortValuesManager> previous = observed_.lock();
    if (previous == manager && observedPort_ == port) {
        return;
    }
    if (previous) {
        previous->removeObserver(*this);
    }
    observed_ = manager;
    observedPort_ = port;
    if (manager && port != 0) {
        manager->addObserver(*this, port, true);
    }
}

void KELayerRowComponentController::didMount() {
    QWComponentController::didMount();
    observe();
}

void KELayerRowComponentController::didRemount() {
    QWComponentController::didRemount();
    observe();
}

void KELayerRowComponentController::willUnmount() {
    QWComponentController::willUnmount();
    if (const std::shared_ptr<KEPortValuesManager> manager = observed_.lock()) {
        manager->removeObserver(*this);
    }
    observed_.reset();
    observedPort_ = 0;
}

void KELayerRowComponentController::setValue(const KEValueRef&, std::uint64_t) {}
