// The layer port row.

#include "LayerHierarchy/Components/KELayerPortComponent.h"

#include "LayerHierarchy/KELayerHierarchyComponentResponder.h"
#include "LayerHierarchy/Components/KECombinerCount.h"

#include "GraphCore/KEConnectionDraggingTarget.h"
#include "GraphCore/KEGraphProps.h"
#include "Model/KEEditorFocus.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEEditableTextComponent.h"
#include "SharedViews/KEFonts.h"
#include "Values/KELayerPortConnectionDraggingTargetView.h"
#include "Values/KEPortValueComponentStyling.h"
#include "Values/KEPortValueEditorClass.h"
#include "Values/KEPortValueHostComponent.h"

#include "Outcome/KELog.h"
#include "Preferences/size_multiplier.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/responder.h"
#include "Quiltwork/stack_layout_component.h"

using namespace kelvo::quiltwork;
using kelvo::preferences::KESizeMultiplier;

namespace {

QWComponentRef nameLabel(const std::string& name, const KEThemeColor* color, KEEditableTextComponentStyle style) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = name;
    attrs.font = KEFonts::oveLayerPortFont();
    attrs.alignment = QWTextAlignment::Left;
    if (color != nullptr) {
        attrs.color = color->color;
    }
    attrs.lineBreakMode = QWLineBreakMode::TruncatingTail;
    QWComponentSize size;
    size.width = QWRelativeDimension::percent(0.3);
    size.height = QWRelativeDimension::points(17 * KESizeMultiplier());
    return KEEditableTextComponent::newWithTextAttributes(
        attrs,
        {QWComponentClickGestureAttribute(QWComponentGestureAction::of<&KELayerPortComponent::tappedPortLabel>())},
        style, std::string("layer-port-label"), true, false, false, false, {}, {}, size);
}

} // namespace

KELayerPortComponent::KELayerPortComponent(QWComponentViewConfiguration view, QWComponentRef child)
    : QWCompositeComponent(std::move(view), std::move(child)) {}

std::shared_ptr<const KELayerPortComponent>
KELayerPortComponent::newWithLayerPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch, bool layerSelected,
                                       const KEPortBindingModelRef& bindingModel, std::uint64_t selectedCanvasState,
                                       bool showLiveValues, std::uint64_t /*parent*/) {
    if (!port || port->isHidden() || !layerPatch) {
        return nullptr;
    }
    // The children's state and controllers follow the input from build to build.
    QWComponentScope scope(typeid(KELayerPortComponent), port->identifier());
    const KEPortValueEditorClass* editorClass = KEPortValueHostComponent::componentClassToRenderPort(*port);
    const bool perComponent = !bindingModel || !bindingModel->isBoundToEntirePort();
    if (perComponent && editorClass != nullptr && editorClass->kind == KEPortValueEditorKind::Vec) {
        return newWithLayerVectorPort(port, layerPatch, bindingModel, selectedCanvasState, layerSelected,
                                      showLiveValues);
    }
    // A binding per component has no whole-port stack: the input stands on an empty stack of its own.
    KECombinerStackRef stack = bindingModel && bindingModel->isBoundToEntirePort()
                                   ? bindingModel->entirePortCombinerStack()
                                   : nullptr;
    if (!stack) {
        stack = KECombinerStack::emptyStackWithTargetPort(port, layerPatch);
    }
    return newWithSingleStack(stack, layerPatch, bindingModel, selectedCanvasState, layerSelected, showLiveValues);
}

std::shared_ptr<const KELayerPortComponent>
KELayerPortComponent::newWithLayerVectorPort(const KEPortModelRef& port, const KEPatchModelRef& layerPatch,
                                             const KEPortBindingModelRef& bindingModel,
                                             std::uint64_t selectedCanvasState, bool layerSelected,
                                             bool showLiveValues) {
    const KEPortValueComponentStyling styling =
        getStyling(layerSelected, true, KEPortValueLocation::LayerInspector, KEPatchColorDefault);
    const auto editor = KEVecValueComponent::newWithLayerPort(port, bindingModel, layerPatch->identifier(),
                                                              selectedCanvasState, showLiveValues, styling);
    const auto line = QWStackLayoutComponent::newWithView(
        {}, {},
        {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Start},
        {{.component = nameLabel(port->name(), styling.normal.mainColor, {}),
          .spacingAfter = 3 * KESizeMultiplier()},
         {.component = editor, .flexGrow = true, .flexShrink = true}});
    auto row = std::make_shared<KELayerPortComponent>(QWComponentViewConfiguration::none(), line);
    row->layerPort_ = port;
    row->layerPatch_ = layerPatch;
    row->bindingModel_ = bindingModel;
    row->selectedCanvasState_ = selectedCanvasState;
    row->path_ = KEComponentIndexPath::pathWithResponder(KEEditorResponder::LayerHierarchy, layerPatch->identifier(),
                                                         port->identifier(), KENotFound, true);
    return row;
}

