// What lies under a point in the layers panel, answered from the component layout its host view mounted
// last, never from the views: the row under the pointer, where inside a row it is, the insertion index
// for a drag, the mounted view of a row and the list's scroll view.
//
// Every point is in the top-down coordinates of the walked layout's root, as the list's scroll view shows
// it: frames inside the scroll view are shifted by its scroll offset. Main thread only; stateless.

#pragma once

#include "Quiltwork/component_layout.h"
#include "Quiltwork/geometry.h"

#include <cstdint>

class QWidget;

// The layer whose row contains the point (a row holds its top edge, not its bottom one); 0 when none.
std::uint64_t layerRowAtPoint(kelvo::quiltwork::QWPoint point, const kelvo::quiltwork::QWComponentLayout& layout);

// The point relative to the top-left corner of the layer's row; (0, 0) when the layer has no row.
kelvo::quiltwork::QWPoint layerRowOffsetAtPoint(kelvo::quiltwork::QWPoint point, std::uint64_t layer,
                                                const kelvo::quiltwork::QWComponentLayout& layout);

// The insertion index of a drag under the point (0: above the first drawn row); KERowNotFound outside
// the layout. While a drop indicator is drawn, a row's upper half gives its own index and its lower half
// the next; without one, the whole row gives its own index. Below the middle of the last row: the count.
std::int64_t layerDropIndexAtPoint(kelvo::quiltwork::QWPoint point, const kelvo::quiltwork::QWComponentLayout& layout);

// The mounted view of the layer's row; null when none.
QWidget* layerRowViewForLayer(std::uint64_t layer, const kelvo::quiltwork::QWComponentLayout& layout);

// The mounted scroll view that holds the layer list; null when none.
QWidget* layerHierarchyEnclosingScrollView(const kelvo::quiltwork::QWComponentLayout& layout);
