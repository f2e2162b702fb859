#include "Canvas/KECanvasOverlayHostView.h"

#include "Canvas/Components/KECanvasComponent.h"
#include "Canvas/Components/KECanvasOverlayComponents.h"
#include "Canvas/KECanvasStateConnectionRouting.h"
#include "Canvas/Views/KEGuidesView.h"
#include "Canvas/Views/KELayerHandlesView.h"
#include "Graph/KEFreeformLayoutComponent.h"
#include "SharedViews/KEColors.h"

#include "GraphCore/KEPortValuesManager.h"
#include "Paneware/KEView.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/mount.h"
#include "Values/KEValueFormatter.h"

#include "Quiltwork/stack_layout_component.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace kelvo::quiltwork;

namespace KECanvasOverlay {

std::string percentText(double scale) {
    // Percent with at most one decimal, rounding halves down, no grouping.
    const double tenths = std::ceil(scale * 1000.0 - 0.5);
    char text[64];
    if (std::fmod(tenths, 10.0) == 0.0) {
        std::snprintf(text, sizeof text, "%.0f%%", tenths / 10.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f%%", tenths / 10.0);
    }
    return text;
}

KERect integralImage(const QTransform& transform, const KERect& rect) {
    const QRectF image = transform.mapRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height));
    const double left = std::floor(image.left());
    const double top = std::floor(image.top());
    return {{left, top}, {std::ceil(image.right()) - left, std::ceil(image.bottom()) - top}};
}

} // namespace KECanvasOverlay

namespace {

class KECanvasOverlayRectView final : public KEView {
  public:
    KECanvasOverlayRectView() {
        setUserInteractionEnabled(false);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setLook(const QColor& fill, const QColor& border, double borderWidth) {
        fill_ = fill;
        border_ = border;
        borderWidth_ = borderWidth;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (fill_.alpha() > 0) {
            painter.fillRect(rect(), fill_);
        }
        if (borderWidth_ > 0.0 && border_.alpha() > 0) {
            // The line inside the edges, as four bands: a stroke costs more and the frame moves with every
            // frame of a drag.
            const QRectF r(rect());
            const double w = std::min({borderWidth_, r.width() / 2.0, r.height() / 2.0});
            painter.fillRect(QRectF(r.left(), r.top(), r.width(), w), border_);
            painter.fillRect(QRectF(r.left(), r.bottom() - w, r.width(), w), border_);
            painter.fillRect(QRectF(r.left(), r.top() + w, w, r.height() - 2.0 * w), border_);
            painter.fillRect(QRectF(r.right() - w, r.top() + w, w, r.height() - 2.0 * w), border_);
        }
    }

  private:
    QColor fill_ = Qt::transparent;
    QColor border_ = Qt::transparent;
    double borderWidth_ = 0.0;
};

// What a rectangle view shows, as its attribute's value: compared at every mount.
std::string lookKey(const QColor& fill, const QColor& border, double borderWidth) {
    char key[64];
    std::snprintf(key, sizeof key, "%08x %08x %.17g", fill.rgba(), border.rgba(), borderWidth);
    return key;
}

// A plain rectangle that never takes a press: a fill, a border, or both. None for the zero rectangle.
KEFreeformLayoutChild makeRect(const KERect& rect, const std::optional<QColor>& background,
                               const std::optional<QColor>& border, double borderWidth) {
    if (rect == KERect{}) {
        return {nullptr, {rect.origin.x, rect.origin.y}};
    }
    const QColor fill = background.value_or(Qt::transparent);
    const QColor line = border.value_or(Qt::transparent);
    QWComponentViewConfiguration view{
        QWViewClass("KECanvasOverlayRectView", [] { return new KECanvasOverlayRectView; }),
        {{QWViewAttribute("KECanvasOverlayRectLook",
                          [fill, line, borderWidth](QWidget* widget, const QWAttributeValue&) {
                              static_cast<KECanvasOverlayRectView*>(widget)->setLook(fill, line, borderWidth);
                          }),
          lookKey(fill, line, borderWidth)}}};
    QWComponentSize size;
    size.width = QWRelativeDimension::points(rect.size.width);
    size.height = QWRelativeDimension::points(rect.size.height);
    return {QWComponent::newWithView(std::move(view), size), {rect.origin.x, rect.origin.y}};
}

QWComponentRef guidesComponent(const KECanvasOverlayInputs& inputs) {
    auto transform = std::make_shared<const QTransform>(inputs.transformFromContent);
    QWComponentViewConfiguration view{
        QWViewClass("KEGuidesView", [] { return new KEGuidesView; }),
        {{KECanvasOverlayComponent::guidesAttribute(), QWOpaqueValue(inputs.visibleGuides)},
         {QWViewAttribute("setCoordinateTransform:",
                          [](QWidget* widget, const QWAttributeValue& value) {
                              const auto* held = std::get_if<QWOpaqueValue>(&value);
                              if (held && *held) {
                                  static_cast<KEGuidesView*>(widget)->setCoordinateTransform(
                                      *static_cast<const QTransform*>(held->get()));
                              }
                          }),
          QWOpaqueValue(transform)}}};
    QWComponentSize size;
    size.width = QWRelativeDimension::percent(1.0);
    size.height = QWRelativeDimension::percent(1.0);
    return QWComponent::newWithView(std::move(view), size);
}

KERect mappedRect(const QTransform& transform, const KERect& rect) {
    const QRectF r =
        transform.mapRect(QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height));
    return KERect{{r.x(), r.y()}, {r.width(), r.height()}};
}

QWSize overlayMeasure(const QWComponentRef& component) {
    return component ? component->layoutThatFits(QWSizeRange::unconstrained(), kQWComponentParentSizeUndefined).size()
                     : QWSize{};
}

KEPatchModelRef overlaySwitchPatch(const KECanvasStateModel& state, const KEPatchModelRef& root) {
    if (state.cause() == 0 || !root) {
        return nullptr;
    }
    for (const KEPatchModelRef& subpatch : root->subpatches()) {
        if (subpatch && subpatch->identifier() == state.cause()) {
            return subpatch;
        }
    }
    return nullptr;
}

// The elements that take presses, mounted into the controls sheet (at the same coordinates as the overlay).
class KECanvasOverlayControlsLayer final : public KEFreeformLayoutComponent {
  public:
    KECanvasOverlayControlsLayer(QWComponentSize size, std::vector<KEFreeformLayoutChild> children, QPointer<QWidget> sheet)
        : KEFreeformLayoutComponent({QWViewClass("KECanvasOverlayControlsLayerView",
                                                 [] {
                                                     auto* view = new KEView;
                                                     view->setUserInteractionEnabled(false);
                                                     return view;
                                                 }),
                                     {}},
                                    size, {{1, 1}, {0, 0}}, std::move(children)),
          sheet_(std::move(sheet)) {}

