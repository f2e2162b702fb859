#include "Canvas/KECanvasView.h"

#include "Canvas/Components/KECanvasComponent.h"
#include "Canvas/KECanvasContentHostView.h"
#include "Canvas/KECanvasOverlayHostView.h"
#include "LayerHierarchy/KELayoutQuery.h"
#include "Canvas/KECanvasComponentStyle.h"
#include "Canvas/KECanvasMagnification.h"
#include "Canvas/KECanvasRenderComponent.h"
#include "Canvas/KECanvasStateConnectionRouting.h"
#include "GraphCore/KEGraphProps.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KECanvasStateTreeNode.h"
#include "Model/KEEditorFocus.h"
#include "SharedViews/KETextCommand.h"
#include "Values/KEValueStepping.h"

#include "Viewforge/renderer.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

// ======== Opacity digits

double KECanvasOpacityFormatter::appendCharacterAndFormatAsOpacity(char character) {
    if (!characterIsValidDigit(character)) {
        return 1.0;
    }
    if (digits_.size() >= 2) {
        digits_.clear();
    }
    digits_.push_back(character);
    const int value = std::stoi(digits_);
    if (digits_.size() == 1) {
        return value == 0 ? 1.0 : value / 10.0;
    }
    return value / 100.0;
}

namespace KECanvasViewLayout {

double rightPaddingForPortStackWidth(double portStackWidth, double scale) {
    return KECanvasContentLayout::rightPaddingForPortStackWidth(portStackWidth, scale);
}

} // namespace KECanvasViewLayout

namespace {

QRectF canvasViewQRect(const KERect& rect) {
    return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

KERect canvasViewKERect(const QRectF& rect) {
    return {{rect.x(), rect.y()}, {rect.width(), rect.height()}};
}


} // namespace

// ======== The canvas view

KECanvasView::KECanvasView(KECanvasController& canvas, QWidget* parent) : QWidget(parent), canvas_(&canvas) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    scrollView_ = new QScrollArea(this);
    scrollView_->setFrameShape(QFrame::NoFrame);
    // A pane smaller than the visible area sits in its middle.
    scrollView_->setAlignment(Qt::AlignCenter);
    scrollView_->setWidgetResizable(false);
    contentHost_ = new KECanvasContentHostView(&canvas);
    contentHost_->setDelegate(this);
    // The pane scrolls past each of its edges by the inset: it sits inside a margin of its own.
    insetHolder_ = new QWidget;
    contentHost_->setParent(insetHolder_);
    contentHost_->move(static_cast<int>(KECanvasViewLayout::kContentInset),
                       static_cast<int>(KECanvasViewLayout::kContentInset));
    scrollView_->setWidget(insetHolder_);
    scrollView_->viewport()->installEventFilter(this);
    connect(scrollView_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutOverlay(); });
    connect(scrollView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutOverlay(); });
    overlay_ = new KECanvasOverlayHostView(this);
    overlay_->setPortValuesManager(canvas.portValuesManager());
    // The value editors on the canvas read typed text (numbers, arithmetic) with the surface's formatter.
    overlay_->setValueFormatter(canvas.componentValueFormatter());
    contentHost_->setValueFormatter(canvas.componentValueFormatter());
    controls_ = new KECanvasOverlayControlsSheet(this);
    overlay_->setControlsSheet(controls_);
    // Tab among the port values shown on the canvas walks the overlay's layout (its combiner stack).
    canvas.setPortValuesLayoutProvider([overlay = QPointer<KECanvasOverlayHostView>(overlay_)] {
        return overlay ? &overlay->currentLayout() : nullptr;
    });
    // Presses on the pane outside every screen clear the selection.
    contentHost_->installEventFilter(this);
    reloadStates();
}

KECanvasView::~KECanvasView() = default;

