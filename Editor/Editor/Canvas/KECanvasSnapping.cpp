#include "Canvas/KECanvasSnapping.h"

#include "Model/KELayerHierarchyModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

KECanvasSnapping::KECanvasSnapping(Inputs inputs) : inputs_(std::move(inputs)) {
    sortedSelection_ = inputs_.selectedLayers;
    std::ranges::sort(sortedSelection_);
    guideLayers_ = inputs_.guideLayers;
    staticGuides_ = inputs_.staticGuides;
    if (staticGuides_) {
        staticGuideScan_ = inputs_.staticGuideScan;
    }
}

KECanvasSnapping::GuideScan KECanvasSnapping::GuideScan::of(std::span<const KECanvasGuideModel> guides) {
    GuideScan scan;
    for (std::size_t i = 0; i < guides.size(); ++i) {
        const auto axis = static_cast<std::size_t>(guides[i].axis());
        if (axis > 1) {
            continue;
        }
        scan.coordinates[axis].push_back(guides[i].coordinate());
        scan.indices[axis].push_back(static_cast<std::uint32_t>(i));
        scan.widestTolerance = std::max(scan.widestTolerance, guides[i].tolerance());
    }
    for (std::size_t axis = 0; axis < 2; ++axis) {
        const std::vector<double>& coordinates = scan.coordinates[axis];
        std::vector<std::uint32_t>& order = scan.byCoordinate[axis];
        order.reserve(coordinates.size());
        for (std::size_t k = 0; k < coordinates.size(); ++k) {
            if (!std::isnan(coordinates[k])) {
                order.push_back(static_cast<std::uint32_t>(k));
            }
        }
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return coordinates[a] < coordinates[b] || (coordinates[a] == coordinates[b] && a < b);
        });
        const auto catchesAlike = [&](std::uint32_t a, std::uint32_t b) {
            const KECanvasGuideModel& first = guides[scan.indices[axis][a]];
            const KECanvasGuideModel& other = guides[scan.indices[axis][b]];
            return first.coordinate() == other.coordinate() && first.tolerance() == other.tolerance() &&
                   first.type() == other.type();
        };
        // From the last entry back: an entry alike the next one ends where the next one's run ends.
        std::vector<std::uint32_t>& ends = scan.runEnds[axis];
        ends.resize(order.size());
        for (std::size_t i = order.size(); i-- > 0;) {
            const bool runGoesOn = i + 1 < order.size() && catchesAlike(order[i], order[i + 1]);
            ends[i] = runGoesOn ? ends[i + 1] : static_cast<std::uint32_t>(i + 1);
        }
    }
    return scan;
}

void KECanvasSnapping::appendEdgeGuidesForLayer(std::uint64_t layer, const KERect& rect, double tolerance,
                                                std::vector<KECanvasGuideModel>& guides) {
    const double minX = rect.origin.x, minY = rect.origin.y;
    const double width = rect.size.width, height = rect.size.height;
    const auto add = [&](KECanvasGuideAxis axis, double coordinate) {
        guides.push_back(KECanvasGuideModel::guideWithLayer(layer, axis, KECanvasGuideModel::kDrawnType,
                                                            tolerance, coordinate));
    };
    add(KECanvasGuideAxis::Horizontal, minX);
    add(KECanvasGuideAxis::Horizontal, minX + width / 2);
    add(KECanvasGuideAxis::Horizontal, minX + width);
    add(KECanvasGuideAxis::Vertical, minY);
    add(KECanvasGuideAxis::Vertical, minY + height / 2);
    add(KECanvasGuideAxis::Vertical, minY + height);
}

std::vector<KECanvasGuideModel> KECanvasSnapping::edgeGuidesForLayer(std::uint64_t layer, const KERect& rect,
                                                                     double tolerance) {
    std::vector<KECanvasGuideModel> guides;
    guides.reserve(6);
    appendEdgeGuidesForLayer(layer, rect, tolerance, guides);
    return guides;
}

KERect KECanvasSnapping::rectForLayer(std::uint64_t layer) const {
    return inputs_.renderer ? inputs_.renderer->boundingRectForLayerPatch(layer, inputs_.loopIndex)
                            : KERect{};
}

KERect KECanvasSnapping::selectionRect() const {
    return inputs_.renderer
               ? inputs_.renderer->boundingRectForLayerPatches(inputs_.selectedLayersWithPositionProperty)
               : KERect{};
}