std::shared_ptr<const KELayerPortComponent>
KELayerPortComponent::newWithSingleStack(const KECombinerStackRef& stack, const KEPatchModelRef& layerPatch,
                                         const KEPortBindingModelRef& bindingModel, std::uint64_t selectedCanvasState,
                                         bool layerSelected, bool showLiveValues) {
    const KEPortModelRef& target = stack->targetPort();
    if (!target) {
        return nullptr;
    }
    const KEPortModelRef read = showLiveValues ? nullptr : stack->portToReadTopMostValueForState(selectedCanvasState);
    const KEPortModelRef shown = read ? read : target;
    const std::uint64_t pathPort = stack->isLegacyBinding() ? target->identifier() : shown->identifier();
    const KEComponentIndexPathRef path = KEComponentIndexPath::pathWithResponder(
        KEEditorResponder::LayerHierarchy, layerPatch->identifier(), pathPort, KENotFound, true);
    const bool driven =
        stack->isLegacyBinding() || stack->valuePortHasIncomingConnectionForState(selectedCanvasState);
    const KEPortValueComponentStyling styling =
        getStyling(layerSelected, true, KEPortValueLocation::LayerInspector, KEPatchColorDefault);
    const KEPortValueComponentStyling::Attributes& attributes = driven ? styling.bound : styling.normal;

    const KEGraphPropsRef props = QWComponentContext<const KEGraphProps>::get();
    const KEConnectionDraggingTargetRef drag = props ? props->dragTarget() : nullptr;
    const bool dragTarget = drag && drag->responder() == KEEditorResponder::LayerHierarchy &&
                            drag->patch() == layerPatch->identifier() && drag->port() == shown->identifier() &&
                            drag->component() == KENotFound;

    KEEditableTextComponentStyle labelStyle;
    const auto colorOf = [](const KEThemeColor* color) {
        return color != nullptr ? std::optional<QWColor>(color->color) : std::nullopt;
    };
    labelStyle.hoverBackgroundColor = driven ? std::optional<QWColor>(QWColor{0, 0, 0, 0}) : colorOf(attributes.hoverBackground);
    labelStyle.hoverForegroundColor = driven ? colorOf(attributes.mainColor) : colorOf(attributes.hoverForeground);
    labelStyle.editingForegroundColor = QWColor{0, 0, 0, 1};
    labelStyle.editingBackgroundColor = QWColor{1, 1, 1, 1};

    QWComponentRef editor;
    {
        QWComponentContext<const KEComponentIndexPath> context(path);
        editor = KEPortValueHostComponent::newForLayerValuePort(shown, target->identifier(), nullptr, attributes);
    }
    // The badge of a chain of combiners; none with live values or a legacy binding.
    QWViewAttributeValueMap badgeAttributes;
    const auto [click, clickValue] = QWComponentClickGestureAttribute(
        QWComponentGestureAction::of<&KECombinerCountActions::clickedCombinerCount>());
    badgeAttributes.set(click, clickValue);
    const QWComponentRef badge = KECombinerCountComponent::newWithView(
        std::move(badgeAttributes), showLiveValues || stack->isLegacyBinding() ? nullptr : stack,
        stack->hasCombinerForState(selectedCanvasState), styling, {});

    const double m = KESizeMultiplier();
    QWComponentSize lineSize;
    lineSize.width = QWRelativeDimension::percent(1);
    lineSize.height = QWRelativeDimension::points(17 * m);
    const auto line = QWStackLayoutComponent::newWithView(
        {}, lineSize,
        {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Center},
        {{.component = nameLabel(target->name(), attributes.mainColor, labelStyle), .spacingAfter = 3 * m},
         {.component = badge, .spacingAfter = 3 * m},
         {.component = editor, .flexGrow = true, .flexShrink = true}});
    auto row = std::make_shared<KELayerPortComponent>(
        QWComponentViewConfiguration{
            KELayerPortConnectionDraggingTargetView::viewClass(),
            {KELayerPortConnectionDraggingTargetView::isConnectionDraggingTargetAttribute(dragTarget),
             QWComponentClickGestureAttribute(QWComponentGestureAction::of<&KELayerPortComponent::tappedPort>())}},
        line);
    row->path_ = path;
    row->selectedCanvasState_ = selectedCanvasState;
    row->representedPort_ = shown;
    row->layerPort_ = target;
    row->bindingModel_ = bindingModel;
    row->layerPatch_ = layerPatch;
    row->stack_ = stack;
    row->driven_ = driven;
    row->dragTarget_ = dragTarget;
    return row;
}

KEComponentIndexPathRef KELayerPortComponent::path() const {
    return KEComponentIndexPath::pathWithResponder(KEEditorResponder::LayerHierarchy,
                                                   layerPatch_ ? layerPatch_->identifier() : 0, identifier(),
                                                   KENotFound, true);
}

void KELayerPortComponent::tappedPortLabel(const QWComponent&, QWGestureRecognizer& gesture) {
    if (gesture.state() != QWGestureRecognizerState::Ended) {
        return;
    }
    QWComponentActionSend<&KELayerPortBindingActions::layerShouldAddPortBinding>(
        this, static_cast<const QWComponent*>(this), path_->patch(), path_->port());
}