void KECanvasView::setMagnification(double magnification) {
    const double clamped =
        std::clamp(std::isfinite(magnification) ? magnification : 1.0,
                   KECanvasViewLayout::kMinimumMagnification, KECanvasViewLayout::kMaximumMagnification);
    if (clamped == magnification_) {
        return;
    }
    // The content point in the middle of the visible area stays there.
    QScrollBar* h = scrollView_->horizontalScrollBar();
    QScrollBar* v = scrollView_->verticalScrollBar();
    const QSize visible = scrollView_->viewport()->size();
    const double inset = KECanvasViewLayout::kContentInset;
    const QPointF middle((h->value() + visible.width() / 2.0 - inset) / magnification_,
                         (v->value() + visible.height() / 2.0 - inset) / magnification_);
    magnification_ = clamped;
    layoutStates();
    h->setValue(static_cast<int>(std::lround(middle.x() * clamped + inset - visible.width() / 2.0)));
    v->setValue(static_cast<int>(std::lround(middle.y() * clamped + inset - visible.height() / 2.0)));
    layoutOverlay();
}

void KECanvasView::zoomIn() {
    setMagnification(KECanvasMagnification::constrainMagnificationLevel(
        magnification_ * 2.0, KECanvasViewLayout::kMinimumMagnification,
        KECanvasViewLayout::kMaximumMagnification));
}

void KECanvasView::zoomOut() {
    setMagnification(KECanvasMagnification::constrainMagnificationLevel(
        magnification_ * 0.5, KECanvasViewLayout::kMinimumMagnification,
        KECanvasViewLayout::kMaximumMagnification));
}

void KECanvasView::zoom100() {
    setMagnification(1.0);
}

void KECanvasView::reloadStates() {
    layoutStates();
}

void KECanvasView::pushContentInputs(bool now) {
    if (!canvas_) {
        return;
    }
    const KEEditorFocusRef& focus = canvas_->currentFocus();
    const KEPatchModelRef& root = canvas_->canvasRoot();
    // A new style only when what it is made of changed: an equal style of another identity rebuilds.
    if (!style_ || style_->editorFocus() != focus || style_->root() != root || style_->scale() != magnification_) {
        style_ = KECanvasComponentStyle::initWithFocus(focus, root, magnification_);
    }
    const std::vector<KECanvasStateModelRef> states = canvas_->stateModels();
    KECanvasStateTreeNodeRef tree = KECanvasStateTreeNode::buildTreeFromStates(states);
    const KECanvasStateTreeNodeRef& held = contentHost_->rootCanvasStateNode();
    // The states are rebuilt from the root on every call: an equal tree keeps the held one.
    if (held && tree && held->isEqualToTreeNode(*tree)) {
        tree = held;
    }
    const KECanvasScreen screen = canvas_->canvasScreen();
    contentHost_->setRootCanvasStateNode(std::move(tree));
    contentHost_->setFocus(focus);
    contentHost_->setStyle(style_);
    contentHost_->setProps(canvas_->props());
    contentHost_->setScreenSize({screen.width, screen.height});
    contentHost_->setScale(magnification_);
    // Mounting makes screens, which tell the canvas, which may ask again: no update inside an update.
    if (now && !updatingContent_) {
        updatingContent_ = true;
        contentHost_->forceComponentUpdateIfNeeded();
        updatingContent_ = false;
    }
}

void KECanvasView::layoutStates() {
    pushContentInputs(true);
}

void KECanvasView::getSizeRange(kelvo::quiltwork::QWSizeRange& sizeRange, kelvo::quiltwork::QWSize& parentSize,
                                KEBasicComponentHostView&) {
    // The pane is as large as its tree; the scroll view centres a smaller one.
    sizeRange = kelvo::quiltwork::QWSizeRange::unconstrained();
    parentSize = kelvo::quiltwork::kQWComponentParentSizeUndefined;
}

void KECanvasView::componentHostViewDidUpdate(KEBasicComponentHostView& hostView) {
    if (&hostView != contentHost_) {
        return;
    }
    rendererFrames_.clear();
    for (const auto& [state, frame] : contentHost_->rendererFrames()) {
        rendererFrames_[state] = QRectF(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    }
    layoutOverlay();
}

void KECanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scrollView_->setGeometry(rect());
    layoutOverlay();
}

std::map<std::uint64_t, QRectF> KECanvasView::canvasStateFrames() const {
    std::map<std::uint64_t, QRectF> frames;
    const QPointF offset = contentHost_->mapTo(this, QPointF(0.0, 0.0));
    for (const auto& [state, frame] : rendererFrames_) {
        frames[state] = frame.translated(offset);
    }
    return frames;
}

