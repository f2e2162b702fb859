// KEGraphComponent: the nodes of one patch on the graph grid. Each visible subpatch becomes a
// KEPatchComponent on a KEFreeformLayoutComponent whose cell is KEGraphGrid() and whose offset is the
// content origin, so node (x, y) stands at (x × grid width − origin x, y × grid height − origin y). Nodes
// are memoized by KEPatchComponent::Inputs: a node that only moved, or that a frame of live values passed
// by, is the same component with the same mounted views. The graph takes at least the room it is offered.
//
// KEGraphLayoutSnapshot is what one layout pass says about the graph: the frames of the nodes, the dots of
// their ports and the ports each node shows; the hit tests and the wire layer read it.
//
// Main thread only.

#pragma once

#include "GraphCore/KEGraphHitTesting.h"
#include "GraphCore/KEGraphPlacement.h"
#include "GraphCore/KEGraphProps.h"
#include "Graph/KEPatchComponent.h"

#include "Model/KEIdentifier.h"
#include "Model/KEPatchModel.h"

#include "Quiltwork/composite_component.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

template <> struct std::hash<KEPatchComponent::Inputs> {
    std::size_t operator()(const KEPatchComponent::Inputs& inputs) const {
        return inputs.patch ? std::hash<std::uint64_t>{}(inputs.patch->identifier()) : 0;
    }
};

// What the find bar shows on the nodes while the user is finding: the other nodes dimmed, the results in the
// search-result colour, the current result outlined.
struct KEGraphSearchHighlight {
    bool searching = false;
    std::vector<std::uint64_t> results;
    std::optional<std::uint64_t> current;

    bool operator==(const KEGraphSearchHighlight&) const = default;
};

// A node that a layout of the graph lays out but leaves unmounted: its component, its own layout, where it
// stands (graph view points) and the component its actions go to once mounted.
struct KEGraphUnmountedNode {
    std::uint64_t patch = 0;
    kelvo::quiltwork::QWComponentRef standIn; // what stands for the node in the layout
    kelvo::quiltwork::QWComponentRef node;
    kelvo::quiltwork::QWComponentLayout layout;
    kelvo::quiltwork::QWPoint origin{};
    kelvo::quiltwork::QWComponentRef parent;
    bool built = true; // false: built for its size only, and mounted only by a build

    KERect frame() const { return {{origin.x, origin.y}, {layout.size().width, layout.size().height}}; }
};

class KEGraphComponent final : public kelvo::quiltwork::QWCompositeComponent {
  public:
    // The empty space left around the nodes, in points.
    static double margin();
    // The corner of the graph that the docked viewer covers when a document opens at the default window
    // size, with 20 points of room (view points from the graph's top-left corner).
    static KESize viewerCorner();
    // The content origin that keeps every node of the patch, less the margin, at positive view points, and
    // clear of the viewer's corner: nodes that would stand in it move right of it, with the whole graph.
    static KEPoint contentOriginForPatch(const KEPatchModel& patch, KESize grid);

    // Which nodes are mounted: a node left out is laid out at its full size (it keeps its frame and dots)
    // but mounts no views. Told each node's top-left corner in view points; none mounts them all.
    using MountFilter = std::function<bool(const KEPatchModel& patch, KEPoint topLeft)>;

    // Which of the nodes left unmounted are built in full, with their value editors, ready to be mounted
    // between builds; the others are built for their sizes only (KEPatchComponent's `sizesOnly`) and need a
    // build to be mounted. Told the same as the mount filter; none builds every node in full. A node whose
    // value is being edited or that a wire is dragged over is built in full.
    using BuildFilter = MountFilter;

    static std::shared_ptr<const KEGraphComponent>
    newWithPatch(const KEPatchModelRef& patch, const KEGraphPropsRef& props,
                 const KEPatchPrototypeNameLookupRef& prototypeNameLookup, KEGraphGeometry geometry,
                 const MountFilter& mountFilter = {}, const KEGraphSearchHighlight& search = {},
                 const BuildFilter& buildFilter = {});

    const KEGraphGeometry& geometry() const { return geometry_; }

    // The nodes' layout, in a graph that reaches from its corner to the margin beyond the farthest node:
    // the room before the first nodes (the margin, the viewer's corner) is the graph's too.
    using QWCompositeComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout
    computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize,
                          const kelvo::quiltwork::QWComponentSize& restrictedToSize,
                          kelvo::quiltwork::QWSize relativeToParentSize) const override;

    // The nodes a layout of the graph left unmounted, in tree order.
    static std::vector<KEGraphUnmountedNode>
    unmountedNodes(const kelvo::quiltwork::QWComponentLayout& layout);
    // The layout with the given unmounted nodes in it in place of what stood for them, as a layout that
    // mounts them would be.
    static kelvo::quiltwork::QWComponentLayout
    layoutWithNodes(const kelvo::quiltwork::QWComponentLayout& layout,
                    const std::vector<KEGraphUnmountedNode>& nodes);

  private:
    KEGraphComponent(kelvo::quiltwork::QWComponentRef child, KEGraphGeometry geometry);
    KEGraphGeometry geometry_;
};

// One laid-out node: its frame, and the ports it shows (a preview's ports included).
struct KEGraphNodeSnapshot {
    KEPatchNodeFrame frame;
    KEIdentifierList visiblePorts;
};

class KEGraphLayoutSnapshot final : public KEPatchNodeLayout {
  public:
    KEGraphLayoutSnapshot() = default;
    // Reads the nodes and dots of a layout whose tree holds KEPatchComponents (at any depth).
    explicit KEGraphLayoutSnapshot(const kelvo::quiltwork::QWComponentLayout& layout);

    const std::vector<KEPatchNodeFrame>& frames() const { return frames_; }
    const std::vector<KEGraphNodeSnapshot>& nodes() const { return nodes_; }
    const std::vector<KEGraphPortDot>& dots() const { return dots_; }
    // The dot of a port, or null.
    const KEGraphPortDot* dotForPort(std::uint64_t port, bool isInput) const;
    // The frame of a patch's node, or none.
    std::optional<KERect> frameOfPatch(std::uint64_t patch) const;

    KERect anyPatchRectIntersectingRect(const KERect& rect, bool skipComments) const override;

    // The ports the previews of a node's layout show; a preview tells them only once it is mounted.
    static KEIdentifierList previewPortsOfNode(const kelvo::quiltwork::QWComponentLayout& nodeLayout);
    // For a node mounted after its layout was read: adds `ports` to the ports it shows.
    void addVisiblePortsOfNode(std::uint64_t patch, const KEIdentifierList& ports);

    // The ports a layer preview body needs to show live (its layer's inputs); set with the preview factory.
    using PreviewPortsReader = std::function<KEIdentifierList(const kelvo::quiltwork::QWComponent& body)>;
    static void setPreviewPortsReader(PreviewPortsReader reader);

  private:
    void walk(const kelvo::quiltwork::QWComponentLayout& layout, KEPoint origin);
    void addNode(const KEPatchComponent& node, const kelvo::quiltwork::QWComponentLayout& layout, KEPoint origin);

    std::vector<KEPatchNodeFrame> frames_;
    std::vector<KEGraphNodeSnapshot> nodes_;
    std::vector<KEGraphPortDot> dots_;
    std::unordered_map<std::uint64_t, std::size_t> dotsByInput_;
    std::unordered_map<std::uint64_t, std::size_t> dotsByOutput_;
};
