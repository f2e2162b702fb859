#include "Graph/KEGraphComponent.h"

#include "Graph/KEFreeformLayoutComponent.h"

#include "SharedViews/KEStyle.h"

#include "Quiltwork/memoizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace kelvo::quiltwork;

namespace {

KEGraphLayoutSnapshot::PreviewPortsReader& previewPortsReader() {
    static KEGraphLayoutSnapshot::PreviewPortsReader reader;
    return reader;
}

// A node that is not mounted: it takes the node's size, and keeps the node's layout for the snapshot, but
// has no view and no children to mount.
class KEUnmountedPatchNode final : public QWComponent {
  public:
    explicit KEUnmountedPatchNode(std::shared_ptr<const KEPatchComponent> node)
        : QWComponent({}, {}), node_(std::move(node)) {}
    const KEPatchComponent& node() const { return *node_; }
    const std::shared_ptr<const KEPatchComponent>& nodeRef() const { return node_; }
    // The node's layout from the last layout pass.
    const QWComponentLayout& nodeLayout() const { return nodeLayout_; }

    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& range) const override {
        nodeLayout_ = node_->layoutThatFits(range, kQWComponentParentSizeUndefined);
        return QWComponentLayout(self(), nodeLayout_.size());
    }

  private:
    std::shared_ptr<const KEPatchComponent> node_;
    mutable QWComponentLayout nodeLayout_;
};

} // namespace

// What a node built for its size only is memoized by: its own key type, so that it is never handed out for
// a node built in full, nor the other way round.
struct KESizedNodeInputs {
    KEPatchComponent::Inputs inputs;
    bool operator==(const KESizedNodeInputs& other) const { return inputs == other.inputs; }
};

template <> struct std::hash<KESizedNodeInputs> {
    std::size_t operator()(const KESizedNodeInputs& key) const {
        return std::hash<KEPatchComponent::Inputs>{}(key.inputs) ^ 0x5bd1e995U;
    }
};

// ======== Graph component

double KEGraphComponent::margin() {
    return 40 * KEGraphGrid().width() / 7.0;
}

KEPoint KEGraphComponent::contentOriginForPatch(const KEPatchModel& patch, KESize grid) {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    for (const KEPatchModelRef& subpatch : patch.subpatches()) {
        const KEPoint position = subpatch->position();
        if (std::isfinite(position.x) && std::isfinite(position.y)) {
            left = std::min(left, std::floor(position.x) * grid.width);
            top = std::min(top, std::floor(position.y) * grid.height);
        }
    }
    if (!std::isfinite(left)) {
        return {-margin(), -margin()};
    }
    // Whole cells, so that the snapped nodes keep their distance to the origin.
    double cellsLeft = std::floor((left - margin()) / grid.width);
    const double cellsTop = std::floor((top - margin()) / grid.height);
    // The nodes whose top-left corners fall in the viewer's corner: the leftmost of them goes right of it.
    const KESize corner = viewerCorner();
    double inCorner = std::numeric_limits<double>::infinity();
    for (const KEPatchModelRef& subpatch : patch.subpatches()) {
        const KEPoint position = subpatch->position();
        if (std::isfinite(position.x) && std::isfinite(position.y)) {
            const double x = std::floor(position.x) * grid.width - cellsLeft * grid.width;
            const double y = std::floor(position.y) * grid.height - cellsTop * grid.height;
            if (x < corner.width && y < corner.height) {
                inCorner = std::min(inCorner, x);
            }
        }
    }
    if (std::isfinite(inCorner)) {
        cellsLeft -= std::ceil((corner.width - inCorner) / grid.width);
    }
    return {cellsLeft * grid.width, cellsTop * grid.height};
}

KESize KEGraphComponent::viewerCorner() {
    return {258 + 20, 476 + 20};
}

KEGraphComponent::KEGraphComponent(QWComponentRef child, KEGraphGeometry geometry)
    : QWCompositeComponent({}, std::move(child)), geometry_(geometry) {}

QWComponentLayout KEGraphComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize,
                                                          const QWComponentSize& restrictedToSize,
                                                          QWSize relativeToParentSize) const {
    QWComponentLayout layout =
        QWCompositeComponent::computeLayoutThatFits(constrainedSize, restrictedToSize, relativeToParentSize);
    if (layout.children().empty()) {
        return layout;
    }
    const QWComponentLayout& nodes = layout.children().front().layout;
    QWSize reach = layout.size();
    for (const QWComponentLayoutChild& child : nodes.children()) {
        reach.width = std::max(reach.width, child.position.x + child.layout.size().width + margin());
        reach.height = std::max(reach.height, child.position.y + child.layout.size().height + margin());
    }
    return QWComponentLayout(self(), constrainedSize.clamp(reach), {layout.children().front()});
}

