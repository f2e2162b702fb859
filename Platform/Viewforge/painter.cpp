// Sections: colours and cairo glue; the walk (layers, opacity groups, masks, shadows); the content of
// each kind of layer; effects that read pixels (shadows, blurs); the callout.

#include "Viewforge/painter.h"

#include "Viewforge/image.h"
#include "Viewforge/layer_tree.h"
#include "Viewforge/media_store.h"
#include "Viewforge/particles.h"
#include "Viewforge/path_outline.h"
#include "Viewforge/pixel_effects.h"

#include "Base/path.h"
#include "Letterset/text_builder.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kelvo::viewforge {

namespace {

using engine::FloatVec4;
using engine::RenderLayer;
using engine::RenderLayerType;
using letterset::KTSize;
using letterset::KTTextBuilder;

// ---------------------------------------------------------------------------------------------------
// Colours and cairo glue

constexpr double kParticleDotSize = 8.0;
constexpr double kCaretWidth = 2.0;
constexpr double kCalloutWidth = 2.0; // pixels
// Its corners are mitred, up to cairo's default limit of ten times half the width.
static_assert(KRPainter::kCalloutReach >= 10.0 * kCalloutWidth / 2.0);

double unitOrZero(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

void setColour(cairo_t* cr, const FloatVec4& colour, double alpha = 1.0) {
    cairo_set_source_rgba(cr, unitOrZero(colour.x), unitOrZero(colour.y), unitOrZero(colour.z),
                          unitOrZero(colour.w) * alpha);
}

bool visible(const FloatVec4& colour) {
    return unitOrZero(colour.w) > 0.0;
}

// A count of pixels of at least 1; a size that is not finite or larger than any count is the largest.
int ceilToInt(double pixels) {
    if (!(pixels >= 1.0)) {
        return std::isnan(pixels) ? std::numeric_limits<int>::max() : 1;
    }
    return pixels < static_cast<double>(std::numeric_limits<int>::max()) ? static_cast<int>(std::ceil(pixels))
                                                                         : std::numeric_limits<int>::max();
}

cairo_matrix_t cairoMatrix(const KRAffine& map) {
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, map.xx, map.yx, map.xy, map.yy, map.x0, map.y0);
    return matrix;
}

// A cairo surface over an image's pixels, released with it.
class ImageSurface {
  public:
    explicit ImageSurface(const KRImage& image)
        : surface_(cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(image.data()), CAIRO_FORMAT_ARGB32,
                                                       image.width(), image.height(), image.stride())) {}
    ~ImageSurface() { cairo_surface_destroy(surface_); }
    ImageSurface(const ImageSurface&) = delete;
    ImageSurface& operator=(const ImageSurface&) = delete;

    cairo_surface_t* get() const { return surface_; }

  private:
    cairo_surface_t* surface_;
};

// Pixel rectangle (whole pixels) covering a rectangle of device points.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
};

PixelRect pixelsCovering(const KRRect& rect, double margin) {
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height)) {
        return {};
    }
    constexpr double limit = 1 << 24;
    const double left = std::clamp(std::floor(rect.x - margin), -limit, limit);
    const double top = std::clamp(std::floor(rect.y - margin), -limit, limit);
    const double right = std::clamp(std::ceil(rect.x + rect.width + margin), -limit, limit);
    const double bottom = std::clamp(std::ceil(rect.y + rect.height + margin), -limit, limit);
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

bool fitsInAnImage(const PixelRect& rect) {
    return !rect.empty() && rect.width <= kKRMaxImageSide && rect.height <= kKRMaxImageSide &&
           static_cast<std::int64_t>(rect.width) * rect.height <= kKRMaxImagePixels;
}

// Appends the record's path to the context's path; elements short of points are skipped.
void appendPath(cairo_t* cr, const engine::Path& path) {
    for (const engine::PathElement& element : path.elements) {
        const std::vector<engine::FloatVec2>& p = element.points;
        switch (element.instruction) {
        case engine::PathInstruction::MoveTo:
            if (!p.empty()) {
                cairo_move_to(cr, p[0].x, p[0].y);
            }
            break;
        case engine::PathInstruction::LineTo:
            if (!p.empty()) {
                cairo_line_to(cr, p[0].x, p[0].y);
            }
            break;
        case engine::PathInstruction::CurveTo:
            if (p.size() >= 3) {
                if (!cairo_has_current_point(cr)) {
                    cairo_move_to(cr, 0.0, 0.0);
                }
                cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            }
            break;
        case engine::PathInstruction::QuadCurveTo:
            if (p.size() >= 2) {
                if (!cairo_has_current_point(cr)) {
                    cairo_move_to(cr, 0.0, 0.0);
                }
                double x0 = 0.0;
                double y0 = 0.0;
                cairo_get_current_point(cr, &x0, &y0);
                cairo_curve_to(cr, x0 + 2.0 / 3.0 * (p[0].x - x0), y0 + 2.0 / 3.0 * (p[0].y - y0),
                               p[1].x + 2.0 / 3.0 * (p[0].x - p[1].x), p[1].y + 2.0 / 3.0 * (p[0].y - p[1].y),
                               p[1].x, p[1].y);
            }
            break;
        case engine::PathInstruction::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

// Replaces the context's path by the part of it between the fractions `from` and `to` of its length.
void trimPath(cairo_t* cr, double from, double to) {
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    struct Piece {
        double x0, y0, x1, y1, length;
        bool starts; // begins a sub-path
    };
    std::vector<Piece> pieces;
    double total = 0.0;
    double startX = 0.0, startY = 0.0, x = 0.0, y = 0.0;
    bool fresh = true;
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t& data = flat->data[i];
        double toX = x, toY = y;
        switch (data.header.type) {
        case CAIRO_PATH_MOVE_TO:
            startX = x = data.header.length > 1 ? flat->data[i + 1].point.x : 0.0;
            startY = y = data.header.length > 1 ? flat->data[i + 1].point.y : 0.0;
            fresh = true;
            continue;
        case CAIRO_PATH_LINE_TO:
            toX = flat->data[i + 1].point.x;
            toY = flat->data[i + 1].point.y;
            break;
        case CAIRO_PATH_CLOSE_PATH:
            toX = startX;
            toY = startY;
            break;
        case CAIRO_PATH_CURVE_TO: // not in a flattened path
            continue;
        }
        const double length = std::hypot(toX - x, toY - y);
        pieces.push_back({x, y, toX, toY, length, fresh});
        total += length;
        fresh = false;
        x = toX;
        y = toY;
    }
    cairo_path_destroy(flat);
    cairo_new_path(cr);
    const double begin = from * total;
    const double end = to * total;
    double at = 0.0;
    bool drawing = false;
    for (const Piece& piece : pieces) {
        const double pieceEnd = at + piece.length;
        if (piece.starts) {
            drawing = false;
        }
        if (pieceEnd >= begin && at <= end) {
            const double t0 = piece.length > 0.0 ? std::clamp((begin - at) / piece.length, 0.0, 1.0) : 0.0;
            const double t1 = piece.length > 0.0 ? std::clamp((end - at) / piece.length, 0.0, 1.0) : 0.0;
            const double ax = piece.x0 + (piece.x1 - piece.x0) * t0;
            const double ay = piece.y0 + (piece.y1 - piece.y0) * t0;
            if (!drawing) {
                cairo_move_to(cr, ax, ay);
                drawing = true;
            }
            cairo_line_to(cr, piece.x0 + (piece.x1 - piece.x0) * t1, piece.y0 + (piece.y1 - piece.y0) * t1);
        } else {
            drawing = false;
        }
        at = pieceEnd;
    }
}

// ---------------------------------------------------------------------------------------------------
// Kept pictures: a layer's own drawing (its background and what its kind draws) kept from frame to frame.
// Laying out text, flattening and stroking paths and rasterising turned rectangles cost far more than
// compositing the pixels they produce, and most layers draw the same from one frame to the next. A
// picture is keyed by everything its pixels depend on, including the device matrix's linear part and the
// fraction of a pixel its translation falls on, so that a kept picture placed on whole pixels gives what
// drawing again would.

// Past these a layer is drawn straight to the target.
constexpr std::int64_t kMaxKeptPicturePixels = 1 << 20;
constexpr std::size_t kMaxKeptPictureBytes = 96u << 20;
constexpr int kMaxPicturesMadePerFrame = 100;
// Nodes keyed for subtree pictures in a frame, per node of the tree.
constexpr std::size_t kSubtreeKeysPerNode = 8;

// Appends the bytes of plain values to a key.
class KeyWriter {
  public:
    explicit KeyWriter(std::string& key) : key_(key) { key_.clear(); }

    template <class T> KeyWriter& operator<<(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        key_.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }
    KeyWriter& operator<<(const std::string& text) {
        *this << text.size();
        key_.append(text);
        return *this;
    }
    KeyWriter& operator<<(const FloatVec4& colour) { return *this << colour.x << colour.y << colour.z << colour.w; }

  private:
    std::string& key_;
};

// A kept picture: premultiplied ARGB pixels, placed with their top-left corner at (x, y) from the
// whole-pixel part of the layer's device translation. A picture of nothing has no surface. Layers that
// draw alike (rows of a list, repeated icons) share one.
//
// Most of a picture is either empty or opaque (the inside of a shape, a photograph), so it is composited
// by runs: empty pixels are skipped, long opaque runs copied, and only the rest blended.
struct KeptPicture {
    KeptPicture(cairo_surface_t* surface, int x, int y) : surface(surface), x(x), y(y) {
        if (surface != nullptr) {
            findRuns();
        }
    }
    ~KeptPicture() {
        if (surface != nullptr) {
            cairo_surface_destroy(surface);
        }
    }
    KeptPicture(const KeptPicture&) = delete;
    KeptPicture& operator=(const KeptPicture&) = delete;

    std::size_t bytes() const {
        return surface == nullptr
                   ? 0
                   : static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
                             static_cast<std::size_t>(cairo_image_surface_get_height(surface)) +
                         runs.size() * sizeof(Run);
    }

    // Composites the picture over pixels whose (0, 0) lies at device pixel (originX, originY), with the
    // picture's top-left corner at device pixel (left, top), within `within` (device pixels).
    void drawOver(std::uint8_t* pixels, int stride, int originX, int originY, int left, int top,
                  const PixelRect& within) const {
        const std::uint8_t* own = cairo_image_surface_get_data(surface);
        const int ownStride = cairo_image_surface_get_stride(surface);
        for (const Run& run : runs) {
            const int y = top + run.y;
            if (y < within.y || y >= within.y + within.height) {
                continue;
            }
            const int from = std::max(left + run.x, within.x);
            const int to = std::min(left + run.x + run.length, within.x + within.width);
            if (from >= to) {
                continue;
            }
            std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y - originY) * stride;
            auto* destination = reinterpret_cast<std::uint32_t*>(row) + (from - originX);
            const auto* source =
                reinterpret_cast<const std::uint32_t*>(own + static_cast<std::ptrdiff_t>(run.y) * ownStride) +
                (from - left);
            if (run.opaque) {
                std::memcpy(destination, source, static_cast<std::size_t>(to - from) * 4);
                continue;
            }
            KRBlendOver(source, destination, to - from);
        }
    }

    cairo_surface_t* const surface;
    const int x, y;

  private:
    struct Run {
        int y, x, length;
        bool opaque; // copied; otherwise blended
    };
    // Shorter opaque runs are blended with their neighbours, and shorter empty ones blended through: a
    // run costs more to set up than blending a few pixels.
    static constexpr int kShortestCopy = 64;
    static constexpr int kShortestSkip = 32;

    void findRuns() {
        const std::uint8_t* own = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const int width = cairo_image_surface_get_width(surface);
        const int height = cairo_image_surface_get_height(surface);
        for (int row = 0; row < height; ++row) {
            const auto* pixels =
                reinterpret_cast<const std::uint32_t*>(own + static_cast<std::ptrdiff_t>(row) * stride);
            int at = 0;
            while (at < width) {
                if (pixels[at] == 0) {
                    ++at;
                    continue;
                }
                // [at, end) is drawn, short gaps included: blending an empty pixel leaves it as it was.
                int end = at + 1;
                for (int gap = 0; end + gap < width && gap < kShortestSkip;) {
                    if (pixels[end + gap] != 0) {
                        end += gap + 1;
                        gap = 0;
                    } else {
                        ++gap;
                    }
                }
                // Long opaque stretches are copied, the rest blended.
                int blendFrom = at;
                for (int i = at; i < end;) {
                    if (pixels[i] < 0xFF000000u) {
                        ++i;
                        continue;
                    }
                    int opaqueEnd = i;
                    while (opaqueEnd < end && pixels[opaqueEnd] >= 0xFF000000u) {
                        ++opaqueEnd;
                    }
                    if (opaqueEnd - i >= kShortestCopy) {
                        if (i > blendFrom) {
                            addBlended(row, blendFrom, i, width);
                        }
                        runs.push_back({row, i, opaqueEnd - i, true});
                        blendFrom = opaqueEnd;
                    }
                    i = opaqueEnd;
                }
                if (end > blendFrom) {
                    addBlended(row, blendFrom, end, width);
                }
                at = end;
            }
        }
        runs.shrink_to_fit();
    }

    // Blending goes eight pixels at a time: a run is made a multiple of eight where the row allows, over
    // empty pixels or opaque ones that a copy writes the same.
    void addBlended(int row, int from, int to, int width) {
        runs.push_back({row, from, std::min((to - from + 7) / 8 * 8, width - from), false});
    }

    std::vector<Run> runs;
};

// What a layer instance drew last: its key, and its picture once made.
struct KeptLayer {
    std::string key;
    std::shared_ptr<const KeptPicture> picture;
    bool unkept = false; // too large to keep, or cairo failed: drawn straight
    bool keptAnew = false; // its key is the last paint's and its picture came only now
    std::uint64_t lastUsed = 0;
    // Where its layer (or subtree) drew when last visited, in the target's pixels, and its node then: a
    // paint within a region finds by them what a whole paint would have visited.
    std::int32_t node = -1;
    KRPixelRect reach;
    bool reachKnown = false;
};

std::shared_ptr<KTTextBuilder> configuredBuilder(std::shared_ptr<KTTextBuilder> builder,
                                                 const engine::TextSettings& text) {
    builder->setText(text.text);
    builder->setFontName(text.fontName.empty() ? std::nullopt : std::optional<std::string>(text.fontName));
    builder->setFontSize(text.fontSize);
    builder->setCharacterSpacing(text.characterSpacing);
    builder->setLineHeight(text.lineHeight);
    builder->setParagraphSpacing(text.paragraphSpacing);
    return builder;
}

} // namespace

