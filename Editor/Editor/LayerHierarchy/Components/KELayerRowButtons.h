// The two small controls at the right end of a layer row's title line:
// - the eye (KELayerRowEnabledButtonComponent) shows whether the layer is enabled and flips it on a click;
// - the "Touch" tag (KELayerRowInteractionButtonComponent) asks for the layer's interaction menu.
// Each keeps the layer it was made for and sends one action up the responder chain. The eye's four tinted
// images are made once per interface scale and shared by every row. Main thread only.

#pragma once

#include "Model/KEPatchModel.h"

#include "Quiltwork/component.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/drawing_values.h"
#include "Quiltwork/gesture_recognizer.h"

#include <QImage>

#include <map>
#include <string>

class KELayerRowEnabledButtonComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    static std::shared_ptr<const KELayerRowEnabledButtonComponent> newWithModel(const KEPatchModelRef& model,
                                                                                bool enabled, bool selected);

    // Ended clicks send layerRowSetEnabled with the opposite of `enabled`.
    void tapped(const kelvo::quiltwork::QWComponent& sender, kelvo::quiltwork::QWGestureRecognizer& gesture);

    // The tinted eye for the pair at the current multiplier, made once per key.
    static QImage cachedEyeIconWithEnabled(bool enabled, bool selected);
    static const kelvo::quiltwork::QWColor& tintColorWithEnabled(bool enabled, bool selected);
    // "%d-%d-%f" of enabled, selected and the size multiplier.
    static std::string eyeIconCacheKeyWithEnabled(bool enabled, bool selected);
    static std::map<std::string, QImage>& eyeIconCache();

    const KEPatchModelRef& model() const { return model_; }
    bool enabled() const { return enabled_; }

    KELayerRowEnabledButtonComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                                     kelvo::quiltwork::QWComponentRef child);

  private:
    KEPatchModelRef model_;
    bool enabled_ = false;
};

class KELayerRowInteractionButtonComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    // `color`: the text and (at alpha 0.2) the outline.
    static std::shared_ptr<const KELayerRowInteractionButtonComponent> newWithModel(const KEPatchModelRef& model,
                                                                                    kelvo::quiltwork::QWColor color);

    // Ended clicks ask for the interaction menu at the click.
    void tapped(const kelvo::quiltwork::QWComponent& sender, kelvo::quiltwork::QWGestureRecognizer& gesture);

    const KEPatchModelRef& model() const { return model_; }

    explicit KELayerRowInteractionButtonComponent(kelvo::quiltwork::QWComponentRef child);

  private:
    KEPatchModelRef model_;
};
