// KELayerHierarchyComponent: the list of layer rows, top to bottom in the order of the row models (the
// first, the root row of the edited patch, is not shown). It hands the port editors inside the rows their
// shared objects through the component context and marks the rows that a proposed drop would fill.
// Main thread only.

#pragma once

#include "LayerHierarchy/Components/KELayerRowComponent.h"
#include "LayerHierarchy/KELayerDropInfo.h"

#include "Values/KEValueFormatter.h"

#include <optional>
#include <set>
#include <unordered_map>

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
    // The part of the list that shows in its scroll view (top and bottom, list coordinates); none: all of
    // it. Only the rows that reach into it, give or take a margin, are in the layout and so mounted.
    std::optional<std::pair<double, double>> visibleRange;
};

// The rows one below the other at the list's width, as a vertical stack would place them, with only those
// near the visible range in the layout: the list keeps its full height, so the scroll view scrolls as far,
// while the rows far out of sight cost no widgets.
class KELayerListStackComponent final : public kelvo::quiltwork::QWComponent {
  public:
    struct Child {
        kelvo::quiltwork::QWComponentRef component;
        double spacingAfter = 0;
        // How many layer rows the child stands for: 1 for a row, the count for a space of unbuilt rows,
        // 0 for the drop indicator.
        std::size_t rows = 0;
    };
    // How far beyond the visible range rows stay mounted, in points.
    static constexpr double kMountMargin = 200;

    KELayerListStackComponent(kelvo::quiltwork::QWComponentViewConfiguration view, std::vector<Child> children,
                              std::optional<std::pair<double, double>> visibleRange);

    using QWComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize) const override;

    // The index among all the list's rows of the first row the child stands for; none for a component
    // that is not one of the list's children. Rows out of sight are not laid out, so a row's place in the
    // layout is not its index.
    std::optional<std::size_t> rowIndexOfChild(const kelvo::quiltwork::QWComponent* child) const;
    std::size_t rowCount() const { return rowCount_; }

    // The list's drag gesture, sent up to the panel with the pointer in window coordinates.
    void dragged(const kelvo::quiltwork::QWComponent& sender, kelvo::quiltwork::QWGestureRecognizer& gesture);

  private:
    std::vector<Child> children_;
    std::optional<std::pair<double, double>> visibleRange_;
    std::unordered_map<const kelvo::quiltwork::QWComponent*, std::size_t> firstRowOfChild_;
    std::size_t rowCount_ = 0;
};

class KELayerHierarchyComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    // None without rows, props or manager.
    static std::shared_ptr<const KELayerHierarchyComponent> newWithInputs(const KELayerHierarchyListInputs& inputs);

    // 1 when the row's layer is the drop's parent, else 2 when it is the drop's mask, else 0.
    static std::int64_t dropTargetHighlightFor(std::uint64_t layer, const KELayerDropInfo& drop);

    explicit KELayerHierarchyComponent(kelvo::quiltwork::QWComponentRef child);
};
