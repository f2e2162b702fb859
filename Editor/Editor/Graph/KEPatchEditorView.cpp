#include "Graph/KEPatchEditorView.h"

#include "Graph/KEPatchComponent.h"
#include "GraphCore/KEGraphSelection.h"
#include "Resources/KEResourceManager.h"
#include "SharedViews/KEColors.h"
#include "SharedViews/KEStyle.h"
#include "Values/KEValueFormatter.h"

#include "Quiltwork/component_context.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

using namespace kelvo::quiltwork;

namespace {

template <class T> bool sameOrEqual(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return a == b || (a && b && *a == *b);
}

// Rows are compared by value: props made anew for each frame of live values may hold equal rows in a new
// list, which must not rebuild the graph.
bool sameRows(const KEGraphProps::LayerRows& a, const KEGraphProps::LayerRows& b) {
    return a == b || (a && b &&
                      std::equal(a->begin(), a->end(), b->begin(), b->end(),
                                 [](const KELayerRowModelRef& x, const KELayerRowModelRef& y) {
                                     return KELayerRowModel::isEqual(x, y);
                                 }));
}

// Whether two props differ only in their live values (which reach the nodes through the manager) and
// their focus.
bool equalExceptLiveValuesAndFocus(const KEGraphPropsRef& a, const KEGraphPropsRef& b) {
    if (a == b) {
        return true;
    }
    if (!a || !b) {
        return false;
    }
    const auto sameWireless = a->wirelessBroadcastState() == b->wirelessBroadcastState() ||
                              (a->wirelessBroadcastState() && b->wirelessBroadcastState() &&
                               a->wirelessBroadcastState()->isEqualToWirelessBroadcastState(*b->wirelessBroadcastState()));
    return sameOrEqual(a->connectedPorts(), b->connectedPorts()) &&
           sameOrEqual(a->loopCounts(), b->loopCounts()) && a->selectedLoopIndex() == b->selectedLoopIndex() &&
           a->hoveredLayer() == b->hoveredLayer() && sameRows(a->layerRowModels(), b->layerRowModels()) && sameWireless &&
           a->bindingsState() == b->bindingsState() && sameOrEqual(a->backwardsEdges(), b->backwardsEdges()) &&
           sameOrEqual(a->executionOrder(), b->executionOrder()) && a->dragTarget() == b->dragTarget() &&
           a->debugShowExecutionOrder() == b->debugShowExecutionOrder() &&
           a->debugShowHiddenPatchesAndPorts() == b->debugShowHiddenPatchesAndPorts() &&
           a->debugHighlightBackwardsConnections() == b->debugHighlightBackwardsConnections();
}

// The input ports of the patch's comments: comments show their text and colour from their inputs, and have
// no value host to follow the values.
std::vector<std::uint64_t> commentInputPorts(const KEPatchModel& patch) {
    std::vector<std::uint64_t> ports;
    for (const KEPatchModelRef& subpatch : patch.subpatches()) {
        if (subpatch->isComment()) {
            for (const KEPortModelRef& port : subpatch->inputs()) {
                ports.push_back(port->identifier());
            }
        }
    }
    return ports;
}

// Whether one of the ports (a comment's inputs) has a live value that differs between two props.
bool commentValuesDiffer(const std::vector<std::uint64_t>& ports, const KEGraphPropsRef& a,
                         const KEGraphPropsRef& b) {
    if (ports.empty() || a == b) {
        return false;
    }
    const auto valueIn = [](const KEGraphPropsRef& props, std::uint64_t port) -> KEValueRef {
        if (!props || !props->portValues()) {
            return nullptr;
        }
        const auto found = props->portValues()->find(port);
        return found == props->portValues()->end() ? nullptr : found->second;
    };
    return std::ranges::any_of(
        ports, [&](std::uint64_t port) { return !KEValue::isEqual(valueIn(a, port), valueIn(b, port)); });
}

const KEThemeColor& wireColor(KEWireKind kind) {
    switch (kind) {
    case KEWireKind::Selected: return KEColors::oveConnectionSelected();
    case KEWireKind::Loop: return KEColors::oveConnectionLoopColor();
    case KEWireKind::LoopSelected: return KEColors::oveConnectionLoopSelected();
    case KEWireKind::Backwards: return KEColors::oveConnectionBackwards();
    case KEWireKind::Normal: break;
    }
    return KEColors::oveConnection();
}

// A build mounts the nodes whose top-left corner lies within kNear of the visible area, which is about the
// size of a large node, so that nodes reaching into view from outside are mounted too. Between builds,
// idle turns mount those within kAhead a few at a time, nearest first, so that a pan meets mounted nodes;
// a pan faster than that mounts what reaches into view itself.
constexpr double kNear = 600;
constexpr double kAhead = 1500;
// Nodes piled on one another, or a view over a dense graph, would otherwise mount every node they hold,
// each with its views and value editors. A build mounts at most kBuildMounts of the nodes near the view,
// nearest and topmost first (a later node draws over an earlier one), and at most the ceiling stay
// mounted: the idle turns stop there, and a pan that finds unmounted nodes in view with the room spent
// builds again, unmounting those farthest from it.
constexpr std::size_t kBuildMounts = 160;
// A build makes in full the nodes whose top-left corner lies within kBuildReach of the visible area, up to
// the ceiling, nearest first: several screens, so that pans and idle turns rarely meet a node that needs a
// build before it mounts.
constexpr double kBuildReach = 6000;
constexpr std::size_t kBuiltNodesCeiling = KEGraphHostView::kBuiltNodesCeiling;
constexpr std::size_t kMountedNodesCeiling = KEGraphHostView::kMountedNodesCeiling;
// The work of one idle turn: short enough that a pan arriving meanwhile still makes its frame, the rest of
// a frame's time left to the next turns.
constexpr std::chrono::microseconds kIdleTurn{2000};
// The time a pan step mounts nodes coming into view for: a fast pan then shows some a frame late, at the
// view's edge, rather than missing its frame.
constexpr std::chrono::microseconds kStepMounts{2000};
// The wire tiles painted ahead of the view reach this far beyond it: several pan steps, so that the idle
// turns between steps keep ahead of a pan.
constexpr int kWiresAhead = 256;

// The area of `a` inside `b`.
double areaInside(const KERect& a, const KERect& b) {
    const double width =
        std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) - std::max(a.origin.x, b.origin.x);
    const double height =
        std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) - std::max(a.origin.y, b.origin.y);
    return std::max(0.0, width) * std::max(0.0, height);
}

// The distance between two rectangles; 0 when they meet.
double distanceBetween(const KERect& a, const KERect& b) {
    const double dx =
        std::max({0.0, a.origin.x - (b.origin.x + b.size.width), b.origin.x - (a.origin.x + a.size.width)});
    const double dy =
        std::max({0.0, a.origin.y - (b.origin.y + b.size.height), b.origin.y - (a.origin.y + a.size.height)});
    return std::hypot(dx, dy);
}

KERect rectOf(const QRect& rect) {
    return {{static_cast<double>(rect.x()), static_cast<double>(rect.y())},
            {static_cast<double>(rect.width()), static_cast<double>(rect.height())}};
}

// Ranks what a pan may meet: first what it meets, in the order it does, then the rest by distance.
using PanRank = std::tuple<bool, double, double>; // never met, frames until met, distance

PanRank panRank(const KERect& visible, KEPoint step, const KERect& area, double distance) {
    const std::optional<double> frames = KEFramesUntilPanMeets(visible, step, area);
    return {!frames, frames.value_or(0), distance};
}

