#include "Quiltwork/relative_dimension.h"

#include <cmath>

namespace kelvo::quiltwork {

double QWRelativeDimension::resolve(double autoSize, double parent) const {
    if (std::isnan(value_)) {
        return autoSize;
    }
    switch (type_) {
    case Type::Auto:
        return autoSize;
    case Type::Points:
        return value_;
    case Type::Percent:
        return QWIsParentDimensionUndefined(parent) ? autoSize : value_ * parent;
    }
    return autoSize;
}

QWSizeRange QWRelativeSizeRange::resolve(QWSize parentSize) const {
    return QWSizeRange::make(
        {min.width.resolve(0.0, parentSize.width), min.height.resolve(0.0, parentSize.height)},
        {max.width.resolve(kQWInfinity, parentSize.width),
         max.height.resolve(kQWInfinity, parentSize.height)});
}

} // namespace kelvo::quiltwork
