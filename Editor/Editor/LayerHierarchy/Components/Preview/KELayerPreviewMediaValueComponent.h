// The preview of image and video layers: the picture of the layer's media input (a video's preview frame)
// on a checkered background inside a thin border. In the layers panel it is also a small drop and paste
// target: a drop, a paste, the Delete key and a double click each reach the panel as a media preview
// message; the preview changes nothing itself. Main thread only.

#pragma once

#include "LayerHierarchy/Components/Preview/KELayerPreviewHostComponent.h"

#include "Model/KEResourceInfo.h"

#include "Quiltwork/component_controller.h"
#include "Quiltwork/gesture_recognizer.h"

class KELayerPreviewMediaValueComponent final : public KELayerPreviewDynamicComponent {
  public:
    static const KELayerPreviewClass& previewClass();
    // "builtin.layer.image" and "builtin.layer.video".
    static bool canDisplayPreviewForLayer(const KEPatchModel* layer);
    static KELayerPreviewRef newWithInputs(const KELayerPreviewInputs& inputs);

    // [the media input], or empty when the layer has none.
    std::vector<KEPortModelRef> portsRequiredForPreview() const override;
    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    const kelvo::quiltwork::QWComponentRef& imageComponent() const { return imageComponent_; }
    const KEPortModelRef& resourcePort() const { return resourcePort_; }
    std::uint64_t patchIdentifier() const { return patchIdentifier_; }
    KEResourceType resourceType() const { return resourceType_; }
    bool editing() const { return editing_; }

    explicit KELayerPreviewMediaValueComponent(kelvo::quiltwork::QWComponentRef child);

  private:
    kelvo::quiltwork::QWComponentRef imageComponent_;
    KEPortModelRef resourcePort_;
    std::uint64_t patchIdentifier_ = 0;
    KEResourceType resourceType_ = KEResourceType::Image;
    bool editing_ = false;
};

class KELayerPreviewMediaValueComponentController final : public kelvo::quiltwork::QWComponentController {
  public:
    void clickedImagePreview(const kelvo::quiltwork::QWComponent& sender,
                             kelvo::quiltwork::QWGestureRecognizer& gesture);
    void doubleClickedImagePreview(const kelvo::quiltwork::QWComponent& sender,
                                   kelvo::quiltwork::QWGestureRecognizer& gesture);
    // The image view follows the editing state: editable, cut, copy and paste, first responder.
    void didUpdateComponent() override;
};
