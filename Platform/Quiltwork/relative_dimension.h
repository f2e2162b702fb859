// QWRelativeDimension: one dimension of a component's size as given by its builder: automatic (the
// component decides), a number of points, or a percentage of the parent's dimension. Percentages are
// fractions: percent(0.4) is 40 % and percent(1) the whole parent.
//
// QWRelativeSize and QWRelativeSizeRange pair them up for sizes and ranges that are resolved against a
// parent size later (the children of a static layout).

#pragma once

#include "Quiltwork/geometry.h"
#include "Quiltwork/size_range.h"

namespace kelvo::quiltwork {

class QWRelativeDimension {
  public:
    enum class Type { Auto, Points, Percent };

    // Automatic.
    constexpr QWRelativeDimension() = default;
    static constexpr QWRelativeDimension automatic() { return {}; }
    static constexpr QWRelativeDimension points(double value) { return {Type::Points, value}; }
    static constexpr QWRelativeDimension percent(double fraction) { return {Type::Percent, fraction}; }

    constexpr Type type() const { return type_; }
    // The points or the fraction; 0 for automatic.
    constexpr double value() const { return value_; }
    constexpr bool isAutomatic() const { return type_ == Type::Auto; }

    constexpr bool operator==(const QWRelativeDimension&) const = default;

    // Points as they are; a percentage of `parent` when the parent dimension is known; `autoSize` for
    // automatic, for a percentage of an undefined or unbounded parent, and for a NaN value.
    double resolve(double autoSize, double parent) const;

  private:
    constexpr QWRelativeDimension(Type type, double value) : type_(type), value_(value) {}

    Type type_ = Type::Auto;
    double value_ = 0.0;
};

struct QWRelativeSize {
    QWRelativeDimension width{};
    QWRelativeDimension height{};

    bool operator==(const QWRelativeSize&) const = default;
};

struct QWRelativeSizeRange {
    QWRelativeSize min{};
    QWRelativeSize max{};

    bool operator==(const QWRelativeSizeRange&) const = default;

    static QWRelativeSizeRange exact(QWRelativeSize size) { return {size, size}; }

    // Automatic minimums resolve to 0 and automatic maximums to unbounded.
    QWSizeRange resolve(QWSize parentSize) const;
};

} // namespace kelvo::quiltwork
