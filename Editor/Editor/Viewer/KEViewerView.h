// KEViewerView: the live viewer's view. It shows the running prototype (the renderer's last picture, drawn
// straight from the renderer's own pixels) inside a picture of the device: the frame image in the chosen
// colour, a hand holding it, a three-piece shadow, a black backing around the screen, the touch-point
// indicator and a grey "Paused" overlay. Four switches (frame, hand, one-to-one, expanded) spring between
// their states; the layout follows the springs' values (KEViewerLayout).
//
// Input: mouse, pen and trackpad pressure, trackpad touches and keys go to the interaction delegate, every
// point converted into renderer points (the device's own points, top-left origin, whole numbers). A
// collapsed viewer takes no mouse input. For a touch device the indicator stands in for the pointer, which
// is hidden while over the view.
//
// Main thread only.

#pragma once

#include "SharedViews/KEShownPicture.h"
#include "Viewer/KEDeviceInfo.h"
#include "Viewer/KEViewerLayout.h"
#include "Viewer/KEViewerSpring.h"

#include "Viewforge/geometry.h"

#include "Paneware/KEDragDestinationView.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::viewforge {
class KRImage;
struct KRRendererPicture;
}

class KEViewerView;
struct KETrackpadTouch;

class KEViewerViewInteractionDelegate {
  public:
    using KRPoint = kelvo::viewforge::KRPoint;
    virtual void viewerReceivedMouseDownAtPoint(KEViewerView& view, KRPoint point) = 0;
    virtual void viewerReceivedMouseDraggedAtPoint(KEViewerView& view, KRPoint point) = 0;
    virtual void viewerReceivedMouseUpAtPoint(KEViewerView& view, KRPoint point) = 0;
    virtual void viewerRecievedMouseMoveAtPoint(KEViewerView& view, KRPoint point) = 0;
    virtual void viewerReceivedPressureUpdate(KEViewerView& view, double pressure, KRPoint point,
                                              bool forceTouchEnabled, std::uint64_t forceTouchStage) = 0;
    virtual void viewerRecievedKeyDown(KEViewerView& view, const std::string& characters,
                                       std::uint64_t modifierFlags) = 0;
    virtual void viewerRecievedKeyUp(KEViewerView& view, const std::string& characters,
                                     std::uint64_t modifierFlags) = 0;
    virtual void viewerUpdatedTrackpadTouches(KEViewerView& view,
                                              const std::vector<KETrackpadTouch>& touches) = 0;
    // Image (type 7) or video (type 8) files, or image data, dropped at a point of the prototype's screen.
    virtual void viewerReceivedDraggedFiles(KEViewerView& /*view*/, const std::vector<std::string>& /*paths*/,
                                            std::uint8_t /*type*/, KRPoint /*point*/) {}
    virtual void viewerReceivedPasteboardData(KEViewerView& /*view*/, const QMimeData* /*data*/,
                                              KRPoint /*point*/) {}

  protected:
    ~KEViewerViewInteractionDelegate() = default;
};

class KEViewerViewAppearanceDelegate {
  public:
    // The frame, the hand or the one-to-one switch changed, or the hands were cycled.
    virtual void viewerDidUpdateAppearance() = 0;

  protected:
    ~KEViewerViewAppearanceDelegate() = default;
};

class KEViewerView final : public KEDragDestinationView {
  public:
    using KRPoint = kelvo::viewforge::KRPoint;

    explicit KEViewerView(QWidget* parent = nullptr);
    ~KEViewerView() override;

    void setDelegate(KEViewerViewInteractionDelegate* delegate) { delegate_ = delegate; }
    void setAppearanceDelegate(KEViewerViewAppearanceDelegate* delegate) { appearanceDelegate_ = delegate; }

    // Where the screen's picture comes from, with its number (a new number for each new picture). A
    // picture of the size the screen is shown at is held and drawn as it is; one of another size is scaled
    // to it and the scaled copy kept. Either is drawn again until the number or the size changes.
    using ImageSource = std::function<kelvo::viewforge::KRRendererPicture()>;
    void setImageSource(ImageSource source);
    // Told the pixels per device point the screen is shown at, whenever that changes, so that the picture
    // can be drawn at the size it is shown: a picture of that size is only copied, not scaled.
    using ShownScaleHandler = std::function<void(double pixelsPerPoint)>;
    void setShownScaleHandler(ShownScaleHandler handler);
    // The pixels per device point the screen was last shown at; 0 before it was shown.
    double shownScale() const { return shownScale_; }
    // A frame was drawn, its picture numbered `pictureNumber`: the screen is painted again only for a
    // picture it does not show yet.
    void rendererDidRender(std::uint64_t pictureNumber);

    void setDevice(KEDeviceInfoRef device);
    const KEDeviceInfoRef& device() const { return device_; }
    void setDeviceColor(const std::string& colour);
    const std::string& deviceColor() const { return deviceColor_; }
    void setIsNativeWindow(bool native);
    bool isNativeWindow() const { return isNativeWindow_; }

    void setShowDevice(bool show);
    bool showDevice() const { return showDevice_; }
    void setShowHand(bool show);
    bool showHand() const { return showHand_; }
    void setScale1x(bool oneToOne);
    bool scale1x() const { return scale1x_; }
    void setExpanded(bool expanded);
    bool expanded() const { return expanded_; }
    void setLeftHanded(bool leftHanded);
    bool leftHanded() const { return leftHanded_; }
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    void setHoveredLayer(std::uint64_t layer) { hoveredLayer_ = layer; }
    std::uint64_t hoveredLayer() const { return hoveredLayer_; }
    // No hand, hand 0, hand 1, ..., the last hand, no hand; a device of one hand image toggles it.
    void cycleHands();
    std::int64_t handIndex() const { return handIndex_; }

