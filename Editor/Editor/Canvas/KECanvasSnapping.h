// Snapping while the selected layers are dragged across a canvas state: the guides of the container the
// selection sits in and of its sibling layers, the guides of the moving selection, which pair catches,
// how the dragged centre shifts onto the caught guide and then onto the device's pixel grid, and which
// guides are shown.
//
// Coordinates are points of the simulated screen of the selected canvas state, as its renderer measures
// layers. Guides are computed from the frames the renderer drew last; whoever asks may hand in the static
// guides it made already for the same frames and selection (a drag step and the notice of the frame it
// drew ask for the same ones). The first catching pair wins, not the nearest: container guides come
// before sibling guides, and the selection's minimum edge before its middle and maximum edge.

#pragma once

#include "Canvas/KECanvasGuideModel.h"

#include "Model/KEGeometry.h"
#include "Model/KEIdentifier.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class KELayerHierarchyModel;
using KELayerHierarchyModelRef = std::shared_ptr<const KELayerHierarchyModel>;

// What snapping reads of the renderer of the selected canvas state, in its screen's points.
class KECanvasLayerFrames {
  public:
    virtual ~KECanvasLayerFrames() = default;
    virtual KESize screenSize() const = 0;
    virtual KERect boundingRectForLayerPatch(std::uint64_t layer, std::uint64_t loopIndex) const = 0;
    // The union of the layers' rectangles.
    virtual KERect boundingRectForLayerPatches(std::span<const std::uint64_t> layers) const = 0;
    // Each layer's rectangle, as boundingRectForLayerPatch gives it. `places` holds where each layer was
    // found in an earlier frame, as the frames number their layers (here: not at all), and is set to where
    // it is found in this one: a drag reads the same thousands of layers frame after frame.
    virtual std::vector<KERect> boundingRectsForLayerPatches(std::span<const std::uint64_t> layers,
                                                             std::uint64_t loopIndex,
                                                             std::vector<std::int32_t>& places) const {
        places.clear();
        std::vector<KERect> rects;
        rects.reserve(layers.size());
        for (const std::uint64_t layer : layers) {
            rects.push_back(boundingRectForLayerPatch(layer, loopIndex));
        }
        return rects;
    }
    // What the rectangles are read from, when it can be held: while it stays the same, so do they. None
    // when the rectangles may change at any time.
    virtual std::shared_ptr<const void> snapshot() const { return nullptr; }
    // The number of the frame read, to name it to placesUnmovedSince later; 0 when frames are not numbered.
    virtual std::uint64_t serial() const { return 0; }
    // Whether the layers read at `places` from the frame numbered `earlier` still stand there, with the
    // rectangles read then; false when that is not known.
    virtual bool placesUnmovedSince(std::uint64_t /*earlier*/,
                                    std::span<const std::int32_t> /*places*/) const {
        return false;
    }
};

// The pair that caught on one axis.
struct KECanvasGuidePair {
    KECanvasGuideModel staticGuide;
    KECanvasGuideModel movingGuide;
};

class KECanvasSnapping final {
  public:
    static constexpr double kContainerTolerance = 2.0;
    static constexpr double kSiblingTolerance = 1.0;
    static constexpr double kSelectionTolerance = 1.0;
    // A sibling whose bounding rect is wider than this gives no guides.
    static constexpr double kWidestSibling = 10000.0;

    // The layers whose edges are the static guides: the container the selection sits in (0 without a
    // layer tree) and its sublayers that are not selected, in sublayer order.
    struct GuideLayers {
        std::uint64_t container = 0;
        KEIdentifierList siblings;
    };

    // The guides of each axis as a dense list of their coordinates, in the guides' order, with where each
    // stands among all the guides and the widest tolerance: a drag step scans thousands of static guides
    // for the few within reach, and reads these instead of every guide.
    struct GuideScan {
        std::vector<double> coordinates[2];
        std::vector<std::uint32_t> indices[2];
        // The places in `coordinates` in the order of their coordinates, then of the guides (those that are
        // not a number, which catch nothing, left out): a step finds the few within reach by bisection.
        std::vector<std::uint32_t> byCoordinate[2];
        // For each entry of `byCoordinate`, the entry after the run it starts or stands in: guides of one
        // coordinate, tolerance and type catch the same moving guides, and the run's first, the earliest,
        // wins over the rest. Siblings in rows and columns share their edges by the hundred.
        std::vector<std::uint32_t> runEnds[2];
        double widestTolerance = 0.0;

        static GuideScan of(std::span<const KECanvasGuideModel> guides);
    };

