#include "Canvas/KECanvasView.h"

#include "Canvas/Components/KECanvasComponent.h"
#include "Canvas/KECanvasContentHostView.h"
#include "Canvas/KECanvasComponentStyle.h"
#include "Canvas/KECanvasMagnification.h"
#include "Canvas/KECanvasRenderComponent.h"
#include "Canvas/KECanvasStateConnectionRouting.h"
#include "Graph/KEGraphProps.h"
#include "Model/KECanvasStateModel.h"
#include "Model/KECanvasStateTreeNode.h"
#include "Model/KEEditorFocus.h"
#include "SharedViews/KETextCommand.h"
#include "Values/KEValueStepping.h"

#include "Viewforge/renderer.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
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

const QColor kCanvasSelectionColor(0x1e, 0x88, 0xe5);
const QColor kCanvasGuideColor(0xff, 0x2d, 0x8a);

} // namespace

// ======== The overlay: the frames of the selected layers and the guides, over the visible area

class KECanvasOverlayView final : public QWidget {
  public:
    explicit KECanvasOverlayView(KECanvasView& view) : QWidget(&view), view_(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        KECanvasController* canvas = view_.controller();
        if (!canvas) {
            return;
        }
        QPainter painter(this);
        painter.translate(-QPointF(pos()));
        painter.setClipRect(geometry());
        paintStateFurniture(painter, *canvas);
        const QTransform transform = view_.transformFromContent();
        // A guide is a line across the whole overlay, through its coordinate on the selected screen; only
        // guides of type 0 are drawn.
        if (transform.isInvertible()) {
            const QRectF shown = geometry();
            painter.setPen(QPen(kCanvasGuideColor, 1.0));
            for (const KECanvasGuideModel& guide : canvas->visibleGuides()) {
                if (guide.type() != 0) {
                    continue;
                }
                if (guide.axis() == KECanvasGuideAxis::Horizontal) {
                    const double x = transform.map(QPointF(guide.coordinate(), 0.0)).x();
                    painter.drawLine(QPointF(x, shown.top()), QPointF(x, shown.bottom()));
                } else {
                    const double y = transform.map(QPointF(0.0, guide.coordinate())).y();
                    painter.drawLine(QPointF(shown.left(), y), QPointF(shown.right(), y));
                }
            }
        }
        for (const KELayerHandlesView* handles : view_.handlesViews()) {
            const QColor border =
                handles->hideHandles() ? QColor(0x1e, 0x88, 0xe5, 110) : kCanvasSelectionColor;
            painter.setPen(QPen(border, 2.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(canvasViewQRect(handles->bounds()).adjusted(-1.0, -1.0, 1.0, 1.0));
        }
    }

  private:
    // The lines between the states' screens and each screen's title centred under it; only when every
    // state has a screen.
    void paintStateFurniture(QPainter& painter, KECanvasController& canvas) {
        const double scale = view_.magnification_;
        const std::vector<KECanvasStateModelRef> states = canvas.stateModels();
        std::map<std::uint64_t, KERect> frames;
        for (const auto& [state, frame] : view_.canvasStateFrames()) {
            frames[state] = canvasViewKERect(frame);
        }
        if (frames.size() != states.size()) {
            return;
        }
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (const KECanvasStateTreeNodeRef tree = KECanvasStateTreeNode::buildTreeFromStates(states)) {
            const QColor line = KECanvasThemeQColor(KECanvasThemeColor::OverlayStateConnectionLine);
            for (const KECanvasStateConnection& connection :
                 KECanvasStateConnectionRouting::makeStateConnectionsWithTreeNode(*tree, frames, scale)) {
                if (connection.points.size() < 2) {
                    continue;
                }
                QPainterPath path(QPointF(connection.points[0].x, connection.points[0].y));
                for (std::size_t i = 1; i < connection.points.size(); ++i) {
                    path.lineTo(connection.points[i].x, connection.points[i].y);
                }
                painter.strokePath(path, QPen(line, connection.lineWidth));
            }
        }
        const KECanvasComponentStyleRef& style = view_.style_;
        if (style && style->shouldDisplayTitles()) {
            const double gap = KECanvasComponentStyle::overlayComponentPadding();
            for (const KECanvasStateModelRef& state : states) {
                const KERect frame = frames.at(state->identifier());
                QFont font = painter.font();
                font.setPixelSize(13);
                painter.setFont(font);
                const QString name = QString::fromStdString(state->name());
                const QFontMetricsF metrics(font);
                const double width = std::min(metrics.horizontalAdvance(name), frame.size.width);
                const QRectF text(frame.origin.x + (frame.size.width - width) / 2.0,
                                  frame.origin.y + frame.size.height + gap, width, metrics.height());
                const QColor background = KECanvasThemeQColor(style->backgroundColorForState(*state));
                if (background.alpha() > 0) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(background);
                    painter.drawRoundedRect(text.adjusted(-6.0, -2.0, 6.0, 2.0), 4.0, 4.0);
                }
                painter.setPen(KECanvasThemeQColor(style->foregroundColorForState(*state)));
                painter.drawText(text, Qt::AlignCenter,
                                 metrics.elidedText(name, Qt::ElideRight, frame.size.width));
            }
        }
        painter.restore();
    }

    KECanvasView& view_;
};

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
    scrollView_->setWidget(contentHost_);
    scrollView_->viewport()->installEventFilter(this);
    connect(scrollView_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutOverlay(); });
    connect(scrollView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutOverlay(); });
    overlay_ = new KECanvasOverlayView(*this);
    // Presses on the pane outside every screen clear the selection.
    contentHost_->installEventFilter(this);
    reloadStates();
}

