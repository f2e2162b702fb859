#include "Graph/KEPatchComponent.h"

#include "Values/KEDropdownComponent.h"
#include "Values/KEPortValueHostComponent.h"

#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEPlainBackdrop.h"

#include "GraphCore/KEComponentIndexPath.h"
#include "Model/KEWirelessBroadcastState.h"

#include "Quiltwork/component_context.h"
#include "Quiltwork/composite_component.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/qt_values.h"
#include "Quiltwork/text_label_component.h"

#include <QColor>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QRegion>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

using namespace kelvo::quiltwork;

namespace {

// ======== Metrics (points at the normal interface size; every one grows with the grid)

double scale() {
    return KEGraphGrid().width() / 7.0;
}
constexpr double kTitleHeight = 24;
constexpr double kRowHeight = 20;
constexpr double kEdgeInset = 6;      // from the node's side to a dot
constexpr double kDotToLabel = 5;     // from a dot to its label
constexpr double kMinimumWidth = 84;  // twelve cells
constexpr double kTitleInset = 10;
constexpr double kBottomInset = 4;
constexpr double kCommentInset = 8;

// ======== Painted views: a node's body and a port's dot, each drawn from one shared, immutable look

// A view that draws itself from a look; equal looks are the same object, so a reused view is not redrawn.
// A look may also paint an exposed region that lies wholly where it is one plain fill (a live value
// repaints only behind its own small rectangle): it says false for any other region, which is painted
// in full. A look with a plain colour says where it is one, so that the views standing there can fill
// themselves with it and be repainted alone.
template <class Look> class KELookView final : public QWidget, public KEPlainBackdrop {
  public:
    using Painter = void (*)(QPainter&, const QRectF& bounds, const Look&);
    using PlainPainter = bool (*)(QPainter&, const QRectF& bounds, const Look&, const QRegion& exposed);
    using PlainColor = std::optional<QColor> (*)(const QRectF& bounds, const Look&, const QRect& part);
    explicit KELookView(Painter paint, PlainPainter plain = nullptr, PlainColor plainColor = nullptr)
        : paint_(paint), plain_(plain), plainColor_(plainColor) {
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setLook(std::shared_ptr<const Look> look) {
        look_ = std::move(look);
        backdropChanged(*this);
        update();
    }
    std::optional<QColor> plainColorCovering(const QRect& part) const override {
        if (plainColor_ == nullptr || !look_) {
            return std::nullopt;
        }
        return plainColor_(QRectF(rect()), *look_, part);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        backdropChanged(*this);
    }
    void paintEvent(QPaintEvent* event) override {
        if (look_) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            if (plain_ == nullptr || !plain_(painter, QRectF(rect()), *look_, event->region())) {
                paint_(painter, QRectF(rect()), *look_);
            }
        }
    }

  private:
    Painter paint_;
    PlainPainter plain_;
    PlainColor plainColor_;
    std::shared_ptr<const Look> look_;
};

template <class Look> const QWViewAttribute& lookAttribute() {
    static const QWViewAttribute attribute("setLook:", [](QWidget* view, const QWAttributeValue& value) {
        if (auto* painted = dynamic_cast<KELookView<Look>*>(view)) {
            const auto* opaque = std::get_if<QWOpaqueValue>(&value);
            painted->setLook(opaque ? std::static_pointer_cast<const Look>(*opaque) : nullptr);
        }
    });
    return attribute;
}

template <class Look>
QWComponentViewConfiguration lookView(const char* name, typename KELookView<Look>::Painter paint,
                                      std::shared_ptr<const Look> look,
                                      typename KELookView<Look>::PlainPainter plain = nullptr,
                                      typename KELookView<Look>::PlainColor plainColor = nullptr) {
    static const QWViewClass viewClass(
        name, [paint, plain, plainColor] { return new KELookView<Look>(paint, plain, plainColor); });
    return {viewClass, {{lookAttribute<Look>(), QWOpaqueValue(std::move(look))}}};
}

// The body, the title bar and the selection outline.
struct NodeLook {
    QColor background;
    QBrush title;
    QColor outline; // invalid: not selected
    double titleHeight = 0;
    double radius = 0;
    double alpha = 1;
};

void paintNode(QPainter& painter, const QRectF& rect, const NodeLook& look) {
    painter.setOpacity(look.alpha);
    const QRectF bounds = rect.adjusted(1, 1, -1, -1);
    QPainterPath body;
    body.addRoundedRect(bounds, look.radius, look.radius);
    painter.fillPath(body, look.background);
    if (look.titleHeight > 0) {
        painter.save();
        painter.setClipPath(body);
        painter.fillRect(QRectF(bounds.left(), bounds.top(), bounds.width(), look.titleHeight), look.title);
        painter.restore();
    }
    if (look.outline.isValid()) {
        painter.setPen(QPen(look.outline, 2));
        painter.drawPath(body);
    }
}

// Below the title bar, clear of the rounded corners and of the outline, the body is its background alone.
bool inNodeInterior(const QRectF& rect, const NodeLook& look, const QRect& part) {
    const QRectF bounds = rect.adjusted(1, 1, -1, -1);
    // The antialiased edge and the outline's pen, with a point to spare.
    const double edge = look.outline.isValid() ? 3 : 1;
    const double corner = std::max(look.radius, 0.0) + edge;
    const double top = bounds.top() + std::max(look.titleHeight, 0.0) + edge;
    const QRectF across(bounds.left() + edge, std::max(top, bounds.top() + corner), bounds.width() - 2 * edge,
                        bounds.bottom() - corner - std::max(top, bounds.top() + corner));
    const QRectF upright(bounds.left() + corner, top, bounds.width() - 2 * corner,
                         bounds.bottom() - edge - top);
    return across.contains(QRectF(part)) || upright.contains(QRectF(part));
}

// An exposed region in the interior is filled with the background, as paintNode would fill it (the same
// colour and opacity at full coverage, so the same pixels) without building and clipping to the rounded
// paths.
bool paintNodeInterior(QPainter& painter, const QRectF& rect, const NodeLook& look, const QRegion& exposed) {
    for (const QRect& part : exposed) {
        if (!inNodeInterior(rect, look, part)) {
            return false;
        }
    }
    painter.setOpacity(look.alpha);
    for (const QRect& part : exposed) {
        painter.fillRect(part, look.background);
    }
    return true;
}

// The interior's colour where the body is opaque: what shows behind a translucent one is not the node's.
std::optional<QColor> nodeInteriorColor(const QRectF& rect, const NodeLook& look, const QRect& part) {
    if (look.alpha < 1 || !look.background.isValid() || look.background.alpha() < 255 ||
        !inNodeInterior(rect, look, part)) {
        return std::nullopt;
    }
    return look.background;
}

QWComponentViewConfiguration nodeView(std::shared_ptr<const NodeLook> look) {
    return lookView<NodeLook>("KEPatchNodeView", &paintNode, std::move(look), &paintNodeInterior,
                              &nodeInteriorColor);
}

// A ring, filled when the port is connected.
struct DotLook {
    QColor color;
    bool filled = false;
};

void paintDot(QPainter& painter, const QRectF& rect, const DotLook& look) {
    painter.setPen(QPen(look.color, 1.5));
    painter.setBrush(look.filled ? QBrush(look.color) : Qt::NoBrush);
    painter.drawEllipse(rect.adjusted(1.5, 1.5, -1.5, -1.5));
}

// One shared look per fill, so that equal dots compare equal by identity.
QWComponentViewConfiguration dotView(bool filled) {
    static const auto open =
        std::make_shared<const DotLook>(DotLook{KEColors::oveForegroundDimmed().qColor(), false});
    static const auto full = std::make_shared<const DotLook>(DotLook{KEColors::oveForeground().qColor(), true});
    return lookView<DotLook>("KEPortDotView", &paintDot, filled ? full : open);
}

// A rounded, filled box: loop-count and execution-order badges, and the preview stand-in.
void paintBox(QPainter& painter, const QRectF& rect, const QColor& color) {
    QPainterPath box;
    box.addRoundedRect(rect, 3, 3);
    painter.fillPath(box, color);
}

QWComponentViewConfiguration boxView(const QWColor& color) {
    return lookView<QColor>("KEGraphBoxView", &paintBox, std::make_shared<const QColor>(QWQtColor(color)));
}

KEPatchComponent::LayerPreviewFactory& layerPreviewFactory() {
    static KEPatchComponent::LayerPreviewFactory factory;
    return factory;
}

QWComponentRef label(const std::string& text, const QWFont& font, const QWColor& color,
                     QWTextAlignment alignment = QWTextAlignment::Left) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = text;
    attrs.font = font;
    attrs.color = color;
    attrs.alignment = alignment;
    attrs.lineBreakMode = QWLineBreakMode::Clipping;
    return QWMTextLabelComponent::newWithTextAttributes(std::move(attrs), {}, {});
}

