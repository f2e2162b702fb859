#include "Viewforge/layer_tree.h"

#include "Viewforge/path_outline.h"

#include "Wire/renderer_records.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

namespace kelvo::viewforge {

namespace {

using engine::RenderLayer;
using engine::RenderLayerHierarchy;
using engine::RenderLayerType;

// Layers this transparent are not there for a touch.
constexpr double kTouchableOpacity = 0.01;

bool coversParent(RenderLayerType type) {
    return type == RenderLayerType::Fill || type == RenderLayerType::Gradient || type == RenderLayerType::Blur;
}

bool finite(const KRAffine& map) {
    return std::isfinite(map.xx) && std::isfinite(map.yx) && std::isfinite(map.xy) && std::isfinite(map.yy) &&
           std::isfinite(map.x0) && std::isfinite(map.y0);
}

std::uint64_t nextTreeSerial() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

const std::shared_ptr<const RenderLayerHierarchy>& emptyHierarchy() {
    static const auto empty = std::make_shared<const RenderLayerHierarchy>();
    return empty;
}

} // namespace

KRLayerTree::KRLayerTree() : KRLayerTree(emptyHierarchy(), KRSize{}) {}

KRLayerTree::KRLayerTree(std::shared_ptr<const RenderLayerHierarchy> hierarchy, KRSize screenSize)
    : hierarchy_(hierarchy != nullptr ? std::move(hierarchy) : emptyHierarchy()), screenSize_(screenSize),
      serial_(nextTreeSerial()) {
    addNode(*hierarchy_, -1, Role::Screen, KRAffine{}, screenSize_);
}

KRLayerTree::KRLayerTree(std::shared_ptr<const RenderLayerHierarchy> hierarchy, KRSize screenSize,
                         const KRLayerTree& earlier, std::span<const std::uint32_t> changed)
    : hierarchy_(hierarchy != nullptr ? std::move(hierarchy) : emptyHierarchy()), screenSize_(screenSize),
      serial_(nextTreeSerial()) {
    // Every node takes its record from this hierarchy; a hierarchy of another shape is laid out anew.
    std::vector<const RenderLayerHierarchy*> sources;
    sources.reserve(earlier.nodes_.size());
    const auto collect = [&](const auto& self, const RenderLayerHierarchy& node) -> void {
        sources.push_back(&node);
        for (const RenderLayerHierarchy& child : node.sublayers) {
            self(self, child);
        }
        for (const RenderLayerHierarchy& child : node.maskedLayers) {
            self(self, child);
        }
    };
    collect(collect, *hierarchy_);
    const bool alike = earlier.screenSize_ == screenSize_ && sources.size() == earlier.nodes_.size() &&
                       (changed.empty() || changed.front() != 0);
    if (!alike) {
        addNode(*hierarchy_, -1, Role::Screen, KRAffine{}, screenSize_);
        return;
    }
    nodes_ = earlier.nodes_;
    children_ = earlier.children_;
    // A changed record may be of another kind now; one that went stays counted.
    kinds_ = earlier.kinds_;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        nodes_[i].layer = &sources[i]->layer;
    }
    // A changed node is placed anew with its subtree, in the space it stands in.
    std::size_t placedUntil = 0;
    for (const std::uint32_t at : changed) {
        if (at < placedUntil || at >= nodes_.size()) {
            continue;
        }
        const auto index = static_cast<std::int32_t>(at);
        const Node& holder = nodes_[static_cast<std::size_t>(nodes_[at].parent)];
        const auto [spaceToView, spaceSize] = spaceOf(index);
        // The screen's masked layers are placed as its sublayers are.
        placeAnew(sources, index,
                  isSublayer(index) || holder.role == Role::Screen ? Role::Layer : Role::Masked, spaceToView,
                  spaceSize);
        placedUntil = nodes_[at].subtreeEnd;
    }
    // The same layer instances on the same nodes: the earlier tree's index serves.
    std::call_once(indexed_, [&] {
        earlier.indexLayers();
        nodesByLayerId_ = earlier.nodesByLayerId_;
        idSlots_ = earlier.idSlots_;
        idSlotBits_ = earlier.idSlotBits_;
        instancesUnique_ = earlier.instancesUnique_;
    });
}