KECanvasRenderComponent* KECanvasView::screenForState(std::uint64_t state) const {
    const auto& screens = contentHost_->legacyStateControllers();
    const auto found = screens.find(state);
    return found == screens.end() ? nullptr : found->second;
}

std::vector<std::uint64_t> KECanvasView::visibleStates() const {
    std::vector<std::uint64_t> visible;
    const QRectF shown = QRectF(scrollView_->viewport()->geometry());
    for (const auto& [state, frame] : canvasStateFrames()) {
        if (frame.intersects(shown)) {
            visible.push_back(state);
        }
    }
    return visible;
}

QTransform KECanvasView::transformFromContent() const {
    if (!canvas_) {
        return QTransform(0, 0, 0, 0, 0, 0);
    }
    const auto frames = canvasStateFrames();
    const auto found = frames.find(canvas_->selectedStateId());
    if (found == frames.end()) {
        return QTransform(0, 0, 0, 0, 0, 0);
    }
    return QTransform(magnification_, 0.0, 0.0, magnification_, found->second.x(), found->second.y());
}

KELayerHandlesView* KECanvasView::handlesViewForLayer(std::uint64_t layer) const {
    for (KELayerHandlesView* handles : handlesViews()) {
        if (handles->layer() == layer) {
            return handles;
        }
    }
    return nullptr;
}

std::vector<KELayerHandlesView*> KECanvasView::handlesViews() const {
    std::vector<KELayerHandlesView*> views;
    KELayoutQuery(overlay_->currentLayout(), KELayoutQueryDirection::Forward,
                  [&](const kelvo::quiltwork::QWComponentLayout& child, kelvo::quiltwork::QWRect) {
                      if (dynamic_cast<const KECanvasHandlesComponent*>(child.component().get())) {
                          if (auto* view = dynamic_cast<KELayerHandlesView*>(child.component()->viewContext().view)) {
                              views.push_back(view);
                          }
                          return KELayoutQueryAnswer::Skip;
                      }
                      return KELayoutQueryAnswer::Enter;
                  });
    return views;
}

void KECanvasView::invalidateOverlay() {
    // The selected state's rim follows the focus at the pane's next layout pass.
    pushContentInputs(false);
    layoutOverlay();
}

void KECanvasView::layoutOverlay() {
    overlay_->setGeometry(scrollView_->viewport()->geometry());
    controls_->setGeometry(overlay_->geometry());
    // The overlay and its controls stay above the pane. A raise repaints the whole overlay even when it
    // changes nothing, so only restack when a sibling came above them.
    const QObjectList& siblings = children();
    const auto count = siblings.size();
    if (count < 2 || siblings[count - 2] != overlay_ || siblings[count - 1] != controls_) {
        overlay_->raise();
        controls_->raise();
    }
    if (canvas_) {
        // The overlay's coordinates are the canvas view's less the overlay's place.
        const QPointF at = overlay_->pos();
        const QTransform toOverlay = transformFromContent() * QTransform::fromTranslate(-at.x(), -at.y());
        std::map<std::uint64_t, KERect> stateFrames;
        for (const auto& [state, frame] : canvasStateFrames()) {
            stateFrames[state] = canvasViewKERect(frame.translated(-at));
        }
        const std::vector<KECanvasStateModelRef> states = canvas_->stateModels();
        overlay_->setRoot(canvas_->canvasRoot());
        overlay_->setProps(canvas_->props());
        overlay_->setStates(states);
        overlay_->setRootCanvasStateNode(contentHost_->rootCanvasStateNode());
        overlay_->setSelectedLayerModels(canvas_->selectedLayerModels());
        overlay_->setManipulatingLayerId(canvas_->manipulatedLayerModelIdentifier());
        overlay_->setDragSelectionRect(canvas_->dragSelectionRect());
        overlay_->setScale(magnification_);
        overlay_->setDraggingPatches(canvas_->dragMoving());
        if (!overlay_->inputs().visibleGuides || *overlay_->inputs().visibleGuides != canvas_->visibleGuides()) {
            overlay_->setVisibleGuides(std::make_shared<const std::vector<KECanvasGuideModel>>(canvas_->visibleGuides()));
        }
        overlay_->setSelectedLayerFrames(canvas_->selectedLayerFrames());
        overlay_->setFocusedParentLayerFrame(canvas_->focusedParentLayerFrame());
        overlay_->setCanvasStateFrames(std::move(stateFrames));
        overlay_->setStyle(style_);
        overlay_->setCurrentTool(canvas_->currentTool());
        overlay_->setTransformFromContent(toOverlay);
        overlay_->forceComponentUpdateIfNeeded();
    }
    invalidateOffscreenRenderers();
}

