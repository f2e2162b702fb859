#include "Canvas/Views/KELayerHandlesView.h"

#include "SharedViews/KEColors.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <utility>

namespace KELayerHandles {

KEPoint directionForHandle(int index) {
    static constexpr std::array<KEPoint, kHandleCount> directions{{
        {-1.0, -1.0},
        {0.0, -1.0},
        {1.0, -1.0},
        {-1.0, 0.0},
        {1.0, 0.0},
        {-1.0, 1.0},
        {0.0, 1.0},
        {1.0, 1.0},
    }};
    return index >= 0 && index < kHandleCount ? directions[static_cast<std::size_t>(index)] : KEPoint{};
}

bool handleAllowed(int index, bool widthSizable, bool heightSizable) {
    if (widthSizable && heightSizable) {
        return index >= 0 && index < kHandleCount;
    }
    if (widthSizable && (index == 3 || index == 4)) {
        return true;
    }
    return heightSizable && (index == 1 || index == 6);
}

bool borderDimmed(bool hideHandles, std::uint64_t showOnlyHandle) {
    return hideHandles || showOnlyHandle != kAllHandles;
}

QColor borderColor(bool dimmed) {
    return (dimmed ? KEColors::oveCanvasLayerInactiveBorderColor() : KEColors::oveCanvasLayerBorderColor())
        .qColor();
}

KERect handleFrame(int index, const KERect& bounds) {
    const KEPoint d = directionForHandle(index);
    const double half = kHandleSize / 2.0;
    return {{bounds.origin.x + (d.x + 1.0) / 2.0 * bounds.size.width - half,
             bounds.origin.y + (d.y + 1.0) / 2.0 * bounds.size.height - half},
            {kHandleSize, kHandleSize}};
}

namespace {

// One axis of a resize: the edge the direction names follows the drag.
void resizeAxis(double direction, double delta, double& origin, double& length) {
    if (direction < 0.0) {
        origin += delta;
        length -= delta;
    } else if (direction > 0.0) {
        length += delta;
    }
    if (length < 0.0) {
        origin += length;
        length = -length;
    }
}

} // namespace

KERect resizedFrame(const KERect& initialFrame, KEPoint direction, KEPoint initial, KEPoint current) {
    KERect frame = initialFrame;
    resizeAxis(direction.x, current.x - initial.x, frame.origin.x, frame.size.width);
    resizeAxis(direction.y, current.y - initial.y, frame.origin.y, frame.size.height);
    return frame;
}

KERect aspectRatioFrame(const KERect& initialFrame, KEPoint direction, KEPoint initial, KEPoint current) {
    const KERect free = resizedFrame(initialFrame, direction, initial, current);
    const double w0 = initialFrame.size.width;
    const double h0 = initialFrame.size.height;
    if (w0 <= 0.0 || h0 <= 0.0) {
        return free;
    }
    double factor = 1.0;
    if (direction.x != 0.0 && direction.y != 0.0) {
        factor = std::min(free.size.width / w0, free.size.height / h0);
    } else if (direction.x != 0.0) {
        factor = free.size.width / w0;
    } else {
        factor = free.size.height / h0;
    }
    const double w = w0 * factor;
    const double h = h0 * factor;
    KERect frame{{0.0, 0.0}, {w, h}};
    // The edge opposite the handle stays; an axis the handle does not pull keeps its middle.
    const auto place = [](double dir, double origin, double length, double newLength) {
        if (dir < 0.0) {
            return origin + length - newLength;
        }
        if (dir > 0.0) {
            return origin;
        }
        return origin + (length - newLength) / 2.0;
    };
    // A pulled axis keeps the edge of the free frame that the handle did not move.
    frame.origin.x = direction.x != 0.0 ? place(direction.x, free.origin.x, free.size.width, w)
                                        : place(0.0, initialFrame.origin.x, w0, w);
    frame.origin.y = direction.y != 0.0 ? place(direction.y, free.origin.y, free.size.height, h)
                                        : place(0.0, initialFrame.origin.y, h0, h);
    return frame;
}

double currentScale(KEPoint center, KEPoint initial, KEPoint current) {
    const double ix = initial.x - center.x;
    const double iy = initial.y - center.y;
    const std::optional<double> rx =
        ix != 0.0 ? std::optional<double>((current.x - center.x) / ix) : std::nullopt;
    const std::optional<double> ry =
        iy != 0.0 ? std::optional<double>((current.y - center.y) / iy) : std::nullopt;
    if (rx && ry) {
        return std::abs(*ry) < std::abs(*rx) ? *ry : *rx;
    }
    if (rx) {
        return *rx;
    }
    return ry ? *ry : 1.0;
}

double currentRotation(KEPoint center, KEPoint initial, KEPoint current) {
    const double from = std::atan2(initial.y - center.y, initial.x - center.x);
    const double to = std::atan2(current.y - center.y, current.x - center.x);
    return (to - from) * 180.0 / std::numbers::pi;
}

KELayerHandleGesture gestureForModifiers(Qt::KeyboardModifiers modifiers) {
    // Control stands for the Command key on this platform.
    if (modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier)) {
        return KELayerHandleGesture::Rotate;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        return KELayerHandleGesture::Scale;
    }
    return KELayerHandleGesture::Resize;
}