std::pair<KRAffine, KRSize> KRLayerTree::spaceOf(std::int32_t index) const {
    if (index == 0) {
        return {KRAffine{}, screenSize_};
    }
    const std::int32_t parent = nodes_[static_cast<std::size_t>(index)].parent;
    const Node& holder = nodes_[static_cast<std::size_t>(parent)];
    // A sublayer stands in its holder's content; a masked layer in the content its mask stands in.
    if (isSublayer(index)) {
        return {holder.toView, holder.size};
    }
    return spaceOf(parent);
}

bool KRLayerTree::isSublayer(std::int32_t index) const {
    const std::span<const std::int32_t> among =
        sublayers(nodes_[static_cast<std::size_t>(nodes_[static_cast<std::size_t>(index)].parent)]);
    return std::find(among.begin(), among.end(), index) != among.end();
}

void KRLayerTree::placeAnew(const std::vector<const RenderLayerHierarchy*>& sources, std::int32_t index,
                            Role role, const KRAffine& spaceToView, KRSize spaceSize) {
    Node& stored = nodes_[static_cast<std::size_t>(index)];
    const RenderLayerHierarchy& source = *sources[static_cast<std::size_t>(index)];
    Node node = placedNode(source, stored.parent, role, spaceToView, spaceSize);
    kinds_ |= kindBit(source.layer.type);
    node.sublayersBegin = stored.sublayersBegin;
    node.sublayersEnd = stored.sublayersEnd;
    node.maskedBegin = stored.maskedBegin;
    node.maskedEnd = stored.maskedEnd;
    node.subtreeEnd = stored.subtreeEnd;
    stored = node;
    for (std::uint32_t at = node.sublayersBegin; at < node.sublayersEnd; ++at) {
        placeAnew(sources, children_[at], Role::Layer, node.toView, node.size);
    }
    for (std::uint32_t at = node.maskedBegin; at < node.maskedEnd; ++at) {
        placeAnew(sources, children_[at], role == Role::Screen ? Role::Layer : Role::Masked, spaceToView,
                  spaceSize);
    }
}

void KRLayerTree::notePlacementsSince(const KRLayerTree& earlier) {
    placedSince_ = 0;
    movedSince_.clear();
    if (earlier.nodes_.size() != nodes_.size()) {
        return;
    }
    std::vector<std::uint8_t> moved(nodes_.size(), 0);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Node& now = nodes_[i];
        const Node& was = earlier.nodes_[i];
        if (now.id != was.id || now.loopIndex != was.loopIndex) {
            return;
        }
        // Compared bit for bit: equal bits give equal rectangles. A shape's rectangle is its path's
        // bounds, which are not compared: it counts as moved.
        moved[i] = now.placed != was.placed || now.outlined || was.outlined ||
                   std::memcmp(&now.size, &was.size, sizeof now.size) != 0 ||
                   std::memcmp(&now.toView, &was.toView, sizeof now.toView) != 0;
    }
    placedSince_ = earlier.serial_;
    movedSince_ = std::move(moved);
}

bool KRLayerTree::nodesPlacedAsIn(std::uint64_t earlier, std::span<const std::int32_t> nodes) const {
    if (earlier == 0 || earlier != placedSince_) {
        return false;
    }
    return std::none_of(nodes.begin(), nodes.end(), [&](std::int32_t node) {
        return node >= 0 && (static_cast<std::size_t>(node) >= movedSince_.size() ||
                             movedSince_[static_cast<std::size_t>(node)] != 0);
    });
}

