#include "Canvas/KECanvasStateTreeLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double parentDimension(double maximum) {
    return std::isinf(maximum) ? std::numeric_limits<double>::quiet_NaN() : maximum;
}

void collectNodeKeys(const KETreeComponentNode& node, std::vector<KETreeComponentKey::Node>& nodes) {
    nodes.push_back({node.component, node.padding, node.contentKey, node.children.size()});
    for (const KETreeComponentNode& child : node.children) {
        collectNodeKeys(child, nodes);
    }
}

} // namespace

KESize KECanvasSizeRange::clamp(KESize size) const {
    return {std::max(minimum.width, std::min(size.width, maximum.width)),
            std::max(minimum.height, std::min(size.height, maximum.height))};
}

namespace KECanvasStateTreeLayout {

KEPoint calculateLayoutOfSubTreeFromNode(const KETreeComponentNode& node, KEPoint position,
                                         const KECanvasSizeRange& constrainedSize, KERect& boundingRect,
                                         const KETreeComponentMeasure& measure,
                                         std::vector<KETreeComponentLayoutChild>& entries) {
    const KESize parentSize{parentDimension(constrainedSize.maximum.width),
                            parentDimension(constrainedSize.maximum.height)};
    const KESize size = node.component && measure ? measure(*node.component, parentSize) : KESize{};
    const KEEdgeInsets& padding = node.padding;
    const std::size_t first = entries.size();
    entries.push_back({node.component, {position.x + padding.left, position.y + padding.top}, size});

    const double childX = position.x + padding.left + size.width + padding.right;
    double rowY = position.y;
    for (const KETreeComponentNode& child : node.children) {
        const KEPoint end = calculateLayoutOfSubTreeFromNode(child, {childX, rowY}, constrainedSize,
                                                             boundingRect, measure, entries);
        rowY = std::max(rowY + size.height + padding.top + padding.bottom, end.y);
    }
    // The descendants already grew the rectangle; this node's own entry is the one left.
    const KETreeComponentLayoutChild& own = entries[first];
    const KERect ownRect{own.position, own.size};
    boundingRect = boundingRect.isNull() ? ownRect : boundingRect.unionWith(ownRect);
    return {childX, rowY};
}

KETreeComponentLayout computeLayoutThatFits(const KETreeComponentNode& root,
                                            const KETreeComponentConfig& config,
                                            const KECanvasSizeRange& range,
                                            const KETreeComponentMeasure& measure) {
    KERect bounds = KERect::null();
    KETreeComponentLayout layout;
    calculateLayoutOfSubTreeFromNode(root, config.originOffset, range, bounds, measure, layout.children);
    layout.size = range.clamp(bounds.size);
    return layout;
}

std::uint64_t componentNodeHash(const KETreeComponentNode& node) {
    std::vector<std::uint64_t> values;
    values.reserve(1 + node.children.size());
    values.push_back(node.component.value_or(0));
    for (const KETreeComponentNode& child : node.children) {
        values.push_back(componentNodeHash(child));
    }
    return integerArrayHash(values);
}

std::uint64_t integerArrayHash(std::span<const std::uint64_t> values) {
    const auto mix = [](std::uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        x ^= x >> 33;
        return x;
    };
    std::uint64_t hash = values.size();
    for (const std::uint64_t value : values) {
        hash = mix(hash ^ (mix(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2)));
    }
    return hash;
}

} // namespace KECanvasStateTreeLayout

KETreeComponentKey KETreeComponentKey::of(const KETreeComponentNode& root, const KETreeComponentConfig& config) {
    KETreeComponentKey key{config.originOffset, {}};
    collectNodeKeys(root, key.nodes);
    return key;
}