std::string cursorNameForHandle(int index, Qt::KeyboardModifiers modifiers) {
    static constexpr std::array<int, kHandleCount> resize{3, 2, 1, 0, 0, 1, 2, 3};
    static constexpr std::array<int, kHandleCount> rotate{3, 2, 1, 4, 0, 5, 6, 7};
    if (index < 0 || index >= kHandleCount) {
        return {};
    }
    const auto i = static_cast<std::size_t>(index);
    return gestureForModifiers(modifiers) == KELayerHandleGesture::Rotate
               ? "Rotate" + std::to_string(rotate[i])
               : "Resize" + std::to_string(resize[i]);
}

namespace {

constexpr int kCursorSide = 24;

// An arrowhead at `tip` pointing along `angle` (degrees, clockwise on screen from the right).
QPolygonF layerHandleArrowhead(QPointF tip, double angle) {
    const double a = angle * std::numbers::pi / 180.0;
    const QPointF along(std::cos(a), std::sin(a));
    const QPointF across(-along.y(), along.x());
    return QPolygonF({tip, tip - along * 5.0 + across * 3.5, tip - along * 5.0 - across * 3.5});
}

// A double arrow across the middle, turned `angle` degrees clockwise from horizontal.
void layerHandleDrawResize(QPainter& painter, double angle) {
    painter.rotate(angle);
    QPainterPath path;
    path.moveTo(-5.0, 0.0);
    path.lineTo(5.0, 0.0);
    path.addPolygon(layerHandleArrowhead({9.0, 0.0}, 0.0));
    path.addPolygon(layerHandleArrowhead({-9.0, 0.0}, 180.0));
    path.closeSubpath();
    painter.strokePath(path, QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(path, QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, Qt::black);
}

// An arc bulging away from the frame at `angle` degrees counterclockwise from the right edge, an arrowhead
// at each end along the arc.
void layerHandleDrawRotate(QPainter& painter, double angle) {
    painter.rotate(-angle);
    const QRectF circle(-13.0, -8.0, 16.0, 16.0); // its rightmost point 3 points right of the middle
    QPainterPath arc;
    arc.arcMoveTo(circle, 65.0);
    arc.arcTo(circle, 65.0, -130.0);
    // The path's angles count counterclockwise along the arc; the arrowheads point clockwise, out of it.
    QPainterPath heads;
    heads.addPolygon(layerHandleArrowhead(arc.pointAtPercent(0.0), -arc.angleAtPercent(0.0)));
    heads.addPolygon(layerHandleArrowhead(arc.pointAtPercent(1.0), 180.0 - arc.angleAtPercent(1.0)));
    heads.closeSubpath();
    for (const auto& [colour, width] :
         {std::pair{QColor(Qt::white), 3.0}, std::pair{QColor(Qt::black), 1.2}}) {
        painter.strokePath(arc, QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        painter.strokePath(heads, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.fillPath(heads, Qt::black);
}

} // namespace

QCursor cursorNamed(const std::string& name) {
    // Kept for the process: cursors outlive no application, so they are never destroyed.
    static auto* const drawn = new std::map<std::string, QCursor>;
    if (const auto found = drawn->find(name); found != drawn->end()) {
        return found->second;
    }
    const bool resize = name.starts_with("Resize") && name.size() == 7 && name[6] >= '0' && name[6] <= '3';
    const bool rotate = name.starts_with("Rotate") && name.size() == 7 && name[6] >= '0' && name[6] <= '7';
    if (!resize && !rotate) {
        return QCursor(Qt::ArrowCursor);
    }
    const int step = name[6] - '0';
    QPixmap image(kCursorSide, kCursorSide);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(kCursorSide / 2.0, kCursorSide / 2.0);
        if (resize) {
            // 0 horizontal, 1 rising to the right, 2 vertical, 3 falling to the right.
            layerHandleDrawResize(painter, -45.0 * step);
        } else {
            layerHandleDrawRotate(painter, 45.0 * step);
        }
    }
    return drawn->emplace(name, QCursor(image, kCursorSide / 2, kCursorSide / 2)).first->second;
}

} // namespace KELayerHandles

// ======== One handle

KELayerHandleView::KELayerHandleView(KELayerHandlesView& owner, int index)
    : QWidget(&owner), owner_(owner), index_(index) {
    resize(static_cast<int>(KELayerHandles::kHandleSize), static_cast<int>(KELayerHandles::kHandleSize));
    // The cursor follows the modifiers while the pointer rests over the handle.
    setMouseTracking(true);
    updateCursor({});
}

void KELayerHandleView::updateCursor(Qt::KeyboardModifiers modifiers) {
    std::string name = KELayerHandles::cursorNameForHandle(index_, modifiers);
    if (name != cursorName_) {
        cursorName_ = std::move(name);
        setCursor(KELayerHandles::cursorNamed(cursorName_));
    }
}

void KELayerHandleView::enterEvent(QEnterEvent* event) {
    updateCursor(QGuiApplication::keyboardModifiers());
    QWidget::enterEvent(event);
}

void KELayerHandleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KEColors::oveCanvasLayerBorderColor().qColor(), 1.0));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.0, 1.0, -1.0, -1.0), 2.0, 2.0);
}

void KELayerHandleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    owner_.handlePressed(index_, mapTo(owner_.parentWidget(), event->position()));
}

void KELayerHandleView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (event->buttons() == Qt::NoButton) {
        updateCursor(event->modifiers());
        return;
    }
    owner_.handleDragged(index_, mapTo(owner_.parentWidget(), event->position()), event->modifiers());
}

void KELayerHandleView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    owner_.handleReleased(index_, mapTo(owner_.parentWidget(), event->position()));
}

// ======== The handles

KELayerHandlesView::KELayerHandlesView(std::uint64_t layer, QWidget* parent)
    : QWidget(parent), layer_(layer) {
    for (int i = 0; i < KELayerHandles::kHandleCount; ++i) {
        handles_[static_cast<std::size_t>(i)] = new KELayerHandleView(*this, i);
    }
    relayout();
}

KELayerHandlesView::~KELayerHandlesView() {
    stopWatchingModifiers();
}

void KELayerHandlesView::setBounds(const KERect& bounds) {
    // A view mounted by a component may have been placed anew while its frame stayed the same.
    if (bounds == bounds_ && geometry() == outerRect()) {
        return;
    }
    bounds_ = bounds;
    relayout();
}

QRect KELayerHandlesView::outerRect() const {
    const double half = KELayerHandles::kHandleSize / 2.0;
    return QRect(static_cast<int>(std::floor(bounds_.origin.x - half)),
                 static_cast<int>(std::floor(bounds_.origin.y - half)),
                 static_cast<int>(std::ceil(bounds_.size.width + 2.0 * half)) + 1,
                 static_cast<int>(std::ceil(bounds_.size.height + 2.0 * half)) + 1);
}

void KELayerHandlesView::setHideHandles(bool hide) {
    if (hide != hideHandles_) {
        hideHandles_ = hide;
        relayout();
    }
}

void KELayerHandlesView::setWidthSizable(bool sizable) {
    if (sizable != widthSizable_) {
        widthSizable_ = sizable;
        relayout();
    }
}

void KELayerHandlesView::setHeightSizable(bool sizable) {
    if (sizable != heightSizable_) {
        heightSizable_ = sizable;
        relayout();
    }
}

void KELayerHandlesView::setShowOnlyHandle(std::uint64_t index) {
    if (index != showOnlyHandle_) {
        showOnlyHandle_ = index;
        relayout();
    }
}

bool KELayerHandlesView::handleVisible(int index) const {
    return !hideHandles_ && KELayerHandles::handleAllowed(index, widthSizable_, heightSizable_) &&
           (showOnlyHandle_ == KELayerHandles::kAllHandles ||
            showOnlyHandle_ == static_cast<std::uint64_t>(index));
}

void KELayerHandlesView::relayout() {
    const QRect outer = outerRect();
    setGeometry(outer);
    QRegion taken;
    for (int i = 0; i < KELayerHandles::kHandleCount; ++i) {
        KELayerHandleView* handle = handles_[static_cast<std::size_t>(i)];
        const bool visible = handleVisible(i);
        // A hidden handle is placed when it is shown: every change of what is shown lays them out again.
        if (visible) {
            const KERect frame = KELayerHandles::handleFrame(i, bounds_);
            handle->move(static_cast<int>(std::round(frame.origin.x)) - outer.x(),
                         static_cast<int>(std::round(frame.origin.y)) - outer.y());
        }
        handle->setVisible(visible);
        handle->setEnabled(visible);
        if (visible) {
            taken += handle->geometry();
        }
    }
    // Presses away from the visible handles go through to the screen below.
    if (taken.isEmpty()) {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        clearMask();
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setMask(taken);
    }
}