QWComponentRef badge(const std::string& text, const QWColor& color) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = text;
    attrs.font = KEFonts::ovePatchPortFont();
    attrs.color = KEColors::oveForeground().color;
    attrs.alignment = QWTextAlignment::Center;
    attrs.lineBreakMode = QWLineBreakMode::Clipping;
    return QWCompositeComponent::newWithView(boxView(color),
                                             QWMTextLabelComponent::newWithTextAttributes(attrs, {}, {}));
}

bool isMediaType(KEValueType type) {
    return type == KEValueType::Image || type == KEValueType::Video || type == KEValueType::Sound;
}

// The comment's note colour, by the index its first integer input holds (0 neutral, then blue, green, red,
// orange, yellow, purple); an index out of range is neutral.
const KEThemeColor& commentColor(std::int64_t index) {
    switch (index) {
    case 1: return KEColors::oveGraphCommentBlueColor();
    case 2: return KEColors::oveGraphCommentGreenColor();
    case 3: return KEColors::oveGraphCommentRedColor();
    case 4: return KEColors::oveGraphCommentOrangeColor();
    case 5: return KEColors::oveGraphCommentYellowColor();
    case 6: return KEColors::oveGraphCommentPurpleColor();
    default: return KEColors::oveGraphCommentNeutralColor();
    }
}

