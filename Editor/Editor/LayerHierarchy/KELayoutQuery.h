// The one walk over a mounted component layout that the layers panel answers its "what lies where"
// questions with: a depth-first visit that hands each laid-out component, with its frame in the
// coordinates of the walked layout's root (y down), to a visitor. The visitor answers whether to enter
// the component's children, skip them, or stop the remaining siblings at that level.
//
// The in-scroll walk also shifts everything inside a KEScrollComponent by that scroll view's offset, so
// that frames are where the rows appear, not where the scrolled document lays them out. Scroll components
// inside scroll components are not shifted twice. Main thread only; nothing outlives the walk.

#pragma once

#include "Quiltwork/component_layout.h"
#include "Quiltwork/geometry.h"

#include <cstdint>
#include <functional>

class KEScrollComponent;

enum class KELayoutQueryDirection : std::uint8_t { Forward = 0, Backward = 1 };

enum class KELayoutQueryAnswer : std::uint8_t {
    Skip = 0,  // do not enter this component's children
    Enter = 1, // enter them, then go on with the next sibling
    Stop = 2,  // visit no further sibling at this level; the levels above go on
};

using KELayoutQueryVisitor =
    std::function<KELayoutQueryAnswer(const kelvo::quiltwork::QWComponentLayout& layout, kelvo::quiltwork::QWRect frame)>;

// The scroll offset of a mounted scroll component (the origin of its content's visible bounds); (0, 0)
// for one that is not mounted.
kelvo::quiltwork::QWPoint KEScrollOffsetOf(const KEScrollComponent& scroll);

// Whether the frame holds the point: its top and left edges do, its bottom and right ones do not, so a point
// on the line between two rows is in the lower one.
bool KEFrameContainsPoint(kelvo::quiltwork::QWRect frame, kelvo::quiltwork::QWPoint point);

void KELayoutQuery(const kelvo::quiltwork::QWComponentLayout& layout, KELayoutQueryDirection direction,
                   const KELayoutQueryVisitor& visitor);

// `scrollOffset` defaults to KEScrollOffsetOf.
void KELayoutQueryInScroll(const kelvo::quiltwork::QWComponentLayout& layout, const KELayoutQueryVisitor& visitor,
                           const std::function<kelvo::quiltwork::QWPoint(const KEScrollComponent&)>& scrollOffset = {});
