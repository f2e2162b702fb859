// QWSizeRange: the sizes a component may take when it is laid out, a minimum and a maximum size. The
// maximum may be infinite (unbounded) on either axis; the minimum is always finite.
//
// Ranges made by the factories are normalized: a minimum that is negative, NaN or infinite becomes 0, a
// maximum that is NaN becomes unbounded, and a maximum below the minimum becomes the minimum. Components
// therefore never see a range that no size satisfies.

#pragma once

#include "Quiltwork/geometry.h"

namespace kelvo::quiltwork {

struct QWSizeRange {
    QWSize min{};
    QWSize max{kQWInfinity, kQWInfinity};

    // From (0, 0) to unbounded on both axes.
    static QWSizeRange unconstrained() { return QWSizeRange{}; }
    // Exactly one size (minimum = maximum).
    static QWSizeRange exact(QWSize size);
    static QWSizeRange make(QWSize min, QWSize max);

    bool operator==(const QWSizeRange&) const = default;

    // The maximum as the parent size that containers give their children, an unbounded dimension being
    // kQWComponentParentDimensionUndefined: percentages are of the room the container may take.
    QWSize maxAsParentSize() const;

    // `size` brought into the range on each axis; NaN becomes the minimum.
    QWSize clamp(QWSize size) const;

    // The sizes both ranges allow. On an axis where they do not overlap, this range wins: the result is the
    // single size of this range nearest to `other`. A parent's constraint thus always holds over a child's
    // own size.
    QWSizeRange intersect(const QWSizeRange& other) const;
};

} // namespace kelvo::quiltwork