struct KRPainter::Impl {
    Impl(KRMediaStore& media, const KRParticleSystems& particles) : media(media), particles(particles) {}

    // The walk
    void paint(const KRLayerTree& tree, KRImage& target, const Options& options);
    bool paintWithin(const KRLayerTree& tree, KRImage& target, const Options& options,
                     std::span<const KRPixelRect> region);
    void draw(const KRLayerTree& tree, KRImage& target, const Options& options);
    void endPaint();
    std::optional<PixelRect> cheapReach(std::int32_t index) const;
    std::optional<KRRect> cheapDeviceReach(std::int32_t index) const;
    std::optional<PixelRect> fullReach(std::int32_t index);
    void noteVisit(KeptLayer& entry, std::int32_t index, bool subtree);
    bool meetsRegion(const PixelRect& rect) const;
    PixelRect regionBounds() const;
    void drawChild(std::int32_t index);
    void drawLayer(std::int32_t index);
    void drawBody(std::int32_t index, double alpha);
    void drawMasked(std::int32_t mask);
    bool pushClippedGroup(std::int32_t index);
    void composite(const KeptPicture& picture, int left, int top);
    void noteKeptAnew(const KeptPicture& picture, int left, int top);
    void setNodeMatrix(std::int32_t index);
    std::optional<KRRect> subtreeInk(std::int32_t index);
    KRRect inkRect(std::int32_t index);

    // Content
    void drawContent(std::int32_t index, double alpha);
    void drawOwnContent(std::int32_t index, double alpha, bool withBackground = true);
    bool drawKept(std::int32_t index, double alpha);
    template <class Make> const KeptPicture* keptPicture(KeptLayer& entry, Make&& make);
    bool drawKeptSubtree(std::int32_t index, bool shadowed, double opacity);
    bool subtreeKey(std::int32_t index, double originX, double originY);
    void drawWithEffects(std::int32_t index, bool shadowed, double opacity);
    bool keptPictureKey(std::int32_t index, double alpha, const cairo_matrix_t& matrix, bool withBackground,
                        std::string& key);
    bool contentKey(const KRLayerTree::Node& node, KeyWriter& writer);
    std::shared_ptr<const KeptPicture> makeKeptPicture(std::int32_t index, double alpha, const cairo_matrix_t& matrix,
                                                       bool withBackground);
    void drawPicture(const KRImage& picture, double pictureScale, engine::ContentMode mode, KRSize size, double alpha);
    KRSize drawnPictureSize(KRSize natural, engine::ContentMode mode, KRSize size) const;
    void drawText(std::int32_t index, double alpha);
    void drawShape(std::int32_t index, double alpha);
    void drawGradient(std::int32_t index, double alpha);
    void drawParticles(std::int32_t index, double alpha);
    void drawModel(std::int32_t index, double alpha);

    // Effects that read pixels
    void drawShadowed(std::int32_t index, double alpha);
    void drawBlur(std::int32_t index, double alpha);

    void drawCallout();
    KTTextBuilder* textBuilder(const RenderLayer& layer);

    KRMediaStore& media;
    const KRParticleSystems& particles;

    // Of the paint under way.
    const KRLayerTree* tree = nullptr;
    Options options;
    cairo_t* cr = nullptr;
    cairo_t* targetContext = nullptr; // the target's own context, whose groups keep its device space
    KRAffine base; // output-view points to the current context's device pixels

    struct TextEntry {
        std::shared_ptr<KTTextBuilder> builder;
        std::uint64_t lastUsed = 0;
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, TextEntry> texts;

    // By layer instance, and the pictures by key; see drawKept and drawKeptSubtree.
    std::map<std::pair<std::uint64_t, std::uint64_t>, KeptLayer> kept;
    std::map<std::pair<std::uint64_t, std::uint64_t>, KeptLayer> keptSubtrees;
    std::unordered_map<std::string, std::shared_ptr<const KeptPicture>> pictures;
    std::size_t keptBytes = 0; // of every kept picture's pixels
    int picturesToMake = 0;    // in the paint under way
    std::size_t subtreeNodesToKey = 0; // in the paint under way
    std::string key;           // the key being compared, its buffer reused
    std::uint64_t paints = 0;
    bool repeats = true; // see lastPaintRepeats
    // See lastPaintKeptAnew. Which subtrees are keyed depends on the whole tree once their budget runs out.
    std::vector<KRPixelRect> keptAnew;
    bool keptAnewKnown = true;
    bool subtreeKeysRanOut = false;
    bool subtreeKeysRanOutBefore = false;