// The nodes whose frame lies wholly inside the frame of a node drawn over it (a later one in the tree):
// nothing of them shows. Frames are looked up by the cell of the corner they must hold, so that a pile of
// nodes on one point, or a large graph, costs a pass over the nodes.
std::unordered_set<std::uint64_t> coveredNodes(const KEGraphLayoutSnapshot& snapshot) {
    constexpr double kCell = 256;
    const auto cellOf = [](double x, double y) {
        return (static_cast<std::uint64_t>(
                    static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(x / kCell))))
                << 32) |
               static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(y / kCell)));
    };
    const auto contains = [](const KERect& outer, const KERect& inner) {
        return outer.origin.x <= inner.origin.x && outer.origin.y <= inner.origin.y &&
               outer.origin.x + outer.size.width >= inner.origin.x + inner.size.width &&
               outer.origin.y + outer.size.height >= inner.origin.y + inner.size.height;
    };
    std::unordered_set<std::uint64_t> covered;
    std::unordered_map<std::uint64_t, std::vector<KERect>> covers;
    const std::vector<KEGraphNodeSnapshot>& nodes = snapshot.nodes();
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        const KERect& frame = node->frame.frame;
        if (!std::isfinite(frame.origin.x) || !std::isfinite(frame.origin.y)) {
            continue;
        }
        const auto found = covers.find(cellOf(frame.origin.x, frame.origin.y));
        if (found != covers.end() &&
            std::ranges::any_of(found->second, [&](const KERect& cover) { return contains(cover, frame); })) {
            covered.insert(node->frame.patch);
            continue;
        }
        for (double y = std::floor(frame.origin.y / kCell) * kCell;
             y < frame.origin.y + frame.size.height + kCell; y += kCell) {
            for (double x = std::floor(frame.origin.x / kCell) * kCell;
                 x < frame.origin.x + frame.size.width + kCell; x += kCell) {
                if (x <= frame.origin.x + frame.size.width && y <= frame.origin.y + frame.size.height) {
                    covers[cellOf(x, y)].push_back(frame);
                }
            }
        }
    }
    return covered;
}

KERect widened(const KERect& visible, double reach) {
    return {{visible.origin.x - reach, visible.origin.y - reach},
            {visible.size.width + 2 * reach, visible.size.height + 2 * reach}};
}

} // namespace

// ======== Wires

std::optional<double> KEFramesUntilPanMeets(const KERect& visible, KEPoint step, const KERect& area) {
    // Per axis, the frames during which the moving view overlaps the area; the view meets it in the first
    // frame both overlap.
    double from = 0;
    double to = std::numeric_limits<double>::infinity();
    const auto overlap = [&from, &to](double v0, double v1, double a0, double a1, double speed) {
        if (speed == 0) {
            if (v0 >= a1 || v1 <= a0) {
                to = -1;
            }
            return;
        }
        const double enter = (a0 - v1) / speed;
        const double leave = (a1 - v0) / speed;
        from = std::max(from, std::min(enter, leave));
        to = std::min(to, std::max(enter, leave));
    };
    overlap(visible.origin.x, visible.origin.x + visible.size.width, area.origin.x,
            area.origin.x + area.size.width, step.x);
    overlap(visible.origin.y, visible.origin.y + visible.size.height, area.origin.y,
            area.origin.y + area.size.height, step.y);
    if (from >= to) {
        return std::nullopt;
    }
    return from;
}

std::vector<KEGraphWire> KEGraphWiresForPatch(const KEPatchModel& patch, const KEGraphLayoutSnapshot& snapshot,
                                              const KEGraphPropsRef& props) {
    std::unordered_set<std::uint64_t> loopPatches;
    for (const KEPatchModelRef& subpatch : patch.subpatches()) {
        if (subpatch->isLoopPatch()) {
            loopPatches.insert(subpatch->identifier());
        }
    }
    if (props && props->loopCounts()) {
        for (const auto& [identifier, count] : *props->loopCounts()) {
            if (count > 1) {
                loopPatches.insert(identifier);
            }
        }
    }
    std::unordered_set<KEConnectionModel, KEConnectionModelHash> backwards;
    if (props && props->debugHighlightBackwardsConnections() && props->backwardsEdges()) {
        backwards.insert(props->backwardsEdges()->begin(), props->backwardsEdges()->end());
    }
    const KEEditorFocus* focus = props ? props->focus().get() : nullptr;
    const double lineWidth = KEStyle::connectionLineWidth();

    std::vector<KEGraphWire> wires;
    wires.reserve(patch.connections().size());
    for (const KEConnectionModel& connection : patch.connections()) {
        const KEGraphPortDot* from = snapshot.dotForPort(connection.fromPort(), false);
        const KEGraphPortDot* to = snapshot.dotForPort(connection.toPort(), true);
        if (!from || !to) {
            continue;
        }
        const KEWireCurve curve = KEWireCurve::between(from->centre, to->centre);
        KEGraphWire wire{connection, curve, KEWireKind::Normal, curve.bounds(lineWidth)};
        const bool selected = focus && (focus->patchSelected(connection.fromPatch()) ||
                                        focus->patchSelected(connection.toPatch()));
        const bool loop = loopPatches.contains(connection.fromPatch());
        if (backwards.contains(connection)) {
            wire.kind = KEWireKind::Backwards;
        } else if (loop) {
            wire.kind = selected ? KEWireKind::LoopSelected : KEWireKind::Loop;
        } else if (selected) {
            wire.kind = KEWireKind::Selected;
        }
        wires.push_back(wire);
    }
    return wires;
}

KEConnectionLayer::KEConnectionLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

// The most wires whose kind a change of the wires may change for the tiles they cross alone to be painted
// again.
constexpr std::size_t kWiresChangedInPlace = 256;

void KEConnectionLayer::setWires(std::vector<KEGraphWire> wires) {
    if (wires == wires_) {
        return; // most layouts move no dot: the tiles stay good
    }
    // The same wires along the same curves, some of another kind (a selection changed): their outlines
    // stay, and only the tiles that the wires whose painting changed cross are painted again.
    const bool sameCurves = std::ranges::equal(wires, wires_, [](const KEGraphWire& a, const KEGraphWire& b) {
        return a.connection == b.connection && a.curve == b.curve && a.bounds == b.bounds;
    });
    std::vector<KEGraphWire> before = std::exchange(wires_, std::move(wires));
    if (!sameCurves) {
        outlines_.assign(wires_.size(), std::nullopt);
        findPiles();
        paintedOver_.assign(wires_.size(), false);
        for (const std::vector<std::size_t>& pile : piles_) {
            markPaintedOver(pile);
        }
        tiles_.clear();
        update();
        return;
    }
    std::vector<std::size_t> repainted;
    std::vector<bool> pileDone(piles_.size(), false);
    for (std::size_t i = 0; i < wires_.size(); ++i) {
        if (wires_[i].kind == before[i].kind) {
            continue;
        }
        repainted.push_back(i);
        const std::size_t pile = pileOf_[i];
        if (pile == 0 || pileDone[pile - 1]) {
            continue;
        }
        pileDone[pile - 1] = true;
        const std::vector<bool> was = [&] {
            std::vector<bool> flags;
            for (const std::size_t wire : piles_[pile - 1]) {
                flags.push_back(paintedOver_[wire]);
            }
            return flags;
        }();
        markPaintedOver(piles_[pile - 1]);
        for (std::size_t k = 0; k < was.size(); ++k) {
            const std::size_t wire = piles_[pile - 1][k];
            if (paintedOver_[wire] != was[k] && wires_[wire].kind == before[wire].kind) {
                repainted.push_back(wire);
            }
        }
    }
    std::vector<QRect> changed;
    for (const std::size_t i : repainted) {
        const KERect& b = wires_[i].bounds;
        changed.push_back(
            QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height).toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    // Past a few hundred wires (a large selection) painting every tile again costs less than finding them.
    if (changed.size() > kWiresChangedInPlace) {
        tiles_.clear();
        update();
        return;
    }
    const int side = tileSide();
    for (auto tile = tiles_.begin(); tile != tiles_.end();) {
        const QRect tileRect(tile->first.first * side, tile->first.second * side, side, side);
        const bool crossed = std::ranges::any_of(changed, [&](const QRect& r) { return r.intersects(tileRect); });
        tile = crossed ? tiles_.erase(tile) : std::next(tile);
    }
    for (const QRect& rect : changed) {
        update(rect);
    }
}

// Wires of nodes piled on one point lie on one another: of those alike only the last is painted, which
// covers the others, so that a pile costs what one wire costs.
void KEConnectionLayer::findPiles() {
    piles_.clear();
    pileOf_.assign(wires_.size(), 0);
    std::unordered_map<std::size_t, std::vector<std::size_t>> byHash; // piles of one hash
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < wires_.size(); ++i) {
        const KEWireCurve& curve = wires_[i].curve;
        std::size_t hash = 0;
        for (const KEPoint& point : {curve.from, curve.fromHandle, curve.toHandle, curve.to}) {
            hash = hash * 31 + std::hash<double>{}(point.x);
            hash = hash * 31 + std::hash<double>{}(point.y);
        }
        std::vector<std::size_t>& candidates = byHash[hash];
        const auto same = std::ranges::find_if(
            candidates, [&](std::size_t group) { return wires_[groups[group].front()].curve == curve; });
        if (same == candidates.end()) {
            candidates.push_back(groups.size());
            groups.push_back({i});
        } else {
            groups[*same].push_back(i);
        }
    }
    for (std::vector<std::size_t>& group : groups) {
        if (group.size() < 2) {
            continue;
        }
        for (const std::size_t wire : group) {
            pileOf_[wire] = piles_.size() + 1;
        }
        piles_.push_back(std::move(group));
    }
}

