// The layer port inspector.

#include "LayerHierarchy/Components/KELayerPortInspectorComponent.h"

#include "LayerHierarchy/Components/KEDisclosureArrowComponent.h"
#include "LayerHierarchy/Components/KELayerPortComponent.h"
#include "LayerHierarchy/KELayerHierarchyComponentResponder.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEStringUtilities.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEPopoverDivider.h"
#include "SharedViews/KEStyle.h"

#include "Preferences/size_multiplier.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/responder.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <algorithm>

using namespace kelvo::quiltwork;
using kelvo::preferences::KESizeMultiplier;

namespace {

constexpr QWStackLayoutStyle kColumn{QWStackLayoutDirection::Vertical, 0, QWStackLayoutJustifyContent::Start,
                                     QWStackLayoutAlignItems::Stretch};

std::uint64_t selectedStateOf(const KEGraphPropsRef& props) {
    return props && props->focus() ? props->focus()->selectedCanvasState().value_or(0) : 0;
}

QWComponentRef categoryLabel(const std::string& name, const QWColor& color, QWViewAttributeValueMap attributes) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = name;
    attrs.font = KEFonts::oveLayerPortFont();
    attrs.color = color;
    attrs.lineBreakMode = QWLineBreakMode::TruncatingTail;
    return QWMTextLabelComponent::newWithTextAttributes(attrs, std::move(attributes), {});
}

// The component with space above and below it, and the full-width divider under that space when asked.
QWComponentRef spaced(QWComponentRef component, double before, double after, bool withDivider) {
    return QWStackLayoutComponent::newWithView(
        {}, {}, kColumn,
        {{.component = std::move(component), .spacingBefore = before, .spacingAfter = after},
         {.component = withDivider ? KEFullContentPopoverDivider(QWStackLayoutDirection::Vertical) : nullptr}});
}

} // namespace

// ======== Inspector

KELayerPortInspectorComponent::KELayerPortInspectorComponent(QWComponentRef child, std::uint64_t identifier)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)), identifier_(identifier) {}

bool KELayerPortInspectorComponent::categoryIsExpandedForLayer(std::uint64_t layer, const std::string& category,
                                                               const KELayerPortCategoryMap* expansionMap) {
    const std::string_view name = KETrimWhitespaceAndNewlines(category);
    if (name.empty()) {
        return true;
    }
    if (expansionMap == nullptr) {
        return false;
    }
    const auto found = expansionMap->find(layer);
    if (found == expansionMap->end()) {
        return false;
    }
    return std::any_of(found->second.begin(), found->second.end(),
                       [&](const std::string& stored) { return KETrimWhitespaceAndNewlines(stored) == name; });
}

