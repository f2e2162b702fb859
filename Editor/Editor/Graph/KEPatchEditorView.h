// KEPatchEditorView: the graph a user looks at: the nodes of the current patch mounted by a component host,
// the wires painted on a layer under them, the whole in a scroll area that pans with the wheel, the
// scroll bars and a drag while the space bar is held.
//
// The host builds the tree only when the patch, the props other than the live values, or the name lookup
// change: every node is laid out (its frame and dots count everywhere), but only the nodes nearest the
// visible area are built with their value editors (the others for their sizes only, built in full by the
// build that a view reaching them asks for), and only those near it mount their views, the topmost first,
// and stay mounted while there is room: a node wholly under a later one mounts nothing, and the mounted
// nodes have a ceiling, so that nodes piled on one point cost what spread nodes cost. Between builds the
// nodes coming near the view are mounted one by one beside the others in idle turns of the event loop (and
// at once those a pan brings into view), with no pass over the whole graph. The wire tiles just outside the
// view are painted by the first show of a patch, then in idle time as the view moves, those the pan meets
// first first, so that a pan rarely meets unpainted wires; one that does paints only the part it shows. Nodes
// ahead of a pan are mounted first too. Each idle turn stops after about 2 ms, between two nodes or two wires
// of a tile, so that a pan arriving meanwhile waits little. A frame of live values goes to the port values
// manager for the nodes in view, whose value hosts update their own editors. After each layout the view reads
// a KEGraphLayoutSnapshot, sizes the scrolled canvas to the graph, hands the wires to the layer and tells its
// listener.
//
// Main thread only.

#pragma once

#include "Graph/KEGraphComponent.h"
#include "GraphCore/KEGraphHitTesting.h"
#include "GraphCore/KEGraphPlacement.h"
#include "GraphCore/KEGraphProps.h"
#include "GraphCore/KEPortValuesManager.h"

#include "SharedViews/KEBasicComponentHostView.h"

#include "Model/KEPatchModel.h"
#include "Model/KEPatchPrototypeNameLookup.h"
#include "SystemModels/KESystemLookup.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRegion>
#include <QScrollArea>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

class KEResourceManager;
class KEValueFormatter;

// How a wire is drawn.
enum class KEWireKind : std::uint8_t { Normal, Selected, Loop, LoopSelected, Backwards };

struct KEGraphWire {
    KEConnectionModel connection;
    KEWireCurve curve;
    KEWireKind kind = KEWireKind::Normal;
    KERect bounds{}; // the curve's, grown by the line width

    bool operator==(const KEGraphWire&) const = default;
};

// The wires of a patch between the dots of a snapshot, with their kinds; wires whose dots are not shown
// are left out.
std::vector<KEGraphWire> KEGraphWiresForPatch(const KEPatchModel& patch, const KEGraphLayoutSnapshot& snapshot,
                                              const KEGraphPropsRef& props);

// How many frames of a pan by `step` points a frame from `visible` pass before the view meets `area`: 0 when
// they meet already, nothing when the pan never meets it (or there is no pan).
std::optional<double> KEFramesUntilPanMeets(const KERect& visible, KEPoint step, const KERect& area);

// A piece of a wire's stroked outline, with its bounds.
struct KEWireOutlinePiece {
    QRectF bounds;
    QPainterPath outline;
};

// The painted wires, under the nodes; it takes no mouse input.
class KEConnectionLayer final : public QWidget {
  public:
    explicit KEConnectionLayer(QWidget* parent = nullptr);
    void setWires(std::vector<KEGraphWire> wires);
    const std::vector<KEGraphWire>& wires() const { return wires_; }

    // No time limit: paint until done.
    static constexpr std::chrono::steady_clock::time_point kNoLimit =
        std::chrono::steady_clock::time_point::max();