void KRLayerTree::indexLayerIds() const {
    // At most half full, so that probes stay short.
    idSlotBits_ = 1;
    while ((std::size_t{1} << idSlotBits_) < 2 * nodes_.size()) {
        ++idSlotBits_;
    }
    idSlots_.assign(std::size_t{1} << idSlotBits_, IdSlot{});
    // Count, place each id's group, then fill the groups in node order: linear in the nodes.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        IdSlot& slot = idSlots_[slotOf(nodes_[i].id)];
        slot.used = true;
        slot.id = nodes_[i].id;
        ++slot.end;
    }
    std::uint32_t next = 0;
    for (IdSlot& slot : idSlots_) {
        if (slot.used) {
            slot.begin = next;
            next += slot.end;
            slot.end = slot.begin;
        }
    }
    nodesByLayerId_.resize(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        IdSlot& slot = idSlots_[slotOf(nodes_[i].id)];
        nodesByLayerId_[slot.end++] = static_cast<std::int32_t>(i);
    }
    instancesUnique_ = true;
    std::vector<std::uint64_t> loops;
    for (const IdSlot& slot : idSlots_) {
        if (!slot.used || slot.end - slot.begin < 2) {
            continue;
        }
        loops.clear();
        for (std::uint32_t at = slot.begin; at < slot.end; ++at) {
            loops.push_back(nodes_[static_cast<std::size_t>(nodesByLayerId_[at])].loopIndex);
        }
        std::sort(loops.begin(), loops.end());
        if (std::adjacent_find(loops.begin(), loops.end()) != loops.end()) {
            instancesUnique_ = false;
            return;
        }
    }
}

void KRLayerTree::indexLayers() const {
    std::call_once(indexed_, [this] { indexLayerIds(); });
}

std::span<const std::int32_t> KRLayerTree::nodesOfLayer(std::uint64_t layerId) const {
    indexLayers();
    return indexedNodesOfLayer(layerId);
}

KRLayerTree::Node KRLayerTree::placedNode(const RenderLayerHierarchy& source, std::int32_t parent, Role role,
                                          const KRAffine& spaceToView, KRSize spaceSize) {
    Node node;
    node.layer = &source.layer;
    node.parent = parent;
    // A layer with masked layers is a mask, wherever it stands (also among another mask's layers).
    node.role = role != Role::Screen && !source.maskedLayers.empty() ? Role::Mask : role;
    node.id = role == Role::Screen ? 0 : source.layer.id;
    node.loopIndex = source.layer.loopIndex;
    node.outlined = source.layer.type == RenderLayerType::Shape && source.layer.path;
    if (role == Role::Screen) {
        node.size = spaceSize;
        node.toView = KRAffine{};
    } else if (coversParent(source.layer.type)) {
        node.coversParent = true;
        node.size = spaceSize;
        node.toView = spaceToView;
    } else {
        const KRPlacement placement = KRPlaceLayer(source.layer, spaceSize);
        node.size = placement.size;
        node.toView = spaceToView.after(placement.toParent);
    }
    node.placed = finite(node.toView) && std::isfinite(node.size.width) && std::isfinite(node.size.height) &&
                  node.toView.inverted().has_value();
    return node;
}

std::int32_t KRLayerTree::addNode(const RenderLayerHierarchy& source, std::int32_t parent, Role role,
                                  const KRAffine& spaceToView, KRSize spaceSize) {
    const auto index = static_cast<std::int32_t>(nodes_.size());
    const Node node = placedNode(source, parent, role, spaceToView, spaceSize);
    if (role != Role::Screen) {
        kinds_ |= kindBit(source.layer.type);
    }
    nodes_.push_back(node);

    // Sublayers stand in this node's content; masked layers beside it, in the content it stands in.
    std::vector<std::int32_t> sublayers;
    sublayers.reserve(source.sublayers.size());
    for (const RenderLayerHierarchy& child : source.sublayers) {
        sublayers.push_back(addNode(child, index, Role::Layer, node.toView, node.size));
    }
    std::vector<std::int32_t> masked;
    masked.reserve(source.maskedLayers.size());
    for (const RenderLayerHierarchy& child : source.maskedLayers) {
        masked.push_back(addNode(child, index, role == Role::Screen ? Role::Layer : Role::Masked, spaceToView,
                                 spaceSize));
    }
    Node& stored = nodes_[static_cast<std::size_t>(index)];
    stored.sublayersBegin = static_cast<std::uint32_t>(children_.size());
    children_.insert(children_.end(), sublayers.begin(), sublayers.end());
    stored.sublayersEnd = static_cast<std::uint32_t>(children_.size());
    stored.maskedBegin = stored.sublayersEnd;
    children_.insert(children_.end(), masked.begin(), masked.end());
    stored.maskedEnd = static_cast<std::uint32_t>(children_.size());
    stored.subtreeEnd = static_cast<std::uint32_t>(nodes_.size());
    return index;
}

