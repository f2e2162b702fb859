#include "Viewer/KEViewerView.h"

#include "Viewer/KEViewerInput.h"

#include "Preferences/preferences.h"
#include "Viewforge/image.h"
#include "Viewforge/renderer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTabletEvent>
#include <QTouchEvent>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>

using kelvo::preferences::KEPreferences;
using kelvo::viewforge::KRPoint;
using kelvo::viewforge::KRRendererPicture;

namespace {

constexpr int kAnimationIntervalMs = 16;
constexpr int kAutoHideTouchMs = 500;
constexpr double kTouchShownOpacity = 0.7;
constexpr double kTouchPressedOpacity = 0.95;
// The indicator's images are drawn at 7.1 pixels per point.
constexpr double kTouchImageScale = 7.1;
constexpr double kTouchPointDiameter = 40.0;
constexpr double kScreenGrey = 0.12;
constexpr double kPausedOpacity = 0.4;

QRectF rectOf(const KERect& rect) {
    return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

// The shadow under the frame: a soft dark strip in three pieces (two caps and a middle that stretches).
const QImage& shadowImage(int piece) {
    static const std::array<QImage, 3> pieces = [] {
        constexpr int kWidth = 220;
        constexpr int kHeight = 84;
        std::array<QImage, 3> made;
        for (int i = 0; i < 3; ++i) {
            QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < kHeight; ++y) {
                const double dy = (y - kHeight / 2.0) / (kHeight / 2.0);
                for (int x = 0; x < kWidth; ++x) {
                    // The caps fade out towards their outer edges; the middle is even along x.
                    double along = 1.0;
                    if (i == 0) {
                        along = static_cast<double>(x) / kWidth;
                    } else if (i == 2) {
                        along = 1.0 - static_cast<double>(x) / kWidth;
                    }
                    const double alpha = std::max(0.0, 1.0 - dy * dy) * std::sqrt(along) * 0.45;
                    image.setPixel(x, y, qRgba(0, 0, 0, static_cast<int>(alpha * 255.0)));
                }
            }
            made[static_cast<std::size_t>(i)] = image;
        }
        return made;
    }();
    return pieces[static_cast<std::size_t>(piece)];
}

// The touch indicator: a white ring with a soft dark edge, and its translucent fill.
const QImage& touchImage(bool fill) {
    static const std::array<QImage, 2> images = [] {
        const int side = static_cast<int>(std::ceil(kTouchPointDiameter * kTouchImageScale));
        std::array<QImage, 2> made;
        for (int i = 0; i < 2; ++i) {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF circle(side * 0.08, side * 0.08, side * 0.84, side * 0.84);
            if (i == 0) {
                painter.setPen(QPen(QColor(0, 0, 0, 90), side * 0.06));
                painter.drawEllipse(circle.adjusted(-side * 0.02, -side * 0.02, side * 0.02, side * 0.02));
                painter.setPen(QPen(QColor(255, 255, 255, 240), side * 0.04));
                painter.drawEllipse(circle);
            } else {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(200, 200, 200, 160));
                painter.drawEllipse(circle);
            }
            made[static_cast<std::size_t>(i)] = image;
        }
        return made;
    }();
    return images[fill ? 1 : 0];
}

QImage cachedImage(const std::filesystem::path& file) {
    static QHash<QString, QImage> cache;
    const QString key = QString::fromStdString(file.string());
    if (const auto found = cache.constFind(key); found != cache.constEnd()) {
        return *found;
    }
    QImage image(key);
    if (!image.isNull()) {
        cache.insert(key, image); // an unreadable file is tried again next time
    }
    return image;
}

// Draws `image` at its natural size for `contentsScale` pixels per point, scaled by `scale` about `center`.
void drawCentred(QPainter& painter, const QImage& image, double contentsScale, double scale, KEPoint center,
                 bool mirror = false) {
    if (image.isNull() || !(contentsScale > 0.0) || !(scale > 0.0)) {
        return;
    }
    const double width = image.width() / contentsScale * scale;
    const double height = image.height() / contentsScale * scale;
    painter.save();
    painter.translate(center.x, center.y);
    if (mirror) {
        painter.scale(-1.0, 1.0);
    }
    painter.drawImage(QRectF(-width / 2.0, -height / 2.0, width, height), image);
    painter.restore();
}

