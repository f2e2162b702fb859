// KEGraphAlign: lining up the selected nodes of the graph (left, right, top or bottom edges, or centres) as
// pure arithmetic on grid cells, and the patch with its nodes moved to the new places.

#pragma once

#include "Model/KEGeometry.h"
#include "Model/KEPatchModel.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class KEGraphAlignment : std::uint8_t { Left, Right, Top, Bottom, HorizontalCentres, VerticalCentres };

// A node to align: its position and its size, both in cells.
struct KEAlignedNode {
    std::uint64_t patch = 0;
    KEPoint position{};
    KESize size{};
};

// The menu title of an alignment ("Align Left" ...).
std::string KEGraphAlignmentTitle(KEGraphAlignment alignment);

// Where the nodes go, in whole cells (halves away from zero), for the nodes that move; none for fewer than
// two nodes. Edges line up with the outermost edge of the group (the leftmost left edge, the lowest bottom
// edge...); centres line up on the centre of the group's bounds.
std::map<std::uint64_t, KEPoint> KEAlignedPositions(const std::vector<KEAlignedNode>& nodes,
                                                    KEGraphAlignment alignment);

// The patch with the listed direct subpatches placed at the given cells; the same patch when none moves.
KEPatchModelRef KEPatchByPositioningSubpatches(const KEPatchModelRef& patch,
                                               const std::map<std::uint64_t, KEPoint>& positions);