void KEConnectionLayer::markPaintedOver(const std::vector<std::size_t>& pile) {
    for (std::size_t k = pile.size(); k-- > 0;) {
        const KEWireKind kind = wires_[pile[k]].kind;
        paintedOver_[pile[k]] = std::any_of(pile.begin() + static_cast<std::ptrdiff_t>(k) + 1, pile.end(),
                                            [&](std::size_t later) { return wires_[later].kind == kind; });
    }
}

namespace {
// Small tiles keep the paint of what a pan uncovers short: a step that meets an unpainted tile paints the
// whole of it, and a smaller tile fills fewer pieces of wire outline.
constexpr int kTileSide = 128;
constexpr std::size_t kMaximumTiles = 768; // about twice what a large screen shows, with the tiles ahead

// Segments of a wire's outline piece: a long wire is cut into pieces so that a tile fills only those it
// shows. The pieces' round caps meet where the pen would have drawn a round join.
constexpr int kSegmentsPerPiece = 24;

// The outline of a wire's stroke, in pieces: the curve as a polyline of about one segment every 6 points
// of its control polygon (smooth at any zoom the graph has), stroked as the pen would.
std::vector<KEWireOutlinePiece> wireOutline(const KEWireCurve& c, double width) {
    const double reach = std::hypot(c.fromHandle.x - c.from.x, c.fromHandle.y - c.from.y) +
                         std::hypot(c.toHandle.x - c.fromHandle.x, c.toHandle.y - c.fromHandle.y) +
                         std::hypot(c.to.x - c.toHandle.x, c.to.y - c.toHandle.y);
    const int segments = std::clamp(static_cast<int>(reach / 6), 8, 512);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    std::vector<KEWireOutlinePiece> pieces;
    KEPoint start = c.from;
    for (int first = 0; first < segments; first += kSegmentsPerPiece) {
        QPainterPath line(QPointF(start.x, start.y));
        const int last = std::min(segments, first + kSegmentsPerPiece);
        for (int i = first + 1; i <= last; ++i) {
            start = c.pointAt(static_cast<double>(i) / segments);
            line.lineTo(start.x, start.y);
        }
        QPainterPath outline = stroker.createStroke(line);
        outline.setFillRule(Qt::WindingFill);
        pieces.push_back({outline.boundingRect(), std::move(outline)});
    }
    return pieces;
}
} // namespace

int KEConnectionLayer::tileSide() {
    return kTileSide;
}

void KEConnectionLayer::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    ++paintCount_;
    const double ratio = devicePixelRatioF();
    // The rectangles of the region, not their bounding box: a diagonal pan exposes an L-shaped strip, whose
    // box is most of the view.
    for (const QRect& exposed : event->region()) {
        for (int ty = exposed.top() / kTileSide; ty <= exposed.bottom() / kTileSide; ++ty) {
            for (int tx = exposed.left() / kTileSide; tx <= exposed.right() / kTileSide; ++tx) {
                const QRect tileRect(tx * kTileSide, ty * kTileSide, kTileSide, kTileSide);
                const QRect part = tileRect.intersected(exposed);
                auto found = tiles_.find({tx, ty});
                if (found == tiles_.end() || !finished(found->second)) {
                    // Only what shows: the rest of the tile is left to the idle turns.
                    found = paintTilePart(tx, ty, part);
                }
                found->second.lastUse = paintCount_;
                painter.drawImage(part, found->second.image,
                                  QRectF(QPointF(part.topLeft() - tileRect.topLeft()) * ratio,
                                         QSizeF(part.size()) * ratio));
            }
        }
    }
    while (tiles_.size() > kMaximumTiles) {
        tiles_.erase(std::min_element(tiles_.begin(), tiles_.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        }));
    }
}

