// KELayerPortConnectionDraggingTargetView: the view behind a layer port, or one vector component of it, in
// the layer inspector; it marks that port or component as the target of a connection being dragged over it
// (an accent outline inside its bounds, placed by its edge insets: negative insets reach outwards, as far
// as the view's own bounds allow). It draws nothing else: while it is no target, the small views on it may
// paint what lies behind them themselves (KEPlainBackdrop.h). Main thread only.

#pragma once

#include "SharedViews/KEPlainBackdrop.h"

#include "Quiltwork/geometry.h"
#include "Quiltwork/view_configuration.h"

#include <QWidget>

class KELayerPortConnectionDraggingTargetView final : public QWidget, public KEDrawsNothing {
    Q_OBJECT

  public:
    explicit KELayerPortConnectionDraggingTargetView(QWidget* parent = nullptr);

    bool isConnectionDraggingTarget() const { return isTarget_; }
    // The views on it look again at what lies behind them when the mark comes or goes.
    void setIsConnectionDraggingTarget(bool isTarget);
    kelvo::quiltwork::QWEdgeInsets edgeInsets() const { return insets_; }
    void setEdgeInsets(kelvo::quiltwork::QWEdgeInsets insets);

    static const kelvo::quiltwork::QWViewClass& viewClass();
    // The view attributes "setIsConnectionDraggingTarget:" and "setEdgeInsets:".
    static kelvo::quiltwork::QWViewAttributeValueMap::Entry
    isConnectionDraggingTargetAttribute(bool isTarget);
    static kelvo::quiltwork::QWViewAttributeValueMap::Entry
    edgeInsetsAttribute(kelvo::quiltwork::QWEdgeInsets insets);

    bool drawsNothingNow() const override { return !isTarget_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool isTarget_ = false;
    kelvo::quiltwork::QWEdgeInsets insets_{};
};
