#include "Model/KEGeometry.h"

#include "Model/KEJSON.h"

#include <algorithm>
#include <cstddef>
#include <limits>

using kelvo::engine::Unstructured;

KERect KERect::null() {
    const double infinity = std::numeric_limits<double>::infinity();
    return {{infinity, infinity}, {0.0, 0.0}};
}

bool KERect::isNull() const {
    const double infinity = std::numeric_limits<double>::infinity();
    return origin.x == infinity || origin.y == infinity;
}

KERect KERect::unionWith(const KERect& other) const {
    if (isNull()) {
        return other;
    }
    if (other.isNull()) {
        return *this;
    }
    const double minX = std::min(origin.x, other.origin.x);
    const double minY = std::min(origin.y, other.origin.y);
    const double maxX = std::max(origin.x + size.width, other.origin.x + other.size.width);
    const double maxY = std::max(origin.y + size.height, other.origin.y + other.size.height);
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

namespace {

Unstructured arrayOf(std::initializer_list<double> numbers) {
    Unstructured::Array array;
    for (double number : numbers) {
        array.emplace_back(number);
    }
    return Unstructured(std::move(array));
}

double element(const Unstructured& array, std::size_t index) {
    const Unstructured::Array* elements = array.arrayPtr();
    return elements && index < elements->size() ? KEJSONDoubleValue((*elements)[index]) : 0.0;
}

} // namespace

Unstructured KEJSONArrayFromPoint(KEPoint point) {
    return arrayOf({point.x, point.y});
}

Unstructured KEJSONArrayFromSize(KESize size) {
    return arrayOf({size.width, size.height});
}

Unstructured KEJSONArrayFromEdgeInsets(KEEdgeInsets insets) {
    return arrayOf({insets.top, insets.left, insets.bottom, insets.right});
}

KEPoint KEPointFromJSONArray(const Unstructured& array) {
    return {element(array, 0), element(array, 1)};
}

KESize KESizeFromJSONArray(const Unstructured& array) {
    return {element(array, 0), element(array, 1)};
}

KEEdgeInsets KEEdgeInsetsFromJSONArray(const Unstructured& array) {
    return {element(array, 0), element(array, 1), element(array, 2), element(array, 3)};
}