std::optional<std::int32_t> KRLayerTree::find(std::uint64_t layerId, std::uint64_t loopIndex) const {
    indexLayers();
    return findIndexed(layerId, loopIndex);
}

KRRect KRLayerTree::contentRect(std::int32_t index) const {
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    if (node.outlined) {
        const RenderLayer& layer = *node.layer;
        const std::optional<KRRect> bounds = KRPolylineBounds(KRFlattenPath(*layer.path));
        if (!bounds) {
            return {node.size.width / 2.0, node.size.height / 2.0, 0.0, 0.0};
        }
        const double reach = layer.stroke ? std::max(layer.stroke->width, 0.0) / 2.0 : 0.0;
        return {bounds->x + node.size.width / 2.0 - reach, bounds->y + node.size.height / 2.0 - reach,
                bounds->width + 2.0 * reach, bounds->height + 2.0 * reach};
    }
    return {0.0, 0.0, node.size.width, node.size.height};
}

KRRect KRLayerTree::viewRect(std::int32_t index) const {
    return nodes_[static_cast<std::size_t>(index)].toView.mapRect(contentRect(index));
}

std::optional<KRPoint> KRLayerTree::convertPoint(KRPoint viewPoint, std::uint64_t layerId,
                                                 std::uint64_t loopIndex) const {
    const std::optional<std::int32_t> index = find(layerId, loopIndex);
    if (!index) {
        return std::nullopt;
    }
    const Node& node = nodes_[static_cast<std::size_t>(*index)];
    const std::optional<KRAffine> fromView = node.toView.inverted();
    if (!node.placed || !fromView) {
        return std::nullopt;
    }
    const KRPoint local = fromView->apply(viewPoint);
    return KRPoint{local.x - node.size.width / 2.0, local.y - node.size.height / 2.0};
}

std::optional<KRRect> KRLayerTree::convertRect(KRRect rect, std::uint64_t layerId, std::uint64_t loopIndex) const {
    std::optional<KRRect> result;
    for (const KRPoint corner : {rect.origin(), KRPoint{rect.x + rect.width, rect.y},
                                 KRPoint{rect.x, rect.y + rect.height},
                                 KRPoint{rect.x + rect.width, rect.y + rect.height}}) {
        const std::optional<KRPoint> converted = convertPoint(corner, layerId, loopIndex);
        if (!converted) {
            return std::nullopt;
        }
        result = KRRectUnion(result, KRRect{converted->x, converted->y, 0.0, 0.0});
    }
    return result;
}

std::optional<KRRect> KRLayerTree::boundingRect(std::uint64_t layerId, std::uint64_t loopIndex) const {
    const std::optional<std::int32_t> index = find(layerId, loopIndex);
    if (!index || !nodes_[static_cast<std::size_t>(*index)].placed) {
        return std::nullopt;
    }
    return viewRect(*index);
}

std::vector<std::optional<KRRect>> KRLayerTree::boundingRects(std::span<const std::uint64_t> layerIds,
                                                              std::uint64_t loopIndex) const {
    std::vector<std::int32_t> places;
    return boundingRects(layerIds, loopIndex, places);
}

std::vector<std::optional<KRRect>> KRLayerTree::boundingRects(std::span<const std::uint64_t> layerIds,
                                                              std::uint64_t loopIndex,
                                                              std::vector<std::int32_t>& places) const {
    indexLayers();
    places.resize(layerIds.size(), -1);
    std::vector<std::optional<KRRect>> rects(layerIds.size());
    for (std::size_t at = 0; at < layerIds.size(); ++at) {
        const std::uint64_t id = layerIds[at];
        const auto place = static_cast<std::size_t>(places[at]);
        std::optional<std::int32_t> index;
        if (instancesUnique_ && id != 0 && place < nodes_.size() && nodes_[place].id == id &&
            nodes_[place].loopIndex == loopIndex) {
            index = places[at];
        } else {
            index = findIndexed(id, loopIndex);
        }
        places[at] = index.value_or(-1);
        if (index && nodes_[static_cast<std::size_t>(*index)].placed) {
            rects[at] = viewRect(*index);
        }
    }
    return rects;
}

