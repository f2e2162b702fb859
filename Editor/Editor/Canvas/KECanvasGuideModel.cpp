#include "Canvas/KECanvasGuideModel.h"

#include <cinttypes>
#include <cstdio>

bool KECanvasGuideModel::overlapsModel(const KECanvasGuideModel& other) const {
    if (type_ != other.type_ || axis_ != other.axis_) {
        return false;
    }
    return coordinate_ - tolerance_ <= other.coordinate_ + other.tolerance_ &&
           other.coordinate_ - other.tolerance_ <= coordinate_ + tolerance_;
}

std::string KECanvasGuideModel::description() const {
    char text[160];
    std::snprintf(text, sizeof text, "<KECanvasGuideModel %p #%" PRIu64 " axis:%s coord:%.1f>",
                  static_cast<const void*>(this), layer_,
                  axis_ == KECanvasGuideAxis::Horizontal ? "horiz" : "vertical", coordinate_);
    return text;
}