void KECanvasView::invalidateOffscreenRenderers() {
    if (!canvas_ || !canvas_->renderersRunOnTheirOwn()) {
        return;
    }
    const std::vector<std::uint64_t> visible = visibleStates();
    for (const auto& [state, frame] : rendererFrames_) {
        kelvo::viewforge::KRRenderer* renderer = canvas_->rendererForState(state);
        if (!renderer) {
            continue;
        }
        const bool shown = std::find(visible.begin(), visible.end(), state) != visible.end();
        if (shown && !renderer->isRunning()) {
            renderer->startRunning();
        } else if (!shown && renderer->isRunning()) {
            renderer->stopRunning();
        }
    }
}

KERect KECanvasView::screenRectFromView(const KERect& rect) const {
    const QTransform transform = transformFromContent();
    if (!transform.isInvertible()) {
        return {};
    }
    return canvasViewKERect(transform.inverted().mapRect(canvasViewQRect(rect)));
}

std::optional<KEPoint> KECanvasView::handleDragStep(std::uint64_t layer, KECanvasGestureState state) {
    // The frame line dims as the handles view's own border does, from the first step of a drag on one of
    // its handles to its last (a step that comes from no view dims by its state).
    const KELayerHandlesView* handles = handlesViewForLayer(layer);
    const bool dimmed = handles
                            ? handles->borderDimmed()
                            : state == KECanvasGestureState::Began || state == KECanvasGestureState::Changed;
    const std::uint64_t dragged = dimmed ? layer : 0;
    if (dragged != handleDragLayer_) {
        handleDragLayer_ = dragged;
        overlay_->setHandleDragLayer(dragged);
        overlay_->forceComponentUpdateIfNeeded();
        handles = handlesViewForLayer(layer);
    }
    const QTransform transform = transformFromContent();
    if (!handles || !transform.isInvertible()) {
        return std::nullopt;
    }
    // The handles view's parent stands where the overlay does.
    const QPointF pointer =
        transform.inverted().map(QPointF(handles->pointer().x, handles->pointer().y) + overlay_->pos());
    return KEPoint{pointer.x(), pointer.y()};
}

void KECanvasView::resizedLayer(std::uint64_t layer, KERect rect, KERect aspectRatioRect, bool keepAspectRatio,
                                KECanvasGestureState state) {
    if (canvas_) {
        const std::optional<KEPoint> pointer = handleDragStep(layer, state);
        const QPointF at = overlay_->pos();
        const auto toView = [at](KERect r) { return KERect{{r.origin.x + at.x(), r.origin.y + at.y()}, r.size}; };
        canvas_->resizedLayer(layer, screenRectFromView(toView(rect)), state, keepAspectRatio,
                              screenRectFromView(toView(aspectRatioRect)), pointer);
    }
}

void KECanvasView::scaledLayer(std::uint64_t layer, double scale, KECanvasGestureState state) {
    if (canvas_) {
        handleDragStep(layer, state);
        canvas_->scaledLayer(layer, scale, state);
    }
}

void KECanvasView::rotatedLayer(std::uint64_t layer, double rotation, KECanvasGestureState state) {
    if (canvas_) {
        const std::optional<KEPoint> pointer = handleDragStep(layer, state);
        canvas_->rotatedLayer(layer, rotation, state, pointer);
    }
}

void KECanvasView::canvasAddState() {
    if (canvas_) {
        canvas_->canvasAddState(QApplication::keyboardModifiers().testFlag(Qt::AltModifier));
    }
}