// Whether the rounded rectangle `shape` (corners of `radius`) covers every point of `area`: as it is convex,
// when it holds the area's corners.
bool roundedRectCovers(const QRectF& shape, double radius, const QRectF& area) {
    if (!shape.contains(area)) {
        return false;
    }
    const double r = std::min(radius, std::min(shape.width(), shape.height()) / 2.0);
    for (const QPointF corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
        const double dx = corner.x() - std::clamp(corner.x(), shape.left() + r, shape.right() - r);
        const double dy = corner.y() - std::clamp(corner.y(), shape.top() + r, shape.bottom() - r);
        if (dx * dx + dy * dy > r * r) {
            return false;
        }
    }
    return true;
}

} // namespace

KEViewerView::KEViewerView(QWidget* parent)
    : KEDragDestinationView(KEDragAcceptance{.images = true, .videos = true, .pasteboardData = true}, parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    animationTimer_.setInterval(kAnimationIntervalMs);
    connect(&animationTimer_, &QTimer::timeout, this, [this] { animationStep(); });
    autoHideTouchTimer_.setSingleShot(true);
    autoHideTouchTimer_.setInterval(kAutoHideTouchMs);
    connect(&autoHideTouchTimer_, &QTimer::timeout, this, [this] { setTouchPointVisible(false); });

    // A new viewer grows in.
    setExpanded(true);
    if (KEPreferences::rememberAdditionalWindowSettings()) {
        showHand_ = KEPreferences::deviceHandVisible();
        handIndex_ = KEPreferences::lastSelectedHandIndex();
        leftHanded_ = KEPreferences::lastLeftHanded();
        randomHandSeed_ = 0;
    } else {
        showHand_ = false;
        handIndex_ = 0;
        leftHanded_ = true;
        randomHandSeed_ =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    showHandProgress_.value = showHand_ ? 1.0 : 0.0;
    showHandProgress_.target = showHandProgress_.value;
}

KEViewerView::~KEViewerView() {
    if (mousePointerHidden_) {
        unsetCursor();
    }
}

void KEViewerView::setImageSource(ImageSource source) {
    imageSource_ = std::move(source);
    shownPicture_.reset();
    pendingPicture_ = {};
    update();
}

void KEViewerView::setShownScaleHandler(ShownScaleHandler handler) {
    shownScaleHandler_ = std::move(handler);
    if (shownScaleHandler_ && shownScale_ > 0.0) {
        shownScaleHandler_(shownScale_);
    }
}

void KEViewerView::rendererDidRender(std::uint64_t pictureNumber) {
    // A frame that repeats the picture shown paints nothing: a still prototype costs no drawing here.
    if (!imageSource_ || pictureNumber == shownPicture_.number() ||
        (pendingPicture_.image && pictureNumber == pendingPicture_.number)) {
        return;
    }
    kelvo::viewforge::KRRendererPicture next = imageSource_();
    if (pendingPicture_.image && next.number == pendingPicture_.number) {
        return;
    }
    // A picture that says what it changed since the one asked for last repaints that alone: a layer moved
    // on a large screen repaints its few points, not the whole screen copied again over its grey fill.
    const QRect screen = rectOf(screenRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    std::optional<QRegion> changed;
    if (pendingPicture_.image) {
        const double ratio = devicePixelRatioF();
        const QRect pixels = screenPixels(currentLayout());
        if (const auto region = KEShownPicture::changedRegion(pendingPicture_, next, pixels.size(), ratio)) {
            const QPointF origin = QPointF(pixels.topLeft()) / ratio;
            changed = QRegion();
            for (const QRect& rect : *region) {
                *changed += QRectF(rect).translated(origin).toAlignedRect();
            }
            *changed &= screen;
        }
    }
    pendingPicture_ = std::move(next);
    if (changed) {
        update(*changed);
    } else {
        update(screen);
    }
}

QRect KEViewerView::screenPixels(const KEViewerLayout& layout) const {
    if (!device_) {
        return {};
    }
    const KESize screen = device_->screenSize();
    const double ratio = devicePixelRatioF();
    const QRectF shown(layout.screenOrigin.x, layout.screenOrigin.y, screen.width * layout.scale,
                       screen.height * layout.scale);
    return QRectF(shown.topLeft() * ratio, shown.size() * ratio).toRect();
}

void KEViewerView::setDevice(KEDeviceInfoRef device) {
    if (device == device_) {
        return;
    }
    device_ = std::move(device);
    useTouchPoint_ = !(device_ && device_->mouseInput());
    updateShouldAutoHideTouch();
    if (!useTouchPoint_) {
        setMousePointerHidden(false);
    }
    updateDeviceImage();
}

void KEViewerView::setDeviceColor(const std::string& colour) {
    if (colour != deviceColor_) {
        deviceColor_ = colour;
        updateDeviceImage();
    }
}

void KEViewerView::setIsNativeWindow(bool native) {
    if (native != isNativeWindow_) {
        isNativeWindow_ = native;
        updateDeviceImage();
    }
}

void KEViewerView::updateDeviceImage() {
    deviceImage_ = QImage();
    handImage_ = QImage();
    if (device_ && !isNativeWindow_) {
        if (const auto file = device_->deviceImageForColor(deviceColor_)) {
            deviceImage_ = QImage(QString::fromStdString(file->string())); // read anew each time
        }
        if (showHand_) {
            handImage_ = currentHandAtIndex(handIndex_);
        }
    }
    update();
}

QImage KEViewerView::currentHandAtIndex(std::int64_t index) const {
    if (!device_ || device_->handsImages().empty()) {
        return {};
    }
    const std::uint64_t n = device_->handsImages().size();
    return cachedImage(device_->handsImages()[(static_cast<std::uint64_t>(index) + randomHandSeed_) % n]);
}

void KEViewerView::appearanceChanged() {
    if (appearanceDelegate_ != nullptr) {
        appearanceDelegate_->viewerDidUpdateAppearance();
    }
    update();
}

void KEViewerView::setShowDevice(bool show) {
    if (show != showDevice_) {
        showDevice_ = show;
        showDeviceProgress_.target = show ? 1.0 : 0.0;
        startAnimating();
        appearanceChanged();
    }
}

void KEViewerView::setShowHand(bool show) {
    if (show != showHand_) {
        showHand_ = show;
        showHandProgress_.target = show ? 1.0 : 0.0;
        if (show && handImage_.isNull()) {
            handImage_ = currentHandAtIndex(handIndex_);
        }
        startAnimating();
        appearanceChanged();
    }
}

void KEViewerView::setScale1x(bool oneToOne) {
    if (oneToOne != scale1x_) {
        scale1x_ = oneToOne;
        scale1xProgress_.target = oneToOne ? 1.0 : 0.0;
        startAnimating();
        appearanceChanged();
    }
}

void KEViewerView::setExpanded(bool expanded) {
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    touchPoint_ = mapFromGlobal(QCursor::pos());
    setTouchPointVisible(true);
    expandProgress_.target = expanded ? 1.0 : 0.0;
    startAnimating();
    update();
}

void KEViewerView::setLeftHanded(bool leftHanded) {
    if (leftHanded != leftHanded_) {
        leftHanded_ = leftHanded;
        KEPreferences::setLastLeftHanded(leftHanded);
        update();
    }
}

void KEViewerView::setPaused(bool paused) {
    if (paused != paused_) {
        paused_ = paused;
        update();
    }
}

void KEViewerView::cycleHands() {
    const std::int64_t n = device_ ? static_cast<std::int64_t>(device_->handsImages().size()) : 0;
    if (n < 2) {
        setShowHand(!showHand_);
    } else if (showHand_) {
        if (handIndex_ < n - 1) {
            ++handIndex_;
        } else {
            setShowHand(false);
        }
    } else {
        handIndex_ = 0;
        setShowHand(true);
    }
    if (showHand_ && !showDevice_) {
        setShowDevice(true); // a hand never holds an invisible device
    }
    KEPreferences::setLastSelectedHandIndex(handIndex_);
    KEPreferences::setDeviceHandVisible(showHand_);
    handImage_ = currentHandAtIndex(handIndex_);
    appearanceChanged();
}

// ======== Touch indicator

bool KEViewerView::touchPointCanBeVisible() const {
    return useTouchPoint_ && (expanded_ || (window() != nullptr && window()->isFullScreen()));
}

bool KEViewerView::allowTouchEvents() const {
    return expanded_ || (window() != nullptr && window()->isFullScreen());
}

void KEViewerView::setTouchPointVisible(bool visible) {
    if (visible == touchPointVisible_) {
        return;
    }
    touchPointVisible_ = visible && touchPointCanBeVisible();
    if (!touchPointVisible_) {
        touchOpacity_.fadeTo(0.0);
    } else {
        touchOpacity_.fadeTo(touchDown_ ? kTouchPressedOpacity : kTouchShownOpacity);
        scheduleAutoHideTouch();
    }
    startAnimating();
}

void KEViewerView::invalidateTouchPointVisibility() {
    if (!touchPointCanBeVisible()) {
        setTouchPointVisible(false);
    }
}

void KEViewerView::scheduleAutoHideTouch() {
    autoHideTouchTimer_.stop();
    if (shouldAutoHideTouch_) {
        autoHideTouchTimer_.start();
    }
}

void KEViewerView::invalidateAutoHideTouch() {
    autoHideTouchTimer_.stop();
}

void KEViewerView::updateShouldAutoHideTouch() {
    shouldAutoHideTouch_ = autoHideTouchHint_ && useTouchPoint_;
}

void KEViewerView::setAutoHideTouchHint(bool autoHide) {
    if (autoHide == autoHideTouchHint_) {
        return;
    }
    autoHideTouchHint_ = autoHide;
    updateShouldAutoHideTouch();
    if (useTouchPoint_) {
        if (autoHide) {
            scheduleAutoHideTouch();
        } else {
            setTouchPointVisible(true);
            invalidateAutoHideTouch();
        }
    }
}

void KEViewerView::setScaleTouchHintWithForce(bool scale) {
    if (scale != scaleTouchHintWithForce_) {
        scaleTouchHintWithForce_ = scale;
        update();
    }
}

void KEViewerView::setTouchForce(double force) {
    touchForce_ = force;
    update();
}

void KEViewerView::setMousePointerHidden(bool hidden) {
    if (useTouchPoint_ && window() != nullptr) {
        if (hidden && !mousePointerHidden_) {
            setCursor(Qt::BlankCursor);
            mousePointerHidden_ = true;
            touchPoint_ = mapFromGlobal(QCursor::pos());
            setTouchPointVisible(true);
            scheduleAutoHideTouch();
        } else if (!hidden && mousePointerHidden_) {
            unsetCursor();
            mousePointerHidden_ = false;
        }
        return;
    }
    if (mousePointerHidden_) {
        unsetCursor();
        mousePointerHidden_ = false;
    }
}

// ======== Animation

bool KEViewerView::isAnimating() const {
    return showDeviceProgress_.isMoving() || showHandProgress_.isMoving() || scale1xProgress_.isMoving() ||
           expandProgress_.isMoving() || touchOpacity_.isMoving();
}

void KEViewerView::startAnimating() {
    if (!animationTimer_.isActive()) {
        animationClock_.start();
        animationTimer_.start();
    }
    update();
}

void KEViewerView::animationStep() {
    const double seconds = static_cast<double>(animationClock_.restart()) / 1000.0;
    for (KEViewerSpring* spring :
         {&showDeviceProgress_, &showHandProgress_, &scale1xProgress_, &expandProgress_}) {
        spring->advance(seconds);
    }
    touchOpacity_.advance(seconds);
    if (!isAnimating()) {
        animationTimer_.stop();
    }
    update();
}

void KEViewerView::finishAnimations() {
    for (KEViewerSpring* spring :
         {&showDeviceProgress_, &showHandProgress_, &scale1xProgress_, &expandProgress_}) {
        spring->value = spring->target;
        spring->velocity = 0.0;
    }
    touchOpacity_.value = touchOpacity_.target;
    animationTimer_.stop();
    update();
}

// ======== Layout and drawing

KEViewerLayoutInput KEViewerView::layoutInput() const {
    KEViewerLayoutInput input;
    input.visible = {{0.0, 0.0}, {static_cast<double>(width()), static_cast<double>(height())}};
    input.backingScale = devicePixelRatioF();
    if (device_) {
        input.hasDevice = true;
        input.screenSize = device_->screenSize();
        input.screenScale = device_->screenScale();
        input.insets = device_->deviceInsets();
        input.deviceImageOffset = device_->deviceImageOffset();
        input.handsImageOffset = device_->handsImageOffset();
        input.shadowOffset = device_->shadowOffset();
        input.hasHandImages = !device_->handsImages().empty();
    }
    input.nativeWindow = isNativeWindow_;
    input.leftHanded = leftHanded_;
    input.paused = paused_;
    input.showDeviceProgress = showDeviceProgress_.value;
    input.showHandProgress = showHandProgress_.value;
    input.scale1xProgress = scale1xProgress_.value;
    input.expandProgress = expandProgress_.value;
    input.scaleTouchHintWithForce = scaleTouchHintWithForce_;
    input.touchForce = touchForce_;
    return input;
}

KEViewerLayout KEViewerView::currentLayout() const {
    return KEComputeViewerLayout(layoutInput());
}

void KEViewerView::paintEvent(QPaintEvent* event) {
    const KEViewerLayout layout = currentLayout();
    invalidateTouchPointVisibility();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor background =
        QColor::fromRgbF(static_cast<float>(layout.backgroundGrey), static_cast<float>(layout.backgroundGrey),
                         static_cast<float>(layout.backgroundGrey));
    if (!device_) {
        painter.fillRect(rect(), background);
        return;
    }
    const double s = layout.scale;
    const double screenScale = device_->screenScale();
    const KESize screen = device_->screenSize();

    // The black backing: a thin rim under a frame image, a rounded body standing in for a missing one.
    double grow = 1.0;
    double radius = 0.0;
    if (isNativeWindow_) {
        grow = 4.0;
    } else if (deviceImage_.isNull()) {
        grow = 40.0;
        radius = 40.0;
    }
    const QRectF backing((layout.center.x - (screen.width / 2.0 + grow) * s),
                         (layout.center.y - (screen.height / 2.0 + grow) * s),
                         (screen.width + 2.0 * grow) * s, (screen.height + 2.0 * grow) * s);
    const QRectF screenRect(layout.screenOrigin.x, layout.screenOrigin.y, screen.width * s,
                            screen.height * s);
    // A new picture repaints only the screen and its rim. Where the repainted area lies inside the backing,
    // which covers it whole, nothing under the backing shows, and of the backing only the pixels that the
    // opaque screen does not cover whole: those are filled plainly, with the same pixels, instead of the
    // whole outline rasterised again and the area filled three times over on every frame.
    const QRect painted = event->rect();
    const bool insideBacking = roundedRectCovers(backing, radius * s, QRectF(painted));

    if (!insideBacking) {
        painter.fillRect(rect(), background);
        if (layout.shadowFramesValid) {
            painter.setOpacity(layout.shadowOpacity);
            painter.drawImage(rectOf(layout.shadowLeft), shadowImage(0));
            painter.drawImage(rectOf(layout.shadowMiddle), shadowImage(1));
            painter.drawImage(rectOf(layout.shadowRight), shadowImage(2));
        }
    }
    const auto drawHands = [&] {
        if (layout.handsOpacity > 0.0 && !handImage_.isNull() && device_->handsImageScale() > 0.0) {
            painter.setOpacity(layout.handsOpacity);
            drawCentred(painter, handImage_, screenScale / device_->handsImageScale(), s, layout.handsCenter,
                        layout.mirrorHands);
        }
    };
    if (!insideBacking && !device_->handsOnTop()) {
        drawHands();
    }
    if (!insideBacking && !deviceImage_.isNull() && layout.deviceOpacity > 0.0) {
        painter.setOpacity(layout.deviceOpacity);
        drawCentred(painter, deviceImage_, screenScale * device_->deviceImageScale(), s,
                    layout.deviceImageCenter);
    }

    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    if (insideBacking) {
        // The whole pixels of the screen, which its fill below covers.
        const int left = static_cast<int>(std::ceil(screenRect.left()));
        const int top = static_cast<int>(std::ceil(screenRect.top()));
        const QRect screenPixels(left, top, static_cast<int>(std::floor(screenRect.right())) - left,
                                 static_cast<int>(std::floor(screenRect.bottom())) - top);
        for (const QRect& rim : QRegion(painted).subtracted(QRegion(screenPixels))) {
            painter.fillRect(rim, Qt::black);
        }
    } else {
        painter.drawRoundedRect(backing, radius * s, radius * s);
    }

    // The screen: the renderer's picture, drawn at the size shown (or scaled once to it), unscaled at whole
    // device pixels, until a new picture comes or the screen changes size.
    painter.fillRect(screenRect, QColor::fromRgbF(kScreenGrey, kScreenGrey, kScreenGrey));
    if (imageSource_) {
        const double ratio = devicePixelRatioF();
        const QRect pixels = screenPixels(layout);
        // The renderer draws at the scale shown, so that its picture needs no scaling here.
        if (const double shown = s * ratio; shown > 0.0 && std::isfinite(shown) && shown != shownScale_) {
            shownScale_ = shown;
            if (shownScaleHandler_) {
                shownScaleHandler_(shown);
            }
        }
        // A paint of the parts a new picture changed shows the picture that asked for it: a newer one may
        // have changed more, which its own notice repaints. Any other paint shows the newest.
        const bool changedParts =
            pendingPicture_.image && !(QRegion(screenRect.toAlignedRect()) - event->region()).isEmpty();
        if (!changedParts) {
            pendingPicture_ = imageSource_();
        }
        const QImage& picture = shownPicture_.show(pendingPicture_, pixels.size(), ratio);
        if (!picture.isNull()) {
            // Unscaled at whole pixels: without the smooth-transform hint the raster engine blends the
            // picture straight in, where with it every frame went through its generic (threaded) fill.
            // One rectangle of the painted region at a time: clipped to a rectangle the picture is copied row
            // by row, clipped to a region of several it is blended span by span.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            const QRegion& region = event->region();
            for (const QRect& asked : region) {
                if (region.rectCount() > 1) {
                    painter.setClipRect(asked);
                }
                painter.drawImage(QPointF(pixels.topLeft()) / ratio, picture);
            }
            painter.setClipping(false);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
        }
    }

    // The touch indicator, above the screen.
    if (touchOpacity_.value > 0.0) {
        const double scale = layout.indicatorScale;
        const KEPoint at{touchPoint_.x(), touchPoint_.y()};
        painter.setOpacity(touchOpacity_.value);
        drawCentred(painter, touchImage(false), kTouchImageScale, scale, at);
        painter.setOpacity(touchOpacity_.value * (touchDown_ ? kTouchPressedOpacity : kTouchShownOpacity));
        drawCentred(painter, touchImage(true), kTouchImageScale, scale, at);
    }
    if (device_->handsOnTop()) {
        drawHands();
    }
    if (layout.pausedOverlay) {
        painter.setOpacity(kPausedOpacity);
        painter.fillRect(rect(), Qt::gray);
        painter.setOpacity(1.0);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QCoreApplication::translate("KEViewerView", "Paused"));
    }
}

// ======== Input

KRPoint KEViewerView::convertViewPointToRendererPoint(QPointF point) const {
    const KEPoint screen = currentLayout().screenPointForViewPoint({point.x(), point.y()});
    return {static_cast<double>(std::round(static_cast<float>(screen.x))),
            static_cast<double>(std::round(static_cast<float>(screen.y)))};
}

void KEViewerView::mousePressEvent(QMouseEvent* event) {
    KEDragDestinationView::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    if (!allowTouchEvents()) {
        return;
    }
    touchDown_ = true;
    currentEventPressure_ = event->points().isEmpty() ? 1.0 : event->points().front().pressure();
    if (delegate_ != nullptr) {
        delegate_->viewerReceivedMouseDownAtPoint(*this, convertViewPointToRendererPoint(event->position()));
    }
    setTouchPointVisible(true);
    invalidateAutoHideTouch();
    update();
}

void KEViewerView::mouseMoveEvent(QMouseEvent* event) {
    KEDragDestinationView::mouseMoveEvent(event);
    touchPoint_ = event->position();
    const KRPoint point = convertViewPointToRendererPoint(event->position());
    if (event->buttons() != Qt::NoButton) {
        if (allowTouchEvents() && delegate_ != nullptr) {
            delegate_->viewerReceivedMouseDraggedAtPoint(*this, point);
        }
    } else if (allowTouchEvents()) {
        if (delegate_ != nullptr) {
            delegate_->viewerRecievedMouseMoveAtPoint(*this, point);
        }
        setTouchPointVisible(true);
        scheduleAutoHideTouch();
    }
    update();
}

void KEViewerView::mouseReleaseEvent(QMouseEvent* event) {
    KEDragDestinationView::mouseReleaseEvent(event);
    if (!allowTouchEvents()) {
        return;
    }
    touchDown_ = false;
    if (delegate_ != nullptr) {
        delegate_->viewerReceivedMouseUpAtPoint(*this, convertViewPointToRendererPoint(event->position()));
    }
    scheduleAutoHideTouch();
    update();
}

void KEViewerView::enterEvent(QEnterEvent* event) {
    KEDragDestinationView::enterEvent(event);
    if (allowTouchEvents()) {
        touchVisible_ = useTouchPoint_;
    }
    // The pointer is hidden while over the viewer; the indicator stands in for it.
    setMousePointerHidden(true);
}

void KEViewerView::leaveEvent(QEvent* event) {
    KEDragDestinationView::leaveEvent(event);
    setMousePointerHidden(false);
    if (!allowTouchEvents()) {
        return;
    }
    touchVisible_ = false;
    if (delegate_ != nullptr) {
        delegate_->viewerRecievedMouseMoveAtPoint(
            *this, convertViewPointToRendererPoint(mapFromGlobal(QCursor::pos())));
    }
}

void KEViewerView::tabletEvent(QTabletEvent* event) {
    // A pen drag reports its pressure after the drag itself, whatever allowTouchEvents says.
    event->ignore(); // the synthesized mouse events follow
    if (delegate_ != nullptr && event->type() == QEvent::TabletMove && event->buttons() != Qt::NoButton) {
        delegate_->viewerReceivedPressureUpdate(*this, event->pressure(),
                                                convertViewPointToRendererPoint(event->position()), false, 0);
    }
}

void KEViewerView::keyPressEvent(QKeyEvent* event) {
    // The window and the editor's key handling still see the key.
    event->ignore();
    if (delegate_ != nullptr && !event->text().isEmpty()) {
        delegate_->viewerRecievedKeyDown(*this, event->text().toStdString(),
                                         static_cast<std::uint64_t>(event->modifiers().toInt()));
    }
}

void KEViewerView::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) {
        event->accept(); // a held key goes up once, when it is let go
        return;
    }
    if (delegate_ != nullptr && !event->text().isEmpty()) {
        delegate_->viewerRecievedKeyUp(*this, event->text().toStdString(),
                                       static_cast<std::uint64_t>(event->modifiers().toInt()));
    }
    event->accept();
}