KEConnectionLayer::Tiles::iterator KEConnectionLayer::findOrMakeTile(int tx, int ty) {
    auto found = tiles_.find({tx, ty});
    if (found == tiles_.end()) {
        const double ratio = devicePixelRatioF();
        QImage image(QSize(kTileSide, kTileSide) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        found = tiles_.emplace(std::pair{tx, ty}, Tile{std::move(image), paintCount_, 0, {}}).first;
    }
    return found;
}

KEConnectionLayer::Tiles::iterator KEConnectionLayer::paintTile(int tx, int ty,
                                                                std::chrono::steady_clock::time_point until) {
    const auto found = findOrMakeTile(tx, ty);
    Tile& tile = found->second;
    const QRect tileRect(tx * kTileSide, ty * kTileSide, kTileSide, kTileSide);
    const QRegion left = QRegion(tileRect) - tile.done;
    QPainter painter(&tile.image);
    painter.translate(-tileRect.topLeft());
    // Around the parts done. A clip cuts the spans a fill makes, not the outlines it fills: the pixels
    // inside are as without it.
    if (!tile.done.isEmpty()) {
        painter.setClipRegion(left);
    }
    tile.nextStep = paintWires(painter, left.boundingRect(), tile.nextStep, until);
    if (finished(tile)) {
        tile.done = {};
    }
    return found;
}

KEConnectionLayer::Tiles::iterator KEConnectionLayer::paintTilePart(int tx, int ty, const QRect& part) {
    const auto found = findOrMakeTile(tx, ty);
    Tile& tile = found->second;
    const QRect tileRect(tx * kTileSide, ty * kTileSide, kTileSide, kTileSide);
    const QRegion left = QRegion(part.intersected(tileRect)) - tile.done;
    if (finished(tile) || left.isEmpty()) {
        return found;
    }
    // Each rectangle takes the steps the tile has yet to take, as the whole tile would, in an image of its
    // own size: the fills then spend nothing on the rest of the tile. Their pixels are those the tile will
    // have once finished: the image starts from the tile's, and an outline moved by whole points is filled
    // alike.
    const double ratio = devicePixelRatioF();
    for (const QRect& rect : left) {
        const QRect inTile =
            QRectF(QPointF(rect.topLeft() - tileRect.topLeft()) * ratio, QSizeF(rect.size()) * ratio)
                .toRect();
        QImage image = tile.image.copy(inTile);
        image.setDevicePixelRatio(ratio);
        {
            QPainter painter(&image);
            painter.translate(-rect.topLeft());
            paintWires(painter, rect, tile.nextStep, kNoLimit);
        }
        const qsizetype pixelBytes = image.depth() / 8;
        for (int y = 0; y < image.height(); ++y) {
            std::memcpy(tile.image.scanLine(inTile.top() + y) + inTile.left() * pixelBytes,
                        image.constScanLine(y), static_cast<std::size_t>(image.width() * pixelBytes));
        }
    }
    tile.done += left;
    if ((QRegion(tileRect) - tile.done).isEmpty()) {
        tile.nextStep = 2 * wires_.size();
        tile.done = {};
    }
    return found;
}

bool KEConnectionLayer::paintTileAhead(const QRect& area, std::chrono::steady_clock::time_point until,
                                       const QRect& visible, QPoint step) {
    const QRect within = area.intersected(rect());
    if (within.isEmpty()) {
        return false;
    }
    // The tiles a pan meets first, in the order it meets them; then, and with no pan, those nearest the
    // middle of the area: those a pan in any direction meets first.
    const KERect view = rectOf(visible);
    const KEPoint heading{visible.isEmpty() ? 0.0 : step.x(), visible.isEmpty() ? 0.0 : step.y()};
    const QPoint middle = within.center();
    std::optional<std::pair<int, int>> best;
    PanRank bestRank{};
    for (int ty = within.top() / kTileSide; ty <= within.bottom() / kTileSide; ++ty) {
        for (int tx = within.left() / kTileSide; tx <= within.right() / kTileSide; ++tx) {
            const auto found = tiles_.find({tx, ty});
            if (found != tiles_.end() && finished(found->second)) {
                continue;
            }
            const QRect tileRect(tx * kTileSide, ty * kTileSide, kTileSide, kTileSide);
            const QPoint offset = tileRect.center() - middle;
            const PanRank rank = panRank(view, heading, rectOf(tileRect), std::hypot(offset.x(), offset.y()));
            if (!best || rank < bestRank) {
                best = std::pair{tx, ty};
                bestRank = rank;
            }
        }
    }
    if (!best) {
        return false;
    }
    paintTile(best->first, best->second, until);
    return true;
}

std::size_t KEConnectionLayer::paintWires(QPainter& painter, const QRect& rect, std::size_t step,
                                          std::chrono::steady_clock::time_point until) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // An outline piece away from the rectangle adds nothing inside it.
    const double width = KEStyle::connectionLineWidth();
    const QRectF area = QRectF(rect).adjusted(-width, -width, width, width);
    const std::size_t count = wires_.size();
    for (; step < 2 * count; ++step) {
        // Normal wires first, so that the highlighted ones lie on top.
        const bool normalPass = step < count;
        const std::size_t i = step % count;
        const KEGraphWire& wire = wires_[i];
        if ((wire.kind == KEWireKind::Normal) != normalPass || paintedOver_[i]) {
            continue;
        }
        const QRectF bounds(wire.bounds.origin.x, wire.bounds.origin.y, wire.bounds.size.width,
                            wire.bounds.size.height);
        if (!bounds.intersects(area)) {
            continue;
        }
        std::optional<std::vector<KEWireOutlinePiece>>& outline = outlines_[i];
        if (!outline) {
            outline = wireOutline(wire.curve, width);
        }
        // The pieces in the area filled as one path: where they overlap (at their joins) a translucent
        // wire would otherwise show darker spots.
        QPainterPath shown;
        shown.setFillRule(Qt::WindingFill);
        for (const KEWireOutlinePiece& piece : *outline) {
            if (piece.bounds.intersects(area)) {
                shown.addPath(piece.outline);
            }
        }
        painter.setBrush(wireColor(wire.kind).qColor());
        painter.drawPath(shown);
        if (std::chrono::steady_clock::now() >= until) {
            return step + 1;
        }
    }
    return step;
}

// ======== Host

KEGraphHostView::KEGraphHostView(QWidget* parent)
    : KEBasicComponentHostView(parent), manager_(std::make_shared<KEPortValuesManager>()),
      formatter_(std::make_shared<KEValueFormatter>()) {
    setDelegate(this);
}

KEGraphHostView::~KEGraphHostView() {
    setDelegate(nullptr);
}

void KEGraphHostView::setPatch(KEPatchModelRef patch) {
    patch_ = std::move(patch);
    setNeedsComponentUpdate();
}

void KEGraphHostView::setProps(KEGraphPropsRef props) {
    props_ = std::move(props);
    setNeedsComponentUpdate();
}

bool KEGraphHostView::showSelectionInPlace(const KEGraphPropsRef& props) {
    if (!props || !props_ || !patch_ || !currentComponent() || needsComponentUpdate() || !placed_.empty() ||
        search_.searching) {
        return false;
    }
    const std::optional<KEIdentifierList> changed =
        KENodesWithSelectionChanged(props_->focus().get(), props->focus().get());
    if (!changed) {
        return false;
    }
    props_ = props;
    if (changed->empty()) {
        return true;
    }
    const KEEditorFocus* focus = props_->focus().get();
    for (const std::uint64_t patch : *changed) {
        selectionInPlace_[patch] = focus != nullptr && focus->patchSelected(patch);
    }
    const std::unordered_set<std::uint64_t> changing(changed->begin(), changed->end());
    bool shown = true;
    for (const QWComponentRef& component : mountedComponents()) {
        const auto* node = dynamic_cast<const KEPatchComponent*>(component.get());
        if (node != nullptr && changing.contains(node->identifier())) {
            shown = node->showSelectedInPlace(selectionInPlace_[node->identifier()]) && shown;
        }
    }
    if (!shown) {
        setNeedsComponentUpdate(); // a node without its view: a build shows them all
        return true;
    }
    viewsChangedBesideTree();
    if (didLayout) {
        didLayout(); // the wires of the nodes show their selection too
    }
    return true;
}

void KEGraphHostView::setSearchHighlight(KEGraphSearchHighlight highlight) {
    if (highlight == search_) {
        return;
    }
    search_ = std::move(highlight);
    setNeedsComponentUpdate();
}

void KEGraphHostView::setPrototypeNameLookup(KEPatchPrototypeNameLookupRef lookup) {
    prototypeNameLookup_ = std::move(lookup);
    setNeedsComponentUpdate();
}

void KEGraphHostView::setSystemLookup(KESystemLookupRef lookup) {
    systemLookup_ = std::move(lookup);
    setNeedsComponentUpdate();
}

void KEGraphHostView::setResourceManager(std::shared_ptr<KEResourceManager> resourceManager) {
    resourceManager_ = std::move(resourceManager);
    setNeedsComponentUpdate();
}

void KEGraphHostView::setValueFormatter(std::shared_ptr<KEValueFormatter> formatter) {
    if (!formatter || formatter == formatter_) {
        return;
    }
    formatter_ = std::move(formatter);
    setNeedsComponentUpdate();
}

void KEGraphHostView::setMinimumGraphSize(QSize size) {
    if (size == minimumGraphSize_) {
        return;
    }
    // A graph that is larger than the old minimum in a direction, and no smaller than the new one, keeps
    // its size in it: such a resize (the scroll bars coming with a graph larger than the view among them)
    // lays nothing out again.
    const QWSize laidOut = currentLayout().size();
    const auto keeps = [](double graph, int before, int after) { return graph > before && graph >= after; };
    const bool same = currentLayout().component() &&
                      keeps(laidOut.width, minimumGraphSize_.width(), size.width()) &&
                      keeps(laidOut.height, minimumGraphSize_.height(), size.height());
    minimumGraphSize_ = size;
    if (!same) {
        setNeedsComponentLayoutUpdate();
    }
}