std::optional<KRRect> KRLayerTree::boundingRect(std::span<const std::uint64_t> layerIds) const {
    // An id given twice counts once. The rectangles are joined in node order, as a walk of the tree
    // would join them, so that rounding is the same whatever order the ids come in.
    std::vector<std::uint64_t> ids(layerIds.begin(), layerIds.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<std::int32_t> found;
    for (const std::uint64_t id : ids) {
        const std::span<const std::int32_t> nodes = nodesOfLayer(id);
        found.insert(found.end(), nodes.begin(), nodes.end());
    }
    std::sort(found.begin(), found.end());
    std::optional<KRRect> result;
    for (const std::int32_t i : found) {
        if (nodes_[static_cast<std::size_t>(i)].placed) {
            result = KRRectUnion(result, viewRect(i));
        }
    }
    return result;
}

bool KRLayerTree::contentContains(std::int32_t index, KRPoint viewPoint) const {
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    if (node.role == Role::Screen || !node.placed) {
        return false;
    }
    const std::optional<KRAffine> fromView = node.toView.inverted();
    if (!fromView) {
        return false;
    }
    const KRPoint local = fromView->apply(viewPoint);
    const RenderLayer& layer = *node.layer;
    if (layer.type == RenderLayerType::Shape) {
        if (!layer.path) {
            return false;
        }
        const std::vector<KRPolyline> outline = KRFlattenPath(*layer.path);
        const KRPoint centred{local.x - node.size.width / 2.0, local.y - node.size.height / 2.0};
        if (layer.foregroundColor.w > 0.0 && KRPolylinesContain(outline, centred)) {
            return true;
        }
        return layer.stroke && KRDistanceToPolylines(outline, centred) <= layer.stroke->width / 2.0;
    }
    return local.x >= 0.0 && local.x <= node.size.width && local.y >= 0.0 && local.y <= node.size.height;
}

bool KRLayerTree::maskContains(std::int32_t mask, KRPoint viewPoint) const {
    const Node& node = nodes_[static_cast<std::size_t>(mask)];
    if (!node.placed || !(node.layer->opacity > kTouchableOpacity)) {
        return false;
    }
    if (contentContains(mask, viewPoint)) {
        return true;
    }
    for (const std::int32_t child : sublayers(node)) {
        if (maskContains(child, viewPoint)) {
            return true;
        }
    }
    return false;
}

void KRLayerTree::collectChildAt(std::int32_t child, KRPoint viewPoint, bool forTouch,
                                 std::vector<std::int32_t>& found) const {
    const Node& node = nodes_[static_cast<std::size_t>(child)];
    if (node.role != Role::Mask) {
        collectAt(child, viewPoint, forTouch, found);
        return;
    }
    // A mask stands for its masked layers, which show only where it lies.
    if (!maskContains(child, viewPoint)) {
        return;
    }
    const std::span<const std::int32_t> masked = maskedLayers(node);
    for (auto layer = masked.rbegin(); layer != masked.rend(); ++layer) {
        collectChildAt(*layer, viewPoint, forTouch, found);
    }
}

void KRLayerTree::collectAt(std::int32_t index, KRPoint viewPoint, bool forTouch,
                            std::vector<std::int32_t>& found) const {
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    if (!node.placed) {
        return;
    }
    if (forTouch && node.role != Role::Screen && !(node.layer->opacity > kTouchableOpacity)) {
        return;
    }
    const std::span<const std::int32_t> children = sublayers(node);
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        collectChildAt(*child, viewPoint, forTouch, found);
    }
    if (node.role == Role::Screen) {
        // The screen draws its own masked layers, unmasked, beneath its sublayers.
        const std::span<const std::int32_t> masked = maskedLayers(node);
        for (auto layer = masked.rbegin(); layer != masked.rend(); ++layer) {
            collectChildAt(*layer, viewPoint, forTouch, found);
        }
    }
    if (contentContains(index, viewPoint)) {
        found.push_back(index);
    }
}