    // Entries whose picture a whole paint would make (or share) when their layer is next visited with the
    // same key: a paint within a region repaints their reach, so that it makes them as a whole paint would.
    std::unordered_set<KeptLayer*> pending;
    // Of a paint within a region: the region (the target's pixels), and for each node whether its own
    // drawing (kOwnMeets) or its subtree's (kSubtreeMeets) can meet it. While `culling`, the walk skips
    // what cannot, noting it in `culled` (kSubtreeCulled at the top of a skipped subtree, kContentCulled
    // where only the node's own content was skipped).
    std::vector<PixelRect> region;
    KRImage scratch; // what a paint within a region draws on
    std::vector<std::uint8_t> meets;
    std::vector<std::uint8_t> culled;
    bool paintingWithin = false;
    bool culling = false;
    static constexpr std::uint8_t kOwnMeets = 1, kSubtreeMeets = 2;
    static constexpr std::uint8_t kSubtreeCulled = 1, kContentCulled = 2;
};

// ---------------------------------------------------------------------------------------------------
// The walk

void KRPainter::Impl::paint(const KRLayerTree& layerTree, KRImage& target, const Options& paintOptions) {
    region.clear();
    paintingWithin = false;
    culling = false;
    draw(layerTree, target, paintOptions);
}

bool KRPainter::Impl::paintWithin(const KRLayerTree& layerTree, KRImage& target, const Options& paintOptions,
                                  std::span<const KRPixelRect> rects) {
    if (target.empty()) {
        return false;
    }
    const std::vector<KRLayerTree::Node>& nodes = layerTree.nodes();
    const std::size_t count = nodes.size();
    tree = &layerTree;
    options = paintOptions;
    const auto refuse = [this] {
        tree = nullptr;
        region.clear();
        return false;
    };
    // The region as rectangles that do not overlap: a kept picture is blended onto each pixel once.
    cairo_region_t* area = cairo_region_create();
    const auto add = [area](const KRPixelRect& rect) {
        if (!rect.empty()) {
            const cairo_rectangle_int_t box{rect.x, rect.y, rect.width, rect.height};
            cairo_region_union_rectangle(area, &box);
        }
    };
    for (const KRPixelRect& rect : rects) {
        add(rect);
    }
    bool known = true;
    for (const KeptLayer* entry : pending) {
        known = known && entry->reachKnown;
        add(entry->reach);
    }
    const cairo_rectangle_int_t whole{0, 0, target.width(), target.height()};
    cairo_region_intersect_rectangle(area, &whole);
    region.clear();
    for (int i = 0; i < cairo_region_num_rectangles(area); ++i) {
        cairo_rectangle_int_t box;
        cairo_region_get_rectangle(area, i, &box);
        region.push_back({box.x, box.y, box.width, box.height});
    }
    cairo_region_destroy(area);
    if (!known) {
        return refuse();
    }

    // Which nodes' drawing can meet the region, bottom up; what cannot be cut to the region refuses.
    meets.assign(count, 0);
    culled.assign(count, 0);
    std::size_t groupedNodes = 0;
    // Most layers lie far from the region: told by its bounds, before their pixels are worked out.
    const PixelRect bounds = regionBounds();
    const double boundsLeft = bounds.x - 4.0, boundsTop = bounds.y - 4.0;
    const double boundsRight = bounds.x + bounds.width + 4.0, boundsBottom = bounds.y + bounds.height + 4.0;
    for (std::size_t i = count; i-- > 1;) {
        const KRLayerTree::Node& node = nodes[i];
        const RenderLayer& layer = *node.layer;
        if (layer.shadow || node.role == KRLayerTree::Role::Mask || node.role == KRLayerTree::Role::Masked ||
            layer.type == RenderLayerType::Blur || layer.type == RenderLayerType::Particle ||
            layer.type == RenderLayerType::Video ||
            (options.editingTextLayer != 0 && node.id == options.editingTextLayer)) {
            return refuse();
        }
        // The groups' keys must not run out of their budget, which a whole paint would spend otherwise.
        if (!(layer.opacity >= 1.0)) {
            groupedNodes += node.subtreeEnd - i;
        }
        if (node.placed) {
            const std::optional<KRRect> device = cheapDeviceReach(static_cast<std::int32_t>(i));
            if (!device || (device->x < boundsRight && device->y < boundsBottom &&
                            device->x + device->width > boundsLeft && device->y + device->height > boundsTop &&
                            meetsRegion(pixelsCovering(*device, 2.0)))) {
                meets[i] |= kOwnMeets | kSubtreeMeets;
            }
        }
        if ((meets[i] & kSubtreeMeets) != 0 && node.parent > 0) {
            meets[static_cast<std::size_t>(node.parent)] |= kSubtreeMeets;
        }
    }
    // Layers whose pictures a whole paint would make now are visited wherever they lie: the pictures a paint
    // may make are few, and which ones it makes depends on every such layer before them.
    for (const KeptLayer* entry : pending) {
        if (entry->node <= 0 || static_cast<std::size_t>(entry->node) >= count) {
            return refuse();
        }
        meets[static_cast<std::size_t>(entry->node)] |= kOwnMeets | kSubtreeMeets;
        for (std::int32_t at = nodes[static_cast<std::size_t>(entry->node)].parent; at > 0;
             at = nodes[static_cast<std::size_t>(at)].parent) {
            meets[static_cast<std::size_t>(at)] |= kSubtreeMeets;
        }
    }
    if (groupedNodes > kSubtreeKeysPerNode * count) {
        return refuse();
    }
    paintingWithin = true;
    culling = true;
    draw(layerTree, target, paintOptions);
    paintingWithin = false;
    region.clear();
    return true;
}

PixelRect KRPainter::Impl::regionBounds() const {
    if (region.empty()) {
        return {};
    }
    int left = region.front().x, top = region.front().y, right = left, bottom = top;
    for (const PixelRect& rect : region) {
        left = std::min(left, rect.x);
        top = std::min(top, rect.y);
        right = std::max(right, rect.x + rect.width);
        bottom = std::max(bottom, rect.y + rect.height);
    }
    return {left, top, right - left, bottom - top};
}

bool KRPainter::Impl::meetsRegion(const PixelRect& rect) const {
    return std::ranges::any_of(region, [&](const PixelRect& part) { return !intersect(rect, part).empty(); });
}

// Where a node's own drawing can reach in the target's pixels, told without laying anything out: its
// frame (every kind draws within it or within its parent's content, which is its size), a shape's path
// with its stroke's joins and caps; none for text, which is not cut off by its frame.
std::optional<PixelRect> KRPainter::Impl::cheapReach(std::int32_t index) const {
    const std::optional<KRRect> device = cheapDeviceReach(index);
    if (!device) {
        return std::nullopt;
    }
    return pixelsCovering(*device, 2.0);
}

// The same before it is widened to whole pixels with the margin; none for text, and for what is not finite.
std::optional<KRRect> KRPainter::Impl::cheapDeviceReach(std::int32_t index) const {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    const RenderLayer& layer = *node.layer;
    if (layer.type == RenderLayerType::Text) {
        return std::nullopt;
    }
    KRRect box{0.0, 0.0, node.size.width, node.size.height};
    if (layer.type == RenderLayerType::Shape && layer.path) {
        box = *KRRectUnion(box, KRStrokedPathReach(layer, node.size));
    }
    const KRRect device = KRAffine::scaling(options.scale, options.scale).after(node.toView).mapRect(box);
    if (!std::isfinite(device.x) || !std::isfinite(device.y) || !std::isfinite(device.width) ||
        !std::isfinite(device.height)) {
        return std::nullopt;
    }
    return device;
}

// The same with text laid out: its lines, with room for glyphs that stand out of them and the caret.
std::optional<PixelRect> KRPainter::Impl::fullReach(std::int32_t index) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    const RenderLayer& layer = *node.layer;
    if (layer.type != RenderLayerType::Text) {
        return cheapReach(index);
    }
    std::optional<KRRect> box = KRRect{0.0, 0.0, node.size.width, node.size.height};
    if (layer.text) {
        KTTextBuilder* builder = textBuilder(layer);
        if (builder == nullptr) {
            return std::nullopt;
        }
        const letterset::KTRect lines = builder->boundingRectWithSize({node.size.width, 0.0});
        const double fontSize = layer.text->fontSize > 0.0 && std::isfinite(layer.text->fontSize)
                                    ? std::min(layer.text->fontSize, letterset::kKTTextMaxFontSize)
                                    : letterset::kKTTextDefaultFontSize;
        box = KRRectUnion(box, KRRect{lines.x - fontSize, lines.y - fontSize,
                                      lines.width + kCaretWidth + 2.0 * fontSize, lines.height + 2.0 * fontSize});
    }
    const KRRect device = KRAffine::scaling(options.scale, options.scale).after(node.toView).mapRect(*box);
    if (!std::isfinite(device.x) || !std::isfinite(device.y) || !std::isfinite(device.width) ||
        !std::isfinite(device.height)) {
        return std::nullopt;
    }
    return pixelsCovering(device, 2.0);
}

// After an entry's visit: whether a whole paint would make or share its picture at its next visit, and
// where its layer (or subtree) then draws.
void KRPainter::Impl::noteVisit(KeptLayer& entry, std::int32_t index, bool subtree) {
    entry.node = index;
    if (entry.picture != nullptr || entry.unkept) {
        pending.erase(&entry);
        return;
    }
    std::optional<PixelRect> reach;
    bool known = true;
    const std::vector<KRLayerTree::Node>& nodes = tree->nodes();
    const std::uint32_t end = subtree ? nodes[static_cast<std::size_t>(index)].subtreeEnd
                                      : static_cast<std::uint32_t>(index) + 1;
    for (std::uint32_t i = static_cast<std::uint32_t>(index); i < end && known; ++i) {
        if (!nodes[i].placed) {
            continue;
        }
        const std::optional<PixelRect> own = fullReach(static_cast<std::int32_t>(i));
        known = own.has_value();
        if (own && !own->empty()) {
            if (!reach || reach->empty()) {
                reach = own;
            } else {
                const int right = std::max(reach->x + reach->width, own->x + own->width);
                const int bottom = std::max(reach->y + reach->height, own->y + own->height);
                reach->x = std::min(reach->x, own->x);
                reach->y = std::min(reach->y, own->y);
                reach->width = right - reach->x;
                reach->height = bottom - reach->y;
            }
        }
    }
    entry.reachKnown = known;
    entry.reach = known && reach ? KRPixelRect{reach->x, reach->y, reach->width, reach->height} : KRPixelRect{};
    pending.insert(&entry);
}