KECanvasView::~KECanvasView() {
    for (KELayerHandlesView* handles : handles_) {
        handles->setDelegate(nullptr);
    }
}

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
    const QPointF middle((h->value() + visible.width() / 2.0) / magnification_,
                         (v->value() + visible.height() / 2.0) / magnification_);
    magnification_ = clamped;
    layoutStates();
    h->setValue(static_cast<int>(std::lround(middle.x() * clamped - visible.width() / 2.0)));
    v->setValue(static_cast<int>(std::lround(middle.y() * clamped - visible.height() / 2.0)));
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
    for (KELayerHandlesView* handles : handles_) {
        if (handles->layer() == layer) {
            return handles;
        }
    }
    return nullptr;
}

void KECanvasView::invalidateOverlay() {
    // The selected state's rim follows the focus at the pane's next layout pass.
    pushContentInputs(false);
    layoutOverlay();
}

void KECanvasView::layoutOverlay() {
    overlay_->setGeometry(scrollView_->viewport()->geometry());
    overlay_->raise();
    std::vector<KELayerHandlesView*> kept;
    if (canvas_) {
        const QTransform transform = transformFromContent();
        const auto& frames = canvas_->selectedLayerFrames();
        const bool several = canvas_->selectedLayerModels().size() > 1;
        for (const KECanvasLayerModelRef& model : canvas_->selectedLayerModels()) {
            const auto frame = frames.find(model->identifier());
            if (frame == frames.end()) {
                continue;
            }
            KELayerHandlesView* handles = handlesViewForLayer(model->identifier());
            if (!handles) {
                handles = new KELayerHandlesView(model->identifier(), this);
                handles->setDelegate(this);
                handles->show();
            }
            const bool hide = several || canvas_->currentTool() != nullptr;
            handles->setHideHandles(hide);
            handles->setWidthSizable(model->sizeProperty() != nullptr && !hide);
            handles->setHeightSizable(model->sizeProperty() != nullptr && !hide);
            handles->setBounds(canvasViewKERect(transform.mapRect(canvasViewQRect(frame->second))));
            handles->raise();
            kept.push_back(handles);
        }
    }
    for (KELayerHandlesView* handles : handles_) {
        if (std::find(kept.begin(), kept.end(), handles) == kept.end()) {
            // A handle being dragged keeps its view until the release.
            if (handles->gesture() != KELayerHandleGesture::None) {
                kept.push_back(handles);
                continue;
            }
            handles->setDelegate(nullptr);
            handles->deleteLater();
            handles->hide();
        }
    }
    handles_ = std::move(kept);
    overlay_->update();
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

void KECanvasView::handlesViewResize(KELayerHandlesView& view, KERect rect, KERect aspectRatioRect,
                                     bool keepAspectRatio, KECanvasGestureState state) {
    if (canvas_) {
        canvas_->resizedLayer(view.layer(), screenRectFromView(rect), state, keepAspectRatio,
                              screenRectFromView(aspectRatioRect));
    }
}

void KECanvasView::handlesViewScale(KELayerHandlesView& view, double scale, KECanvasGestureState state) {
    if (canvas_) {
        canvas_->scaledLayer(view.layer(), scale, state);
    }
}

void KECanvasView::handlesViewRotate(KELayerHandlesView& view, double rotation, KECanvasGestureState state) {
    if (canvas_) {
        canvas_->rotatedLayer(view.layer(), rotation, state);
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
    if (watched == scrollView_->viewport() && event->type() == QEvent::Resize) {
        layoutOverlay();
    }
    // A press a screen leaves unaccepted reaches the pane too: only one outside every screen is empty.
    if (watched == contentHost_ && event->type() == QEvent::MouseButtonPress && canvas_ &&
        !contentHost_->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        canvas_->mouseDownInEmptyArea();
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
