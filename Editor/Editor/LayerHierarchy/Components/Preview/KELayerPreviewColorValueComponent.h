// The preview of the two colour layers: a fill layer shows a round colour well of its colour, which in the
// layers panel is also that colour's editor (a click starts editing, the picker opens, every picked colour
// is sent as the layer's new colour, closing the picker ends editing); a gradient layer shows a disc
// filled with its gradient (KEShapeComponent), which cannot be edited. Main thread only.

#pragma once

#include "LayerHierarchy/Components/Preview/KELayerPreviewHostComponent.h"

#include "Model/KEPortBindingsState.h"

#include "Quiltwork/component.h"
#include "Quiltwork/gesture_recognizer.h"

#include "Toolbin/notification_center.h"

#include <QColor>
#include <QPainterPath>

// A KEShapeView's path filled with one colour, or with a two-colour gradient from the low colour at the
// start point to the high colour at the end point.
class KEShapeComponent final : public kelvo::quiltwork::QWComponent {
  public:
    static std::shared_ptr<const KEShapeComponent> newWithShape(const QPainterPath& shape, QColor fillColor,
                                                                QColor strokeColor, double lineWidth,
                                                                kelvo::quiltwork::QWComponentSize size);
    static std::shared_ptr<const KEShapeComponent>
    newWithShape(const QPainterPath& shape, std::int64_t gradientType, QColor highColor, QColor lowColor,
                 QPointF startPoint, QPointF endPoint, QColor strokeColor, double lineWidth,
                 kelvo::quiltwork::QWComponentSize size);

    KEShapeComponent(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWComponentSize size);
};

class KELayerPreviewColorValueComponent final : public KELayerPreviewDynamicComponent {
  public:
    static const KELayerPreviewClass& previewClass();
    // "builtin.layer.fill" and "builtin.layer.gradient".
    static bool canDisplayPreviewForLayer(const KEPatchModel* layer);
    static KELayerPreviewRef newWithInputs(const KELayerPreviewInputs& inputs);

    // Fill: [Color]; gradient: [End Color, Start Color, Start Position, End Position].
    std::vector<KEPortModelRef> portsRequiredForPreview() const override;
    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    bool isGradient() const { return isGradient_; }
    bool editing() const { return editing_; }
    const KEPatchModelRef& patch() const { return patch_; }
    const KEPortModelRef& colorPort() const { return colorPort_; }
    const KEPortBindingsStateRef& portBindingState() const { return portBindingState_; }
    const kelvo::quiltwork::QWComponentRef& colorWellComponent() const { return colorWellComponent_; }

    explicit KELayerPreviewColorValueComponent(kelvo::quiltwork::QWComponentRef child);

  private:
    bool isGradient_ = false;
    KEPortModelRef colorPort_;
    KEPortModelRef foregroundPort_;
    KEPortModelRef backgroundPort_;
    KEPortModelRef startPositionPort_;
    KEPortModelRef endPositionPort_;
    KEPatchModelRef patch_;
    KEPortBindingsStateRef portBindingState_;
    kelvo::quiltwork::QWComponentRef colorWellComponent_;
    bool editing_ = false;
};

// The well's actions, and the picker that follows the editing state.
class KELayerPreviewColorValueComponentController final : public kelvo::quiltwork::QWComponentController {
  public:
    ~KELayerPreviewColorValueComponentController() override;

    std::shared_ptr<const KELayerPreviewColorValueComponent> colorComponent() const;
    // The mounted well; null for a gradient or before mounting.
    QWidget* colorWell() const;

    void pickedColor(const kelvo::quiltwork::QWComponent& sender);
    void clicked(const kelvo::quiltwork::QWComponent& sender, kelvo::quiltwork::QWGestureRecognizer& gesture);
    void didUpdateComponent() override;
    void colorPanelClosed();

  private:
    kelvo::toolbin::NotificationToken pickerClosed_;
};
