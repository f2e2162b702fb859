// The layer form of the vector editor: a vector input of a layer in the layer inspector, one group per
// shown component with its label, the badge of the combiners that drive it and a value slot hosting the
// port that holds that component's value for the selected canvas state.

#include "Values/KEVecValueComponent.h"

#include "Values/KEPortValueHostComponent.h"

#include "GraphCore/KEGraphProps.h"
#include "Model/KEPatchModel.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEStyle.h"

#include "Preferences/size_multiplier.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/stack_layout_component.h"

using namespace kelvo::quiltwork;

namespace {

KECombinerCountConstructor& combinerCountConstructor() {
    static KECombinerCountConstructor constructor = nullptr;
    return constructor;
}

// CityHash's Hash128to64: one 64-bit scope identifier per (layer input, component) pair.
std::uint64_t hash128to64(std::uint64_t high, std::uint64_t low) {
    constexpr std::uint64_t kMul = 0x9ddfea08eb382d69ULL;
    std::uint64_t a = (low ^ high) * kMul;
    a ^= (a >> 47);
    std::uint64_t b = (high ^ a) * kMul;
    b ^= (b >> 47);
    b *= kMul;
    return b;
}

// The stack that drives component `index` and the port whose value its slot shows.
struct ComponentSource {
    KECombinerStackRef stack;
    KEPortModelRef targetPort;
};

ComponentSource sourceOfComponent(const KEPortModelRef& layerPort, const KEPortBindingModelRef& binding,
                                  bool stacksUsed, std::uint64_t selectedState, std::size_t index) {
    if (!stacksUsed) {
        return {nullptr, layerPort};
    }
    KECombinerStackRef stack = binding->combinerStackForComponent(index);
    if (!stack) {
        const KEPortModelRef bindingInput = binding->targetPortForComponent(index);
        if (!bindingInput || !binding->bindingPatch()) {
            // A binding patch without an input for this component: the layer input's own value shows.
            return {nullptr, layerPort};
        }
        stack = KECombinerStack::emptyStackWithTargetPort(bindingInput, binding->bindingPatch());
    }
    KEPortModelRef target = stack ? stack->portToReadTopMostValueForState(selectedState) : nullptr;
    if (!target) {
        target = stack ? stack->targetPort() : layerPort;
    }
    return {stack, target ? target : layerPort};
}

} // namespace

KECombinerCountConstructor KESetCombinerCountConstructor(KECombinerCountConstructor constructor) {
    return std::exchange(combinerCountConstructor(), constructor);
}

std::shared_ptr<const KEVecValueSubvalueComponent> KEVecValueSubvalueComponent::newForLayerValuePort(
    const KEPortModelRef& port, std::uint64_t layerPortIdentifier, const KEPortBindingModelRef& bindingModel,
    const KEPortValueComponentStyling::Attributes& styleAttributes, std::uint64_t index) {
    // Every component of every input has a host, and so a controller, of its own across rebuilds.
    const std::uint64_t identifier = hash128to64(layerPortIdentifier, index);
    std::shared_ptr<const KEPortValueHostComponent> host =
        bindingModel
            ? KEPortValueHostComponent::newForLayerValuePort(port, identifier, bindingModel, styleAttributes)
            : KEPortValueHostComponent::newForUnboundLayerVectorSubport(port, identifier, index);
    return std::make_shared<const KEVecValueSubvalueComponent>(std::move(host), index);
}

