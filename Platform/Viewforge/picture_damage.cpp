#include "Viewforge/picture_damage.h"

#include "Viewforge/geometry.h"
#include "Viewforge/layer_tree.h"
#include "Viewforge/painter.h"
#include "Viewforge/path_outline.h"

#include "Base/path.h"
#include "Letterset/text_builder.h"
#include "Wire/renderer_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvo::viewforge {

namespace {

using engine::RenderLayer;
using engine::RenderLayerType;
using Node = KRLayerTree::Node;

// Antialiased edges, and the smoothing of a view that scales the picture, reach this far past a shape's
// geometry, in pixels.
constexpr double kEdgeMargin = 2.0;
// Glyphs may stand out of the lines they are laid out in (italics, accents, lines lower than the font) by
// up to about their size.
constexpr double kGlyphOverhangPerFontSize = 1.0;
// Besides the caret of a text being edited, two points wide after its last character.
constexpr double kCaretReach = 2.0;
// Each text measured costs a layout: a comparison that would measure more gives up.
constexpr int kMaxTextsMeasured = 64;

// Layers whose pictures move on by themselves, or read what lies beneath them.
bool untold(RenderLayerType type) {
    return type == RenderLayerType::Blur || type == RenderLayerType::Particle ||
           type == RenderLayerType::Video;
}

// The same layer instance in the same place of the hierarchy.
bool sameShape(const Node& a, const Node& b) {
    return a.id == b.id && a.loopIndex == b.loopIndex && a.parent == b.parent && a.role == b.role &&
           a.subtreeEnd == b.subtreeEnd &&
           a.sublayersEnd - a.sublayersBegin == b.sublayersEnd - b.sublayersBegin &&
           a.maskedEnd - a.maskedBegin == b.maskedEnd - b.maskedBegin;
}

// Compared bit for bit: equal bits draw alike.
bool placedAlike(const Node& a, const Node& b) {
    return a.placed == b.placed && std::memcmp(&a.size, &b.size, sizeof a.size) == 0 &&
           std::memcmp(&a.toView, &b.toView, sizeof a.toView) == 0;
}

// Drawn as one picture composed from its whole subtree (shadowed or half-transparent), or a mask.
bool composedWhole(const Node& node) {
    return node.role == KRLayerTree::Role::Mask || node.layer->shadow.has_value() ||
           !(node.layer->opacity >= 1.0);
}

KRRect grown(const KRRect& rect, double by) {
    return {rect.x - by, rect.y - by, rect.width + 2.0 * by, rect.height + 2.0 * by};
}

} // namespace

// What a subtree can reach on the screen, in output-view points; `unbounded` once something could not be
// bounded.
struct KRPictureDamage::Reach {
    KRPictureDamage& owner;
    double scale;
    std::uint64_t calloutLayer;
    int textsMeasured = 0;
    bool unbounded = false;

    std::optional<KRRect> ofSubtree(const KRLayerTree& tree, std::int32_t top) {
        const std::vector<Node>& nodes = tree.nodes();
        const std::uint32_t end = nodes[static_cast<std::size_t>(top)].subtreeEnd;
        std::optional<KRRect> bounds;
        for (std::uint32_t i = static_cast<std::uint32_t>(top); i < end; ++i) {
            if (nodes[i].placed && nodes[i].role != KRLayerTree::Role::Screen) {
                bounds = KRRectUnion(bounds, ofNode(tree, static_cast<std::int32_t>(i)));
            }
        }
        if (!bounds) {
            return std::nullopt;
        }
        // A shadow is the blurred silhouette of its layer's subtree, moved by its offset: within the
        // subtree's bounds so moved and grown by the blur (the painter gives it three deviations and two
        // pixels, and its offset need not fall on a whole pixel).
        for (std::uint32_t i = static_cast<std::uint32_t>(top); i < end; ++i) {
            if (nodes[i].placed && nodes[i].layer->shadow) {
                const engine::ShadowSettings& shadow = *nodes[i].layer->shadow;
                const KRRect moved{bounds->x + shadow.offset.x, bounds->y + shadow.offset.y, bounds->width,
                                   bounds->height};
                bounds = KRRectUnion(bounds, grown(moved, 3.0 * std::max(shadow.radius, 0.0) + 3.0 / scale));
            }
        }
        return bounds;
    }

