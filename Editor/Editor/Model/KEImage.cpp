#include "Model/KEImage.h"

#include "Model/KEStringUtilities.h"

#include <utility>

KEImageRef KEImage::imageWithEncodedData(KEDataRef encodedData, double width, double height, double scale) {
    return std::make_shared<const KEImage>(Passkey{}, std::move(encodedData), nullptr, width, height, scale);
}

KEImageRef KEImage::imageWithBitmap(KEImageBitmapRef bitmap, KEDataRef encodedData, double width,
                                    double height, double scale) {
    return std::make_shared<const KEImage>(Passkey{}, std::move(encodedData), std::move(bitmap), width, height,
                                           scale);
}

KEImage::KEImage(Passkey, KEDataRef encodedData, KEImageBitmapRef bitmap, double width, double height,
                 double scale)
    : encodedData_(std::move(encodedData)), bitmap_(std::move(bitmap)), width_(width), height_(height),
      scale_(scale) {}

std::string KEImage::description() const {
    return "<KEImage " + KEAddressText(this) + " {" + KEDoubleText(width_) + ", " + KEDoubleText(height_) +
           "} @" + KEDoubleText(scale_) + ", " + std::to_string(encodedData_ ? encodedData_->size() : 0) +
           " bytes>";
}