void KRPainter::Impl::draw(const KRLayerTree& layerTree, KRImage& target, const Options& paintOptions) {
    repeats = true;
    keptAnew.clear();
    keptAnewKnown = true;
    subtreeKeysRanOut = false;
    if (target.empty()) {
        return;
    }
    tree = &layerTree;
    options = paintOptions;
    ++paints;
    picturesToMake = kMaxPicturesMadePerFrame;
    subtreeNodesToKey = kSubtreeKeysPerNode * layerTree.nodes().size();
    // A paint within a region draws the layers that meet it whole, uncut, on a canvas of the target's size
    // (cairo rounds a path cut by a clip or a smaller canvas otherwise), then copies the region.
    if (paintingWithin && (scratch.width() != target.width() || scratch.height() != target.height())) {
        scratch = KRImage(target.width(), target.height());
    }
    KRImage& canvas = paintingWithin ? scratch : target;
    ImageSurface surface(canvas);
    cr = cairo_create(surface.get());
    targetContext = cr;
    base = KRAffine::scaling(options.scale, options.scale);

    setColour(cr, options.backgroundColor);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (paintingWithin) {
        // What lies outside the region's bounds is never copied.
        cairo_save(cr);
        const PixelRect bounds = regionBounds();
        cairo_rectangle(cr, bounds.x, bounds.y, bounds.width, bounds.height);
        cairo_clip(cr);
        cairo_paint(cr);
        cairo_restore(cr);
    } else {
        cairo_paint(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_tolerance(cr, 0.25);

    drawLayer(0);
    drawCallout();

    cairo_destroy(cr);
    cr = nullptr;
    targetContext = nullptr;
    cairo_surface_flush(surface.get());
    if (paintingWithin) {
        for (const PixelRect& rect : region) {
            for (int y = rect.y; y < rect.y + rect.height; ++y) {
                const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * target.stride() + std::ptrdiff_t{rect.x} * 4;
                std::memcpy(target.data() + at, scratch.data() + at, static_cast<std::size_t>(rect.width) * 4);
            }
        }
    }
    if (subtreeKeysRanOut || subtreeKeysRanOutBefore) {
        keptAnewKnown = false;
    }
    subtreeKeysRanOutBefore = subtreeKeysRanOut;
    endPaint();
    tree = nullptr;
}

// Drops what the paint did not use, as a whole paint does: after a paint within a region, what it skipped
// for lying outside the region counts as used (a whole paint would have drawn it alike), and text layouts
// stay (they draw nothing by themselves).
void KRPainter::Impl::endPaint() {
    const bool within = culling;
    culling = false;
    const auto unused = [this, within](KeptLayer& entry, bool ownContent) {
        if (entry.lastUsed == paints) {
            return false;
        }
        if (within && entry.node > 0 && static_cast<std::size_t>(entry.node) < culled.size()) {
            const std::vector<KRLayerTree::Node>& nodes = tree->nodes();
            bool skipped = ownContent && culled[static_cast<std::size_t>(entry.node)] == kContentCulled;
            for (std::int32_t at = entry.node; !skipped && at > 0; at = nodes[static_cast<std::size_t>(at)].parent) {
                skipped = culled[static_cast<std::size_t>(at)] == kSubtreeCulled;
            }
            if (skipped) {
                entry.lastUsed = paints;
                return false;
            }
        }
        pending.erase(&entry);
        return true;
    };
    if (!within) {
        std::erase_if(texts, [this](const auto& item) { return item.second.lastUsed != paints; });
    }
    for (auto* entries : {&kept, &keptSubtrees}) {
        for (auto it = entries->begin(); it != entries->end();) {
            it = unused(it->second, entries == &kept) ? entries->erase(it) : std::next(it);
        }
    }
    std::erase_if(pictures, [this](const auto& item) {
        if (item.second.use_count() > 1) {
            return false;
        }
        keptBytes -= item.second->bytes();
        return true;
    });
}

void KRPainter::Impl::drawChild(std::int32_t index) {
    if (tree->nodes()[static_cast<std::size_t>(index)].role == KRLayerTree::Role::Mask) {
        drawMasked(index);
    } else {
        drawLayer(index);
    }
}

void KRPainter::Impl::drawLayer(std::int32_t index) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    if (!node.placed) {
        return;
    }
    if (node.role == KRLayerTree::Role::Screen) {
        // The screen's own masked layers lie beneath its sublayers, unmasked.
        for (const std::int32_t masked : tree->maskedLayers(node)) {
            drawChild(masked);
        }
        for (const std::int32_t child : tree->sublayers(node)) {
            drawChild(child);
        }
        return;
    }
    const RenderLayer& layer = *node.layer;
    const double opacity = unitOrZero(layer.opacity);
    if (opacity <= 0.0) {
        return;
    }
    if (culling && (meets[static_cast<std::size_t>(index)] & kSubtreeMeets) == 0) {
        culled[static_cast<std::size_t>(index)] = kSubtreeCulled;
        return;
    }
    const bool shadowed = layer.shadow && layer.shadow->opacity > 0.0 && visible(layer.shadow->color);
    // Opacity applies to the layer as one picture: separately drawn parts must not show through each
    // other, so they are drawn into a group first.
    const bool severalParts = !tree->sublayers(node).empty() || visible(layer.backgroundColor) ||
                              (layer.type == RenderLayerType::Shape && layer.stroke) ||
                              layer.type == RenderLayerType::Particle || layer.type == RenderLayerType::Model;
    if (!shadowed && !(opacity < 1.0 && severalParts)) {
        drawBody(index, opacity);
        return;
    }
    if (!drawKeptSubtree(index, shadowed, opacity)) {
        drawWithEffects(index, shadowed, opacity);
    }
}

// A shadowed layer, or a half-transparent one drawn as one picture.
void KRPainter::Impl::drawWithEffects(std::int32_t index, bool shadowed, double opacity) {
    if (shadowed) {
        drawShadowed(index, opacity);
        return;
    }
    if (pushClippedGroup(index)) {
        drawBody(index, 1.0);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, opacity);
    }
    cairo_restore(cr);
}

// Draws a shadowed or half-transparent layer's finished picture, kept while everything in its subtree
// draws the same (blurring a shadow or compositing a group again costs far more than copying the
// result); false when the caller draws it.
bool KRPainter::Impl::drawKeptSubtree(std::int32_t index, bool shadowed, double opacity) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    const KRAffine map = base.after(node.toView);
    constexpr double limit = 1 << 24;
    if (!std::isfinite(map.x0) || !std::isfinite(map.y0) || std::abs(map.x0) > limit ||
        std::abs(map.y0) > limit) {
        return false;
    }
    const double originX = std::floor(map.x0);
    const double originY = std::floor(map.y0);
    if (!subtreeKey(index, originX, originY)) {
        return false;
    }
    KeptLayer& entry = keptSubtrees[{node.layer->id, node.layer->loopIndex}];
    const KeptPicture* picture =
        keptPicture(entry, [&]() -> std::shared_ptr<const KeptPicture> {
            // What the subtree reaches, with room for every shadow's blur.
            std::optional<KRRect> ink = subtreeInk(index);
            if (!ink) {
                return std::make_shared<const KeptPicture>(nullptr, 0, 0);
            }
            double margin = 2.0;
            const std::vector<KRLayerTree::Node>& nodes = tree->nodes();
            for (std::uint32_t i = static_cast<std::uint32_t>(index); i < node.subtreeEnd; ++i) {
                if (nodes[i].placed && nodes[i].layer->shadow) {
                    margin = std::max(margin,
                                      std::ceil(3.0 * nodes[i].layer->shadow->radius * options.scale) + 4.0);
                }
            }
            const PixelRect pixels = pixelsCovering(*ink, margin);
            if (!fitsInAnImage(pixels) ||
                static_cast<std::int64_t>(pixels.width) * pixels.height > kMaxKeptPicturePixels ||
                keptBytes +
                        static_cast<std::size_t>(pixels.width) * 4 * static_cast<std::size_t>(pixels.height) >
                    kMaxKeptPictureBytes) {
                return nullptr;
            }
            cairo_surface_t* surface =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
            cairo_t* context = cairo_create(surface);
            cairo_set_tolerance(context, cairo_get_tolerance(cr));
            cairo_set_antialias(context, cairo_get_antialias(cr));
            cairo_t* outer = std::exchange(cr, context);
            const KRAffine outerBase =
                std::exchange(base, KRAffine::translation(-pixels.x, -pixels.y).after(base));
            const bool knownBefore = keptAnewKnown;
            const std::size_t notedBefore = keptAnew.size();
            // The picture is of the whole subtree, whatever part of it the paint repaints.
            const bool wasCulling = std::exchange(culling, false);
            drawWithEffects(index, shadowed, opacity);
            culling = wasCulling;
            cr = outer;
            base = outerBase;
            const bool drawn = cairo_status(context) == CAIRO_STATUS_SUCCESS &&
                               cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
            cairo_destroy(context);
            if (!drawn) {
                cairo_surface_destroy(surface);
                return nullptr;
            }
            cairo_surface_flush(surface);
            // Copies begun within the picture count as the picture's own, noted with it.
            keptAnewKnown = knownBefore;
            keptAnew.resize(notedBefore);
            return std::make_shared<const KeptPicture>(surface, pixels.x - static_cast<int>(originX),
                                                       pixels.y - static_cast<int>(originY));
        });
    noteVisit(entry, index, true);
    if (picture == nullptr) {
        return false;
    }
    if (picture->surface != nullptr) {
        const int left = static_cast<int>(originX) + picture->x;
        const int top = static_cast<int>(originY) + picture->y;
        composite(*picture, left, top);
        if (entry.keptAnew) {
            noteKeptAnew(*picture, left, top);
        }
    }
    return true;
}