void KELayerHandlesView::handlePressed(int index, QPointF parentPoint) {
    pressed_ = true;
    dragHandle_ = index;
    gesture_ = KELayerHandleGesture::None;
    initialPoint_ = currentPoint_ = {parentPoint.x(), parentPoint.y()};
    // Keys go to whichever widget has the keyboard: the application tells of them while the drag lasts.
    if (!watchingModifiers_) {
        QCoreApplication::instance()->installEventFilter(this);
        watchingModifiers_ = true;
    }
}

void KELayerHandlesView::handleDragged(int index, QPointF parentPoint, Qt::KeyboardModifiers modifiers) {
    if (!pressed_ || index != dragHandle_) {
        return;
    }
    currentPoint_ = {parentPoint.x(), parentPoint.y()};
    if (gesture_ == KELayerHandleGesture::None) {
        gesture_ = KELayerHandles::gestureForModifiers(modifiers);
        modifiers_ = modifiers;
        maintainAspectRatio_ = modifiers.testFlag(Qt::ShiftModifier);
        initialFrame_ = bounds_;
        center_ = {bounds_.origin.x + bounds_.size.width / 2.0, bounds_.origin.y + bounds_.size.height / 2.0};
        setShowOnlyHandle(static_cast<std::uint64_t>(index));
        report(KECanvasGestureState::Began);
        return;
    }
    report(KECanvasGestureState::Changed);
}

void KELayerHandlesView::handleReleased(int index, QPointF parentPoint) {
    if (!pressed_ || index != dragHandle_) {
        return;
    }
    pressed_ = false;
    stopWatchingModifiers();
    if (gesture_ != KELayerHandleGesture::None) {
        currentPoint_ = {parentPoint.x(), parentPoint.y()};
        setShowOnlyHandle(KELayerHandles::kAllHandles);
        report(KECanvasGestureState::Ended);
    }
    gesture_ = KELayerHandleGesture::None;
    dragHandle_ = -1;
    maintainAspectRatio_ = false;
}

void KELayerHandlesView::stopWatchingModifiers() {
    if (watchingModifiers_) {
        watchingModifiers_ = false;
        if (QCoreApplication* application = QCoreApplication::instance()) {
            application->removeEventFilter(this);
        }
    }
}

bool KELayerHandlesView::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        gesture_ == KELayerHandleGesture::Resize) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // A modifier key's own event may or may not count itself among the modifiers held.
        Qt::KeyboardModifiers modifiers = key->modifiers();
        const std::pair<int, Qt::KeyboardModifier> own[] = {{Qt::Key_Shift, Qt::ShiftModifier},
                                                            {Qt::Key_Control, Qt::ControlModifier},
                                                            {Qt::Key_Alt, Qt::AltModifier},
                                                            {Qt::Key_Meta, Qt::MetaModifier}};
        for (const auto& [code, modifier] : own) {
            if (key->key() == code) {
                modifiers.setFlag(modifier, event->type() == QEvent::KeyPress);
            }
        }
        modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        // The same key event reaches the filter once for each widget it travels through.
        if (modifiers != modifiers_) {
            modifiers_ = modifiers;
            maintainAspectRatio_ = modifiers.testFlag(Qt::ShiftModifier);
            report(KECanvasGestureState::Changed);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KELayerHandlesView::report(KECanvasGestureState state) {
    if (!delegate_) {
        return;
    }
    switch (gesture_) {
    case KELayerHandleGesture::Resize: {
        const KEPoint direction = KELayerHandles::directionForHandle(dragHandle_);
        delegate_->handlesViewResize(
            *this, KELayerHandles::resizedFrame(initialFrame_, direction, initialPoint_, currentPoint_),
            KELayerHandles::aspectRatioFrame(initialFrame_, direction, initialPoint_, currentPoint_),
            maintainAspectRatio_, state);
        break;
    }
    case KELayerHandleGesture::Scale:
        delegate_->handlesViewScale(
            *this, KELayerHandles::currentScale(center_, initialPoint_, currentPoint_), state);
        break;
    case KELayerHandleGesture::Rotate:
        delegate_->handlesViewRotate(
            *this, KELayerHandles::currentRotation(center_, initialPoint_, currentPoint_), state);
        break;
    case KELayerHandleGesture::None:
        break;
    }
}
