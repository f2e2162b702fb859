// The layers being dragged, drawn as a small stack of cards that follows the pointer above every pane:
// the first dragged row on top, one card's edge behind it however many rows are dragged. The host view
// lives for one drag in the floating overlay; between pointer moves only its target point changes.
// Main thread only.

#pragma once

#include "GraphCore/KEGraphProps.h"
#include "GraphCore/KEPortValuesManager.h"
#include "Model/KELayerRowModel.h"
#include "SharedViews/KEBasicComponentHostView.h"

#include "Quiltwork/composite_component.h"

class KELayerDraggingStackComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    // Each card behind the top one lies this far right and down.
    static constexpr double kCardOffset = 4;
    static constexpr double kCardWidth = 200;

    // `targetPoint` is subtracted from the cards' positions: (drag offset − pointer) puts the top card's
    // corner at the pointer less the drag offset.
    static std::shared_ptr<const KELayerDraggingStackComponent>
    newWithRowModels(const KELayerRowList& rowModels, const std::shared_ptr<KEPortValuesManager>& portValuesManager,
                     const KEGraphPropsRef& props, kelvo::quiltwork::QWPoint targetPoint);

    explicit KELayerDraggingStackComponent(kelvo::quiltwork::QWComponentRef child);
};

class KELayerDraggingStackComponentHostView final : public KEBasicComponentHostView {
  public:
    explicit KELayerDraggingStackComponentHostView(QWidget* parent = nullptr);

    // The pointer, in the coordinates of the widget that shows this view (its parent).
    void setTargetPoint(kelvo::quiltwork::QWPoint point);
    // Where the pointer grabbed its row, from the row's top-left corner.
    void setDragOffset(kelvo::quiltwork::QWPoint offset);
    void setRowModels(const KELayerRowList& rowModels);
    void setProps(const KEGraphPropsRef& props);

    kelvo::quiltwork::QWPoint targetPoint() const { return targetPoint_; }
    kelvo::quiltwork::QWPoint dragOffset() const { return dragOffset_; }
    const KELayerRowList& rowModels() const { return rowModels_; }
    const KEGraphPropsRef& props() const { return props_; }
    std::uint64_t buildCount() const { return buildCount_; }

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override;

  private:
    std::shared_ptr<KEPortValuesManager> manager_;
    kelvo::quiltwork::QWPoint targetPoint_{};
    kelvo::quiltwork::QWPoint dragOffset_{};
    KELayerRowList rowModels_;
    KEGraphPropsRef props_;
    std::uint64_t buildCount_ = 0;
};