// The key of a subtree's finished picture into `key`: for every node, where it lies from the whole
// device pixel (originX, originY), how it is grouped and shadowed, and what it draws; false when a node
// draws what its record does not say (particles, videos, blurs of what lies beneath, a caret, masks).
bool KRPainter::Impl::subtreeKey(std::int32_t index, double originX, double originY) {
    const std::vector<KRLayerTree::Node>& nodes = tree->nodes();
    const std::uint32_t end = nodes[static_cast<std::size_t>(index)].subtreeEnd;
    // Groups nested in groups that change every frame would each be keyed again: bounded.
    if (end - static_cast<std::uint32_t>(index) > subtreeNodesToKey) {
        subtreeKeysRanOut = true;
        return false;
    }
    subtreeNodesToKey -= end - static_cast<std::uint32_t>(index);
    KeyWriter writer(key);
    writer << 'S' << cairo_get_tolerance(cr) << cairo_get_antialias(cr);
    for (std::uint32_t i = static_cast<std::uint32_t>(index); i < end; ++i) {
        const KRLayerTree::Node& node = nodes[i];
        if (node.role != KRLayerTree::Role::Layer || node.maskedBegin != node.maskedEnd) {
            return false;
        }
        writer << node.placed << (node.parent - index);
        if (!node.placed) {
            continue;
        }
        const RenderLayer& layer = *node.layer;
        const KRAffine map = base.after(node.toView);
        writer << layer.type << layer.opacity << layer.backgroundColor << node.size.width << node.size.height
               << map.xx << map.yx << map.xy << map.yy << map.x0 - originX << map.y0 - originY
               << layer.shadow.has_value();
        if (layer.shadow) {
            writer << layer.shadow->opacity << layer.shadow->radius << layer.shadow->offset.x
                   << layer.shadow->offset.y << layer.shadow->color;
        }
        switch (layer.type) {
        case RenderLayerType::Layer:
        case RenderLayerType::Text:
        case RenderLayerType::Shape:
            if (!contentKey(node, writer)) {
                return false;
            }
            break;
        case RenderLayerType::Fill:
            break;
        default:
            return false;
        }
    }
    return true;
}

void KRPainter::Impl::drawBody(std::int32_t index, double alpha) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    if (culling && (meets[static_cast<std::size_t>(index)] & kOwnMeets) == 0) {
        culled[static_cast<std::size_t>(index)] = kContentCulled;
    } else {
        drawContent(index, alpha);
    }
    for (const std::int32_t child : tree->sublayers(node)) {
        drawChild(child);
    }
}

void KRPainter::Impl::drawMasked(std::int32_t mask) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(mask)];
    if (!pushClippedGroup(mask)) {
        cairo_restore(cr);
        return;
    }
    for (const std::int32_t masked : tree->maskedLayers(node)) {
        drawChild(masked);
    }
    cairo_pattern_t* content = cairo_pop_group(cr);
    cairo_push_group(cr);
    drawLayer(mask);
    cairo_pattern_t* alpha = cairo_pop_group(cr);
    cairo_set_source(cr, content);
    cairo_mask(cr, alpha);
    cairo_pattern_destroy(alpha);
    cairo_pattern_destroy(content);
    cairo_restore(cr);
}

// Saves the state, clips to what the subtree can reach and pushes a group; false, with the state saved
// but no group pushed, when it reaches nothing. The caller restores.
bool KRPainter::Impl::pushClippedGroup(std::int32_t index) {
    cairo_save(cr);
    const std::optional<KRRect> ink = subtreeInk(index);
    if (!ink) {
        return false;
    }
    const PixelRect pixels = pixelsCovering(*ink, 2.0);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, pixels.x, pixels.y, pixels.width, pixels.height);
    cairo_clip(cr);
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    if (x1 <= x0 || y1 <= y0) {
        return false;
    }
    cairo_push_group(cr);
    return true;
}

void KRPainter::Impl::setNodeMatrix(std::int32_t index) {
    const cairo_matrix_t matrix = cairoMatrix(base.after(tree->nodes()[static_cast<std::size_t>(index)].toView));
    cairo_set_matrix(cr, &matrix);
}

KRRect KRPainter::Impl::inkRect(std::int32_t index) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    const RenderLayer& layer = *node.layer;
    std::optional<KRRect> ink = tree->contentRect(index);
    if (layer.type == RenderLayerType::Text && layer.text) {
        if (KTTextBuilder* builder = textBuilder(layer)) {
            const letterset::KTRect text = builder->boundingRectWithSize({node.size.width, 0.0});
            ink = KRRectUnion(ink, KRRect{text.x, text.y, text.width, text.height + kCaretWidth});
        }
    } else if (layer.type == RenderLayerType::Particle) {
        for (const KRParticleSystems::Particle& particle : particles.particles(layer.id, layer.loopIndex)) {
            // Particles larger than the dot reach as far as the picture's size allows: use a generous box.
            const double reach = 256.0 * std::max(1.0, particle.scale);
            ink = KRRectUnion(ink, KRRect{node.size.width / 2.0 + particle.x - reach,
                                          node.size.height / 2.0 + particle.y - reach, 2.0 * reach, 2.0 * reach});
        }
    }
    return *ink;
}

std::optional<KRRect> KRPainter::Impl::subtreeInk(std::int32_t index) {
    std::optional<KRRect> ink;
    const std::vector<KRLayerTree::Node>& nodes = tree->nodes();
    const std::uint32_t end = nodes[static_cast<std::size_t>(index)].subtreeEnd;
    for (std::uint32_t i = static_cast<std::uint32_t>(index); i < end; ++i) {
        if (nodes[i].placed && nodes[i].role != KRLayerTree::Role::Screen) {
            KRRect rect = base.after(nodes[i].toView).mapRect(inkRect(static_cast<std::int32_t>(i)));
            if (const auto& shadow = nodes[i].layer->shadow) {
                const double reach = 3.0 * std::max(0.0, shadow->radius) * options.scale;
                const double dx = shadow->offset.x * options.scale;
                const double dy = shadow->offset.y * options.scale;
                rect = *KRRectUnion(rect, KRRect{rect.x + dx - reach, rect.y + dy - reach, rect.width + 2 * reach,
                                                 rect.height + 2 * reach});
            }
            ink = KRRectUnion(ink, rect);
        }
    }
    return ink;
}

// ---------------------------------------------------------------------------------------------------
// Content

void KRPainter::Impl::drawContent(std::int32_t index, double alpha) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    const RenderLayer& layer = *node.layer;
    setNodeMatrix(index);
    if (layer.type == RenderLayerType::Fill) {
        setColour(cr, layer.backgroundColor, alpha);
        cairo_rectangle(cr, 0.0, 0.0, node.size.width, node.size.height);
        cairo_fill(cr);
        return;
    }
    if (layer.type == RenderLayerType::Gradient) {
        drawGradient(index, alpha);
        return;
    }
    if (layer.type == RenderLayerType::Blur) {
        drawBlur(index, alpha);
        return;
    }
    // Each layer starts from the same drawing state: what one layer sets (a line cap, a join) must not
    // reach the next.
    cairo_save(cr);
    if (!drawKept(index, alpha)) {
        drawOwnContent(index, alpha);
    }
    cairo_restore(cr);
}

// The background and what the layer's kind draws, in the layer's coordinates at the current matrix.
void KRPainter::Impl::drawOwnContent(std::int32_t index, double alpha, bool withBackground) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    const RenderLayer& layer = *node.layer;
    if (withBackground && visible(layer.backgroundColor)) {
        setColour(cr, layer.backgroundColor, alpha);
        cairo_rectangle(cr, 0.0, 0.0, node.size.width, node.size.height);
        cairo_fill(cr);
    }
    switch (layer.type) {
    case RenderLayerType::Layer:
        if (layer.resourceId != 0) {
            if (const KRImage* picture = media.image(layer.resourceId)) {
                drawPicture(*picture, media.imageScale(layer.resourceId), layer.contentMode, node.size, alpha);
            } else {
                repeats = false; // it may arrive later
            }
        }
        break;
    case RenderLayerType::Video:
        repeats = false;
        if (layer.resourceId != 0) {
            const double time = layer.video ? layer.video->currentTime : 0.0;
            const engine::ContentMode mode = layer.contentMode == engine::ContentMode::Tile
                                                 ? engine::ContentMode::Stretch
                                                 : layer.contentMode;
            if (const std::optional<KRSize> natural = media.videoSize(layer.resourceId)) {
                const KRSize drawn = drawnPictureSize(*natural, mode, node.size);
                if (const KRImage* picture = media.videoFrame(layer.resourceId, time, ceilToInt(drawn.width),
                                                              ceilToInt(drawn.height))) {
                    drawPicture(*picture, 1.0, mode, node.size, alpha);
                }
            }
        }
        break;
    case RenderLayerType::Text:
        drawText(index, alpha);
        break;
    case RenderLayerType::Shape:
        drawShape(index, alpha);
        break;
    case RenderLayerType::Particle:
        drawParticles(index, alpha);
        break;
    case RenderLayerType::Model:
        drawModel(index, alpha);
        break;
    default:
        break;
    }
}