std::shared_ptr<const KEGraphComponent>
KEGraphComponent::newWithPatch(const KEPatchModelRef& patch, const KEGraphPropsRef& props,
                               const KEPatchPrototypeNameLookupRef& prototypeNameLookup,
                               KEGraphGeometry geometry, const MountFilter& mountFilter,
                               const KEGraphSearchHighlight& search, const BuildFilter& buildFilter) {
    std::vector<KEFreeformLayoutChild> children;
    KEValueHostSizes sizes;
    if (patch) {
        children.reserve(patch->subpatches().size());
        const bool showHidden = props && props->debugShowHiddenPatchesAndPorts();
        for (const KEPatchModelRef& subpatch : patch->subpatches()) {
            if (subpatch->editorData() && subpatch->editorData()->hidden() && !showHidden) {
                continue;
            }
            const std::uint64_t identifier = subpatch->identifier();
            const bool found = search.searching && std::ranges::find(search.results, identifier) != search.results.end();
            const bool current = found && search.current == identifier;
            KEPatchComponent::Inputs inputs =
                KEPatchComponent::inputsFor(subpatch, props, false, search.searching, found, current);
            const KEPoint position = subpatch->position();
            const KEPoint at{position.x * geometry.grid.width, position.y * geometry.grid.height};
            const KEPoint topLeft{at.x - geometry.contentOrigin.x, at.y - geometry.contentOrigin.y};
            const bool mounted = !mountFilter || mountFilter(*subpatch, topLeft);
            const bool inFull = mounted || !buildFilter || inputs.editingPort != 0 ||
                                inputs.dragTargetPort != 0 || buildFilter(*subpatch, topLeft);
            std::shared_ptr<const KEPatchComponent> node;
            if (inFull) {
                node = QWMemoize(std::move(inputs), [&] {
                    return KEPatchComponent::newWithPatch(subpatch, props, prototypeNameLookup, false,
                                                          search.searching, found, current);
                });
            } else {
                node = QWMemoize(KESizedNodeInputs{std::move(inputs)}, [&] {
                    return KEPatchComponent::newWithPatch(subpatch, props, prototypeNameLookup, false,
                                                          search.searching, found, current, &sizes);
                });
            }
            QWComponentRef child = node;
            if (!mounted) {
                child = std::make_shared<KEUnmountedPatchNode>(node);
            }
            children.push_back({std::move(child), {at.x, at.y}});
        }
    }
    KEFreeformLayoutConfiguration config;
    config.gridSize = {geometry.grid.width, geometry.grid.height};
    config.offset = {geometry.contentOrigin.x, geometry.contentOrigin.y};
    auto freeform = KEFreeformLayoutComponent::newWithView({}, {}, config, std::move(children));
    return std::shared_ptr<const KEGraphComponent>(new KEGraphComponent(std::move(freeform), geometry));
}

namespace {

void collectUnmounted(const QWComponentLayout& layout, QWPoint origin, const QWComponentRef& parent,
                      std::vector<KEGraphUnmountedNode>& nodes) {
    const QWComponent* component = layout.component().get();
    if (const auto* unmounted = dynamic_cast<const KEUnmountedPatchNode*>(component)) {
        nodes.push_back({unmounted->node().identifier(), layout.component(), unmounted->nodeRef(),
                         unmounted->nodeLayout(), origin, parent, !unmounted->node().sizesOnly()});
    } else if (dynamic_cast<const KEPatchComponent*>(component) == nullptr) {
        for (const QWComponentLayoutChild& child : layout.children()) {
            collectUnmounted(child.layout, {origin.x + child.position.x, origin.y + child.position.y},
                             layout.component(), nodes);
        }
    }
}

using Replacements = std::unordered_map<const QWComponent*, const QWComponentLayout*>;

QWComponentLayout replacing(const QWComponentLayout& layout, const Replacements& replacements) {
    const QWComponent* component = layout.component().get();
    if (const auto found = replacements.find(component); found != replacements.end()) {
        return *found->second;
    }
    if (layout.children().empty() || dynamic_cast<const KEPatchComponent*>(component) != nullptr) {
        return layout;
    }
    std::vector<QWComponentLayoutChild> children;
    children.reserve(layout.children().size());
    for (const QWComponentLayoutChild& child : layout.children()) {
        children.push_back({child.position, replacing(child.layout, replacements)});
    }
    return QWComponentLayout(layout.component(), layout.size(), std::move(children), layout.insets());
}

} // namespace

QWComponentLayout KEGraphComponent::layoutWithNodes(const QWComponentLayout& layout,
                                                    const std::vector<KEGraphUnmountedNode>& nodes) {
    Replacements replacements;
    for (const KEGraphUnmountedNode& node : nodes) {
        replacements.emplace(node.standIn.get(), &node.layout);
    }
    return replacements.empty() ? layout : replacing(layout, replacements);
}

