#include "Canvas/KECanvasGuideModel.h"

#include <cinttypes>
#include <cstdio>

std::string KECanvasGuideModel::description() const {
    char text[160];
    std::snprintf(text, sizeof text, "<KECanvasGuideModel %p #%" PRIu64 " axis:%s coord:%.1f>",
                  static_cast<const void*>(this), layer_,
                  axis_ == KECanvasGuideAxis::Horizontal ? "horiz" : "vertical", coordinate_);
    return text;
}