// The value a node shows for a port: the live one in the props, else the port's default.
KEValueRef valueOf(const KEPortModel& port, const KEGraphPropsRef& props) {
    if (props && props->portValues()) {
        const auto found = props->portValues()->find(port.identifier());
        if (found != props->portValues()->end() && found->second) {
            return found->second;
        }
    }
    return port.defaultValue();
}

// A comment's note: the text of its last string input on the colour its last integer input names (its
// title when it has no string input).
std::pair<std::string, std::int64_t> commentContent(const KEPatchModel& patch, const KEGraphPropsRef& props) {
    std::string text = patch.name();
    std::int64_t color = 0;
    for (const KEPortModelRef& port : patch.inputs()) {
        const KEValueRef value = valueOf(*port, props);
        if (!value) {
            continue;
        }
        if (port->type() == KEValueType::String) {
            text = value->stringValue();
        } else if (port->type() == KEValueType::Integer) {
            color = value->integerValue();
        }
    }
    return {text, color};
}

} // namespace

// ======== Colour class

KEPatchColor KEPatchColorForPatch(const KEPatchModel& patch, bool searchResult) {
    if (searchResult) {
        return KEPatchColorSearchResult;
    }
    if (patch.isLoopPatch()) {
        return KEPatchColorLoop;
    }
    if (patch.isProducer()) {
        return KEPatchColorInput;
    }
    if (patch.isConsumer()) {
        return KEPatchColorOutput;
    }
    if (patch.isExperimental()) {
        return KEPatchColorExperimental;
    }
    return KEPatchColorDefault;
}

// ======== Value host sizes

