// The preview of every other layer, and of no layer: the prototype's icon for the place it is drawn (a
// blank icon for no layer). It draws no live value and takes no input. Main thread only.

#pragma once

#include "LayerHierarchy/Components/Preview/KELayerPreviewHostComponent.h"

class KELayerPreviewIconValueComponent final : public KELayerPreviewDynamicComponent {
  public:
    static const KELayerPreviewClass& previewClass();
    // Every layer, none included.
    static bool canDisplayPreviewForLayer(const KEPatchModel* layer);
    static KELayerPreviewRef newWithInputs(const KELayerPreviewInputs& inputs);
    // The icon the preview shows: the providing system's own when `systemLookup` (may be null) has one.
    static QImage iconForLayer(const KEPatchModel* layer, KEPreviewContext context,
                               const KESystemLookupRef& systemLookup = nullptr);

    explicit KELayerPreviewIconValueComponent(kelvo::quiltwork::QWComponentRef child);
};