std::vector<std::string> KELayerPortInspectorComponent::orderedCategories(const KEPatchModel::PortsByCategory& categories) {
    std::vector<std::string> names;
    for (const auto& [name, ports] : categories) {
        if (!ports.empty()) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<const KELayerPortInspectorComponent>
KELayerPortInspectorComponent::newWithModel(const KEPatchModelRef& model, const KEPortBindingsStateRef& bindingsState,
                                            const KEGraphPropsRef& props,
                                            const KELayerPortCategoryMap* expandedLayerPortCategories,
                                            bool showAllPorts, bool showLiveValues, bool layerSelected,
                                            KELayerPortInspectorStyle style) {
    const std::uint64_t layer = model ? model->identifier() : 0;
    std::vector<QWStackLayoutComponentChild> pieces;
    if (model) {
        const auto bound = [&](const KEPortModel& port) {
            return showAllPorts ||
                   (bindingsState && bindingsState->bindingForLayerPort(port.identifier(), layer) != nullptr);
        };
        const KEPatchModel::PortsByCategory categories = model->categorizedInputPortsPassingTest(bound);
        const std::vector<std::string> names = orderedCategories(categories);
        const double m = KESizeMultiplier();
        const double indent = style == KELayerPortInspectorStyleFixed ? 16 * m : 0;
        for (std::size_t n = 0; n < names.size(); ++n) {
            const std::string& name = names[n];
            const KEPortList& ports = categories.at(name);
            if (showAllPorts) {
                const bool expanded = categoryIsExpandedForLayer(layer, name, expandedLayerPortCategories);
                pieces.push_back({.component = spaced(KELayerPortCategoryComponent::newWithCategory(
                                                          name, expanded, model, ports, bindingsState, props,
                                                          showLiveValues, indent, layerSelected),
                                                      n == 0 ? 0 : 6 * m, 6 * m, n + 1 < names.size())});
            } else {
                QWComponentRef title;
                if (!name.empty()) {
                    title = categoryLabel(name,
                                          layerSelected ? KEColors::oveSidebarSelectionCategoryColor().color
                                                        : KEColors::oveSidebarCategoryColor().color,
                                          {});
                }
                pieces.push_back({.component = spaced(QWStackLayoutComponent::newWithView(
                                                          {}, {}, kColumn,
                                                          {{.component = title},
                                                           {.component = KELayerPortStackComponent::newWithPatch(
                                                                model, ports, bindingsState, props, false,
                                                                showLiveValues, indent, layerSelected)}}),
                                                      0, 0, false)});
            }
        }
    }
    return std::make_shared<KELayerPortInspectorComponent>(
        QWStackLayoutComponent::newWithView({}, {}, kColumn, std::move(pieces)), layer);
}

// ======== Collapsible category

KELayerPortCategoryComponent::KELayerPortCategoryComponent(QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}

std::shared_ptr<const KELayerPortCategoryComponent>
KELayerPortCategoryComponent::newWithCategory(const std::string& category, bool expanded, const KEPatchModelRef& patch,
                                              const KEPortList& ports, const KEPortBindingsStateRef& bindingsState,
                                              const KEGraphPropsRef& props, bool showLiveValues, double portIndent,
                                              bool layerSelected) {
    const double m = KESizeMultiplier();
    QWComponentRef titleRow;
    if (!category.empty()) {
        QWComponentSize arrowSize;
        arrowSize.width = QWRelativeDimension::points(15 * m);
        arrowSize.height = QWRelativeDimension::points(17 * m);
        const auto arrow = KEDisclosureArrowComponent::newWithPath(
            KEStyle::disclosureTrianglePath(),
            QWComponentAction::of<&KELayerPortCategoryComponent::toggleCategoryExpansion>(), 3 * M_PI / 2, M_PI,
            expanded ? 1 : 0, QWQtColor(KEColors::oveSidebarCategoryColor().color), arrowSize);
        titleRow = QWStackLayoutComponent::newWithView(
            {}, {},
            {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Center},
            {{.component = arrow, .spacingBefore = -3 * m, .spacingAfter = 1 * m},
             {.component = categoryLabel(category, KEColors::oveSidebarCategoryColor().color,
                                         {QWComponentClickGestureAttribute(QWComponentGestureAction::of<
                                                                           &KELayerPortCategoryComponent::titleTapped>())}),
              .flexGrow = true}});
    }
    const auto body = QWStackLayoutComponent::newWithView(
        {}, {}, kColumn,
        {{.component = titleRow, .spacingAfter = expanded ? 4 * m : 0},
         {.component = expanded ? KELayerPortStackComponent::newWithPatch(patch, ports, bindingsState, props, true,
                                                                          showLiveValues, portIndent, layerSelected)
                                : nullptr}});
    auto component = std::make_shared<KELayerPortCategoryComponent>(body);
    component->layerIdentifier_ = patch ? patch->identifier() : 0;
    component->category_ = category;
    return component;
}

void KELayerPortCategoryComponent::toggleCategoryExpansion(const QWComponent& sender) {
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerRowTogglePortCategory>(this, &sender,
                                                                                          layerIdentifier_, category_);
}

void KELayerPortCategoryComponent::titleTapped(const QWComponent& sender, QWGestureRecognizer& gesture) {
    if (gesture.state() == QWGestureRecognizerState::Ended) {
        toggleCategoryExpansion(sender);
    }
}

// ======== Port stack

KELayerPortStackComponent::KELayerPortStackComponent(QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}

bool KELayerPortStackComponent::portGetsRow(const KEPortBindingModelRef& binding, bool showAllPorts,
                                            bool showLiveValues, std::uint64_t selectedCanvasState) {
    if (!binding) {
        return showAllPorts;
    }
    if (!binding->isBoundToEntirePort() || showAllPorts) {
        return true;
    }
    if (showLiveValues) {
        return false;
    }
    const KECombinerStackRef stack = binding->entirePortCombinerStack();
    return stack && stack->hasCombinerForState(selectedCanvasState);
}

std::shared_ptr<const KELayerPortStackComponent>
KELayerPortStackComponent::newWithPatch(const KEPatchModelRef& patch, const KEPortList& ports,
                                        const KEPortBindingsStateRef& bindingsState, const KEGraphPropsRef& props,
                                        bool showAllPorts, bool showLiveValues, double portIndent, bool layerSelected) {
    const std::uint64_t state = selectedStateOf(props);
    std::vector<QWStackLayoutComponentChild> rows;
    for (const KEPortModelRef& port : ports) {
        const KEPortBindingModelRef binding =
            bindingsState ? bindingsState->bindingForLayerPort(port->identifier(), patch->identifier()) : nullptr;
        if (!portGetsRow(binding, showAllPorts, showLiveValues, state)) {
            continue;
        }
        rows.push_back({.component = QWInsetComponent::newWithInsets(
                            {0, portIndent, 0, 0},
                            KELayerPortComponent::newWithLayerPort(port, patch, layerSelected, binding, state,
                                                                   showLiveValues, patch->identifier()))});
    }
    return std::make_shared<KELayerPortStackComponent>(QWStackLayoutComponent::newWithView({}, {}, kColumn, std::move(rows)));
}