namespace {

std::size_t mixHash(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Equal values hash alike; numbers and text by what they hold, the rest by their type.
std::size_t valueHash(const KEValueRef& value) {
    if (!value) {
        return 0;
    }
    std::size_t hash = mixHash(static_cast<std::size_t>(value->type()), value->hint());
    switch (value->type()) {
    case KEValueType::Float:
    case KEValueType::Integer:
    case KEValueType::Bool:
        return mixHash(hash, std::hash<double>{}(value->floatValue()));
    case KEValueType::Vec2:
    case KEValueType::Vec3:
    case KEValueType::Vec4:
        for (std::size_t i = 0; i < 4; ++i) {
            hash = mixHash(hash, std::hash<double>{}(value->valueForComponentIndex(i)));
        }
        return hash;
    case KEValueType::String:
        return mixHash(hash, std::hash<std::string>{}(value->stringValue()));
    default:
        return hash;
    }
}

// Two ports whose value hosts are built alike: all but the identifier equal.
bool sameKindOfPort(const KEPortModel& a, const KEPortModel& b) {
    return &a == &b || (KETypeInfo::isEqual(a.typeInfo(), b.typeInfo()) && a.tag() == b.tag() &&
                        KEValue::isEqual(a.defaultValue(), b.defaultValue()) && a.name() == b.name() &&
                        KEPortEditorData::isEqual(a.editorData(), b.editorData()));
}

} // namespace

std::optional<QWSize> KEValueHostSizes::sizeOf(const KEPortModelRef& port, const KEValueRef& value,
                                               bool isInput, KEPatchColor color,
                                               const std::function<QWComponentRef()>& build) {
    std::size_t hash =
        mixHash(std::hash<std::string>{}(port->name()), static_cast<std::size_t>(port->type()));
    hash = mixHash(mixHash(hash, valueHash(value)), static_cast<std::size_t>(color) * 2 + (isInput ? 1 : 0));
    std::vector<Entry>& bucket = entries_[hash];
    for (const Entry& entry : bucket) {
        if (entry.isInput == isInput && entry.color == color && sameKindOfPort(*entry.port, *port) &&
            KEValue::isEqual(entry.value, value)) {
            return entry.size;
        }
    }
    std::optional<QWSize> size;
    if (const QWComponentRef host = build()) {
        size = host->layoutThatFits(QWSizeRange::unconstrained(), kQWComponentParentSizeUndefined).size();
    }
    ++measured_;
    bucket.push_back({port, value, isInput, color, size});
    return size;
}

// ======== Dots

double KEPatchPortDotComponent::diameter() {
    return 9 * scale();
}

KEPatchPortDotComponent::KEPatchPortDotComponent(QWComponentViewConfiguration view, std::uint64_t patch,
                                                 std::uint64_t port, bool isInput)
    : QWComponent(std::move(view), QWComponentSize{QWRelativeDimension::points(diameter()),
                                                   QWRelativeDimension::points(diameter())}),
      patch_(patch), port_(port), isInput_(isInput) {}

std::shared_ptr<const KEPatchPortDotComponent>
KEPatchPortDotComponent::newWithPort(std::uint64_t patch, std::uint64_t port, bool isInput, bool connected,
                                     KEPatchColor /*patchColor*/) {
    return std::shared_ptr<const KEPatchPortDotComponent>(
        new KEPatchPortDotComponent(dotView(connected), patch, port, isInput));
}

// ======== Inputs

bool KEPatchComponent::Inputs::operator==(const Inputs& other) const {
    const bool samePatch = patch == other.patch ||
                           (patch && other.patch && patch->isEqualExceptForEditorDataPosition(*other.patch));
    return samePatch && selected == other.selected && dimmed == other.dimmed &&
           searching == other.searching && searchResult == other.searchResult &&
           activeSearchResult == other.activeSearchResult && loopCount == other.loopCount &&
           executionIndex == other.executionIndex && showHiddenPorts == other.showHiddenPorts &&
           receiverBroadcaster == other.receiverBroadcaster &&
           (broadcasts == other.broadcasts ||
            (broadcasts && other.broadcasts &&
             broadcasts->isEqualToWirelessBroadcastState(*other.broadcasts))) &&
           connectedPorts == other.connectedPorts && commentText == other.commentText &&
           commentColor == other.commentColor && previewLayer == other.previewLayer &&
           layerName == other.layerName && editingPort == other.editingPort &&
           editingSubport == other.editingSubport && dragTargetPort == other.dragTargetPort &&
           dragTargetComponent == other.dragTargetComponent;
}

KEPatchComponent::Inputs KEPatchComponent::inputsFor(const KEPatchModelRef& patch, const KEGraphPropsRef& props,
                                                     bool dimmed, bool searching, bool searchResult,
                                                     bool activeSearchResult) {
    Inputs inputs;
    inputs.patch = patch;
    inputs.dimmed = dimmed;
    inputs.searching = searching;
    inputs.searchResult = searchResult;
    inputs.activeSearchResult = activeSearchResult;
    if (patch && patch->isComment()) {
        std::tie(inputs.commentText, inputs.commentColor) = commentContent(*patch, props);
    }
    if (patch && patch->hasLayerPreviewBasedOnLayerPort()) {
        inputs.previewLayer = KELayerPreviewNodeLayer(*patch, props.get());
    }
    if (patch) {
        inputs.layerName = KELayerPatchNodeLayerName(*patch, props.get());
    }
    if (!props || !patch) {
        return inputs;
    }
    const std::uint64_t identifier = patch->identifier();
    inputs.selected = props->focus() && props->focus()->patchSelected(identifier);
    if (props->loopCounts()) {
        const auto found = props->loopCounts()->find(identifier);
        inputs.loopCount = found == props->loopCounts()->end() ? 0 : found->second;
    }
    if (props->debugShowExecutionOrder() && props->executionOrder()) {
        const KEIdentifierList& order = *props->executionOrder();
        const auto found = std::find(order.begin(), order.end(), identifier);
        inputs.executionIndex = found == order.end() ? -1 : found - order.begin();
    }
    inputs.showHiddenPorts = props->debugShowHiddenPatchesAndPorts();
    if (props->connectedPorts()) {
        for (const KEPortList* ports : {&patch->inputs(), &patch->outputs()}) {
            for (const KEPortModelRef& port : *ports) {
                if (props->connectedPorts()->contains(port->identifier())) {
                    inputs.connectedPorts.insert(port->identifier());
                }
            }
        }
    }
    const auto ownPort = [&patch](std::uint64_t port) {
        for (const KEPortList* ports : {&patch->inputs(), &patch->outputs()}) {
            for (const KEPortModelRef& own : *ports) {
                if (own->identifier() == port) {
                    return true;
                }
            }
        }
        return false;
    };
    if (const KEEditorFocusRef& focus = props->focus();
        focus && focus->target() == KEEditorFocusTarget::PortValue && ownPort(focus->selectedPort())) {
        inputs.editingPort = focus->selectedPort();
        inputs.editingSubport = focus->selectedSubport();
    }
    if (props->dragTarget() && ownPort(props->dragTarget()->port())) {
        inputs.dragTargetPort = props->dragTarget()->port();
        inputs.dragTargetComponent = props->dragTarget()->component();
    }
    if (patch->prototype() == "builtin.wirelessReceiver" && props->wirelessBroadcastState()) {
        const KEPatchModelRef broadcaster = props->wirelessBroadcastState()->broadcasterForReceiver(identifier);
        inputs.receiverBroadcaster = broadcaster ? broadcaster->identifier() : 0;
        inputs.broadcasts = props->wirelessBroadcastState();
    }
    return inputs;
}

KEPortModelRef KELayerPreviewNodeLayerPort(const KEPatchModel& patch) {
    for (const KEPortModelRef& port : patch.inputs()) {
        if (port->type() == KEValueType::Unstructured && port->hint() == KEUnstructuredSubtype::Layer) {
            return port;
        }
    }
    return patch.inputs().empty() ? nullptr : patch.inputs().front();
}

KEPatchModelRef KELayerPreviewNodeLayer(const KEPatchModel& patch, const KEGraphProps* props) {
    const KEPortModelRef port = KELayerPreviewNodeLayerPort(patch);
    if (!port || !props || !props->layerRowModels()) {
        return nullptr;
    }
    KEValueRef value = port->defaultValue();
    if (props->portValues()) {
        const auto found = props->portValues()->find(port->identifier());
        if (found != props->portValues()->end() && found->second) {
            value = found->second;
        }
    }
    const std::uint64_t layer = value ? value->identifierValue() : 0;
    if (layer == 0) {
        return nullptr;
    }
    for (const KELayerRowModelRef& row : *props->layerRowModels()) {
        if (row && row->identifier() == layer) {
            return row->patch();
        }
    }
    return nullptr;
}

std::optional<std::string> KELayerPatchNodeLayerName(const KEPatchModel& patch, const KEGraphProps* props) {
    if (!(patch.isLayerBinding() || patch.isLayerOutput()) || !patch.editorData() || !props ||
        !props->layerRowModels()) {
        return std::nullopt;
    }
    const std::uint64_t layer = patch.editorData()->layerId();
    for (const KELayerRowModelRef& row : *props->layerRowModels()) {
        if (row && row->identifier() == layer && row->patch()) {
            return row->patch()->name();
        }
    }
    return std::nullopt;
}

// ======== The node

void KEPatchComponent::setLayerPreviewFactory(LayerPreviewFactory factory) {
    layerPreviewFactory() = std::move(factory);
}

KEPatchComponent::KEPatchComponent(QWComponentViewConfiguration view, KEPatchModelRef patch, KEPatchColor patchColor,
                                   std::string title, std::vector<KEPortModelRef> visiblePorts, std::vector<Part> parts,
                                   std::size_t inputRows, std::size_t outputRows, bool comment)
    : QWComponent(std::move(view), {}), patch_(std::move(patch)), patchColor_(patchColor), title_(std::move(title)),
      visiblePorts_(std::move(visiblePorts)), parts_(std::move(parts)), inputRows_(inputRows),
      outputRows_(outputRows), comment_(comment) {}

std::shared_ptr<const KEPatchComponent>
KEPatchComponent::newWithPatch(const KEPatchModelRef& patch, const KEGraphPropsRef& props,
                               const KEPatchPrototypeNameLookupRef& prototypeNameLookup, bool dimmed,
                               bool searching, bool searchResult, bool activeSearchResult,
                               KEValueHostSizes* sizesOnly) {
    if (!patch) {
        return nullptr;
    }
    const Inputs inputs = inputsFor(patch, props, dimmed, searching, searchResult, activeSearchResult);
    const KEPatchColor patchColor = KEPatchColorForPatch(*patch, searchResult);
    const KEPatchColors colors = patchColors(patchColor, true);
    const std::uint64_t identifier = patch->identifier();

    auto look = std::make_shared<NodeLook>();
    look->radius = KEStyle::patchCornerRadius();
    look->alpha = dimmed || (searching && !searchResult) ? KEStyle::patchPortDimming() + 0.2 : 1.0;
    if (inputs.selected || activeSearchResult) {
        look->outline = selectionOutlineColor(patchColor, true).qColor();
    }

    std::vector<Part> parts;
    std::vector<KEPortModelRef> visible;
    const std::string& ownName = patch->name().empty() ? patch->prototype() : patch->name();
    std::string title = ownName;
    if (prototypeNameLookup && (patch->name().empty() || !prototypeNameLookup->patchHasCustomName(*patch))) {
        title = prototypeNameLookup->nameForPatch(*patch).value_or(ownName);
    }
    if (std::optional<std::string> layerName = KELayerPatchNodeLayerName(*patch, props.get());
        layerName && !layerName->empty()) {
        title = std::move(*layerName);
    }

    if (patch->isComment()) {
        const auto [text, colorIndex] = commentContent(*patch, props);
        look->background = commentColor(colorIndex).qColor();
        look->title = Qt::NoBrush;
        parts.push_back({label(text, KEFonts::oveGraphCommentFont(), KEColors::oveGraphCommentTextColor().color),
                         Part::Place::Title, 0});
        auto node = std::shared_ptr<KEPatchComponent>(new KEPatchComponent(
            nodeView(look), patch, patchColor, std::move(title), {}, std::move(parts), 0, 0, true));
        node->look_ = std::move(look);
        return node;
    }

    look->background = colors.background->qColor();
    look->title = colors.title->brush();
    look->titleHeight = kTitleHeight * scale();
    parts.push_back({label(title, KEFonts::oveNodeTitleFont(), KEColors::oveForeground().color), Part::Place::Title, 0});
    if (inputs.loopCount > 1) {
        parts.push_back({badge(std::to_string(inputs.loopCount), KEColors::oveLoopColor().color), Part::Place::Badge, 0});
    }
    if (inputs.executionIndex >= 0) {
        parts.push_back({badge(std::to_string(inputs.executionIndex + 1), KEColors::oveAccentColor().color),
                         Part::Place::Badge, 1});
    }

    const QWFont portFont = KEFonts::ovePatchPortFont();
    const QWColor portColor = KEColors::oveForeground().color;
    std::size_t rows[2] = {0, 0};
    const bool receiver = patch->prototype() == "builtin.wirelessReceiver";
    const KEPortModelRef receiverPort = receiver ? KEWirelessBroadcastState::receiverPort(*patch) : nullptr;
    const bool layerPreview = patch->hasLayerPreviewBasedOnLayerPort();
    KEPortModelRef mediaPort;
    for (int side = 0; side < 2; ++side) {
        const bool isInput = side == 0;
        for (const KEPortModelRef& port : isInput ? patch->inputs() : patch->outputs()) {
            if (port->isHidden() && !inputs.showHiddenPorts) {
                continue;
            }
            if (port == receiverPort) {
                continue; // the menu stands for it
            }
            if (isInput && !mediaPort && isMediaType(port->type())) {
                mediaPort = port;
            }
            visible.push_back(port);
            const std::size_t row = rows[side]++;
            const std::uint64_t portID = port->identifier();
            parts.push_back({KEPatchPortDotComponent::newWithPort(identifier, portID, isInput,
                                                                  inputs.connectedPorts.contains(portID), patchColor),
                             isInput ? Part::Place::InputDot : Part::Place::OutputDot, row});
            // Ports the document left unnamed read as their side's default name.
            const std::string name = port->name().empty() ? (isInput ? port->modelWithDefaultInputNameIfBlank()
                                                                     : port->modelWithDefaultOutputNameIfBlank())
                                                                ->name()
                                                          : port->name();
            parts.push_back({label(name, portFont, portColor,
                                   isInput ? QWTextAlignment::Left : QWTextAlignment::Right),
                             isInput ? Part::Place::InputLabel : Part::Place::OutputLabel, row});
            if (props) {
                QWComponentContext<const KEComponentIndexPath> path(
                    KEComponentIndexPath::pathWithResponder(KEEditorResponder::Graph, identifier, portID, isInput));
                const auto build = [&]() -> QWComponentRef {
                    return KEPortValueHostComponent::newForPatchWithPort(port, isInput, {}, patchColor);
                };
                QWComponentRef host;
                if (sizesOnly != nullptr) {
                    if (const auto size =
                            sizesOnly->sizeOf(port, valueOf(*port, props), isInput, patchColor, build)) {
                        host = QWComponent::newWithView({}, {QWRelativeDimension::points(size->width),
                                                             QWRelativeDimension::points(size->height)});
                    }
                } else {
                    host = build();
                }
                if (host) {
                    parts.push_back({host, isInput ? Part::Place::InputValue : Part::Place::OutputValue, row});
                }
            }
        }
    }

    // The special bodies, under the title.
    const double previewSide = KEStyle::previewSizeForContext(KEPreviewContextPatch).width();
    const QWComponentSize previewSize{QWRelativeDimension::points(previewSide),
                                      QWRelativeDimension::points(previewSide)};
    if (layerPreview) {
        const KEPortModelRef layerPort = KELayerPreviewNodeLayerPort(*patch);
        QWComponentRef body;
        if (layerPreviewFactory()) {
            body = layerPreviewFactory()(patch, layerPort ? layerPort->identifier() : 0, dimmed);
        }
        if (!body) {
            const auto* preview = colors.preview ? colors.preview : colors.title;
            body = QWComponent::newWithView(boxView(preview->color), previewSize);
        }
        parts.push_back({body, Part::Place::Body, 0});
    } else if (mediaPort && props) {
        QWComponentContext<const KEComponentIndexPath> path(KEComponentIndexPath::pathWithResponder(
            KEEditorResponder::Graph, identifier, mediaPort->identifier(), true));
        if (auto well = KEPortValueHostComponent::newForPatchWithPort(mediaPort, true, previewSize, patchColor)) {
            parts.push_back({well, Part::Place::Body, 0});
        }
    } else if (receiver) {
        std::vector<KEDropdownComponentItem> items;
        std::uint64_t selection = KENotFound;
        if (props && props->wirelessBroadcastState()) {
            for (const KEPatchModelRef& broadcaster : props->wirelessBroadcastState()->broadcasterPatches()) {
                if (broadcaster->identifier() == inputs.receiverBroadcaster) {
                    selection = items.size();
                }
                items.push_back({broadcaster->name(), {}, false,
                                 static_cast<std::int64_t>(broadcaster->identifier()), 0});
            }
        }
        QWMTextLabelComponentAttrs attrs;
        attrs.font = portFont;
        attrs.color = portColor;
        attrs.alignment = QWTextAlignment::Center;
        parts.push_back({KEDropdownComponent::newWithView({}, attrs, {}, std::move(items), selection, {}, props != nullptr,
                                                          true, KEDropdownViewSizing::AllItems, {}),
                         Part::Place::Body, 0});
    }

    auto node = std::shared_ptr<KEPatchComponent>(
        new KEPatchComponent(nodeView(look), patch, patchColor, std::move(title),
                             std::move(visible), std::move(parts), rows[0], rows[1], false));
    node->sizesOnly_ = sizesOnly != nullptr;
    node->look_ = std::move(look);
    return node;
}

bool KEPatchComponent::showSelectedInPlace(bool selected) const {
    const auto built = std::static_pointer_cast<const NodeLook>(look_);
    if (!built) {
        return false;
    }
    auto look = std::make_shared<NodeLook>(*built);
    look->outline = selected ? selectionOutlineColor(patchColor_, true).qColor() : QColor();
    return QWApplyMountedViewAttribute(*this, lookAttribute<NodeLook>(), QWOpaqueValue(std::move(look)));
}

QWComponentLayout KEPatchComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    const double m = scale();
    // The parts take their own sizes whatever room the node has; the grid lays every node out twice (free,
    // then at whole cells), so they are measured once.
    if (partLayouts_.size() != parts_.size()) {
        partLayouts_.clear();
        partLayouts_.reserve(parts_.size());
        for (const Part& part : parts_) {
            partLayouts_.push_back(
                part.component->layoutThatFits(QWSizeRange::unconstrained(), kQWComponentParentSizeUndefined));
        }
    }
    const std::vector<QWComponentLayout>& layouts = partLayouts_;