void KECanvasView::selectCanvasState(std::uint64_t state) {
    if (canvas_) {
        canvas_->selectCanvasState(state);
    }
}

void KECanvasView::beginRenamingState(std::uint64_t state) {
    if (canvas_) {
        canvas_->beginRenamingState(state);
    }
}

void KECanvasView::changedNameForState(const std::string& name, std::uint64_t state, const KEPatchModelRef& switchModel) {
    if (canvas_) {
        canvas_->changedNameForState(name, state, switchModel);
    }
}

void KECanvasView::shouldEndRenamingState() {
    if (canvas_) {
        canvas_->endRenamingState();
    }
}

bool KECanvasView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollView_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            // Pinch-like zoom: not snapped to powers of two.
            const double steps = wheel->angleDelta().y() / 120.0;
            setMagnification(magnification_ * std::pow(1.25, steps));
            return true;
        }
    }
    if (watched == scrollView_->viewport() && event->type() == QEvent::NativeGesture) {
        // A pinch on a touchpad: a live magnification, during which the zoom readout stays shown.
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            overlay_->setInScaleGesture(true);
            overlay_->forceComponentUpdateIfNeeded();
            return true;
        case Qt::ZoomNativeGesture:
            setMagnification(magnification_ * (1.0 + gesture->value()));
            return true;
        case Qt::EndNativeGesture:
            overlay_->setInScaleGesture(false);
            overlay_->forceComponentUpdateIfNeeded();
            return true;
        default:
            break;
        }
    }
    if (watched == scrollView_->viewport() && event->type() == QEvent::Resize) {
        layoutOverlay();
    }
    if (watched == contentHost_ && event->type() == QEvent::Resize) {
        const int inset = static_cast<int>(KECanvasViewLayout::kContentInset);
        insetHolder_->resize(contentHost_->size() + QSize(2 * inset, 2 * inset));
    }
    // A press a screen leaves unaccepted reaches the pane, then the scroll view: only one outside every
    // screen is empty, and one beside the pane (a pane smaller than the view, or its margin) is too.
    if ((watched == contentHost_ || watched == scrollView_->viewport()) &&
        event->type() == QEvent::MouseButtonPress && canvas_) {
        const QPointF at = contentHost_->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition());
        const bool onPane = QRectF(contentHost_->rect()).contains(at);
        const bool onScreen = std::any_of(rendererFrames_.begin(), rendererFrames_.end(),
                                          [at](const auto& entry) { return entry.second.contains(at); });
        if (watched == contentHost_ ? !onScreen : !onPane) {
            canvas_->mouseDownInEmptyArea();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool KECanvasView::handleKeyPress(QKeyEvent* event) {
    if (!canvas_) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers.testFlag(Qt::ControlModifier)) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomIn();
            return true;
        case Qt::Key_Minus:
            zoomOut();
            return true;
        case Qt::Key_0:
            zoom100();
            return true;
        default:
            return false;
        }
    }
    if (event->key() == Qt::Key_Escape) {
        canvas_->shouldSwitchToTool(nullptr);
        return true;
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        canvas_->canvasDeleteCurrentPatch();
        return true;
    }
    const QString text = event->text();
    if (text.size() == 1 && (modifiers & ~Qt::ShiftModifier) == 0) {
        const char character = text.at(0).toLatin1();
        if (KECanvasOpacityFormatter::characterIsValidDigit(character)) {
            canvas_->updateSelectionWithOpacity(
                opacityFormatter_.appendCharacterAndFormatAsOpacity(character));
            return true;
        }
    }
    opacityFormatter_.reset();
    if (const std::optional<KETextCommand> command = KETextCommandFromKeyEvent(*event)) {
        const KEScrubSize size = sizeFromCommand(*command, true);
        if (size == KEScrubSize::None) {
            return false;
        }
        const KEScrubPoint step = scrubPoint(size, directionFromCommand(*command, true), nullptr, {});
        // The commands' up is up on screen: a negative y on the flipped canvas.
        canvas_->moveCurrentPatchByAmount({step.x, -step.y});
        return true;
    }
    return false;
}