    QWidget* childMountView(QWidget* view, const QWComponentLayout&) const override {
        return sheet_ ? sheet_.data() : view;
    }

  private:
    QPointer<QWidget> sheet_;
};

} // namespace

const QWViewAttribute& KECanvasOverlayComponent::guidesAttribute() {
    static const QWViewAttribute attribute("setGuides:", [](QWidget* widget, const QWAttributeValue& value) {
        const auto* held = std::get_if<QWOpaqueValue>(&value);
        static_cast<KEGuidesView*>(widget)->setGuides(
            held ? std::static_pointer_cast<const std::vector<KECanvasGuideModel>>(*held) : nullptr);
    });
    return attribute;
}

std::shared_ptr<const KECanvasOverlayComponent>
KECanvasOverlayComponent::newWithInputs(const KECanvasOverlayInputs& in, KECanvasOverlayPlacedParts* placed) {
    const QTransform& t = in.transformFromContent;
    const auto image = [&t](const KERect& rect) { return mappedRect(t, rect); };
    const KECanvasComponentStyle* style = in.style.get();
    const bool framesComplete = in.canvasStateFrames.size() == in.states.size();
    const bool showStacks = framesComplete && style && style->shouldDisplayPortStack();
    const bool showTitles = framesComplete && style && style->shouldDisplayTitles();
    std::vector<KEFreeformLayoutChild> children;
    // The elements that take presses, above everything else.
    std::vector<KEFreeformLayoutChild> controls;

    // 1. The focused parent layer's frame and the guides.
    children.push_back(makeRect(in.focusedParentLayerFrame == KERect{} ? KERect{} : image(in.focusedParentLayerFrame),
                                std::nullopt, KEColors::oveCanvasFocusedLayerBorderColor().qColor(), 2.0));
    children.push_back({guidesComponent(in), {0, 0}});
    if (placed) {
        *placed = {};
        placed->guides = children.back().component;
    }

    // 2. A frame and handles over each selected layer.
    for (const KECanvasLayerModelRef& model : in.selectedLayerModels) {
        const auto found = in.selectedLayerFrames.find(model->identifier());
        const KERect r = KECanvasOverlay::integralImage(t, found == in.selectedLayerFrames.end() ? KERect{} : found->second);
        const bool manipulated = in.manipulatingLayerId == 0 || in.manipulatingLayerId == model->identifier();
        const bool hide = in.draggingPatches || !manipulated;
        // The frame line (the handles view draws only its handles), dimmed as a handles view dims its border:
        // while its handles are hidden (a move, another layer manipulated) or one of them is dragged.
        const bool dimmed = hide || in.handleDragLayer == model->identifier();
        KECanvasOverlayPlacedParts::Selection* selection = nullptr;
        if (placed) {
            selection = &placed->selections.emplace_back();
            selection->image = r;
        }
        children.push_back(makeRect({{r.origin.x - 1, r.origin.y - 1}, {r.size.width + 2, r.size.height + 2}},
                                    std::nullopt, KELayerHandles::borderColor(dimmed), 2.0));
        if (selection) {
            selection->line = children.back().component;
        }
        const KECanvasPropertyRef& sizeProperty = model->sizeProperty();
        if (!sizeProperty) {
            continue;
        }
        const KECanvasPropertyAxis axis = sizeProperty->axis();
        const bool width = axis == KECanvasPropertyAxis::WholePort || axis == KECanvasPropertyAxis::Horizontal;
        const bool height = axis == KECanvasPropertyAxis::WholePort || axis == KECanvasPropertyAxis::Vertical;
        auto handles = KECanvasHandlesComponent::newWithHideHandles(
            hide, width, height, r.size, model->identifier(),
            found == in.selectedLayerFrames.end() ? std::nullopt
                                                  : std::optional<KERect>(image(found->second)));
        if (selection) {
            selection->handles = handles;
        }
        controls.push_back({std::move(handles), {r.origin.x, r.origin.y}});
    }

    // 3. The readout (top right), the add-state button (bottom right) and the rubber band.
    const auto readout = KECanvasInfoOverlayComponent::newWithText(KECanvasOverlay::percentText(in.scale),
                                                                   in.inScaleGesture ? 1 : 0);
    if (placed) {
        placed->readout = readout;
    }
    const QWSize readoutSize = overlayMeasure(readout);
    children.push_back({readout, {in.viewSize.width - 10.0 - readoutSize.width, 10.0}});
    controls.push_back({KECanvasToolPaletteComponent::newWithSelectedTool(in.currentTool), {0, 0}});
    const QWComponentRef button = KECanvasAddStateButtonComponent::newButton();
    const QWSize buttonSize = overlayMeasure(button);
    controls.push_back(
        {button, {in.viewSize.width - 10.0 - buttonSize.width, in.viewSize.height - 10.0 - buttonSize.height}});
    children.push_back(makeRect(in.dragSelectionRect == KERect{} ? KERect{} : image(in.dragSelectionRect),
                                KEColors::oveCanvasDragSelectionColor().qColor(), std::nullopt, 0.0));

    // 4. The text editor lives on the state's screen.

    // 5. The lines between the screens.
    if (framesComplete && in.rootCanvasStateNode) {
        const QColor line = KECanvasThemeQColor(KECanvasThemeColor::OverlayStateConnectionLine);
        for (const KECanvasStateConnection& connection : KECanvasStateConnectionRouting::makeStateConnectionsWithTreeNode(
                 *in.rootCanvasStateNode, in.canvasStateFrames, in.scale)) {
            children.push_back({KECanvasStateConnectionComponent::newWithSize(connection.frame.size, connection.points,
                                                                              connection.lineWidth, line),
                                {connection.frame.origin.x, connection.frame.origin.y}});
        }
    }

    // 6. Titles under the screens, the selected state's combiner values beside its screen.
    if (showTitles || showStacks) {
        const double gap = KECanvasComponentStyle::overlayComponentPadding();
        const std::uint64_t selected =
            in.props && in.props->focus() ? in.props->focus()->selectedCanvasState().value_or(0) : 0;
        for (const KECanvasStateModelRef& state : in.states) {
            const auto found = in.canvasStateFrames.find(state->identifier());
            if (found == in.canvasStateFrames.end()) {
                continue;
            }
            const KERect f = found->second;
            const KEPatchModelRef switchPatch = overlaySwitchPatch(*state, in.root);
            if (showTitles) {
                QWComponentSize size;
                size.width = QWRelativeDimension::points(f.size.width);
                controls.push_back(
                    {QWStackLayoutComponent::newWithView(
                         {}, size,
                         {QWStackLayoutDirection::Horizontal, 0, QWStackLayoutJustifyContent::Center,
                          QWStackLayoutAlignItems::Center},
                         {{.component = KECanvasStateOverlayTitleComponent::newWithState(state, switchPatch, *style),
                           .flexShrink = true}}),
                     {f.origin.x, f.origin.y + f.size.height + gap}});
            }
            if (showStacks && state->identifier() == selected) {
                const KEPortBindingsState* bindings =
                    in.props && in.props->bindingsState() ? in.props->bindingsState().get() : nullptr;
                controls.push_back(
                    {KECanvasCombinerPortValuesStackComponent::newWithState(
                         state->identifier(), in.props, in.root, switchPatch, in.scale <= 0.33,
                         style->portStackWidthForBindingState(bindings, *state, in.scale)),
                     {f.origin.x + f.size.width + gap, f.origin.y}});
                if (placed && controls.back().component) {
                    placed->showsPortStack = true;
                }
            }
        }
    }

    QWComponentSize full;
    full.width = QWRelativeDimension::percent(1.0);
    full.height = QWRelativeDimension::percent(1.0);
    std::vector<KEFreeformLayoutChild> keptControls;
    for (KEFreeformLayoutChild& child : controls) {
        if (child.component) {
            keptControls.push_back(std::move(child));
        }
    }
    if (in.controlsSheet) {
        children.push_back({std::make_shared<const KECanvasOverlayControlsLayer>(full, std::move(keptControls),
                                                                                 in.controlsSheet),
                            {0, 0}});
    } else {
        for (KEFreeformLayoutChild& child : keptControls) {
            children.push_back(std::move(child));
        }
    }
    std::vector<KEFreeformLayoutChild> kept;
    for (KEFreeformLayoutChild& child : children) {
        if (child.component) {
            kept.push_back(std::move(child));
        }
    }
    const QWComponentRef root =
        KEFreeformLayoutComponent::newWithView({}, full, {{1, 1}, {0, 0}}, std::move(kept));
    return std::make_shared<const KECanvasOverlayComponent>(Passkey{}, root);
}

