// KELayerRowDropComponent: where dragged layers would land, drawn inside the list as a rounded outline one
// row high at the proposed indent. Hit testing knows it by its class: it is not a row, so the rows below it
// keep their indices. Main thread only.

#pragma once

#include "LayerHierarchy/KELayerDropInfo.h"

#include "Paneware/KEView.h"
#include "Quiltwork/composite_component.h"

class KELayerRowDropView final : public KEView {
  public:
    explicit KELayerRowDropView(QWidget* parent = nullptr);

    // The outline: the bounds inset by 2 points on every side.
    QRectF ringRect() const;
    static constexpr double kRingWidth = 3;
    static constexpr double kRingRadius = 10;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class KELayerRowDropComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    static std::shared_ptr<const KELayerRowDropComponent> newWithDropInfo(const KELayerDropInfo& dropInfo);

    const KELayerDropInfo& dropInfo() const { return dropInfo_; }

    KELayerRowDropComponent(kelvo::quiltwork::QWComponentRef child, const KELayerDropInfo& dropInfo);

  private:
    KELayerDropInfo dropInfo_;
};