QWComponentRef KEGraphHostView::buildComponentFromInputs() {
    QWComponentContext<const KEGraphProps> props(props_);
    QWComponentContext<KEPortValuesManager> manager(manager_);
    QWComponentContext<KEValueFormatter> formatter(formatter_);
    QWComponentContext<KEResourceManager> resources(resourceManager_);
    QWComponentContext<const KESystemLookup> systems(systemLookup_);
    const QSizeF grid = KEGraphGrid();
    geometry_.grid = {grid.width(), grid.height()};
    // Within one patch the origin only ever moves up and left, so that moving the top-left node away does
    // not shift every other node.
    const std::uint64_t shown = patch_ ? patch_->identifier() : 0;
    KEPoint origin = patch_ ? KEGraphComponent::contentOriginForPatch(*patch_, geometry_.grid) : KEPoint{};
    if (shown == originPatch_ && patch_) {
        origin = {std::min(origin.x, geometry_.contentOrigin.x), std::min(origin.y, geometry_.contentOrigin.y)};
    }
    // A new patch mounts all its nodes at once. Mounted into a visible parent, every label and field asks
    // its parent for a layout through a posted event, and Qt compares each such post against the whole
    // queue; the nodes are therefore mounted while the root is hidden, and shown together after.
    if (shown != originPatch_ && rootView()->isVisible()) {
        rootView()->hide();
    }
    selectionInPlace_.clear(); // the nodes are built with the selection of now
    if (shown != originPatch_) {
        mountedPatches_.clear();
        roomAskedFor_.reset();
        buildAskedFor_.reset();
    }
    originPatch_ = shown;
    geometry_.contentOrigin = origin;
    KEGraphComponent::MountFilter filter;
    KEGraphComponent::BuildFilter build;
    if (visibleArea_) {
        std::unordered_set<std::uint64_t> chosen = nodesToMount(visibleArea_());
        for (const std::uint64_t patch : chosen) {
            if (!mountedPatches_.contains(patch)) {
                newlyMounted_.push_back(patch);
            }
        }
        mountedPatches_ = std::move(chosen);
        filter = [this](const KEPatchModel& patch, KEPoint) {
            return mountedPatches_.contains(patch.identifier());
        };
        builtPatches_ = nodesToBuild(visibleArea_());
        builtPatches_.insert(mountedPatches_.begin(), mountedPatches_.end());
        build = [this](const KEPatchModel& patch, KEPoint) {
            return builtPatches_.contains(patch.identifier());
        };
    } else {
        builtPatches_.clear();
        if (patch_) {
            for (const KEPatchModelRef& node : patch_->subpatches()) {
                builtPatches_.insert(node->identifier());
            }
        }
    }
    return KEGraphComponent::newWithPatch(patch_, props_, prototypeNameLookup_, geometry_, filter, search_,
                                          build);
}

std::optional<KEPoint> KEGraphHostView::shownTopLeft(const KEPatchModel& node, bool showHidden) const {
    if (node.editorData() && node.editorData()->hidden() && !showHidden) {
        return std::nullopt;
    }
    const KEPoint position = node.position();
    return KEPoint{position.x * geometry_.grid.width - geometry_.contentOrigin.x,
                   position.y * geometry_.grid.height - geometry_.contentOrigin.y};
}

std::unordered_set<std::uint64_t> KEGraphHostView::nodesToBuild(const KERect& visible) const {
    std::unordered_set<std::uint64_t> chosen;
    if (!patch_) {
        return chosen;
    }
    const KERect reach = widened(visible, kBuildReach);
    const bool showHidden = props_ && props_->debugShowHiddenPatchesAndPorts();
    // The distance of the top-left corner from the view, then the later node (drawn on top) first. A node on
    // the corner of a later one is made only when the last layout showed some of it near the view.
    std::vector<std::tuple<double, std::ptrdiff_t, std::uint64_t>> candidates;
    std::set<std::pair<double, double>> corners;
    const KERect near = widened(visible, kNear);
    // The nodes the last layout showed in part near the view (none for another patch).
    std::unordered_set<std::uint64_t> showing;
    for (const KEPatchNodeFrame& frame : snapshot_->frames()) {
        if (!covered_.contains(frame.patch) && KERectsIntersect(frame.frame, near)) {
            showing.insert(frame.patch);
        }
    }
    const KEPatchList& subpatches = patch_->subpatches();
    for (std::size_t index = subpatches.size(); index-- > 0;) {
        const KEPatchModel& node = *subpatches[index];
        const std::optional<KEPoint> shownAt = shownTopLeft(node, showHidden);
        if (!shownAt) {
            continue;
        }
        const KEPoint topLeft = *shownAt;
        if (!KERectContainsPoint(reach, topLeft)) {
            continue;
        }
        const bool under =
            !corners.emplace(topLeft.x, topLeft.y).second || covered_.contains(node.identifier());
        if (under && !showing.contains(node.identifier())) {
            continue;
        }
        candidates.emplace_back(distanceBetween({topLeft, {0, 0}}, visible),
                                -static_cast<std::ptrdiff_t>(index), node.identifier());
    }
    const std::size_t count = std::min(candidates.size(), kBuiltNodesCeiling);
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(count),
                      candidates.end());
    for (std::size_t i = 0; i < count; ++i) {
        chosen.insert(std::get<2>(candidates[i]));
    }
    return chosen;
}

std::unordered_set<std::uint64_t> KEGraphHostView::nodesToMount(const KERect& visible) const {
    std::unordered_set<std::uint64_t> chosen;
    if (!patch_) {
        return chosen;
    }
    const KERect near = widened(visible, kNear);
    const bool showHidden = props_ && props_->debugShowHiddenPatchesAndPorts();
    struct Candidate {
        double distance;      // of the top-left corner from the view
        std::ptrdiff_t order; // the later node, drawn on top, first
        std::uint64_t patch;
        bool mounted;
        bool operator<(const Candidate& other) const {
            return std::tie(distance, order) < std::tie(other.distance, other.order);
        }
    };
    std::vector<Candidate> candidates;
    std::vector<std::pair<double, std::uint64_t>> away; // mounted already, farther than `near`
    // The corners of the later nodes: a node on the corner of one drawn over it is left to the pass after
    // the layout, which mounts it when some of it shows, so that a pile mounts what shows of it.
    std::set<std::pair<double, double>> corners;
    const KEPatchList& subpatches = patch_->subpatches();
    for (std::size_t index = subpatches.size(); index-- > 0;) {
        const KEPatchModel& node = *subpatches[index];
        const std::optional<KEPoint> shownAt = shownTopLeft(node, showHidden);
        if (!shownAt) {
            continue;
        }
        const KEPoint topLeft = *shownAt;
        const double distance = distanceBetween({topLeft, {0, 0}}, visible);
        const bool mounted = mountedPatches_.contains(node.identifier());
        const bool under =
            !corners.emplace(topLeft.x, topLeft.y).second || covered_.contains(node.identifier());
        if (under && !mounted) {
            continue;
        }
        if (KERectContainsPoint(near, topLeft)) {
            candidates.push_back({distance, -static_cast<std::ptrdiff_t>(index), node.identifier(), mounted});
        } else if (mounted) {
            away.emplace_back(distance, node.identifier());
        }
    }
    std::sort(candidates.begin(), candidates.end());
    std::size_t added = 0;
    std::size_t left = 0; // near nodes a later idle turn mounts
    for (const Candidate& candidate : candidates) {
        if (chosen.size() >= kMountedNodesCeiling) {
            break;
        }
        // Those mounted already cost nothing more to keep.
        if (!candidate.mounted && added == kBuildMounts) {
            ++left;
            continue;
        }
        added += candidate.mounted ? 0 : 1;
        chosen.insert(candidate.patch);
    }
    // Nodes away from the view keep their place while it is not needed near it; a build that drops some
    // leaves a quarter of the room free, so that the next steps of a pan do not each build again.
    std::sort(away.begin(), away.end());
    const std::size_t keep = chosen.size() + left + away.size() > kMountedNodesCeiling
                                 ? kMountedNodesCeiling * 3 / 4
                                 : kMountedNodesCeiling;
    for (const auto& [distance, patch] : away) {
        if (chosen.size() + left >= keep) {
            break;
        }
        chosen.insert(patch);
    }
    return chosen;
}