    KRRect ofNode(const KRLayerTree& tree, std::int32_t index) {
        const Node& node = tree.nodes()[static_cast<std::size_t>(index)];
        const RenderLayer& layer = *node.layer;
        // Every kind draws within its frame (fills, gradients: their parent's content, which is their size
        // here), but for a shape's path and stroke and a text's lines.
        KRRect box{0.0, 0.0, node.size.width, node.size.height};
        if (layer.type == RenderLayerType::Shape && layer.path) {
            box = *KRRectUnion(box, KRStrokedPathReach(layer, node.size));
        } else if (layer.type == RenderLayerType::Text && layer.text) {
            box = *KRRectUnion(box, ofText(node, *layer.text));
        }
        KRRect rect = node.toView.mapRect(box);
        if (calloutLayer != 0 && node.id == calloutLayer) {
            rect = grown(rect, KRPainter::kCalloutReach / scale);
        }
        return rect;
    }

    // The lines the painter lays the text out in, wrapped at the frame's width.
    KRRect ofText(const Node& node, const engine::TextSettings& text) {
        if (owner.text_ == nullptr) {
            owner.text_ = letterset::KTTextBuilder::create();
        }
        if (owner.text_ == nullptr || ++textsMeasured > kMaxTextsMeasured) {
            unbounded = true;
            return {};
        }
        letterset::KTTextBuilder& builder = *owner.text_;
        builder.setText(text.text);
        builder.setFontName(text.fontName.empty() ? std::nullopt : std::optional<std::string>(text.fontName));
        builder.setFontSize(text.fontSize);
        builder.setCharacterSpacing(text.characterSpacing);
        builder.setLineHeight(text.lineHeight);
        builder.setParagraphSpacing(text.paragraphSpacing);
        const letterset::KTRect lines = builder.boundingRectWithSize({node.size.width, 0.0});
        const double fontSize = text.fontSize > 0.0 && std::isfinite(text.fontSize)
                                    ? std::min(text.fontSize, letterset::kKTTextMaxFontSize)
                                    : letterset::kKTTextDefaultFontSize;
        return grown({lines.x, lines.y, lines.width + kCaretReach, lines.height},
                     kGlyphOverhangPerFontSize * fontSize);
    }

    // Whole pixels covering the rectangle with the edges' margin.
    std::optional<KRPixelRect> pixels(const KRRect& rect) {
        const double left = std::floor(rect.x * scale - kEdgeMargin);
        const double top = std::floor(rect.y * scale - kEdgeMargin);
        const double right = std::ceil((rect.x + rect.width) * scale + kEdgeMargin);
        const double bottom = std::ceil((rect.y + rect.height) * scale + kEdgeMargin);
        if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) {
            unbounded = true;
            return std::nullopt;
        }
        // Cut to the largest picture first, so that the numbers fit.
        const auto side = static_cast<double>(kKRMaxImageSide);
        const auto clamped = [&](double value) { return static_cast<int>(std::clamp(value, 0.0, side)); };
        return KRPixelRect{clamped(left), clamped(top), clamped(right) - clamped(left),
                           clamped(bottom) - clamped(top)};
    }
};

KRPictureDamage::KRPictureDamage() = default;
KRPictureDamage::~KRPictureDamage() = default;

std::optional<std::size_t> KRPictureDamage::damageSubtree(Reach& reach, const KRLayerTree& before,
                                                          const KRLayerTree& now, std::size_t changed,
                                                          std::vector<KRPixelRect>& rects, int width,
                                                          int height) {
    const std::vector<Node>& is = now.nodes();
    auto top = static_cast<std::int32_t>(changed);
    for (std::int32_t at = is[changed].parent; at > 0; at = is[static_cast<std::size_t>(at)].parent) {
        if (composedWhole(is[static_cast<std::size_t>(at)])) {
            top = at;
        }
    }
    for (const KRLayerTree* tree : {&before, &now}) {
        if (const std::optional<KRRect> bounds = reach.ofSubtree(*tree, top)) {
            if (const std::optional<KRPixelRect> pixels = reach.pixels(*bounds)) {
                KRAddDamage(rects, *pixels, width, height);
            }
        }
        if (reach.unbounded) {
            return std::nullopt;
        }
    }
    return is[static_cast<std::size_t>(top)].subtreeEnd;
}