std::vector<KEGraphUnmountedNode> KEGraphComponent::unmountedNodes(const QWComponentLayout& layout) {
    std::vector<KEGraphUnmountedNode> nodes;
    collectUnmounted(layout, {0, 0}, nullptr, nodes);
    return nodes;
}

// ======== Snapshot

void KEGraphLayoutSnapshot::setPreviewPortsReader(PreviewPortsReader reader) {
    previewPortsReader() = std::move(reader);
}

KEGraphLayoutSnapshot::KEGraphLayoutSnapshot(const QWComponentLayout& layout) {
    walk(layout, {0, 0});
}

void KEGraphLayoutSnapshot::walk(const QWComponentLayout& layout, KEPoint origin) {
    const QWComponent* component = layout.component().get();
    if (const auto* node = dynamic_cast<const KEPatchComponent*>(component)) {
        addNode(*node, layout, origin);
    } else if (const auto* unmounted = dynamic_cast<const KEUnmountedPatchNode*>(component)) {
        addNode(unmounted->node(), unmounted->nodeLayout(), origin);
    } else {
        for (const QWComponentLayoutChild& child : layout.children()) {
            walk(child.layout, {origin.x + child.position.x, origin.y + child.position.y});
        }
    }
}

void KEGraphLayoutSnapshot::addNode(const KEPatchComponent& node, const QWComponentLayout& layout, KEPoint origin) {
    KEGraphNodeSnapshot snapshot;
    snapshot.frame = {node.identifier(), node.patch()->isComment(),
                      {origin, {layout.size().width, layout.size().height}}};
    for (const KEPortModelRef& port : node.visiblePorts()) {
        snapshot.visiblePorts.push_back(port->identifier());
    }
    for (const QWComponentLayoutChild& child : layout.children()) {
        const QWComponent* part = child.layout.component().get();
        if (const auto* dot = dynamic_cast<const KEPatchPortDotComponent*>(part)) {
            const KEPoint centre{origin.x + child.position.x + child.layout.size().width / 2,
                                 origin.y + child.position.y + child.layout.size().height / 2};
            (dot->isInput() ? dotsByInput_ : dotsByOutput_)[dot->port()] = dots_.size();
            dots_.push_back({dot->patch(), dot->port(), dot->isInput(), centre});
        }
    }
    const KEIdentifierList previewPorts = previewPortsOfNode(layout);
    snapshot.visiblePorts.insert(snapshot.visiblePorts.end(), previewPorts.begin(), previewPorts.end());
    frames_.push_back(snapshot.frame);
    nodes_.push_back(std::move(snapshot));
}

KEIdentifierList KEGraphLayoutSnapshot::previewPortsOfNode(const QWComponentLayout& nodeLayout) {
    KEIdentifierList ports;
    if (!previewPortsReader()) {
        return ports;
    }
    for (const QWComponentLayoutChild& child : nodeLayout.children()) {
        const QWComponent* part = child.layout.component().get();
        if (part != nullptr && dynamic_cast<const KEPatchPortDotComponent*>(part) == nullptr) {
            const KEIdentifierList shown = previewPortsReader()(*part);
            ports.insert(ports.end(), shown.begin(), shown.end());
        }
    }
    return ports;
}

void KEGraphLayoutSnapshot::addVisiblePortsOfNode(std::uint64_t patch, const KEIdentifierList& ports) {
    const auto node = std::find_if(nodes_.begin(), nodes_.end(),
                                   [patch](const KEGraphNodeSnapshot& shown) { return shown.frame.patch == patch; });
    if (node == nodes_.end()) {
        return;
    }
    for (std::uint64_t port : ports) {
        if (std::find(node->visiblePorts.begin(), node->visiblePorts.end(), port) == node->visiblePorts.end()) {
            node->visiblePorts.push_back(port);
        }
    }
}

const KEGraphPortDot* KEGraphLayoutSnapshot::dotForPort(std::uint64_t port, bool isInput) const {
    const auto& index = isInput ? dotsByInput_ : dotsByOutput_;
    const auto found = index.find(port);
    return found == index.end() ? nullptr : &dots_[found->second];
}

std::optional<KERect> KEGraphLayoutSnapshot::frameOfPatch(std::uint64_t patch) const {
    for (const KEPatchNodeFrame& frame : frames_) {
        if (frame.patch == patch) {
            return frame.frame;
        }
    }
    return std::nullopt;
}

KERect KEGraphLayoutSnapshot::anyPatchRectIntersectingRect(const KERect& rect, bool skipComments) const {
    return ::anyPatchRectIntersectingRect(rect, frames_, skipComments);
}