KEGraphHostView::NodeMounts KEGraphHostView::mountNodesNear(const KERect& needed, const KERect& ahead,
                                                            std::size_t aheadCount, KEPoint step,
                                                            std::size_t neededCount) {
    if (needsComponentUpdate()) {
        return {};
    }
    // The area of the frame in `needed`, negated, then the later node (the one drawn on top) first.
    std::vector<std::pair<double, std::ptrdiff_t>> inView;
    std::vector<std::pair<PanRank, std::size_t>> near;
    bool unbuiltInView = false;
    for (std::size_t i = 0; i < unmounted_.size(); ++i) {
        if (covered_.contains(unmounted_[i].patch)) {
            continue; // nothing of it shows
        }
        const KERect frame = unmounted_[i].frame();
        if (!unmounted_[i].built) {
            // Only a build can make it in full: one is asked for once for a view that meets such a node.
            unbuiltInView = unbuiltInView || KERectsIntersect(frame, needed);
            continue;
        }
        if (KERectsIntersect(frame, needed)) {
            inView.emplace_back(-areaInside(frame, needed), -static_cast<std::ptrdiff_t>(i));
        } else if (KERectsIntersect(frame, ahead)) {
            near.emplace_back(panRank(needed, step, frame, distanceBetween(frame, needed)), i);
        }
    }
    if (unbuiltInView && buildAskedFor_ != needed) {
        buildAskedFor_ = needed;
        setNeedsComponentUpdate();
    }
    const std::size_t room = kMountedNodesCeiling - std::min(kMountedNodesCeiling, mountedPatches_.size());
    const std::size_t neededNow = std::min({neededCount, inView.size(), room});
    std::partial_sort(inView.begin(), inView.begin() + static_cast<std::ptrdiff_t>(neededNow), inView.end());
    const std::size_t count = std::min({aheadCount, near.size(), room - neededNow});
    std::partial_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(count), near.end());
    std::vector<std::size_t> chosen;
    for (std::size_t k = 0; k < neededNow; ++k) {
        chosen.push_back(static_cast<std::size_t>(-inView[k].second));
    }
    for (std::size_t k = 0; k < count; ++k) {
        chosen.push_back(near[k].second);
    }
    // With the room spent nothing more mounts until a build: one is asked for when a node in view waits
    // and mounted nodes away from the view can give it their room.
    const bool full = neededNow + count == room;
    NodeMounts mounts{{}, full ? 0 : near.size() - count, full ? 0 : inView.size() - neededNow};
    if (full && neededNow < std::min(neededCount, inView.size()) && roomAskedFor_ != needed &&
        mountedAwayFrom(widened(needed, kNear))) {
        roomAskedFor_ = needed; // once for a view, whatever the build then mounts
        setNeedsComponentUpdate();
    }
    for (std::size_t i : chosen) {
        const KEGraphUnmountedNode& node = unmounted_[i];
        mounts.mounted.merge(mountBesideCurrentLayout(node.layout, node.origin, node.parent));
        if (const auto selected = selectionInPlace_.find(node.patch); selected != selectionInPlace_.end()) {
            if (const auto* built = dynamic_cast<const KEPatchComponent*>(node.node.get())) {
                built->showSelectedInPlace(selected->second);
            }
        }
        mountedPatches_.insert(node.patch);
        newlyMounted_.push_back(node.patch);
    }
    if (!chosen.empty()) {
        stackUnderLaterNodes(chosen);
    }
    std::sort(chosen.begin(), chosen.end());
    for (auto i = chosen.rbegin(); i != chosen.rend(); ++i) {
        placed_.push_back(std::move(unmounted_[*i]));
        unmounted_.erase(unmounted_.begin() + static_cast<std::ptrdiff_t>(*i));
    }
    if (!deferLayout_) {
        takeMountedNodesIntoLayout();
    }
    return mounts;
}

void KEGraphHostView::stackUnderLaterNodes(const std::vector<std::size_t>& mounted) {
    // A part mounted beside goes on top of the others; a node goes under the nodes after it in the tree
    // (drawn over it by a build), so that a pile shows its top node whatever was mounted last.
    std::unordered_map<std::uint64_t, QWidget*> views;
    for (const QWComponentRef& component : mountedComponents()) {
        if (const auto* node = dynamic_cast<const KEPatchComponent*>(component.get());
            node != nullptr && node->viewContext().view != nullptr) {
            views[node->identifier()] = node->viewContext().view;
        }
    }
    std::unordered_map<std::uint64_t, std::size_t> order;
    const std::vector<KEPatchNodeFrame>& frames = snapshot_->frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        order[frames[i].patch] = i;
    }
    // The later nodes first: each then goes under one already in its place.
    std::vector<std::size_t> latestFirst = mounted;
    std::ranges::sort(latestFirst, std::greater<>());
    for (const std::size_t index : latestFirst) {
        const std::uint64_t patch = unmounted_[index].patch;
        const auto view = views.find(patch);
        const auto at = order.find(patch);
        if (view == views.end() || at == order.end()) {
            continue;
        }
        for (std::size_t later = at->second + 1; later < frames.size(); ++later) {
            const auto over = views.find(frames[later].patch);
            if (over != views.end() && over->second->parentWidget() == view->second->parentWidget()) {
                view->second->stackUnder(over->second);
                break;
            }
        }
    }
}

bool KEGraphHostView::mountedAwayFrom(const KERect& area) const {
    return std::ranges::any_of(snapshot_->nodes(), [this, &area](const KEGraphNodeSnapshot& node) {
        return mountedPatches_.contains(node.frame.patch) && !KERectsIntersect(node.frame.frame, area);
    });
}

void KEGraphHostView::takeMountedNodesIntoLayout() {
    deferLayout_ = false;
    if (!placed_.empty()) {
        setCurrentLayoutWithPartsMountedBeside(KEGraphComponent::layoutWithNodes(currentLayout(), placed_));
        // The snapshot was read while these nodes were not mounted: their previews' ports join it now, so
        // that their live values are observed.
        std::shared_ptr<KEGraphLayoutSnapshot> snapshot;
        for (const KEGraphUnmountedNode& node : placed_) {
            const KEIdentifierList ports = KEGraphLayoutSnapshot::previewPortsOfNode(node.layout);
            if (!ports.empty()) {
                if (!snapshot) {
                    snapshot = std::make_shared<KEGraphLayoutSnapshot>(*snapshot_);
                }
                snapshot->addVisiblePortsOfNode(node.patch, ports);
            }
        }
        if (snapshot) {
            snapshot_ = std::move(snapshot);
        }
        placed_.clear();
    }
}

void KEGraphHostView::layOutValueHosts(const QWMountedComponents& components) {
    for (const QWComponentRef& component : components) {
        if (auto* view = dynamic_cast<KEView*>(component->viewContext().view)) {
            view->layoutIfNeeded();
        }
    }
}

