#include "Viewforge/abstract_touch.h"

#include "Wire/renderer_records.h"

namespace kelvo::viewforge {

KRAbstractTouch KRAbstractTouch::touchWithPoint(KRPoint point, double force, std::uint64_t identifier,
                                                std::uint64_t layerPatch, std::uint64_t loopIndex,
                                                std::uint64_t loopCount, KRPoint layerLocation,
                                                std::vector<KRHitResult> ancestorLayers) {
    KRAbstractTouch touch;
    touch.point = point;
    touch.force = force;
    touch.identifier = identifier;
    touch.layerPatch = layerPatch;
    touch.loopIndex = loopIndex;
    touch.loopCount = loopCount;
    touch.layerLocation = layerLocation;
    touch.ancestorLayers = std::move(ancestorLayers);
    return touch;
}

KRAbstractTouch KRAbstractTouch::normalizedTouchWithPoint(KRPoint point, double force, std::uint64_t identifier) {
    KRAbstractTouch touch;
    touch.point = point;
    touch.force = force;
    touch.identifier = identifier;
    touch.normalized = true;
    return touch;
}

engine::Touch KRAbstractTouch::wireTouch() const {
    engine::Touch touch;
    touch.id = identifier;
    touch.location = {point.x, point.y};
    touch.force = force;
    touch.layerId = layerPatch;
    touch.loopIndex = loopIndex;
    touch.reserved = loopCount;
    touch.layerLocation = {layerLocation.x, layerLocation.y};
    touch.layerIds.reserve(ancestorLayers.size());
    for (const KRHitResult& ancestor : ancestorLayers) {
        touch.layerIds.push_back(ancestor.layerId);
    }
    return touch;
}

KRAbstractTouch KRTouchForHitResults(const KRLayerTree& tree, std::span<const KRHitResult> hits, KRPoint viewPoint,
                                     double force, std::uint64_t identifier) {
    const KRPoint point = tree.convertPoint(viewPoint, 0, 0).value_or(KRPoint{});
    if (hits.empty()) {
        return KRAbstractTouch::touchWithPoint(point, force, identifier, 0, 0, 0, {}, {});
    }
    const KRHitResult& hit = hits.front();
    const KRPoint location = tree.convertPoint(viewPoint, hit.layerId, hit.loopIndex).value_or(KRPoint{});
    return KRAbstractTouch::touchWithPoint(point, force, identifier, hit.layerId, hit.loopIndex, hit.loopCount,
                                           location, std::vector<KRHitResult>(hits.begin() + 1, hits.end()));
}

KRAbstractTouch KRTouchAtPoint(const KRLayerTree& tree, KRPoint viewPoint, double force, std::uint64_t identifier) {
    return KRTouchForHitResults(tree, tree.hitLayerAndInteractiveAncestors(viewPoint), viewPoint, force, identifier);
}

} // namespace kelvo::viewforge