KECanvasOverlayComponent::KECanvasOverlayComponent(Passkey, QWComponentRef child)
    : QWCompositeComponent(QWComponentViewConfiguration::none(), std::move(child)) {}

// ======== Host

KECanvasOverlayHostView::KECanvasOverlayHostView(QWidget* parent) : KEBasicComponentHostView(parent) {
    setUserInteractionEnabled(false);
    setAttribute(Qt::WA_NoSystemBackground);
}

QWComponentRef KECanvasOverlayHostView::buildComponentFromInputs() {
    ++buildCount_;
    kelvo::quiltwork::QWComponentContext<KEPortValuesManager> manager(portValuesManager_);
    kelvo::quiltwork::QWComponentContext<KEValueFormatter> formatter(valueFormatter_);
    shownInputs_ = inputs_;
    placed_.emplace();
    return KECanvasOverlayComponent::newWithInputs(inputs_, &*placed_);
}

KECanvasOverlayPlacedParts* KECanvasOverlayHostView::placementsToUpdate() {
    if (!placed_ || placed_->showsPortStack) {
        return nullptr;
    }
    const KECanvasOverlayInputs& was = shownInputs_;
    const KECanvasOverlayInputs& now = inputs_;
    // Everything but the guides, the frames, the props and the root as the views show it.
    KECanvasOverlayInputs rest = now;
    rest.visibleGuides = was.visibleGuides;
    rest.selectedLayerFrames = was.selectedLayerFrames;
    rest.props = was.props;
    rest.root = was.root;
    if (!(rest == was)) {
        return nullptr;
    }
    // New props (a value changed) build the same tree while they keep the focus (the selected state) and
    // the bindings (which combiners a state has: none here, as no port stack is shown).
    if (now.props != was.props && (!now.props || !was.props || now.props->focus() != was.props->focus() ||
                                   now.props->bindingsState() != was.props->bindingsState())) {
        return nullptr;
    }
    // A new root builds the same tree while every state keeps its switch patch, which its title holds.
    if (now.root != was.root) {
        for (const KECanvasStateModelRef& state : now.states) {
            if (state && overlaySwitchPatch(*state, now.root) != overlaySwitchPatch(*state, was.root)) {
                return nullptr;
            }
        }
    }
    // Each selected layer keeps whether it has a frame, and its frame's image stays well inside the
    // coordinates a view can take (where a mount would clamp it instead).
    if (placed_->selections.size() != now.selectedLayerModels.size()) {
        return nullptr;
    }
    const auto placeable = [](const KERect& image) {
        constexpr double kLimit = 1 << 22;
        return std::abs(image.origin.x) <= kLimit && std::abs(image.origin.y) <= kLimit &&
               std::abs(image.size.width) <= kLimit && std::abs(image.size.height) <= kLimit;
    };
    for (std::size_t i = 0; i < now.selectedLayerModels.size(); ++i) {
        const auto found = now.selectedLayerFrames.find(now.selectedLayerModels[i]->identifier());
        if (was.selectedLayerFrames.contains(now.selectedLayerModels[i]->identifier()) !=
                (found != now.selectedLayerFrames.end()) ||
            !placeable(placed_->selections[i].image) ||
            !placeable(KECanvasOverlay::integralImage(
                now.transformFromContent,
                found == now.selectedLayerFrames.end() ? KERect{} : found->second))) {
            return nullptr;
        }
    }
    return &*placed_;
}

