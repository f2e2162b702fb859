// The layers panel's side of a connection dragged from the graph: what the pointer is over (an input row
// of an open port list, else a layer row) and whether a row is the target itself, so it can be marked.
// The graph owns the drag: it asks the editor for the target under the pointer, opens a row's ports when
// the pointer rests on it and makes the connection on the drop.
//
// Main thread only; stateless.

#pragma once

#include "GraphCore/KEConnectionDraggingTarget.h"
#include "GraphCore/KEGraphProps.h"

#include "Quiltwork/component_layout.h"
#include "Quiltwork/geometry.h"

#include <cstdint>

// The target under `point` (in the coordinates KELayoutQueryInScroll gives the layout's frames) in the
// panel's layout (the list and the fixed inspector): the layer of the row or inspector under the point, the
// input whose row holds it (0: none) and the vector component under it (KENotFound: none); none when no
// layer is under the point.
KEConnectionDraggingTargetRef KELayerConnectionTargetAtPoint(kelvo::quiltwork::QWPoint point,
                                                             const kelvo::quiltwork::QWComponentLayout& layout);

// Whether the props' drag target is the layer's row itself (not one of its inputs).
bool KELayerRowIsConnectionDraggingTarget(const KEGraphProps* props, std::uint64_t layer);