    // The menu actions: the frame, one-to-one, the next hand, the other hand; the hand actions are
    // enabled for a device with hand images, flipping only while a hand shows.
    void toggleShowDevice() { setShowDevice(!showDevice_); }
    void toggleScaleOneToOne() { setScale1x(!scale1x_); }
    void toggleShowHand() { cycleHands(); }
    void flipHands() { setLeftHanded(!leftHanded_); }
    bool canToggleShowHand() const { return device_ && !device_->handsImages().empty(); }
    bool canFlipHands() const { return showHand_ && canToggleShowHand(); }

    // The touch indicator.
    void setAutoHideTouchHint(bool autoHide);
    bool autoHideTouchHint() const { return autoHideTouchHint_; }
    void setScaleTouchHintWithForce(bool scale);
    bool scaleTouchHintWithForce() const { return scaleTouchHintWithForce_; }
    void setTouchForce(double force);
    void setTouchPointVisible(bool visible);
    bool touchPointVisible() const { return touchPointVisible_; }
    bool touchPointCanBeVisible() const;
    void setMousePointerHidden(bool hidden);
    bool mousePointerHidden() const { return mousePointerHidden_; }

    // Whether mouse input reaches the prototype: an expanded viewer, or one in full screen.
    bool allowTouchEvents() const;
    // A point of this view in renderer points.
    KRPoint convertViewPointToRendererPoint(QPointF point) const;
    // The pressure of the mouse event being handled (1 for a plain mouse press).
    double currentEventPressure() const { return currentEventPressure_; }

    // The springs' values, and whether one still moves.
    double showDeviceProgress() const { return showDeviceProgress_.value; }
    double showHandProgress() const { return showHandProgress_.value; }
    double scale1xProgress() const { return scale1xProgress_.value; }
    double expandProgress() const { return expandProgress_.value; }
    bool isAnimating() const;
    // Lets every spring and fade arrive at once (screenshots and tests).
    void finishAnimations();

    // The layout of the current state, and the screen's rectangle in it.
    KEViewerLayout currentLayout() const;
    KERect screenRect() const { return currentLayout().screenRect; }

    QSize sizeHint() const override { return {420, 720}; }

    static constexpr std::uint8_t kImageResourceType = 7;
    static constexpr std::uint8_t kVideoResourceType = 8;

  protected:
    // Drops: images and videos as files, and image data, at the renderer point under the drop.
    void acceptDraggedImages(const QStringList& paths, QPointF point) override;
    void acceptDraggedVideos(const QStringList& paths, QPointF point) override;
    void acceptedDraggedPasteboardData(const QMimeData* data, QPointF point) override;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void updateDeviceImage();
    QImage currentHandAtIndex(std::int64_t index) const;
    void startAnimating();
    void animationStep();
    void scheduleAutoHideTouch();
    void invalidateAutoHideTouch();
    void invalidateTouchPointVisibility();
    void updateShouldAutoHideTouch();
    void appearanceChanged();
    void acceptDraggedFiles(const QStringList& paths, std::uint8_t type, QPointF point);
    KEViewerLayoutInput layoutInput() const;
    // The device pixels the screen's picture is drawn on, at `layout`.
    QRect screenPixels(const KEViewerLayout& layout) const;

    KEViewerViewInteractionDelegate* delegate_ = nullptr;
    KEViewerViewAppearanceDelegate* appearanceDelegate_ = nullptr;
    ImageSource imageSource_;
    // The screen's picture at its size on the view.
    KEShownPicture shownPicture_;
    // The picture last asked to be painted: what a repaint of the parts it changed shows.
    kelvo::viewforge::KRRendererPicture pendingPicture_;
    ShownScaleHandler shownScaleHandler_;
    double shownScale_ = 0.0;
    KEDeviceInfoRef device_;
    std::string deviceColor_;
    QImage deviceImage_;
    QImage handImage_;
    std::uint64_t randomHandSeed_ = 0;
    std::int64_t handIndex_ = 0;
    std::uint64_t hoveredLayer_ = 0;
    bool showHand_ = false;
    bool showDevice_ = false;
    bool scale1x_ = false;
    bool expanded_ = false;
    bool leftHanded_ = true;
    bool paused_ = false;
    bool isNativeWindow_ = false;
    bool autoHideTouchHint_ = false;
    bool scaleTouchHintWithForce_ = false;
    bool useTouchPoint_ = true;
    bool shouldAutoHideTouch_ = false;
    bool touchPointVisible_ = false;
    bool touchDown_ = false;
    bool touchVisible_ = false;
    bool mousePointerHidden_ = false;
    double touchForce_ = 0.0;
    double currentEventPressure_ = 1.0;
    QPointF touchPoint_;
    KEViewerSpring showDeviceProgress_;
    KEViewerSpring showHandProgress_;
    KEViewerSpring scale1xProgress_;
    KEViewerSpring expandProgress_;
    KEViewerFade touchOpacity_;
    QTimer animationTimer_;
    QElapsedTimer animationClock_;
    QTimer autoHideTouchTimer_;
};