std::vector<std::int32_t> KRLayerTree::nodesAt(KRPoint viewPoint, std::int32_t from, bool forTouch) const {
    std::vector<std::int32_t> found;
    collectAt(from, viewPoint, forTouch, found);
    return found;
}

KRHitResult KRLayerTree::resultOf(std::int32_t index) const {
    const RenderLayer& layer = *nodes_[static_cast<std::size_t>(index)].layer;
    return {layer.id, layer.loopIndex, layer.loopCount};
}

std::vector<KRHitResult> KRLayerTree::hitLayerAndInteractiveAncestors(KRPoint viewPoint) const {
    const std::vector<std::int32_t> under = nodesAt(viewPoint, 0, true);
    std::vector<KRHitResult> results;
    if (under.empty()) {
        return results;
    }
    results.push_back(resultOf(under.front()));
    for (std::int32_t at = nodes_[static_cast<std::size_t>(under.front())].parent; at > 0;
         at = nodes_[static_cast<std::size_t>(at)].parent) {
        if (nodes_[static_cast<std::size_t>(at)].layer->interactive) {
            results.push_back(resultOf(at));
        }
    }
    return results;
}

std::vector<KRHitResult> KRLayerTree::hoveredLayerAndAncestors(KRPoint viewPoint) const {
    const std::vector<std::int32_t> under = nodesAt(viewPoint, 0, true);
    std::vector<KRHitResult> results;
    if (under.empty()) {
        return results;
    }
    for (std::int32_t at = under.front(); at > 0; at = nodes_[static_cast<std::size_t>(at)].parent) {
        results.push_back(resultOf(at));
    }
    return results;
}

std::vector<KRHitResult> KRLayerTree::editingChain(std::int32_t hit, std::int32_t stop, const LayerTest& test) const {
    std::vector<KRHitResult> chain;
    for (std::int32_t at = hit; at > 0; at = nodes_[static_cast<std::size_t>(at)].parent) {
        const KRHitResult result = resultOf(at);
        if (!test || test(result.layerId)) {
            chain.push_back(result);
        }
        if (at == stop) {
            break;
        }
    }
    return chain;
}

std::vector<KRHitResult> KRLayerTree::hitTestForEditing(KRPoint viewPoint, std::uint64_t parentLayer,
                                                        std::uint64_t loopIndex, const LayerTest& test) const {
    const std::optional<std::int32_t> from = find(parentLayer, loopIndex);
    if (!from) {
        return {};
    }
    for (const std::int32_t hit : nodesAt(viewPoint, *from, false)) {
        std::vector<KRHitResult> chain = editingChain(hit, *from, test);
        if (!chain.empty()) {
            return chain;
        }
    }
    return {};
}

std::vector<std::vector<KRHitResult>> KRLayerTree::hitTestForEditingInRect(KRRect rect, std::uint64_t parentLayer,
                                                                           std::uint64_t loopIndex,
                                                                           const LayerTest& test) const {
    std::vector<std::vector<KRHitResult>> chains;
    const std::optional<std::int32_t> from = find(parentLayer, loopIndex);
    if (!from) {
        return chains;
    }
    // Every node of the parent's subtree, top-most first: descendants follow a node, and later siblings
    // follow earlier ones, so the subtree read backwards runs from the top down.
    std::vector<std::int32_t> subtree;
    const std::uint32_t end = nodes_[static_cast<std::size_t>(*from)].subtreeEnd;
    for (std::uint32_t i = static_cast<std::uint32_t>(*from); i < end; ++i) {
        const auto index = static_cast<std::int32_t>(i);
        if (nodes_[i].role != Role::Screen && nodes_[i].placed && viewRect(index).intersects(rect)) {
            subtree.push_back(index);
        }
    }
    std::reverse(subtree.begin(), subtree.end());
    for (const std::int32_t node : subtree) {
        std::vector<KRHitResult> chain = editingChain(node, *from, test);
        if (chain.empty()) {
            continue;
        }
        const bool seen = std::any_of(chains.begin(), chains.end(),
                                      [&](const std::vector<KRHitResult>& earlier) { return earlier.front() == chain.front(); });
        if (!seen) {
            chains.push_back(std::move(chain));
        }
    }
    return chains;
}

} // namespace kelvo::viewforge
