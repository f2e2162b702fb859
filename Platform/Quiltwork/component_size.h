// QWComponentSize: the size a component's builder asks for, each dimension automatic, in points or a
// percentage of the parent: an exact width and height, and a minimum and maximum for each.
//
// Resolved against a parent size it becomes the range the component may take. An exact dimension fixes
// the range to one size; the minimum and maximum bound it (a minimum above the maximum wins, as the larger
// constraint). Automatic minimums are 0 and automatic maximums unbounded; no dimension resolves below 0.

#pragma once

#include "Quiltwork/geometry.h"
#include "Quiltwork/relative_dimension.h"
#include "Quiltwork/size_range.h"

namespace kelvo::quiltwork {

struct QWComponentSize {
    QWRelativeDimension width{};
    QWRelativeDimension height{};
    QWRelativeDimension minWidth{};
    QWRelativeDimension minHeight{};
    QWRelativeDimension maxWidth{};
    QWRelativeDimension maxHeight{};

    bool operator==(const QWComponentSize&) const = default;

    // Every dimension automatic: the component chooses its size within what its parent offers.
    bool isAutomatic() const { return *this == QWComponentSize{}; }

    QWSizeRange resolve(QWSize parentSize) const;
};

} // namespace kelvo::quiltwork