    // Paints wires into one tile that `area` (layer coordinates) touches and that is not finished yet, until
    // the tile is finished or `until` has passed, at least one wire; false when all are finished. A tile
    // painted over several calls comes out exactly as one painted at once: the same wires in the same order.
    // The tile chosen is the one a view panning by `step` a frame from `visible` meets first (those it never
    // meets after the others), else the one nearest the middle of `area`.
    bool paintTileAhead(const QRect& area, std::chrono::steady_clock::time_point until = kNoLimit,
                        const QRect& visible = {}, QPoint step = {});
    // The side of a tile, in points.
    static int tileSide();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Smooth strokes are slow to draw, and wires change only with the layout: they are drawn once into
    // tiles, which pans and frames of live values then copy. Least recently used tiles go first.
    // A tile is painted in steps through the wires, in the order normal wires then the highlighted ones over
    // them: step s is wire s % n of pass s / n, so 2n steps finish it. A paint that shows part of a tile not
    // finished paints only that part to the end, which the later steps then leave alone.
    struct Tile {
        QImage image;
        std::uint64_t lastUse = 0;
        std::size_t nextStep = 0;
        QRegion done; // layer coordinates, painted to the end ahead of the steps
    };
    using Tiles = std::map<std::pair<int, int>, Tile>;
    // Paints the steps of the tile left to do, up to `until`, outside the parts done; the tile is made when
    // missing.
    Tiles::iterator paintTile(int tx, int ty, std::chrono::steady_clock::time_point until);
    // Paints `part` (layer coordinates, within the tile) to the end, unless the tile is finished.
    Tiles::iterator paintTilePart(int tx, int ty, const QRect& part);
    Tiles::iterator findOrMakeTile(int tx, int ty);
    bool finished(const Tile& tile) const { return tile.nextStep >= 2 * wires_.size(); }
    // Fills the outlines of the wires that reach into `rect` (layer coordinates, as `painter` takes them),
    // from step `step` on, stopping after a wire filled once `until` has passed; returns the step reached.
    std::size_t paintWires(QPainter& painter, const QRect& rect, std::size_t step,
                           std::chrono::steady_clock::time_point until);

    std::vector<KEGraphWire> wires_;
    // Each wire's outline as the pen would stroke it, made when a tile first shows the wire: filling it is
    // several times cheaper than stroking the curve again for each tile it crosses.
    std::vector<std::optional<std::vector<KEWireOutlinePiece>>> outlines_;
    // Finds the piles: the wires along one curve, in list order (those of nodes piled on one point).
    void findPiles();
    // A wire of a pile is painted over when a later one of the pile is of its kind.
    void markPaintedOver(const std::vector<std::size_t>& pile);

    std::vector<bool> paintedOver_; // a later wire alike lies on it: it is not painted
    std::vector<std::vector<std::size_t>> piles_; // of two wires or more
    std::vector<std::size_t> pileOf_;             // each wire's pile, counted from 1; 0: none
    Tiles tiles_;
    std::uint64_t paintCount_ = 0;
};

class KEGraphHostView final : public KEBasicComponentHostView, private KEBasicComponentHostViewDelegate {
  public:
    explicit KEGraphHostView(QWidget* parent = nullptr);
    ~KEGraphHostView() override;

    // The most nodes mounted at once: about what a large screen shows of a dense graph.
    static constexpr std::size_t kMountedNodesCeiling = 400;
    // The most nodes a build makes in full, with their value editors, the mounted ones among them: those
    // nearest the view, so that idle turns and pans mount them without a build. The others are built for
    // their sizes only, and a build makes those that come into view.
    static constexpr std::size_t kBuiltNodesCeiling = 1000;