std::shared_ptr<KEVecValueComponent>
KEVecValueComponent::newWithLayerPort(const KEPortModelRef& layerPort, const KEPortBindingModelRef& binding,
                                      std::uint64_t layerPatch, std::uint64_t selectedState,
                                      bool showLiveValues, const KEPortValueComponentStyling& styling) {
    if (!layerPort || !layerPort->typeInfo()) {
        return nullptr;
    }
    const KEVecValueSubComponents include = specialCaseType(*layerPort->typeInfo());
    QWComponentScope hostsScope(typeid(KEPortValueHostComponent), QWScopeIdentifier(layerPort->identifier()));
    QWComponentScope scope(typeid(KEVecValueComponent), {},
                           [] { return QWComponentState::make(KEVecValueComponent::initialState()); });
    const KEGraphPropsRef props = QWComponentContext<const KEGraphProps>::get();
    const bool stacksUsed = binding && !showLiveValues;
    const double multiplier = kelvo::preferences::KESizeMultiplier();

    std::vector<QWStackLayoutComponentChild> groups;
    for (const KEVecSubPort& shown : include) {
        const auto index = static_cast<std::uint64_t>(shown.subport);
        const ComponentSource source =
            sourceOfComponent(layerPort, binding, stacksUsed, selectedState, index);
        // The slot's host reads its path from the context: its editor addresses the target port's subport.
        QWComponentContext<const KEComponentIndexPath> path(KEComponentIndexPath::pathWithResponder(
            KEEditorResponder::LayerHierarchy, layerPatch, source.targetPort->identifier(), index, true));
        const KEConnectionDraggingTargetRef& drag = props ? props->dragTarget() : nullptr;
        const bool dragTarget = drag && drag->patch() == layerPatch &&
                                drag->port() == layerPort->identifier() && drag->component() == index;
        const bool legacy = source.stack && source.stack->isLegacyBinding();
        const KEPortValueComponentStyling::Attributes& attributes = legacy ? styling.bound : styling.normal;

        QWViewAttributeValueMap labelAttributes;
        KEAddValueLabelGesture(labelAttributes);
        const auto label = KEVecValueLabelComponent::newWithTextAttributes(
            KEValueFieldTextAttributes(shown.label, attributes, attributes.mainColor, true,
                                       QWLineBreakMode::WordWrapping),
            std::move(labelAttributes),
            KEValueFieldStyle(attributes, KEColors::oveNodePortValueEditingColor().color,
                              KEColors::oveNodePortValueEditingBackground().color),
            KEPortValueLocation::LayerInspector, index, {});

        QWComponentRef badge;
        if (const KECombinerCountConstructor makeBadge = combinerCountConstructor()) {
            QWViewAttributeValueMap badgeAttributes;
            const auto [click, clickValue] = QWComponentClickGestureAttribute(
                QWComponentGestureAction::of<&KECombinerCountActions::clickedCombinerCount>());
            badgeAttributes.set(click, clickValue);
            const KECombinerStackRef badgeStack = showLiveValues || legacy ? nullptr : source.stack;
            badge = makeBadge(std::move(badgeAttributes), badgeStack,
                              source.stack && source.stack->hasCombinerForState(selectedState), styling);
        }
        const auto slot = KEVecValueSubvalueComponent::newForLayerValuePort(
            source.targetPort, layerPort->identifier(), binding, attributes, index);

        QWComponentSize groupSize;
        groupSize.height = QWRelativeDimension::points(17 * multiplier);
        const auto group = QWStackLayoutComponent::newWithView(
            layerDraggingTargetView(dragTarget), groupSize,
            {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start,
             QWStackLayoutAlignItems::Stretch},
            {{.component = label, .flexShrink = true},
             {.component = badge, .spacingAfter = KEStyle::spacingBetweenSubportPortLabelAndValue()},
             {.component = slot, .spacingAfter = 10, .flexGrow = true}});
        groups.push_back({.component = group, .flexGrow = true});
    }
    const auto content = QWStackLayoutComponent::newWithView({}, {},
                                                             {QWStackLayoutDirection::Horizontal, 0,
                                                              QWStackLayoutJustifyContent::Start,
                                                              QWStackLayoutAlignItems::Stretch},
                                                             std::move(groups));
    // The slots' hosts take focus, not the form.
    auto form = newWithComponent<KEVecValueComponent>(content, KEVecValueSubComponents{},
                                                      KEPortValueLocation::PatchNode, false);
    if (form) {
        form->setBindingModel(binding);
        form->setPort(layerPort);
        form->setPath(KEComponentIndexPath::pathWithResponder(KEEditorResponder::LayerHierarchy, layerPatch,
                                                              layerPort->identifier(), KENotFound, true));
    }
    return form;
}