// Draws the layer's own content through a kept picture when the layer drew the same in the frame before
// or another layer draws the same; false when the caller draws it. A picture is made the second frame
// running that a layer's key is unchanged, so a layer that changes every frame only pays for its key.
// An upright background is filled straight: cairo fills an upright rectangle as fast as it copies one.
bool KRPainter::Impl::drawKept(std::int32_t index, double alpha) {
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    const bool withBackground = matrix.xy != 0.0 || matrix.yx != 0.0;
    if (!keptPictureKey(index, alpha, matrix, withBackground, key)) {
        return false;
    }
    const RenderLayer& layer = *tree->nodes()[static_cast<std::size_t>(index)].layer;
    KeptLayer& entry = kept[{layer.id, layer.loopIndex}];
    const KeptPicture* picture =
        keptPicture(entry, [&] { return makeKeptPicture(index, alpha, matrix, withBackground); });
    noteVisit(entry, index, false);
    if (picture == nullptr) {
        return false;
    }
    if (!withBackground && visible(layer.backgroundColor)) {
        const KRSize size = tree->nodes()[static_cast<std::size_t>(index)].size;
        setColour(cr, layer.backgroundColor, alpha);
        cairo_rectangle(cr, 0.0, 0.0, size.width, size.height);
        cairo_fill(cr);
    }
    if (picture->surface != nullptr) {
        const int left = static_cast<int>(std::floor(matrix.x0)) + picture->x;
        const int top = static_cast<int>(std::floor(matrix.y0)) + picture->y;
        composite(*picture, left, top);
        if (entry.keptAnew) {
            noteKeptAnew(*picture, left, top);
        }
    }
    return true;
}

// The picture for `key` of a layer instance's entry: kept, shared with another layer that draws alike, or
// made by `make` the second frame running that the key is unchanged; none when the caller draws.
template <class Make> const KeptPicture* KRPainter::Impl::keptPicture(KeptLayer& entry, Make&& make) {
    entry.lastUsed = paints;
    entry.keptAnew = false;
    if (entry.key != key) {
        entry.key = key;
        entry.unkept = false;
        const auto found = pictures.find(key);
        entry.picture = found != pictures.end() ? found->second : nullptr;
        return entry.picture.get();
    }
    if (entry.picture == nullptr && !entry.unkept) {
        if (const auto found = pictures.find(key); found != pictures.end()) {
            entry.picture = found->second;
        } else if (picturesToMake > 0) {
            // Making a picture costs about two drawings: a few per frame, so that a screen of new layers
            // does not stall one frame.
            --picturesToMake;
            entry.picture = make();
            if (entry.picture == nullptr) {
                entry.unkept = true;
                return nullptr;
            }
            keptBytes += entry.picture->bytes();
            pictures.emplace(entry.key, entry.picture); // making may have used `key` for what it holds
        }
        entry.keptAnew = entry.picture != nullptr;
    }
    return entry.picture.get();
}

// A picture composited with its top-left corner at device pixel (left, top) that the paint before drew
// straight: where the two paints may differ. The target's groups (opacity, masks) are composed pixel by
// pixel in its device space, so the place holds through them; on a canvas of its own (a shadowed layer's,
// whose blur spreads any change) it is not known.
void KRPainter::Impl::noteKeptAnew(const KeptPicture& picture, int left, int top) {
    if (cr != targetContext) {
        keptAnewKnown = false;
        return;
    }
    keptAnew.push_back({left, top, cairo_image_surface_get_width(picture.surface),
                        cairo_image_surface_get_height(picture.surface)});
}

// Composites a kept picture with its top-left corner at device pixel (left, top): straight onto the
// pixels of an image target, through cairo onto any other. The walk only clips where it pushes a group
// of the clip's size, so the target's bounds are the clip.
void KRPainter::Impl::composite(const KeptPicture& picture, int left, int top) {
    cairo_surface_t* target = cairo_get_group_target(cr);
    double offsetX = 0.0, offsetY = 0.0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32 || offsetX != std::floor(offsetX) ||
        offsetY != std::floor(offsetY) || std::abs(offsetX) > kKRMaxImageSide ||
        std::abs(offsetY) > kKRMaxImageSide) {
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, picture.surface, left, top);
        cairo_paint(cr);
        return;
    }
    const int originX = -static_cast<int>(offsetX);
    const int originY = -static_cast<int>(offsetY);
    const PixelRect bounds{originX, originY, cairo_image_surface_get_width(target),
                           cairo_image_surface_get_height(target)};
    const PixelRect within =
        intersect(bounds, PixelRect{left, top, cairo_image_surface_get_width(picture.surface),
                                    cairo_image_surface_get_height(picture.surface)});
    if (within.empty()) {
        return;
    }
    cairo_surface_flush(target);
    picture.drawOver(cairo_image_surface_get_data(target), cairo_image_surface_get_stride(target), originX,
                     originY, left, top, within);
    cairo_surface_mark_dirty_rectangle(target, within.x, within.y, within.width, within.height);
}

// The key of what the layer's own content draws; false for layers not worth keeping (drawn quickly, or
// depending on more than their record).
bool KRPainter::Impl::keptPictureKey(std::int32_t index, double alpha, const cairo_matrix_t& matrix,
                                     bool withBackground, std::string& into) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    const RenderLayer& layer = *node.layer;
    constexpr double limit = 1 << 24;
    const double values[] = {matrix.xx, matrix.yx, matrix.xy, matrix.yy, matrix.x0, matrix.y0};
    if (!std::all_of(std::begin(values), std::end(values),
                     [](double value) { return std::isfinite(value) && std::abs(value) < limit; })) {
        return false;
    }
    switch (layer.type) {
    case RenderLayerType::Text:
        break;
    case RenderLayerType::Shape:
        if (!layer.path) {
            return false;
        }
        break;
    case RenderLayerType::Layer:
        // A picture scaled to its frame is worth keeping; without one, only a turned background.
        if (layer.resourceId == 0 && (!visible(layer.backgroundColor) || !withBackground)) {
            // An upright background alone is filled as fast as a picture is copied.
            return false;
        }
        break;
    default:
        return false;
    }
    KeyWriter writer(into);
    writer << 'L' << layer.type << alpha << node.size.width << node.size.height << matrix.xx << matrix.yx
           << matrix.xy << matrix.yy << matrix.x0 - std::floor(matrix.x0) << matrix.y0 - std::floor(matrix.y0)
           << cairo_get_tolerance(cr) << cairo_get_antialias(cr);
    if (withBackground && visible(layer.backgroundColor)) {
        writer << layer.backgroundColor;
    }
    return contentKey(node, writer);
}

// Writes what a plain, text or shape layer's kind draws, past its background; false when that depends on
// more than the record (a picture not loaded yet, the caret).
bool KRPainter::Impl::contentKey(const KRLayerTree::Node& node, KeyWriter& writer) {
    const RenderLayer& layer = *node.layer;
    switch (layer.type) {
    case RenderLayerType::Layer:
        if (layer.resourceId != 0) {
            const KRImage* image = media.image(layer.resourceId);
            if (image == nullptr) {
                return false;
            }
            // The decoded pixels' address stands for their content: the store decodes a resource once while
            // it is shown.
            writer << layer.resourceId << reinterpret_cast<std::uintptr_t>(image->data()) << image->width()
                   << image->height() << media.imageScale(layer.resourceId) << layer.contentMode;
        }
        return true;
    case RenderLayerType::Text: {
        if (!layer.text || (options.editingTextLayer != 0 && layer.id == options.editingTextLayer)) {
            return false;
        }
        const engine::TextSettings& text = *layer.text;
        writer << layer.foregroundColor << text.text << text.fontName << text.fontSize << text.characterSpacing
               << text.lineHeight << text.paragraphSpacing;
        return true;
    }
    case RenderLayerType::Shape:
        writer << layer.foregroundColor << layer.stroke.has_value();
        if (layer.stroke) {
            writer << layer.stroke->color << layer.stroke->width << layer.stroke->start << layer.stroke->end
                   << layer.stroke->lineCap;
        }
        writer << layer.path.has_value();
        if (layer.path) {
            writer << layer.path->elements.size();
            for (const engine::PathElement& element : layer.path->elements) {
                writer << element.instruction << element.points.size();
                for (const engine::FloatVec2& point : element.points) {
                    writer << point.x << point.y;
                }
            }
        }
        return true;
    default:
        return false;
    }
}