    if (comment_) {
        const QWSize text = layouts.empty() ? QWSize{} : layouts.front().size();
        const double inset = kCommentInset * m;
        const QWSize size = constrainedSize.clamp({text.width + 2 * inset, text.height + 2 * inset});
        std::vector<QWComponentLayoutChild> children;
        if (!layouts.empty()) {
            children.push_back({{inset, inset}, layouts.front()});
        }
        return QWComponentLayout(self(), size, std::move(children));
    }

    // Column widths: the widest label and the widest value on each side.
    double labelWidth[2] = {0, 0};
    double valueWidth[2] = {0, 0};
    double titleWidth = 0;
    double badgesWidth = 0;
    QWSize body{};
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const QWSize size = layouts[i].size();
        switch (parts_[i].place) {
        case Part::Place::Title: titleWidth = size.width; break;
        case Part::Place::Badge: badgesWidth += size.width + 8 * m; break;
        case Part::Place::InputLabel: labelWidth[0] = std::max(labelWidth[0], size.width); break;
        case Part::Place::OutputLabel: labelWidth[1] = std::max(labelWidth[1], size.width); break;
        case Part::Place::InputValue: valueWidth[0] = std::max(valueWidth[0], size.width); break;
        case Part::Place::OutputValue: valueWidth[1] = std::max(valueWidth[1], size.width); break;
        case Part::Place::Body: body = size; break;
        default: break;
        }
    }
    const double dot = KEPatchPortDotComponent::diameter();
    const double spacing = KEStyle::spacingBetweenPortLabelAndValue() * m;
    const double sideWidth[2] = {
        kEdgeInset * m + dot + kDotToLabel * m + labelWidth[0] + (valueWidth[0] > 0 ? spacing + valueWidth[0] : 0),
        kEdgeInset * m + dot + kDotToLabel * m + labelWidth[1] + (valueWidth[1] > 0 ? spacing + valueWidth[1] : 0)};
    const double titleHeight = kTitleHeight * m;
    const double rowHeight = kRowHeight * m;
    const double natural =
        std::max({kMinimumWidth * m, titleWidth + 2 * kTitleInset * m + badgesWidth, body.width + 2 * kTitleInset * m,
                  sideWidth[0] + (outputRows_ > 0 ? sideWidth[1] + 8 * m : 0),
                  outputRows_ > 0 ? sideWidth[1] : 0.0});
    const double bodyTop = titleHeight + (body.height > 0 ? 4 * m : 0);
    const double rowsTop = bodyTop + body.height + (body.height > 0 ? 4 * m : 0);
    const double naturalHeight = rowsTop + rowHeight * static_cast<double>(inputRows_ + outputRows_) + kBottomInset * m;
    const QWSize size = constrainedSize.clamp({std::ceil(natural), std::ceil(naturalHeight)});

    std::vector<QWComponentLayoutChild> children;
    children.reserve(parts_.size());
    double badgeRight = size.width - kTitleInset * m;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const Part& part = parts_[i];
        const QWSize s = layouts[i].size();
        const double inputRowTop = rowsTop + rowHeight * static_cast<double>(part.row);
        const double outputRowTop = rowsTop + rowHeight * static_cast<double>(inputRows_ + part.row);
        const auto centred = [&](double top) { return top + (rowHeight - s.height) / 2; };
        QWPoint at{};
        switch (part.place) {
        case Part::Place::Title: at = {kTitleInset * m, (titleHeight - s.height) / 2}; break;
        case Part::Place::Badge:
            badgeRight -= s.width + 8 * m;
            at = {badgeRight + 4 * m, (titleHeight - s.height) / 2};
            break;
        case Part::Place::Body: at = {(size.width - s.width) / 2, bodyTop}; break;
        case Part::Place::InputDot: at = {kEdgeInset * m, centred(inputRowTop)}; break;
        case Part::Place::InputLabel: at = {kEdgeInset * m + dot + kDotToLabel * m, centred(inputRowTop)}; break;
        case Part::Place::InputValue:
            at = {kEdgeInset * m + dot + kDotToLabel * m + labelWidth[0] + spacing, centred(inputRowTop)};
            break;
        case Part::Place::OutputDot: at = {size.width - kEdgeInset * m - dot, centred(outputRowTop)}; break;
        case Part::Place::OutputLabel:
            at = {size.width - kEdgeInset * m - dot - kDotToLabel * m - s.width, centred(outputRowTop)};
            break;
        case Part::Place::OutputValue:
            at = {size.width - kEdgeInset * m - dot - kDotToLabel * m - labelWidth[1] - spacing - s.width,
                  centred(outputRowTop)};
            break;
        }
        children.push_back({at, layouts[i]});
    }
    return QWComponentLayout(self(), size, std::move(children));
}

std::optional<KERect> KEPatchComponent::loopBadgeFrame(const QWComponentLayout& layout) const {
    // The children follow the parts; the loop count is the badge of row 0.
    const auto& children = layout.children();
    for (std::size_t i = 0; i < parts_.size() && i < children.size(); ++i) {
        if (parts_[i].place == Part::Place::Badge && parts_[i].row == 0) {
            const QWSize size = children[i].layout.size();
            return KERect{{children[i].position.x, children[i].position.y}, {size.width, size.height}};
        }
    }
    return std::nullopt;
}
