// KESystemIconLookupAdapter: the patch library's record of installed systems (KESystemLookup) as the layer
// icons ask for a system's icon, the model image drawn as a QImage. Main thread only (it decodes images).

#pragma once

#include "SharedViews/KELayerIcons.h"
#include "SystemModels/KESystemLookup.h"

class KESystemIconLookupAdapter final : public KESystemIconLookup {
  public:
    // Without a lookup no prototype has a system icon.
    explicit KESystemIconLookupAdapter(KESystemLookupRef lookup) : lookup_(std::move(lookup)) {}

    // Null when no system provides the prototype, it has no icon for the scale, or the icon does not decode.
    QImage systemIconForPrototype(const std::string& prototype, double scale, bool useLargePreview) const override;

  private:
    KESystemLookupRef lookup_;
};