bool KEViewerView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->deviceType() != QInputDevice::DeviceType::TouchPad) {
            break;
        }
        std::vector<KETrackpadTouch> touching;
        if (event->type() != QEvent::TouchCancel) {
            for (const QEventPoint& point : touch->points()) {
                if (point.state() != QEventPoint::Released) {
                    touching.push_back({{point.normalizedPosition().x(), point.normalizedPosition().y()},
                                        static_cast<std::uint64_t>(point.id())});
                }
            }
        }
        if (delegate_ != nullptr) {
            delegate_->viewerUpdatedTrackpadTouches(*this, touching);
        }
        event->accept();
        return true;
    }
    default:
        break;
    }
    return KEDragDestinationView::event(event);
}

// ======== Drops

void KEViewerView::acceptDraggedImages(const QStringList& paths, QPointF point) {
    acceptDraggedFiles(paths, kImageResourceType, point);
}

void KEViewerView::acceptDraggedVideos(const QStringList& paths, QPointF point) {
    acceptDraggedFiles(paths, kVideoResourceType, point);
}

void KEViewerView::acceptDraggedFiles(const QStringList& paths, std::uint8_t type, QPointF point) {
    if (delegate_ == nullptr) {
        return;
    }
    std::vector<std::string> files;
    for (const QString& path : paths) {
        files.push_back(path.toStdString());
    }
    delegate_->viewerReceivedDraggedFiles(*this, files, type, convertViewPointToRendererPoint(point));
}

void KEViewerView::acceptedDraggedPasteboardData(const QMimeData* data, QPointF point) {
    if (delegate_ != nullptr) {
        delegate_->viewerReceivedPasteboardData(*this, data, convertViewPointToRendererPoint(point));
    }
}
