// The layer port inspector: the inputs of one layer grouped by category, one port row per shown input. It
// stands under a layer row (row style: only the bound inputs under plain titles while the row's ports are
// collapsed, every input in collapsible categories once they are open) and in the fixed inspector above
// the list (fixed style: always every input, rows indented).
//
// - KELayerPortInspectorComponent: the categories in name order (the unnamed one first), with space and
//   dividers between collapsible ones;
// - KELayerPortCategoryComponent: one collapsible category, its title row and, when open, its rows;
// - KELayerPortStackComponent: the rows of a list of ports, choosing which get one.
// Which categories are open is the expansion map of the edited patch; a click on a title asks the panel
// to toggle it. Main thread only.

#pragma once

#include "GraphCore/KEGraphProps.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortBindingsState.h"
#include "Values/KEPortFocusNavigation.h"

#include "Quiltwork/composite_component.h"

#include <cstdint>
#include <string>
#include <vector>

enum KELayerPortInspectorStyle : std::int32_t {
    KELayerPortInspectorStyleRow = 0,
    KELayerPortInspectorStyleFixed = 1,
};

using KELayerPortCategoryMap = KEPatchEditorData::PortCategoriesByLayer;

class KELayerPortInspectorComponent final : public kelvo::quiltwork::QWCompositeComponent,
                                            public KEPortValueContainer {
  public:
    static std::shared_ptr<const KELayerPortInspectorComponent>
    newWithModel(const KEPatchModelRef& model, const KEPortBindingsStateRef& bindingsState,
                 const KEGraphPropsRef& props, const KELayerPortCategoryMap* expandedLayerPortCategories,
                 bool showAllPorts, bool showLiveValues, bool layerSelected, KELayerPortInspectorStyle style);

    // The unnamed category always; a named one when the layer's set holds it. Both sides are compared
    // without leading and trailing white space.
    static bool categoryIsExpandedForLayer(std::uint64_t layer, const std::string& category,
                                           const KELayerPortCategoryMap* expansionMap);
    // The names in the order the inspector shows them.
    static std::vector<std::string> orderedCategories(const KEPatchModel::PortsByCategory& categories);

    std::uint64_t identifier() const { return identifier_; }
    std::uint64_t portValueContainerPatch() const override { return identifier_; }

    KELayerPortInspectorComponent(kelvo::quiltwork::QWComponentRef child, std::uint64_t identifier);

  private:
    std::uint64_t identifier_ = 0;
};

class KELayerPortCategoryComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    static std::shared_ptr<const KELayerPortCategoryComponent>
    newWithCategory(const std::string& category, bool expanded, const KEPatchModelRef& patch,
                    const KEPortList& ports, const KEPortBindingsStateRef& bindingsState, const KEGraphPropsRef& props,
                    bool showLiveValues, double portIndent, bool layerSelected);

    // Sends layerRowTogglePortCategory for this layer and category.
    void toggleCategoryExpansion(const kelvo::quiltwork::QWComponent& sender);
    void titleTapped(const kelvo::quiltwork::QWComponent& sender, kelvo::quiltwork::QWGestureRecognizer& gesture);

    std::uint64_t layerIdentifier() const { return layerIdentifier_; }
    const std::string& category() const { return category_; }

    explicit KELayerPortCategoryComponent(kelvo::quiltwork::QWComponentRef child);

  private:
    std::uint64_t layerIdentifier_ = 0;
    std::string category_;
};

class KELayerPortStackComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    static std::shared_ptr<const KELayerPortStackComponent>
    newWithPatch(const KEPatchModelRef& patch, const KEPortList& ports, const KEPortBindingsStateRef& bindingsState,
                 const KEGraphPropsRef& props, bool showAllPorts, bool showLiveValues, double portIndent,
                 bool layerSelected);

    // Whether a port with this binding gets a row.
    static bool portGetsRow(const KEPortBindingModelRef& binding, bool showAllPorts, bool showLiveValues,
                            std::uint64_t selectedCanvasState);

    explicit KELayerPortStackComponent(kelvo::quiltwork::QWComponentRef child);
};
