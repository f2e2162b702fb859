// The live values or state picker.

#include "LayerHierarchy/Components/KELiveValuesOrStatePickerComponent.h"

#include "LayerHierarchy/KELayerHierarchyComponentResponder.h"

#include "Model/KEEditorFocus.h"
#include "Model/KELocalization.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"

#include "Paneware/KEView.h"

#include "Quiltwork/memoizer.h"
#include "Quiltwork/responder.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include <QString>

using namespace kelvo::quiltwork;

namespace {

std::string formatted(const char* format, const std::string& argument) {
    return QString::fromUtf8(format).arg(QString::fromStdString(argument)).toStdString();
}

// The states compare element by element, each by identity or by value.
struct StatesKey {
    std::vector<KECanvasStateModelRef> states;
    bool operator==(const StatesKey& other) const {
        return states.size() == other.states.size() &&
               std::equal(states.begin(), states.end(), other.states.begin(), [](const auto& a, const auto& b) {
                   return KECanvasStateModel::isEqual(a, b);
               });
    }
};

const QWViewClass& barViewClass() {
    static const QWViewClass viewClass("KEView", [] { return new KEView; });
    return viewClass;
}

} // namespace

KELiveValuesOrStatePickerComponent::KELiveValuesOrStatePickerComponent(QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}

std::vector<KEDropdownComponentItem>
KELiveValuesOrStatePickerComponent::menuItems(const std::vector<KECanvasStateModelRef>& canvasStates) {
    std::vector<KEDropdownComponentItem> items;
    items.push_back({.title = KELocalizedString("\u2726 Live Values")});
    items.push_back({});
    items.push_back({.title = formatted("\u25cb %1", KELocalizedString("Start State")),
                     .representedObject = std::uint64_t{0}});
    for (const KECanvasStateModelRef& state : canvasStates) {
        if (state) {
            items.push_back({.title = formatted("\u25cf %1", state->name()), .representedObject = state->identifier()});
        }
    }
    return items;
}

std::uint64_t KELiveValuesOrStatePickerComponent::selectionIndex(bool showLiveValues, std::uint64_t selectedCanvasState,
                                                                 const std::vector<KECanvasStateModelRef>& canvasStates) {
    if (showLiveValues) {
        return 0;
    }
    std::uint64_t found = KENotFound;
    std::uint64_t index = 3;
    for (const KECanvasStateModelRef& state : canvasStates) {
        if (!state) {
            continue;
        }
        if (state->identifier() == selectedCanvasState) {
            found = index;
        }
        ++index;
    }
    if (found != KENotFound) {
        return found;
    }
    return selectedCanvasState == 0 ? 2 : KENotFound;
}

std::string KELiveValuesOrStatePickerComponent::caption(bool showLiveValues) {
    return KELocalizedString(showLiveValues ? "Viewing" : "Editing");
}

std::shared_ptr<const KELiveValuesOrStatePickerComponent>
KELiveValuesOrStatePickerComponent::newWithShowLiveValues(bool showLiveValues, std::uint64_t selectedCanvasState,
                                                          const std::vector<KECanvasStateModelRef>& canvasStates) {
    if (canvasStates.empty()) {
        return nullptr;
    }
    return QWMemoize(std::make_tuple(showLiveValues, selectedCanvasState, StatesKey{canvasStates}), [&] {
        const QWFont font = KEFonts::oveLayerLiveValuesOrStateFont();
        const QWColor foreground = KEColors::oveSidebarLiveValuesOrStateBarForegroundColor().color;
        const double height = 1.5 * font.pointSize;

        QWMTextLabelComponentAttrs captionAttrs;
        captionAttrs.text = caption(showLiveValues);
        captionAttrs.color = foreground;
        QWComponentSize captionSize;
        captionSize.height = QWRelativeDimension::points(height);
        const auto captionLabel = QWMTextLabelComponent::newWithTextAttributes(captionAttrs, {}, captionSize);

        QWMTextLabelComponentAttrs dropdownAttrs;
        dropdownAttrs.font = font;
        dropdownAttrs.color = foreground;
        KEEditableTextComponentStyle style;
        style.hoverBackgroundColor = KEColors::oveSidebarLiveValuesOrStateBarHoverBackgroundColor().color;
        QWComponentSize dropdownSize;
        dropdownSize.height = QWRelativeDimension::points(height - 3);
        const auto dropdown = KEDropdownComponent::newWithView(
            {}, dropdownAttrs, style, menuItems(canvasStates),
            selectionIndex(showLiveValues, selectedCanvasState, canvasStates),
            KEDropdownAction::of<&KELiveValuesOrStatePickerActions::stateDropdownPickedItem>(), true, false,
            KEDropdownViewSizing::SelectedItem, dropdownSize);

        QWComponentSize barSize;
        barSize.height = QWRelativeDimension::points(kBarHeight);
        const auto bar = QWStackLayoutComponent::newWithView(
            {barViewClass(),
             {{QWViewAttribute("setBackgroundColor:"),
               KEColors::oveSidebarLiveValuesOrStateBarBackgroundColor().color}}},
            barSize,
            {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Start, QWStackLayoutAlignItems::Center},
            {{.component = captionLabel, .spacingBefore = 10, .spacingAfter = 2}, {.component = dropdown}});
        return std::make_shared<const KELiveValuesOrStatePickerComponent>(bar);
    });
}

void KELiveValuesOrStatePickerComponent::stateDropdownPickedItem(const QWComponent&, const std::any& item) const {
    const QWComponent* self = this;
    if (const auto* state = std::any_cast<std::uint64_t>(&item)) {
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerHierarchySwitchToState>(this, self, *state);
        QWComponentActionSend<&KELayerHierarchyComponentResponder::layerHierarchyChangedShowLiveValues>(this, self,
                                                                                                         false);
        return;
    }
    QWComponentActionSend<&KELayerHierarchyComponentResponder::layerHierarchyChangedShowLiveValues>(this, self, true);
}
