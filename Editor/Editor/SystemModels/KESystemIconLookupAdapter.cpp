#include "SystemModels/KESystemIconLookupAdapter.h"

#include "Resources/KEDecodedImage+Qt.h"

QImage KESystemIconLookupAdapter::systemIconForPrototype(const std::string& prototype, double scale,
                                                         bool useLargePreview) const {
    const KEImageRef image = lookup_ ? lookup_->systemIconForPrototype(prototype, scale, useLargePreview) : nullptr;
    return image ? KEQImageOfImage(*image) : QImage();
}