    // What the canvas knows at a drag step.
    struct Inputs {
        // The renderer of the selected canvas state; none: every rectangle and the screen are zero.
        const KECanvasLayerFrames* renderer = nullptr;
        // The layer tree of the canvas's root patch.
        KELayerHierarchyModelRef layerHierarchy;
        // The group the selection sits in; 0 the top level.
        std::uint64_t selectionParent = 0;
        std::uint64_t loopIndex = 0;
        KEIdentifierList selectedLayers;
        // The selected layers that have a position property: the ones that move.
        KEIdentifierList selectedLayersWithPositionProperty;
        bool dragMoving = false;
        // Pixels per point of the simulated device.
        double screenScale = 1.0;
        // Show every guide while dragging, not only the caught ones.
        bool showAllGuides = false;
        // The guides' layers, when found already for this layer tree and selection; found here otherwise.
        std::shared_ptr<const GuideLayers> guideLayers;
        // The static guides, when made already for these frames and this selection; made here otherwise.
        std::shared_ptr<const std::vector<KECanvasGuideModel>> staticGuides;
        // Their scan, handed in with them; made here otherwise.
        std::shared_ptr<const GuideScan> staticGuideScan;
    };

    explicit KECanvasSnapping(Inputs inputs);

    // Axis 0 at the rect's minimum, middle and maximum x, then axis 1 at its minimum, middle and maximum y;
    // type 0.
    static void appendEdgeGuidesForLayer(std::uint64_t layer, const KERect& rect, double tolerance,
                                         std::vector<KECanvasGuideModel>& guides);
    static std::vector<KECanvasGuideModel> edgeGuidesForLayer(std::uint64_t layer, const KERect& rect,
                                                              double tolerance);

    // The rectangles the static guides are made from: the container's (the screen's at the top level) and
    // each guide layer's, as the renderer measures them.
    struct GuideRects {
        KERect container;
        std::vector<KERect> siblings;
        bool operator==(const GuideRects&) const = default;
    };

    GuideLayers guideLayers() const;
    // The container's rectangle: the selection parent's, or the screen.
    KERect containerRect() const;
    GuideRects guideRects() const;
    // The same, with the guide layers' places in the last frame read (see KECanvasLayerFrames), updated.
    GuideRects guideRects(std::vector<std::int32_t>& places) const;
    // The container's six guides (tolerance 2), then six for each sublayer of the container that is not
    // selected and not wider than kWidestSibling (tolerance 1), in sublayer order.
    std::vector<KECanvasGuideModel> staticLayerGuides() const;
    // The same from rectangles read already.
    std::vector<KECanvasGuideModel> staticLayerGuides(const GuideRects& rects) const;
    // The static guides handed in, or else staticLayerGuides(), made once; and their scan.
    const std::vector<KECanvasGuideModel>& staticGuides() const;
    const GuideScan& staticGuideScan() const;
    // The edges of the selection's bounding rect moved to centre on `center`; layer 0, tolerance 1. Empty
    // when no positioned layer is selected.
    std::vector<KECanvasGuideModel> selectionLayerGuidesWithCenter(KEPoint center) const;

    // For each static guide of the axis in order, for each moving guide of the axis in order: the first
    // pair that overlaps.
    static std::optional<KECanvasGuidePair>
    intersectionForDraggingInAxis(KECanvasGuideAxis axis, std::span<const KECanvasGuideModel> staticGuides,
                                  std::span<const KECanvasGuideModel> movingGuides);
    // The same with the static guides' scan made already.
    static std::optional<KECanvasGuidePair>
    intersectionForDraggingInAxis(KECanvasGuideAxis axis, std::span<const KECanvasGuideModel> staticGuides,
                                  const GuideScan& scan, std::span<const KECanvasGuideModel> movingGuides);

    // The proposed centre of the selection shifted, axis by axis, so that the caught moving guide lies on
    // its static guide. A coordinate that is not finite places the moving guides at 0 and, when its axis
    // catches nothing, is answered unchanged.
    KEPoint alignPositionWithGuides(KEPoint proposedCenter) const;
    // Rounded to the nearest device pixel, halves away from zero.
    KEPoint alignPositionWithPixelGrid(KEPoint point) const;
    // The origin down to a device pixel and the size, on its own, up to whole device pixels.
    KERect alignRectWithPixelGrid(const KERect& rect) const;

    // With showAllGuides every static guide then every moving guide of the selection where it stands;
    // otherwise the static guide caught on axis 0, then the one caught on axis 1.
    std::vector<KECanvasGuideModel> alignedGuides() const;
    // The guides to draw: the aligned guides while a drag move runs, none otherwise.
    std::vector<KECanvasGuideModel> visibleGuides() const;

  private:
    KERect rectForLayer(std::uint64_t layer) const;
    // The guide layers handed in, or else guideLayers(), found once.
    const GuideLayers& heldGuideLayers() const;
    KERect selectionRect() const;

    Inputs inputs_;
    // The selected layers, sorted, for the sibling test.
    KEIdentifierList sortedSelection_;
    mutable std::shared_ptr<const GuideLayers> guideLayers_;
    mutable std::shared_ptr<const std::vector<KECanvasGuideModel>> staticGuides_;
    mutable std::shared_ptr<const GuideScan> staticGuideScan_;
};