void KEGraphHostView::updateOutputsFromLayout(QWComponentLayout& layout, const QWMountedComponents& mounted) {
    snapshot_ = std::make_shared<const KEGraphLayoutSnapshot>(layout);
    covered_ = coveredNodes(*snapshot_);
    unmounted_ = KEGraphComponent::unmountedNodes(layout);
    placed_.clear(); // the new layout has them
    // The value hosts mount their editors in their own first passes: run those of the nodes mounted now
    // at once (while the root is still hidden after a new patch), rather than in a later turn that a
    // frame would then wait for.
    if (rootView()->isHidden() || !newlyMounted_.empty()) {
        layOutValueHosts(mounted);
    }
    if (rootView()->isHidden()) {
        rootView()->show();
    }
}

KEIdentifierSet KEGraphHostView::visiblePortsInRect(const KERect& rect) const {
    KEIdentifierSet ports;
    for (const KEGraphNodeSnapshot& node : snapshot_->nodes()) {
        if (!covered_.contains(node.frame.patch) && KERectsIntersect(node.frame.frame, rect)) {
            ports.insert(node.visiblePorts.begin(), node.visiblePorts.end());
        }
    }
    return ports;
}

void KEGraphHostView::resizeToLayout(QSize size) {
    resize(size);
    takeBoundsAsLaidOut();
}

void KEGraphHostView::getSizeRange(QWSizeRange& sizeRange, QWSize& /*parentSize*/,
                                   KEBasicComponentHostView& /*host*/) {
    const QWSize minimum{static_cast<double>(minimumGraphSize_.width()),
                         static_cast<double>(minimumGraphSize_.height())};
    sizeRange = QWSizeRange::make(minimum, {kQWInfinity, kQWInfinity});
    // The parent size stays the host's bounds, which the host compares with its bounds at its next pass:
    // the visible area instead made every later pass of the host (the host takes the graph's size) lay
    // out and mount the whole graph again.
}

void KEGraphHostView::componentHostViewDidUpdate(KEBasicComponentHostView& /*host*/) {
    if (didLayout) {
        didLayout();
    }
}

// ======== Scroll view

KEPatchEditorView::KEPatchEditorView(QWidget* parent)
    : QScrollArea(parent), canvas_(new QWidget), wires_(new KEConnectionLayer(canvas_)),
      host_(new KEGraphHostView(canvas_)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setWidget(canvas_);
    setFocusPolicy(Qt::StrongFocus);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, KEColors::oveSolidBackground().qColor());
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    // An opaque canvas lets a scroll move what is already painted and paint only the strip it uncovers.
    canvas_->setPalette(palette);
    canvas_->setAutoFillBackground(true);
    host_->didLayout = [this] { layoutDidChange(); };
    host_->setVisibleAreaProvider([this] { return visibleRect(); });
    aheadTimer_.setSingleShot(true);
    aheadTimer_.setInterval(0);
    connect(&aheadTimer_, &QTimer::timeout, this, &KEPatchEditorView::workAhead);
}

KEPatchEditorView::~KEPatchEditorView() {
    setSpaceHeld(false);
    host_->didLayout = nullptr;
}

void KEPatchEditorView::showPatch(KEPatchModelRef patch, KEGraphPropsRef props) {
    if (patch != commentsOf_) {
        commentPorts_ = patch ? commentInputPorts(*patch) : std::vector<std::uint64_t>{};
        commentsOf_ = patch;
    }
    const bool samePatch = patch == host_->patch();
    const bool commentsDiffer = commentValuesDiffer(commentPorts_, props, props_);
    const bool sameButFocus = equalExceptLiveValuesAndFocus(props, props_);
    const bool sameFocus =
        props == props_ || (props && props_ && KEEditorFocus::isEqual(props->focus(), props_->focus()));
    bool rebuild = !samePatch || !sameButFocus || !sameFocus || commentsDiffer;
    // A click that selects other nodes changes nothing else: the host shows it without building the graph.
    const bool selectionAlone = samePatch && sameButFocus && !sameFocus && !commentsDiffer;
    props_ = props;
    if (selectionAlone && host_->showSelectionInPlace(props_)) {
        rebuild = false;
    }
    const bool wantsUpdate = deliverLiveValues(rebuild);
    if (patch != host_->patch()) {
        host_->setPatch(std::move(patch));
    }
    if (rebuild || wantsUpdate) {
        host_->setProps(std::move(props));
    }
}

bool KEPatchEditorView::deliverLiveValues(bool all) {
    KEPortValuesManager& manager = *host_->portValuesManager();
    const KEPortValues* live = props_ && props_->portValues() ? props_->portValues().get() : nullptr;
    if (!live) {
        return manager.portValues().empty() ? false : manager.updateWithPortValues({});
    }
    if (all) {
        return manager.shareWithPortValues(props_->portValues());
    }
    // Between rebuilds only the nodes in view, and not wholly under another, take new values (a node
    // scrolled into view takes them then);
    // the others keep what they show, so a frame does not redraw what nobody sees, and their values are
    // not even compared.
    std::vector<std::uint64_t> ports;
    KERect area = visibleRect();
    const double margin = KEGraphComponent::margin();
    area = {{area.origin.x - margin, area.origin.y - margin},
            {area.size.width + 2 * margin, area.size.height + 2 * margin}};
    for (const KEGraphNodeSnapshot& node : host_->snapshot()->nodes()) {
        if (!KERectsIntersect(node.frame.frame, area) || host_->covered(node.frame.patch)) {
            continue;
        }
        ports.insert(ports.end(), node.visiblePorts.begin(), node.visiblePorts.end());
    }
    return manager.updatePortValues(ports, *live);
}

bool KEPatchEditorView::refreshNewlyMountedNodes() {
    const std::vector<std::uint64_t> mounted = host_->takeNewlyMountedPatches();
    const KEPortValues* live = props_ && props_->portValues() ? props_->portValues().get() : nullptr;
    if (mounted.empty() || !live) {
        return false;
    }
    // A value host starts from the values its node was built with, which may be older than the manager's
    // when the node was built before it came into view: each host of those nodes is told the value of now.
    const std::unordered_set<std::uint64_t> patches(mounted.begin(), mounted.end());
    std::vector<std::uint64_t> ports;
    for (const KEGraphNodeSnapshot& node : host_->snapshot()->nodes()) {
        if (patches.contains(node.frame.patch)) {
            ports.insert(ports.end(), node.visiblePorts.begin(), node.visiblePorts.end());
        }
    }
    if (host_->portValuesManager()->retellPortValues(ports, *live)) {
        host_->setProps(props_);
    }
    return true;
}

void KEPatchEditorView::mountNodesInView(std::optional<std::chrono::steady_clock::time_point> until) {
    // A node at a time, as its value hosts cost more than its own views.
    KEGraphHostView::NodeMounts mounts;
    host_->deferLayoutOfMountedNodes();
    do {
        mounts = host_->mountNodesNear(visibleRect(), {}, 0, {}, 1);
        didMountNodes(mounts);
    } while (mounts.neededLeft > 0 && !mounts.mounted.empty() &&
             (!until || std::chrono::steady_clock::now() < *until));
    host_->takeMountedNodesIntoLayout();
}

void KEPatchEditorView::didMountNodes(const KEGraphHostView::NodeMounts& mounts) {
    if (mounts.mounted.empty()) {
        return;
    }
    refreshNewlyMountedNodes();
    // Now rather than in the next frame, which a pan is waiting for.
    KEGraphHostView::layOutValueHosts(mounts.mounted);
}

void KEPatchEditorView::scrollContentsBy(int dx, int dy) {
    if (movingBars_) {
        return;
    }
    QScrollArea::scrollContentsBy(dx, dy);
    lastStep_ = QPoint(-dx, -dy);
    // The frame waits for these mounts; those the budget leaves go first in the next turn.
    mountNodesInView(std::chrono::steady_clock::now() + kStepMounts);
    if (deliverLiveValues(false)) {
        host_->setProps(props_);
    }
    scheduleWorkAhead();
    if (visibleAreaDidChange) {
        visibleAreaDidChange();
    }
}

