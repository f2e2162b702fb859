// KELayerHierarchyComponent: the list of layer rows, top to bottom in the order of the row models (the
// first, the root row of the edited patch, is not shown). It hands the port editors inside the rows their
// shared objects through the component context and marks the rows that a proposed drop would fill.
// Main thread only.

#pragma once

#include "LayerHierarchy/Components/KELayerRowComponent.h"
#include "LayerHierarchy/KELayerDropInfo.h"

#include "Values/KEValueFormatter.h"

#include <set>

struct KELayerHierarchyListInputs {
    KELayerRowList rowModels; // root row first
    KEGraphPropsRef props;
    std::shared_ptr<KEPortValuesManager> portValuesManager;
    KEPortBindingsStateRef bindingsState;
    bool showLiveValues = false;
    std::set<std::uint64_t> expandedPorts;
    std::set<std::uint64_t> expandedLayerGroups;
    const KELayerPortCategoryMap* expandedLayerPortCategories = nullptr;
    std::set<std::uint64_t> inspectedLayers;
    KELayerDropInfo proposedDrop = KELayerDropInfo::none();
    bool dragReordering = false;
    KEValueFormatterRef valueFormatter;
    std::uint64_t touchMenuLayerIdentifier = 0;
};

class KELayerHierarchyComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    // None without rows, props or manager.
    static std::shared_ptr<const KELayerHierarchyComponent> newWithInputs(const KELayerHierarchyListInputs& inputs);

    // 1 when the row's layer is the drop's parent, else 2 when it is the drop's mask, else 0.
    static std::int64_t dropTargetHighlightFor(std::uint64_t layer, const KELayerDropInfo& drop);

    explicit KELayerHierarchyComponent(kelvo::quiltwork::QWComponentRef child);
};