std::optional<std::vector<KRPixelRect>> KRPictureDamage::between(const KRLayerTree& before,
                                                                 const KRLayerTree& now, double scale,
                                                                 std::uint64_t calloutLayer, int width,
                                                                 int height,
                                                                 const std::vector<std::uint32_t>* changed) {
    const std::vector<Node>& was = before.nodes();
    const std::vector<Node>& is = now.nodes();
    if (was.size() != is.size() || !(before.screenSize() == now.screenSize()) || !(scale > 0.0) ||
        !std::isfinite(scale)) {
        return std::nullopt;
    }
    Reach reach{*this, scale, calloutLayer};
    std::vector<KRPixelRect> rects;
    // Told which records changed, in trees of the same shape with none of the kinds that leave nothing
    // told, only those nodes are looked at.
    const auto mayHoldUntold = [](const KRLayerTree& tree) {
        return tree.mayHold(RenderLayerType::Blur) || tree.mayHold(RenderLayerType::Particle) ||
               tree.mayHold(RenderLayerType::Video);
    };
    if (changed != nullptr && !mayHoldUntold(before) && !mayHoldUntold(now)) {
        std::size_t damagedUntil = 1;
        for (const std::uint32_t at : *changed) {
            const std::size_t i = at;
            if (i == 0 || i >= is.size() || i < damagedUntil) {
                continue;
            }
            if (!sameShape(was[i], is[i])) {
                return std::nullopt;
            }
            if (placedAlike(was[i], is[i]) && *was[i].layer == *is[i].layer) {
                continue;
            }
            const std::optional<std::size_t> until =
                damageSubtree(reach, before, now, i, rects, width, height);
            if (!until) {
                return std::nullopt;
            }
            damagedUntil = *until;
        }
        return rects;
    }
    // Nodes before this index lie in a subtree damaged already: only their shape and kind are looked at.
    std::size_t damagedUntil = 1;
    for (std::size_t i = 0; i < is.size(); ++i) {
        const Node& a = was[i];
        const Node& b = is[i];
        if (!sameShape(a, b)) {
            return std::nullopt;
        }
        // The screen's own record is never drawn.
        if (i == 0) {
            continue;
        }
        if (untold(a.layer->type) || untold(b.layer->type)) {
            return std::nullopt;
        }
        if (i < damagedUntil) {
            continue;
        }
        if (placedAlike(a, b) && (a.layer == b.layer || *a.layer == *b.layer)) {
            continue;
        }
        const std::optional<std::size_t> until = damageSubtree(reach, before, now, i, rects, width, height);
        if (!until) {
            return std::nullopt;
        }
        damagedUntil = *until;
    }
    return rects;
}

void KRAddDamage(std::vector<KRPixelRect>& rects, KRPixelRect rect, int width, int height) {
    const int left = std::max(rect.x, 0);
    const int top = std::max(rect.y, 0);
    const int right = std::min(rect.x + rect.width, width);
    const int bottom = std::min(rect.y + rect.height, height);
    if (right <= left || bottom <= top) {
        return;
    }
    rects.push_back({left, top, right - left, bottom - top});
    if (rects.size() <= kKRMaxDamageRects) {
        return;
    }
    KRPixelRect all = rects.front();
    for (const KRPixelRect& each : rects) {
        const int allRight = std::max(all.x + all.width, each.x + each.width);
        const int allBottom = std::max(all.y + all.height, each.y + each.height);
        all.x = std::min(all.x, each.x);
        all.y = std::min(all.y, each.y);
        all.width = allRight - all.x;
        all.height = allBottom - all.y;
    }
    rects.assign(1, all);
}

} // namespace kelvo::viewforge