KECanvasSnapping::GuideLayers KECanvasSnapping::guideLayers() const {
    GuideLayers layers;
    if (!inputs_.layerHierarchy) {
        return layers;
    }
    KELayerHierarchyModelRef container =
        inputs_.selectionParent != 0 ? inputs_.layerHierarchy->find(inputs_.selectionParent) : nullptr;
    if (!container) {
        container = inputs_.layerHierarchy;
    }
    layers.container = container->identifier();
    layers.siblings.reserve(container->sublayers().size());
    for (const KELayerHierarchyModelRef& sublayer : container->sublayers()) {
        if (sublayer && !std::ranges::binary_search(sortedSelection_, sublayer->identifier())) {
            layers.siblings.push_back(sublayer->identifier());
        }
    }
    return layers;
}

const KECanvasSnapping::GuideLayers& KECanvasSnapping::heldGuideLayers() const {
    // The layers stay the same over a drag; held in one list, the thousands of siblings' ids are read
    // without visiting their models.
    if (!guideLayers_) {
        guideLayers_ = std::make_shared<const GuideLayers>(guideLayers());
    }
    return *guideLayers_;
}

KECanvasSnapping::GuideRects KECanvasSnapping::guideRects() const {
    std::vector<std::int32_t> places;
    return guideRects(places);
}

KERect KECanvasSnapping::containerRect() const {
    if (inputs_.selectionParent != 0) {
        return rectForLayer(inputs_.selectionParent);
    }
    return inputs_.renderer ? KERect{{0.0, 0.0}, inputs_.renderer->screenSize()} : KERect{};
}

KECanvasSnapping::GuideRects KECanvasSnapping::guideRects(std::vector<std::int32_t>& places) const {
    const GuideLayers& layers = heldGuideLayers();
    GuideRects rects;
    rects.container = containerRect();
    rects.siblings =
        inputs_.renderer
            ? inputs_.renderer->boundingRectsForLayerPatches(layers.siblings, inputs_.loopIndex, places)
            : std::vector<KERect>(layers.siblings.size());
    return rects;
}

std::vector<KECanvasGuideModel> KECanvasSnapping::staticLayerGuides() const {
    return staticLayerGuides(guideRects());
}

std::vector<KECanvasGuideModel> KECanvasSnapping::staticLayerGuides(const GuideRects& rects) const {
    const GuideLayers& layers = heldGuideLayers();
    std::vector<KECanvasGuideModel> guides;
    guides.reserve(6 * (1 + layers.siblings.size()));
    appendEdgeGuidesForLayer(layers.container, rects.container, kContainerTolerance, guides);
    for (std::size_t i = 0; i < layers.siblings.size() && i < rects.siblings.size(); ++i) {
        if (rects.siblings[i].size.width > kWidestSibling) {
            continue;
        }
        appendEdgeGuidesForLayer(layers.siblings[i], rects.siblings[i], kSiblingTolerance, guides);
    }
    return guides;
}

const std::vector<KECanvasGuideModel>& KECanvasSnapping::staticGuides() const {
    if (!staticGuides_) {
        staticGuides_ = std::make_shared<const std::vector<KECanvasGuideModel>>(staticLayerGuides());
    }
    return *staticGuides_;
}

const KECanvasSnapping::GuideScan& KECanvasSnapping::staticGuideScan() const {
    if (!staticGuideScan_) {
        staticGuideScan_ = std::make_shared<const GuideScan>(GuideScan::of(staticGuides()));
    }
    return *staticGuideScan_;
}

std::vector<KECanvasGuideModel> KECanvasSnapping::selectionLayerGuidesWithCenter(KEPoint center) const {
    if (inputs_.selectedLayersWithPositionProperty.empty()) {
        return {};
    }
    const KESize size = selectionRect().size;
    const KERect moved{{center.x - size.width / 2, center.y - size.height / 2}, size};
    return edgeGuidesForLayer(0, moved, kSelectionTolerance);
}

std::optional<KECanvasGuidePair>
KECanvasSnapping::intersectionForDraggingInAxis(KECanvasGuideAxis axis,
                                                std::span<const KECanvasGuideModel> staticGuides,
                                                std::span<const KECanvasGuideModel> movingGuides) {
    return intersectionForDraggingInAxis(axis, staticGuides, GuideScan::of(staticGuides), movingGuides);
}