// Draws the layer's own content into a picture of its own: once to find what it covers, once into pixels
// of that size. None when it is too large to keep or cairo fails.
std::shared_ptr<const KeptPicture> KRPainter::Impl::makeKeptPicture(std::int32_t index, double alpha,
                                                                    const cairo_matrix_t& matrix, bool withBackground) {
    const double tolerance = cairo_get_tolerance(cr);
    const cairo_antialias_t antialias = cairo_get_antialias(cr);
    // Draws the content on `surface` with the layer's matrix moved to whole pixel (dx, dy).
    const auto drawOn = [&](cairo_surface_t* surface, double dx, double dy) {
        cairo_t* context = cairo_create(surface);
        cairo_matrix_t moved = matrix;
        moved.x0 = matrix.x0 - std::floor(matrix.x0) + dx;
        moved.y0 = matrix.y0 - std::floor(matrix.y0) + dy;
        cairo_set_matrix(context, &moved);
        cairo_set_tolerance(context, tolerance);
        cairo_set_antialias(context, antialias);
        cairo_t* outer = std::exchange(cr, context);
        drawOwnContent(index, alpha, withBackground);
        cr = outer;
        const bool drawn = cairo_status(context) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(context);
        return drawn;
    };
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    const bool recorded = drawOn(recording, 0.0, 0.0);
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    cairo_recording_surface_ink_extents(recording, &x, &y, &width, &height);
    cairo_surface_destroy(recording);
    if (!recorded) {
        return nullptr;
    }
    if (!(width > 0.0) || !(height > 0.0)) {
        return std::make_shared<const KeptPicture>(nullptr, 0, 0);
    }
    const PixelRect pixels = pixelsCovering({x, y, width, height}, 2.0);
    if (pixels.empty() || static_cast<std::int64_t>(pixels.width) * pixels.height > kMaxKeptPicturePixels ||
        keptBytes + static_cast<std::size_t>(pixels.width) * 4 * static_cast<std::size_t>(pixels.height) >
            kMaxKeptPictureBytes) {
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
    if (!drawOn(surface, -pixels.x, -pixels.y) || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    return std::make_shared<const KeptPicture>(surface, pixels.x, pixels.y);
}

// Draws a picture into a frame of `size` at the current matrix, fitted by the content mode.
void KRPainter::Impl::drawPicture(const KRImage& picture, double pictureScale, engine::ContentMode mode, KRSize size,
                                  double alpha) {
    const double naturalWidth = picture.width() / pictureScale;
    const double naturalHeight = picture.height() / pictureScale;
    if (!(size.width > 0.0) || !(size.height > 0.0)) {
        return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, 0.0, 0.0, size.width, size.height);
    cairo_clip(cr);
    double scaleX = size.width / picture.width();
    double scaleY = size.height / picture.height();
    double left = 0.0;
    double top = 0.0;
    switch (mode) {
    case engine::ContentMode::Fill:
    case engine::ContentMode::Fit: {
        const double uniform =
            mode == engine::ContentMode::Fill ? std::max(scaleX, scaleY) : std::min(scaleX, scaleY);
        scaleX = scaleY = uniform;
        left = (size.width - picture.width() * uniform) / 2.0;
        top = (size.height - picture.height() * uniform) / 2.0;
        break;
    }
    case engine::ContentMode::Tile:
        scaleX = naturalWidth / picture.width();
        scaleY = naturalHeight / picture.height();
        break;
    default:
        break;
    }
    cairo_translate(cr, left, top);
    cairo_scale(cr, scaleX, scaleY);
    // Drawn only to find what it covers (on a recording surface), a solid paint covers the same: a
    // recording would keep a snapshot of the picture, and cairo copies a snapshot's pixels whole when their
    // surface goes, a second full copy of an image for every layer measured.
    const bool measuring = cairo_surface_get_type(cairo_get_group_target(cr)) == CAIRO_SURFACE_TYPE_RECORDING;
    std::optional<ImageSurface> surface;
    if (measuring) {
        cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    } else {
        surface.emplace(picture);
        cairo_set_source_surface(cr, surface->get(), 0.0, 0.0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    }
    if (mode == engine::ContentMode::Tile) {
        if (!measuring) {
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
        }
    } else {
        if (!measuring) {
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        }
        cairo_rectangle(cr, 0.0, 0.0, picture.width(), picture.height());
        cairo_clip(cr);
    }
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// The size in pixels of the target that drawPicture gives a picture of `natural` pixels in a layer of
// `size` points, at the current matrix: the size worth decoding a picture at.
KRSize KRPainter::Impl::drawnPictureSize(KRSize natural, engine::ContentMode mode, KRSize size) const {
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    const double scaleX = std::hypot(matrix.xx, matrix.yx);
    const double scaleY = std::hypot(matrix.xy, matrix.yy);
    if (mode == engine::ContentMode::Fill || mode == engine::ContentMode::Fit) {
        const double across = size.width / natural.width;
        const double down = size.height / natural.height;
        const double uniform =
            mode == engine::ContentMode::Fill ? std::max(across, down) : std::min(across, down);
        return {natural.width * uniform * scaleX, natural.height * uniform * scaleY};
    }
    return {size.width * scaleX, size.height * scaleY};
}

KTTextBuilder* KRPainter::Impl::textBuilder(const RenderLayer& layer) {
    TextEntry& entry = texts[{layer.id, layer.loopIndex}];
    if (entry.builder == nullptr) {
        entry.builder = KTTextBuilder::create();
        if (entry.builder == nullptr) {
            return nullptr;
        }
    }
    entry.lastUsed = paints;
    configuredBuilder(entry.builder, *layer.text);
    return entry.builder.get();
}

void KRPainter::Impl::drawText(std::int32_t index, double alpha) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    const RenderLayer& layer = *node.layer;
    if (!layer.text) {
        return;
    }
    KTTextBuilder* builder = textBuilder(layer);
    if (builder == nullptr) {
        return;
    }
    const KTSize box{node.size.width, node.size.height};
    setColour(cr, layer.foregroundColor, alpha);
    builder->drawInContext(cr, box);
    if (options.editingTextLayer != 0 && layer.id == options.editingTextLayer) {
        const letterset::KTRect caret = builder->caretRectWithSize(box);
        cairo_rectangle(cr, caret.x, caret.y, kCaretWidth, caret.height);
        cairo_fill(cr);
    }
}

void KRPainter::Impl::drawShape(std::int32_t index, double alpha) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    const RenderLayer& layer = *node.layer;
    if (!layer.path) {
        return;
    }
    // Path points are content coordinates, measured from the frame's middle.
    cairo_translate(cr, node.size.width / 2.0, node.size.height / 2.0);
    cairo_new_path(cr);
    appendPath(cr, *layer.path);
    if (visible(layer.foregroundColor)) {
        setColour(cr, layer.foregroundColor, alpha);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill_preserve(cr);
    }
    if (layer.stroke && layer.stroke->width > 0.0 && visible(layer.stroke->color)) {
        const engine::StrokeSettings& stroke = *layer.stroke;
        const double from = unitOrZero(stroke.start);
        const double to = unitOrZero(stroke.end);
        if (from > to) {
            cairo_new_path(cr);
            return;
        }
        if (from > 0.0 || to < 1.0) {
            trimPath(cr, from, to);
        }
        cairo_set_line_width(cr, stroke.width);
        cairo_set_line_cap(cr, stroke.lineCap == engine::LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                               : stroke.lineCap == engine::LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                           : CAIRO_LINE_CAP_BUTT);
        setColour(cr, stroke.color, alpha);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
}

void KRPainter::Impl::drawGradient(std::int32_t index, double alpha) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    const RenderLayer& layer = *node.layer;
    if (!layer.gradient || layer.gradient->colors.empty()) {
        return;
    }
    const engine::GradientSettings& gradient = *layer.gradient;
    const double w = node.size.width;
    const double h = node.size.height;
    const double sx = gradient.startPoint.x * w;
    const double sy = gradient.startPoint.y * h;
    const double ex = gradient.endPoint.x * w;
    const double ey = gradient.endPoint.y * h;
    cairo_pattern_t* pattern = gradient.type == engine::GradientType::Radial
                                   ? cairo_pattern_create_radial(sx, sy, 0.0, sx, sy, std::hypot(ex - sx, ey - sy))
                                   : cairo_pattern_create_linear(sx, sy, ex, ey);
    const std::size_t count = gradient.colors.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double evenly = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0.0;
        const double location = i < gradient.locations.size() ? unitOrZero(gradient.locations[i]) : evenly;
        const FloatVec4& colour = gradient.colors[i];
        cairo_pattern_add_color_stop_rgba(pattern, location, unitOrZero(colour.x), unitOrZero(colour.y),
                                          unitOrZero(colour.z), unitOrZero(colour.w) * alpha);
    }
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, 0.0, 0.0, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

void KRPainter::Impl::drawParticles(std::int32_t index, double alpha) {
    repeats = false;
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    const RenderLayer& layer = *node.layer;
    const KRImage* picture = layer.resourceId != 0 ? media.image(layer.resourceId) : nullptr;
    const double pictureScale = picture != nullptr ? media.imageScale(layer.resourceId) : 1.0;
    std::optional<ImageSurface> surface;
    if (picture != nullptr) {
        surface.emplace(*picture);
    }
    for (const KRParticleSystems::Particle& particle : particles.particles(layer.id, layer.loopIndex)) {
        if (particle.scale <= 0.0 || particle.alpha <= 0.0) {
            continue;
        }
        cairo_save(cr);
        cairo_translate(cr, node.size.width / 2.0 + particle.x, node.size.height / 2.0 + particle.y);
        cairo_set_source_rgba(cr, particle.red, particle.green, particle.blue, particle.alpha * alpha);
        if (surface) {
            const double size = particle.scale / pictureScale;
            cairo_scale(cr, size, size);
            cairo_mask_surface(cr, surface->get(), -picture->width() / 2.0, -picture->height() / 2.0);
        } else {
            cairo_arc(cr, 0.0, 0.0, kParticleDotSize / 2.0 * particle.scale, 0.0, 2.0 * std::numbers::pi);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
}

void KRPainter::Impl::drawModel(std::int32_t index, double alpha) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    // The outline of a cube seen from above a corner, within the frame's middle.
    const double side = std::min(node.size.width, node.size.height) * 0.35;
    if (!(side > 0.0)) {
        return;
    }
    const double cx = node.size.width / 2.0;
    const double cy = node.size.height / 2.0;
    const double dx = side * std::cos(std::numbers::pi / 6.0);
    const double dy = side * 0.5;
    cairo_new_path(cr);
    cairo_move_to(cr, cx, cy - side);
    cairo_line_to(cr, cx + dx, cy - side + dy);
    cairo_line_to(cr, cx + dx, cy + dy);
    cairo_line_to(cr, cx, cy + side);
    cairo_line_to(cr, cx - dx, cy + dy);
    cairo_line_to(cr, cx - dx, cy - side + dy);
    cairo_close_path(cr);
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx, cy + side);
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + dx, cy - side + dy);
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx - dx, cy - side + dy);
    cairo_set_source_rgba(cr, 0.6, 0.6, 0.6, alpha);
    cairo_set_line_width(cr, std::max(1.0, side * 0.03));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// ---------------------------------------------------------------------------------------------------
// Effects that read pixels

void KRPainter::Impl::drawShadowed(std::int32_t index, double alpha) {
    const RenderLayer& layer = *tree->nodes()[static_cast<std::size_t>(index)].layer;
    const engine::ShadowSettings& shadow = *layer.shadow;
    const double sigma = std::isfinite(shadow.radius) ? std::max(0.0, shadow.radius) * options.scale : 0.0;
    const double offsetX = std::isfinite(shadow.offset.x) ? shadow.offset.x * options.scale : 0.0;
    const double offsetY = std::isfinite(shadow.offset.y) ? shadow.offset.y * options.scale : 0.0;

    // The layer's own picture, on a canvas of its own as large as what the shadow needs of it.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    double clipLeft = 0.0, clipTop = 0.0, clipRight = 0.0, clipBottom = 0.0;
    cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
    cairo_restore(cr);
    const double margin = std::ceil(3.0 * sigma) + 2.0;
    const PixelRect reach = pixelsCovering({clipLeft, clipTop, clipRight - clipLeft, clipBottom - clipTop},
                                           margin + std::abs(offsetX) + std::abs(offsetY));
    std::optional<KRRect> ink;
    {
        // The subtree's reach without this layer's own shadow.
        const std::vector<KRLayerTree::Node>& nodes = tree->nodes();
        for (std::uint32_t i = static_cast<std::uint32_t>(index); i < nodes[static_cast<std::size_t>(index)].subtreeEnd; ++i) {
            if (nodes[i].placed) {
                ink = KRRectUnion(ink, base.after(nodes[i].toView).mapRect(inkRect(static_cast<std::int32_t>(i))));
            }
        }
    }
    if (!ink) {
        return;
    }
    const PixelRect region = intersect(pixelsCovering(*ink, margin), reach);
    if (!fitsInAnImage(region)) {
        drawBody(index, alpha);
        return;
    }
    KRImage picture(region.width, region.height);
    {
        ImageSurface surface(picture);
        cairo_t* outer = cr;
        const KRAffine outerBase = base;
        cr = cairo_create(surface.get());
        base = KRAffine::translation(-region.x, -region.y).after(outerBase);
        drawBody(index, 1.0);
        cairo_destroy(cr);
        cr = outer;
        base = outerBase;
        cairo_surface_flush(surface.get());
    }

    // The silhouette: the picture's alpha, blurred.
    const int silhouetteStride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, region.width);
    std::vector<std::uint8_t> silhouette(static_cast<std::size_t>(silhouetteStride) * static_cast<std::size_t>(region.height));
    for (int y = 0; y < region.height; ++y) {
        const std::uint8_t* row = picture.data() + static_cast<std::ptrdiff_t>(y) * picture.stride();
        std::uint8_t* alphas = silhouette.data() + static_cast<std::ptrdiff_t>(y) * silhouetteStride;
        for (int x = 0; x < region.width; ++x) {
            std::uint32_t word = 0;
            std::memcpy(&word, row + static_cast<std::ptrdiff_t>(x) * 4, 4);
            alphas[x] = static_cast<std::uint8_t>(word >> 24);
        }
    }
    KRGaussianBlur(silhouette.data(), region.width, region.height, silhouetteStride, 1, sigma);
    cairo_surface_t* silhouetteSurface = cairo_image_surface_create_for_data(
        silhouette.data(), CAIRO_FORMAT_A8, region.width, region.height, silhouetteStride);

    cairo_save(cr);
    cairo_identity_matrix(cr);
    const bool grouped = alpha < 1.0;
    if (grouped) {
        cairo_push_group(cr);
    }
    setColour(cr, shadow.color, unitOrZero(shadow.opacity));
    cairo_mask_surface(cr, silhouetteSurface, region.x + offsetX, region.y + offsetY);
    ImageSurface pictureSurface(picture);
    cairo_set_source_surface(cr, pictureSurface.get(), region.x, region.y);
    cairo_paint(cr);
    if (grouped) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
    cairo_surface_destroy(silhouetteSurface);
}