bool KECanvasOverlayHostView::updateMountedViewsInPlace() {
    KECanvasOverlayPlacedParts* placed = placementsToUpdate();
    if (!placed) {
        return false;
    }
    const QTransform& t = inputs_.transformFromContent;
    bool shown = true;
    if (inputs_.visibleGuides != shownInputs_.visibleGuides) {
        shown = placed->guides &&
                QWApplyMountedViewAttribute(*placed->guides, KECanvasOverlayComponent::guidesAttribute(),
                                            QWOpaqueValue(inputs_.visibleGuides));
    }
    bool moved = false;
    for (std::size_t i = 0; shown && i < placed->selections.size(); ++i) {
        KECanvasOverlayPlacedParts::Selection& selection = placed->selections[i];
        const auto found = inputs_.selectedLayerFrames.find(inputs_.selectedLayerModels[i]->identifier());
        const KERect r = KECanvasOverlay::integralImage(
            t, found == inputs_.selectedLayerFrames.end() ? KERect{} : found->second);
        // Both images are whole points, and the views stand out of them by whole points: each edge of a
        // view moves as far as the image's, to where a mount would put it.
        const auto reshaped = [&](const QRect& view) {
            const int left = static_cast<int>(r.origin.x - selection.image.origin.x);
            const int top = static_cast<int>(r.origin.y - selection.image.origin.y);
            const int right = static_cast<int>(r.origin.x + r.size.width - selection.image.origin.x -
                                               selection.image.size.width);
            const int bottom = static_cast<int>(r.origin.y + r.size.height - selection.image.origin.y -
                                                selection.image.size.height);
            return view.adjusted(left, top, right, bottom);
        };
        if (selection.line) {
            QWidget* line = selection.line->isMounted() ? selection.line->viewContext().view : nullptr;
            if (line == nullptr) {
                shown = false;
                break;
            }
            line->setGeometry(reshaped(line->geometry()));
        }
        if (selection.handles) {
            QWidget* handles = selection.handles->mountedView();
            shown = handles != nullptr && selection.handles->placeMountedView(
                                              reshaped(handles->geometry()),
                                              found == inputs_.selectedLayerFrames.end()
                                                  ? std::nullopt
                                                  : std::optional<KERect>(mappedRect(t, found->second)));
        }
        moved = moved || !(r == selection.image);
        selection.image = r;
    }
    // Every build shows the magnification readout again.
    shown = shown && placed->readout && placed->readout->showMountedLabelAgain();
    if (!shown) {
        // Something was not mounted: a build puts everything where it belongs.
        placed_.reset();
        return false;
    }
    if (moved && controls_) {
        controls_->updateInteractiveMask();
    }
    shownInputs_ = inputs_;
    return true;
}

void KECanvasOverlayHostView::resizeEvent(QResizeEvent* event) {
    KEBasicComponentHostView::resizeEvent(event);
    assign(inputs_.viewSize, KESize{static_cast<double>(width()), static_cast<double>(height())});
}

void KECanvasOverlayHostView::updateOutputsFromLayout(QWComponentLayout&, const QWMountedComponents&) {
    if (controls_) {
        controls_->updateInteractiveMask();
    }
}

// ======== Controls sheet

KECanvasOverlayControlsSheet::KECanvasOverlayControlsSheet(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    updateInteractiveMask();
}

void KECanvasOverlayControlsSheet::updateInteractiveMask() {
    QRegion region;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isHidden() || child->testAttribute(Qt::WA_TransparentForMouseEvents)) {
            continue;
        }
        region += child->mask().isEmpty() ? child->geometry() : child->mask().translated(child->pos());
    }
    // An empty mask would be no mask at all: with nothing to press the sheet lets everything through.
    setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty()) {
        clearMask();
    } else {
        setMask(region);
    }
}