    // Inputs; each change marks the tree for a rebuild.
    void setPatch(KEPatchModelRef patch);
    void setProps(KEGraphPropsRef props);
    // Props that differ from the last ones in the nodes they select alone (as a click makes), shown without
    // a build: the mounted nodes whose selection changed take their look in place, the others as they are
    // mounted, and the next build makes them anew; then didLayout is called, as after a pass. False, with
    // nothing done, when the focus changed in more than that or a build is pending anyway: the caller then
    // sets the props. The caller sees to it that the other fields are the last ones', live values aside.
    bool showSelectionInPlace(const KEGraphPropsRef& props);
    void setPrototypeNameLookup(KEPatchPrototypeNameLookupRef lookup);
    // The find bar's results shown on the nodes; an unchanged highlight rebuilds nothing.
    void setSearchHighlight(KEGraphSearchHighlight highlight);
    const KEGraphSearchHighlight& searchHighlight() const { return search_; }
    void setSystemLookup(KESystemLookupRef lookup);
    void setResourceManager(std::shared_ptr<KEResourceManager> resourceManager);
    // The window's formatter in place of the host's own; none keeps the one held.
    void setValueFormatter(std::shared_ptr<KEValueFormatter> formatter);
    // The smallest size the graph takes (the visible area).
    void setMinimumGraphSize(QSize size);
    // A build mounts the nodes near the visible area (view points), and they stay mounted while the patch
    // is shown and there is room, up to a ceiling; a graph without one mounts every node.
    void setVisibleAreaProvider(std::function<KERect()> provider) { visibleArea_ = std::move(provider); }
    struct NodeMounts {
        kelvo::quiltwork::QWMountedComponents mounted; // the nodes' components, their value hosts among them
        std::size_t remaining = 0;                     // unmounted nodes still meeting the area ahead
        std::size_t neededLeft = 0;                    // unmounted nodes still meeting `needed`
    };
    // Between builds, mounts up to `neededCount` of the unmounted nodes whose frames meet `needed` (view
    // points), those with the most of their frame in it first, then up to `aheadCount` more of those meeting
    // `ahead`: first those a view at `needed` panning by `step` a frame meets, in that order, then the
    // nearest to `needed`. Each is mounted alone, beside the others, without a pass over the graph; their
    // value hosts wait for layOutValueHosts. Nothing while a build is pending: it mounts them.
    NodeMounts mountNodesNear(const KERect& needed, const KERect& ahead, std::size_t aheadCount,
                              KEPoint step = {}, std::size_t neededCount = SIZE_MAX);
    // From here on, nodes mounted join currentLayout() only at takeMountedNodesIntoLayout: once for all the
    // nodes a turn mounts, as it copies the graph's whole tree. The turn calls that before it ends.
    void deferLayoutOfMountedNodes() { deferLayout_ = true; }
    void takeMountedNodesIntoLayout();
    // Runs the passes of the value hosts among `components` that are pending, which mount their editors
    // with the values of now.
    static void layOutValueHosts(const kelvo::quiltwork::QWMountedComponents& components);
    // Takes the size of the graph laid out; the graph is laid out whatever the host's size, so that this
    // asks for no new layout.
    void resizeToLayout(QSize size);
    // The patches whose nodes were mounted since the last call.
    std::vector<std::uint64_t> takeNewlyMountedPatches() { return std::exchange(newlyMounted_, {}); }
    // Whether the last build made a patch's node in full (mounted or ready to be).
    bool builtInFull(std::uint64_t patch) const { return builtPatches_.contains(patch); }

    const KEPatchModelRef& patch() const { return patch_; }
    const std::shared_ptr<KEPortValuesManager>& portValuesManager() const { return manager_; }
    const KEGraphGeometry& geometry() const { return geometry_; }
    const std::shared_ptr<const KEGraphLayoutSnapshot>& snapshot() const { return snapshot_; }

    // The ports shown by the nodes whose frames meet `rect` (view points), as last laid out; the nodes wholly
    // under a later node are left out, as nothing of them shows (a pile shows its top node's alone).
    KEIdentifierSet visiblePortsInRect(const KERect& rect) const;
    // Whether a node lies wholly under a later node, as last laid out.
    bool covered(std::uint64_t patch) const { return covered_.contains(patch); }

    // Called after every layout with the new snapshot.
    std::function<void()> didLayout;

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override;
    void updateOutputsFromLayout(kelvo::quiltwork::QWComponentLayout& layout,
                                 const kelvo::quiltwork::QWMountedComponents& mountedComponents) override;

  private:
    void getSizeRange(kelvo::quiltwork::QWSizeRange& sizeRange, kelvo::quiltwork::QWSize& parentSize,
                      KEBasicComponentHostView& hostView) override;
    // Where a node's top-left corner stands in the view, or nothing for a node hidden from it.
    std::optional<KEPoint> shownTopLeft(const KEPatchModel& node, bool showHidden) const;
    // The nodes a build mounts, given the visible area.
    std::unordered_set<std::uint64_t> nodesToMount(const KERect& visible) const;
    // The nodes a build makes in full besides those it mounts, given the visible area.
    std::unordered_set<std::uint64_t> nodesToBuild(const KERect& visible) const;
    // Stacks the views of the given unmounted_ nodes, just mounted beside, under those of the later nodes.
    void stackUnderLaterNodes(const std::vector<std::size_t>& mounted);
    // Whether a mounted node lies outside `area` (view points), as the last layout placed it.
    bool mountedAwayFrom(const KERect& area) const;
    void componentHostViewDidUpdate(KEBasicComponentHostView& hostView) override;

