#include "Graph/KEGraphAlign.h"

#include "GraphCore/KEGraphPlacement.h"

#include <algorithm>
#include <limits>

std::string KEGraphAlignmentTitle(KEGraphAlignment alignment) {
    switch (alignment) {
    case KEGraphAlignment::Left: return "Align Left";
    case KEGraphAlignment::Right: return "Align Right";
    case KEGraphAlignment::Top: return "Align Top";
    case KEGraphAlignment::Bottom: return "Align Bottom";
    case KEGraphAlignment::HorizontalCentres: return "Align Horizontal Centres";
    case KEGraphAlignment::VerticalCentres: return "Align Vertical Centres";
    }
    return {};
}

std::map<std::uint64_t, KEPoint> KEAlignedPositions(const std::vector<KEAlignedNode>& nodes,
                                                    KEGraphAlignment alignment) {
    std::map<std::uint64_t, KEPoint> moved;
    if (nodes.size() < 2) {
        return moved;
    }
    constexpr double infinity = std::numeric_limits<double>::infinity();
    double left = infinity;
    double top = infinity;
    double right = -infinity;
    double bottom = -infinity;
    for (const KEAlignedNode& node : nodes) {
        left = std::min(left, node.position.x);
        top = std::min(top, node.position.y);
        right = std::max(right, node.position.x + node.size.width);
        bottom = std::max(bottom, node.position.y + node.size.height);
    }
    for (const KEAlignedNode& node : nodes) {
        KEPoint target = node.position;
        switch (alignment) {
        case KEGraphAlignment::Left: target.x = left; break;
        case KEGraphAlignment::Right: target.x = right - node.size.width; break;
        case KEGraphAlignment::Top: target.y = top; break;
        case KEGraphAlignment::Bottom: target.y = bottom - node.size.height; break;
        case KEGraphAlignment::HorizontalCentres: target.x = (left + right) / 2 - node.size.width / 2; break;
        case KEGraphAlignment::VerticalCentres: target.y = (top + bottom) / 2 - node.size.height / 2; break;
        }
        target = roundPatchPosition(target);
        if (target.x != node.position.x || target.y != node.position.y) {
            moved[node.patch] = target;
        }
    }
    return moved;
}

KEPatchModelRef KEPatchByPositioningSubpatches(const KEPatchModelRef& patch,
                                               const std::map<std::uint64_t, KEPoint>& positions) {
    if (!patch || positions.empty()) {
        return patch;
    }
    KEPatchList subpatches = patch->subpatches();
    bool changed = false;
    for (KEPatchModelRef& subpatch : subpatches) {
        const auto found = positions.find(subpatch->identifier());
        if (found == positions.end()) {
            continue;
        }
        const KEPoint position = subpatch->position();
        if (position.x != found->second.x || position.y != found->second.y) {
            subpatch = subpatch->modelWithPosition(found->second);
            changed = true;
        }
    }
    return changed ? patch->modelWithSubpatches(std::move(subpatches)) : patch;
}