void KEPatchEditorView::scheduleWorkAhead() {
    if (!aheadTimer_.isActive()) {
        aheadTimer_.start();
    }
}

void KEPatchEditorView::workAhead() {
    if (!isVisible()) {
        return; // shown again, a resize asks anew
    }
    // A pan that arrives meanwhile waits for the turn to end: the turn stops once its time is spent, after
    // the item under way (a node, or one wire of a tile), and leaves the rest to the next turns.
    const auto until = std::chrono::steady_clock::now() + kIdleTurn;
    const KERect visible = visibleRect();
    const KERect ahead = widened(visible, kAhead);
    const QRect tilesAhead = wireTilesAhead();
    // Nodes in view that a pan step left unmounted come before anything else.
    mountNodesInView();
    host_->deferLayoutOfMountedNodes();
    // Both kinds of work keep pace with a pan: wires until a tile is done or the time is spent, then a
    // node, and again. A node is not cut short: one starts only when a node as dear as the last one still
    // ends within the turn, but for a first node once the tiles are done, so that nodes keep coming.
    bool tilesLeft = true;
    bool nodesLeft = true;
    bool mountedNode = false;
    do {
        if (tilesLeft) {
            tilesLeft = wires_->paintTileAhead(tilesAhead, until, visibleCanvasRect(), lastStep_);
        }
        const auto start = std::chrono::steady_clock::now();
        if (nodesLeft && (start + nodeMountCost_ < until || (!tilesLeft && !mountedNode))) {
            const KEGraphHostView::NodeMounts mounts = host_->mountNodesNear(
                visible, ahead, 1, {static_cast<double>(lastStep_.x()), static_cast<double>(lastStep_.y())});
            didMountNodes(mounts);
            nodesLeft = mounts.remaining > 0;
            if (!mounts.mounted.empty()) {
                nodeMountCost_ = std::chrono::steady_clock::now() - start;
                mountedNode = true;
            }
        } else if (!tilesLeft) {
            break; // the next node would overrun the turn
        }
    } while ((tilesLeft || nodesLeft) && std::chrono::steady_clock::now() < until);
    host_->takeMountedNodesIntoLayout();
    if (tilesLeft || nodesLeft) {
        scheduleWorkAhead();
    }
}

QRect KEPatchEditorView::visibleCanvasRect() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
            viewport()->height()};
}

QRect KEPatchEditorView::wireTilesAhead() const {
    return visibleCanvasRect().adjusted(-kWiresAhead, -kWiresAhead, kWiresAhead, kWiresAhead);
}

KERect KEPatchEditorView::visibleRect() const {
    return {{static_cast<double>(horizontalScrollBar()->value()), static_cast<double>(verticalScrollBar()->value())},
            {static_cast<double>(viewport()->width()), static_cast<double>(viewport()->height())}};
}

void KEPatchEditorView::scrollRectToVisible(const KERect& rect) {
    const double margin = KEGraphComponent::margin() / 2;
    ensureVisible(static_cast<int>(rect.origin.x + rect.size.width / 2),
                  static_cast<int>(rect.origin.y + rect.size.height / 2),
                  static_cast<int>(rect.size.width / 2 + margin), static_cast<int>(rect.size.height / 2 + margin));
}

void KEPatchEditorView::panBy(QPointF delta) {
    // Both bars move first, then the canvas once: a diagonal pan scrolls what is painted and does the work
    // of a scroll once, not once per direction.
    const QPoint before = visibleCanvasRect().topLeft();
    movingBars_ = true;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + static_cast<int>(std::lround(delta.x())));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(std::lround(delta.y())));
    movingBars_ = false;
    const QPoint moved = visibleCanvasRect().topLeft() - before;
    if (!moved.isNull()) {
        scrollContentsBy(-moved.x(), -moved.y());
    }
}

void KEPatchEditorView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    host_->setMinimumGraphSize(viewport()->size());
    mountNodesInView();
    // A node mounted just off the view that a larger view now shows kept the values of when it went out of
    // view, as a scroll would bring it in.
    if (deliverLiveValues(false)) {
        host_->setProps(props_);
    }
    scheduleWorkAhead();
    if (visibleAreaDidChange) {
        visibleAreaDidChange();
    }
}

void KEPatchEditorView::layoutDidChange() {
    const QWSize size = host_->currentLayout().size();
    const QSize canvasSize(static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height)));
    if (canvas_->size() != canvasSize) {
        canvas_->resize(canvasSize);
        wires_->resize(canvasSize);
        host_->resizeToLayout(canvasSize);
    }
    // A node placed above or left of all others moves the origin; scroll by as much, so that the nodes
    // stay where they were on screen.
    const KEPoint origin = host_->geometry().contentOrigin;
    const std::uint64_t shownPatch = host_->patch() ? host_->patch()->identifier() : 0;
    const bool firstShow = shownPatch != lastPatch_;
    if (!firstShow && origin != lastOrigin_) {
        panBy(QPointF(origin.x - lastOrigin_.x, origin.y - lastOrigin_.y) * -1.0);
    }
    lastPatch_ = shownPatch;
    lastOrigin_ = origin;
    wires_->setWires(host_->patch() ? KEGraphWiresForPatch(*host_->patch(), *host_->snapshot(), props_)
                                    : std::vector<KEGraphWire>{});
    if (firstShow && isVisible()) {
        // A patch just shown has no wire tile painted, and the idle turns would paint those ahead of the view
        // only a few at a time: a pan right after the show would meet unpainted ones. The show paints them
        // all now, the visible ones among them, which its first paint needs anyway.
        while (wires_->paintTileAhead(wireTilesAhead())) {
        }
    }
    // A build mounts what it finds near the view; a node reaching in from farther is mounted now. The
    // value hosts of the nodes mounted show their values of now in this pass, not in the next frame.
    const bool mounted = !host_->mountNodesNear(visibleRect(), {}, 0).mounted.empty();
    if (refreshNewlyMountedNodes() || mounted) {
        KEGraphHostView::layOutValueHosts(host_->mountedComponents());
    }
    scheduleWorkAhead();
}

void KEPatchEditorView::setSpaceHeld(bool held) {
    if (held == spaceHeld_) {
        return;
    }
    spaceHeld_ = held;
    dragging_ = false;
    // While the space bar is down, every press and drag over the graph pans instead of reaching a node.
    if (held) {
        qApp->installEventFilter(this);
        viewport()->setCursor(Qt::OpenHandCursor);
    } else {
        qApp->removeEventFilter(this);
        viewport()->unsetCursor();
    }
}

void KEPatchEditorView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat()) {
            setSpaceHeld(true);
        }
        event->accept();
        return;
    }
    // Arrows and the other keys belong to the surface, not to the scroll bars.
    event->ignore();
}

void KEPatchEditorView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        setSpaceHeld(false);
        event->accept();
        return;
    }
    event->ignore();
}

bool KEPatchEditorView::eventFilter(QObject* watched, QEvent* event) {
    if (!spaceHeld_) {
        return QScrollArea::eventFilter(watched, event);
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool overGraph = widget && (widget == viewport() || viewport()->isAncestorOf(widget));
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (overGraph && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            dragging_ = true;
            lastDragPoint_ = static_cast<QMouseEvent*>(event)->globalPosition();
            viewport()->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (dragging_) {
            const QPointF point = static_cast<QMouseEvent*>(event)->globalPosition();
            panBy(lastDragPoint_ - point);
            lastDragPoint_ = point;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (dragging_) {
            dragging_ = false;
            viewport()->setCursor(Qt::OpenHandCursor);
            return true;
        }
        break;
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            setSpaceHeld(false);
            return true;
        }
        break;
    case QEvent::WindowDeactivate:
        setSpaceHeld(false);
        break;
    default: break;
    }
    return QScrollArea::eventFilter(watched, event);
}