void KELayerPortComponent::tappedPort(const QWComponent&, QWGestureRecognizer& gesture) {
    if (gesture.state() != QWGestureRecognizerState::Ended || !bindingModel_ || !bindingModel_->isBoundToEntirePort()) {
        return;
    }
    const KECombinerStackRef whole = bindingModel_->entirePortCombinerStack();
    if (whole && whole->valuePortHasIncomingConnectionForState(selectedCanvasState_)) {
        QWComponentActionSend<&KELayerPortBindingActions::layerShouldAddPortBinding>(
            this, static_cast<const QWComponent*>(this), path_->patch(), path_->port());
    }
}

void KELayerPortComponent::clickedCombinerCount(const QWComponent& sender, QWGestureRecognizer& gesture) {
    if (gesture.state() != QWGestureRecognizerState::Ended) {
        return;
    }
    // The badge names its stack (a vector row has one per component) and anchors the popover.
    const auto* badge = dynamic_cast<const KECombinerCountComponent*>(&sender);
    QWComponentActionSend<&KELayerHierarchyComponentResponder::showCombinerPopover>(
        this, badge != nullptr ? &sender : static_cast<const QWComponent*>(this), badge != nullptr ? badge->stack() : stack_,
        path_->patch());
}

void KELayerPortComponent::valueComponentChanged(const QWComponent* sender, const KEValueRef& value,
                                                 std::uint64_t patch, std::uint64_t port) {
    if (patch != path_->patch() || !value) {
        return;
    }
    const auto* editor = dynamic_cast<const KEPortValueDynamicComponent*>(sender);
    const KEComponentIndexPathRef editorPath = editor != nullptr ? editor->path() : nullptr;
    if (editorPath && editorPath->subport() != KENotFound) {
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerPortChangedComponentValue>(
            this, static_cast<const QWComponent*>(this), sender, KEValueRef(), value->floatValue(), bindingModel_,
            patch, port, editorPath->subport());
        return;
    }
    KECombinerStackRef stack = bindingModel_ && bindingModel_->isBoundToEntirePort()
                                   ? bindingModel_->entirePortCombinerStack()
                                   : nullptr;
    if (!stack) {
        stack = KECombinerStack::emptyStackWithTargetPort(layerPort_, layerPatch_);
    }
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerPortChangedValue>(
        this, static_cast<const QWComponent*>(this), sender, value, bindingModel_, stack, patch, port);
}

void KELayerPortComponent::valueComponentChangedComponent(const QWComponent* sender, double componentValue,
                                                          const KEValueRef& /*value*/, std::uint64_t patch,
                                                          std::uint64_t port, std::uint64_t componentIndex) {
    if (patch != path_->patch()) {
        return;
    }
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerPortChangedComponentValue>(
        this, static_cast<const QWComponent*>(this), sender, KEValueRef(), componentValue, bindingModel_, patch, port,
        componentIndex);
}

// The other reports go on up unchanged.
void KELayerPortComponent::valueDidBeginEditing(const QWComponent* sender, std::uint64_t patch, std::uint64_t port) {
    QWComponentActionSend<&KEPortValueComponentResponder::valueDidBeginEditing>(this, sender, patch, port);
}

void KELayerPortComponent::valueDidBeginEditingSubport(const QWComponent* sender, std::uint64_t patch,
                                                       std::uint64_t port, std::uint64_t subport) {
    QWComponentActionSend<&KEPortValueComponentResponder::valueDidBeginEditingSubport>(this, sender, patch, port,
                                                                                       subport);
}

void KELayerPortComponent::valueShouldEndEditing(const QWComponent* sender, std::uint64_t patch, std::uint64_t port) {
    QWComponentActionSend<&KEPortValueComponentResponder::valueShouldEndEditing>(this, sender, patch, port);
}

void KELayerPortComponent::valueShouldSelectNextPortInDirection(const QWComponent* sender, bool forward,
                                                                std::uint64_t patch, std::uint64_t port) {
    QWComponentActionSend<&KEPortValueComponentResponder::valueShouldSelectNextPortInDirection>(this, sender, forward,
                                                                                                patch, port);
}

void KELayerPortComponent::valueDidBeginScrubbing(const QWComponent* sender, std::uint64_t patch, std::uint64_t port) {
    QWComponentActionSend<&KEPortValueComponentResponder::valueDidBeginScrubbing>(this, sender, patch, port);
}

void KELayerPortComponent::valueDidEndScrubbing(const QWComponent* sender, std::uint64_t patch, std::uint64_t port) {
    QWComponentActionSend<&KEPortValueComponentResponder::valueDidEndScrubbing>(this, sender, patch, port);
}

void KELayerPortComponent::valueDidTapLabel(const QWComponent* sender, std::uint64_t patch, std::uint64_t port,
                                            std::int64_t index) {
    QWComponentActionSend<&KEPortValueComponentResponder::valueDidTapLabel>(this, sender, patch, port, index);
}