void KRPainter::Impl::drawBlur(std::int32_t index, double alpha) {
    const KRLayerTree::Node& node = tree->nodes()[static_cast<std::size_t>(index)];
    const RenderLayer& layer = *node.layer;
    if (!layer.blur) {
        return;
    }
    const engine::BlurSettings& blur = *layer.blur;
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) {
        return;
    }
    cairo_surface_flush(target);
    double offsetX = 0.0, offsetY = 0.0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    const int surfaceWidth = cairo_image_surface_get_width(target);
    const int surfaceHeight = cairo_image_surface_get_height(target);
    const int surfaceStride = cairo_image_surface_get_stride(target);
    std::uint8_t* pixels = cairo_image_surface_get_data(target);

    const double sigma = std::isfinite(blur.radius) ? std::max(0.0, blur.radius) * options.scale : 0.0;
    const double resolution = std::isfinite(blur.scale) ? std::clamp(blur.scale, 0.05, 1.0) : 1.0;
    // The covered area in the target's pixels, with room around it for the blur to draw from.
    const KRRect covered = base.after(node.toView).mapRect({0.0, 0.0, node.size.width, node.size.height});
    const PixelRect area = intersect(pixelsCovering({covered.x + offsetX, covered.y + offsetY, covered.width, covered.height}, 0.0),
                                     PixelRect{0, 0, surfaceWidth, surfaceHeight});
    if (area.empty()) {
        return;
    }
    const int margin = static_cast<int>(std::ceil(3.0 * sigma)) + 1;
    const PixelRect sample{area.x - margin, area.y - margin, area.width + 2 * margin, area.height + 2 * margin};
    if (!fitsInAnImage(sample)) {
        return;
    }
    // The backdrop, its edges continued beyond the target's.
    KRImage backdrop(sample.width, sample.height);
    for (int y = 0; y < sample.height; ++y) {
        const int sourceY = std::clamp(sample.y + y, 0, surfaceHeight - 1);
        for (int x = 0; x < sample.width; ++x) {
            const int sourceX = std::clamp(sample.x + x, 0, surfaceWidth - 1);
            std::uint32_t value = 0;
            std::memcpy(&value, pixels + static_cast<std::ptrdiff_t>(sourceY) * surfaceStride + static_cast<std::ptrdiff_t>(sourceX) * 4, 4);
            backdrop.setPixel(x, y, value);
        }
    }
    if (resolution < 1.0) {
        // Worked out smaller, then drawn back at full size.
        KRImage small(std::max(1, static_cast<int>(std::ceil(sample.width * resolution))),
                      std::max(1, static_cast<int>(std::ceil(sample.height * resolution))));
        {
            ImageSurface from(backdrop);
            ImageSurface to(small);
            cairo_t* scaler = cairo_create(to.get());
            cairo_scale(scaler, static_cast<double>(small.width()) / sample.width,
                        static_cast<double>(small.height()) / sample.height);
            cairo_set_source_surface(scaler, from.get(), 0.0, 0.0);
            cairo_pattern_set_filter(cairo_get_source(scaler), CAIRO_FILTER_GOOD);
            cairo_set_operator(scaler, CAIRO_OPERATOR_SOURCE);
            cairo_paint(scaler);
            cairo_destroy(scaler);
            cairo_surface_flush(to.get());
        }
        KRGaussianBlur(small.data(), small.width(), small.height(), small.stride(), 4, sigma * resolution);
        KRSaturate(small.data(), small.width(), small.height(), small.stride(), blur.saturation);
        ImageSurface from(small);
        ImageSurface to(backdrop);
        cairo_t* scaler = cairo_create(to.get());
        cairo_scale(scaler, static_cast<double>(sample.width) / small.width(),
                    static_cast<double>(sample.height) / small.height());
        cairo_set_source_surface(scaler, from.get(), 0.0, 0.0);
        cairo_pattern_set_filter(cairo_get_source(scaler), CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(scaler), CAIRO_EXTEND_PAD);
        cairo_set_operator(scaler, CAIRO_OPERATOR_SOURCE);
        cairo_paint(scaler);
        cairo_destroy(scaler);
        cairo_surface_flush(to.get());
    } else {
        KRGaussianBlur(backdrop.data(), backdrop.width(), backdrop.height(), backdrop.stride(), 4, sigma);
        KRSaturate(backdrop.data(), backdrop.width(), backdrop.height(), backdrop.stride(), blur.saturation);
    }

    ImageSurface blurred(backdrop);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0.0, 0.0, node.size.width, node.size.height);
    cairo_clip(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, blurred.get(), sample.x - offsetX, sample.y - offsetY);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// ---------------------------------------------------------------------------------------------------
// The callout

void KRPainter::Impl::drawCallout() {
    if (options.calloutLayer == 0) {
        return;
    }
    const std::vector<KRLayerTree::Node>& nodes = tree->nodes();
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        if (!nodes[i].placed || nodes[i].layer->id != options.calloutLayer) {
            continue;
        }
        const KRAffine map = base.after(nodes[i].toView);
        const KRRect rect = tree->contentRect(static_cast<std::int32_t>(i));
        const KRPoint corners[4] = {map.apply(rect.origin()), map.apply({rect.x + rect.width, rect.y}),
                                    map.apply({rect.x + rect.width, rect.y + rect.height}),
                                    map.apply({rect.x, rect.y + rect.height})};
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, corners[0].x, corners[0].y);
        for (int c = 1; c < 4; ++c) {
            cairo_line_to(cr, corners[c].x, corners[c].y);
        }
        cairo_close_path(cr);
        setColour(cr, options.calloutColor);
        cairo_set_line_width(cr, kCalloutWidth);
        cairo_stroke(cr);
    }
}

KRPainter::KRPainter(KRMediaStore& media, const KRParticleSystems& particles)
    : impl_(std::make_unique<Impl>(media, particles)) {}

KRPainter::~KRPainter() = default;

void KRPainter::paint(const KRLayerTree& tree, KRImage& target, const Options& options) {
    impl_->paint(tree, target, options);
}

bool KRPainter::paintWithin(const KRLayerTree& tree, KRImage& target, const Options& options,
                            std::span<const KRPixelRect> region) {
    return impl_->paintWithin(tree, target, options, region);
}

bool KRPainter::lastPaintRepeats() const {
    return impl_->repeats;
}

std::optional<std::span<const KRPixelRect>> KRPainter::lastPaintKeptAnew() const {
    if (!impl_->keptAnewKnown) {
        return std::nullopt;
    }
    return std::span<const KRPixelRect>(impl_->keptAnew);
}

} // namespace kelvo::viewforge
