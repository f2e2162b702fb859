// Plain geometry records of the model (graph positions are in grid cells) and their JSON array forms, as
// stored in editor data.

#pragma once

namespace kelvo::engine {
class Unstructured;
}

struct KEPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const KEPoint&) const = default;
};

struct KESize {
    double width = 0.0;
    double height = 0.0;
    bool operator==(const KESize&) const = default;
};

struct KEEdgeInsets {
    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    bool operator==(const KEEdgeInsets&) const = default;
};

// A rectangle by origin and size. The null rectangle (origin at infinity, size zero) is empty and neutral
// in a union.
struct KERect {
    KEPoint origin;
    KESize size;

    static KERect null();
    bool isNull() const;
    // The smallest rectangle holding both; a null rectangle adds nothing.
    KERect unionWith(const KERect& other) const;
    bool operator==(const KERect&) const = default;
};

// [x, y], [width, height] and [top, left, bottom, right] as arrays of floats.
kelvo::engine::Unstructured KEJSONArrayFromPoint(KEPoint point);
kelvo::engine::Unstructured KEJSONArrayFromSize(KESize size);
kelvo::engine::Unstructured KEJSONArrayFromEdgeInsets(KEEdgeInsets insets);

// Element i read as a double; a missing element, an element that is no number and every element of
// something that is no array read as 0. Elements beyond those named are ignored.
KEPoint KEPointFromJSONArray(const kelvo::engine::Unstructured& array);
KESize KESizeFromJSONArray(const kelvo::engine::Unstructured& array);
KEEdgeInsets KEEdgeInsetsFromJSONArray(const kelvo::engine::Unstructured& array);