std::optional<KECanvasGuidePair> KECanvasSnapping::intersectionForDraggingInAxis(
    KECanvasGuideAxis axis, std::span<const KECanvasGuideModel> staticGuides, const GuideScan& scan,
    std::span<const KECanvasGuideModel> movingGuides) {
    // The moving guides of the axis and the span they reach: a static guide wholly outside it catches
    // none of them, which is the case for nearly all of thousands of siblings.
    std::vector<const KECanvasGuideModel*> moving;
    moving.reserve(movingGuides.size());
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const KECanvasGuideModel& movingGuide : movingGuides) {
        if (movingGuide.axis() == axis) {
            moving.push_back(&movingGuide);
            low = std::min(low, movingGuide.coordinate() - movingGuide.tolerance());
            high = std::max(high, movingGuide.coordinate() + movingGuide.tolerance());
        }
    }
    const auto side = static_cast<std::size_t>(axis);
    if (moving.empty() || side > 1) {
        return std::nullopt;
    }
    // No static guide reaches further than the widest tolerance: only those whose coordinates lie within
    // that of the moving ones can catch one. The first of them in the guides' order that does wins.
    const double lowest = low - scan.widestTolerance;
    const double highest = high + scan.widestTolerance;
    const std::vector<double>& coordinates = scan.coordinates[side];
    const std::vector<std::uint32_t>& order = scan.byCoordinate[side];
    const std::vector<std::uint32_t>& runEnds = scan.runEnds[side];
    const auto from = std::lower_bound(order.begin(), order.end(), lowest,
                                       [&](std::uint32_t k, double value) { return coordinates[k] < value; });
    std::optional<std::uint32_t> first;
    const KECanvasGuideModel* caught = nullptr;
    // One guide a run: the rest of it come later in the guides' order and catch what it catches.
    for (auto at = static_cast<std::size_t>(from - order.begin());
         at < order.size() && !(coordinates[order[at]] > highest); at = runEnds[at]) {
        const std::uint32_t k = order[at];
        if (first && k > *first) {
            continue;
        }
        const KECanvasGuideModel& staticGuide = staticGuides[scan.indices[side][k]];
        if (staticGuide.coordinate() + staticGuide.tolerance() < low ||
            staticGuide.coordinate() - staticGuide.tolerance() > high) {
            continue;
        }
        for (const KECanvasGuideModel* movingGuide : moving) {
            if (movingGuide->overlapsModel(staticGuide)) {
                first = k;
                caught = movingGuide;
                break;
            }
        }
    }
    if (!first) {
        return std::nullopt;
    }
    return KECanvasGuidePair{staticGuides[scan.indices[side][*first]], *caught};
}

KEPoint KECanvasSnapping::alignPositionWithGuides(KEPoint proposedCenter) const {
    const std::vector<KECanvasGuideModel>& staticGuides = this->staticGuides();
    const KEPoint placed{std::isfinite(proposedCenter.x) ? proposedCenter.x : 0.0,
                         std::isfinite(proposedCenter.y) ? proposedCenter.y : 0.0};
    const std::vector<KECanvasGuideModel> movingGuides = selectionLayerGuidesWithCenter(placed);
    KEPoint result = proposedCenter;
    const GuideScan& scan = staticGuideScan();
    if (const auto pair =
            intersectionForDraggingInAxis(KECanvasGuideAxis::Horizontal, staticGuides, scan, movingGuides)) {
        result.x += pair->staticGuide.coordinate() - pair->movingGuide.coordinate();
    }
    if (const auto pair =
            intersectionForDraggingInAxis(KECanvasGuideAxis::Vertical, staticGuides, scan, movingGuides)) {
        result.y += pair->staticGuide.coordinate() - pair->movingGuide.coordinate();
    }
    return result;
}

KEPoint KECanvasSnapping::alignPositionWithPixelGrid(KEPoint point) const {
    const double scale = inputs_.screenScale;
    return {std::round(point.x * scale) / scale, std::round(point.y * scale) / scale};
}

KERect KECanvasSnapping::alignRectWithPixelGrid(const KERect& rect) const {
    const double scale = inputs_.screenScale;
    return {{std::floor(rect.origin.x * scale) / scale, std::floor(rect.origin.y * scale) / scale},
            {std::ceil(rect.size.width * scale) / scale, std::ceil(rect.size.height * scale) / scale}};
}

std::vector<KECanvasGuideModel> KECanvasSnapping::alignedGuides() const {
    const KERect rect = selectionRect();
    const std::vector<KECanvasGuideModel> movingGuides = selectionLayerGuidesWithCenter(
        {rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2});
    const std::vector<KECanvasGuideModel>& staticGuides = this->staticGuides();
    if (inputs_.showAllGuides) {
        std::vector<KECanvasGuideModel> guides;
        guides.reserve(staticGuides.size() + movingGuides.size());
        guides.insert(guides.end(), staticGuides.begin(), staticGuides.end());
        guides.insert(guides.end(), movingGuides.begin(), movingGuides.end());
        return guides;
    }
    std::vector<KECanvasGuideModel> caught;
    for (const KECanvasGuideAxis axis : {KECanvasGuideAxis::Horizontal, KECanvasGuideAxis::Vertical}) {
        if (const auto pair =
                intersectionForDraggingInAxis(axis, staticGuides, staticGuideScan(), movingGuides)) {
            caught.push_back(pair->staticGuide);
        }
    }
    return caught;
}

std::vector<KECanvasGuideModel> KECanvasSnapping::visibleGuides() const {
    return inputs_.dragMoving ? alignedGuides() : std::vector<KECanvasGuideModel>{};
}