    KEPatchModelRef patch_;
    KEGraphPropsRef props_;
    KEGraphSearchHighlight search_;
    KEPatchPrototypeNameLookupRef prototypeNameLookup_;
    KESystemLookupRef systemLookup_;
    std::shared_ptr<KEResourceManager> resourceManager_;
    std::shared_ptr<KEPortValuesManager> manager_;
    std::shared_ptr<KEValueFormatter> formatter_;
    KEGraphGeometry geometry_;
    QSize minimumGraphSize_;
    std::function<KERect()> visibleArea_;
    std::unordered_set<std::uint64_t> mountedPatches_; // of the patch shown
    std::vector<std::uint64_t> newlyMounted_;
    std::vector<KEGraphUnmountedNode> unmounted_; // as the last layout left them
    std::unordered_set<std::uint64_t> covered_;   // nodes wholly under a later node, as last laid out
    std::vector<KEGraphUnmountedNode> placed_;    // mounted since, not yet in currentLayout()
    bool deferLayout_ = false;
    std::optional<KERect> roomAskedFor_; // the area for which a build was last asked to make room
    std::optional<KERect> buildAskedFor_; // the area for which a build was last asked to make nodes in full
    std::unordered_set<std::uint64_t> builtPatches_; // made in full by the last build
    // Whether each node is selected, for those whose selection was shown in place since the last build.
    std::unordered_map<std::uint64_t, bool> selectionInPlace_;
    std::uint64_t originPatch_ = 0; // the patch the origin was chosen for
    std::shared_ptr<const KEGraphLayoutSnapshot> snapshot_ = std::make_shared<KEGraphLayoutSnapshot>();
};

class KEPatchEditorView final : public QScrollArea {
  public:
    explicit KEPatchEditorView(QWidget* parent = nullptr);
    ~KEPatchEditorView() override;

    KEGraphHostView* hostView() const { return host_; }
    // Told after a scroll or a resize has changed the visible area.
    std::function<void()> visibleAreaDidChange;
    KEConnectionLayer* connectionLayer() const { return wires_; }
    // The scrolled widget that holds the wires and the nodes, in the graph's view points.
    QWidget* canvas() const { return canvas_; }

    // Shows a patch with props: the tree is rebuilt only when the patch or the props other than their live
    // values differ from the last ones; the live values go to the manager, for the nodes in view (all of
    // them with a rebuild).
    void showPatch(KEPatchModelRef patch, KEGraphPropsRef props);
    void setPrototypeNameLookup(KEPatchPrototypeNameLookupRef lookup) { host_->setPrototypeNameLookup(std::move(lookup)); }

    // The visible part of the graph, in view points.
    KERect visibleRect() const;
    // Scrolls so that the rectangle (view points) is in view, with a margin, as far as the graph allows.
    void scrollRectToVisible(const KERect& rect);
    // Moves the visible area by the given points.
    void panBy(QPointF delta);
    bool isSpacePanning() const { return spaceHeld_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void layoutDidChange();
    void setSpaceHeld(bool held);
    // Hands the props' live values to the manager: all of them, or those of the nodes in view; true when an
    // observer asked for a rebuild.
    bool deliverLiveValues(bool all);
    // Tells the value hosts of the nodes mounted since the last call the live values of now; true when
    // there were such nodes.
    bool refreshNewlyMountedNodes();
    // Mounts the nodes that reach into the visible area and are not mounted yet, those most in view first,
    // until `until` has come (at least one).
    void mountNodesInView(std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);
    // Gives nodes just mounted beside the others their live values, and lets their value hosts show them.
    void didMountNodes(const KEGraphHostView::NodeMounts& mounts);
    // The visible area in canvas points, and the area whose wire tiles are painted ahead of a pan: the
    // visible one and a margin.
    QRect visibleCanvasRect() const;
    QRect wireTilesAhead() const;
    // Asks for a turn of idle work: nodes mounted and wire tiles painted ahead of the view, for about 2 ms.
    void scheduleWorkAhead();
    void workAhead();

    QWidget* canvas_;
    KEConnectionLayer* wires_;
    KEGraphHostView* host_;
    KEGraphPropsRef props_;
    KEPoint lastOrigin_{};
    std::uint64_t lastPatch_ = 0;
    bool spaceHeld_ = false;
    bool dragging_ = false;
    QPointF lastDragPoint_;
    QTimer aheadTimer_;
    std::chrono::steady_clock::duration nodeMountCost_{}; // what the last node an idle turn mounted took
    QPoint lastStep_;         // how far the last scroll moved the view, in canvas points
    bool movingBars_ = false; // panBy moves both scroll bars before the canvas
    // The input ports of the comments of `commentsOf_`, read once per patch rather than per frame of values.
    KEPatchModelRef commentsOf_;
    std::vector<std::uint64_t> commentPorts_;
};
