// KEViewerWindow: the floating viewer's own window, a frameless tool window above its editor window. It
// follows the user's moves itself: a press on its title bar (or anywhere on it while it is movable by its
// background, as the mini viewer is) that moves further than a click starts a drag, which moves the window
// with the mouse, rounds the frame's origin to whole points and reports the frame; the release reports the
// average velocity of the whole move. A press and release that stay within the click distance report a
// click. While resizable, its edges and corners resize it: through the window system where it resizes
// windows itself, else by following the mouse, each size asked of the delegate. Frame changes may be
// animated by one spring that any later frame change retargets in flight.
//
// Main thread only.

#pragma once

#include "Viewer/KEViewerSpring.h"

#include "Model/KEGeometry.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>

class KEViewerWindow;
class QVBoxLayout;

class KEViewerWindowDelegate {
  public:
    virtual void windowHoverUpdated(KEViewerWindow& window, bool hovered) = 0;
    virtual void windowBeganDragging(KEViewerWindow& window) = 0;
    virtual void windowDraggingUpdated(KEViewerWindow& window, const KERect& frame) = 0;
    virtual void windowEndedDragging(KEViewerWindow& window, KEPoint velocity, const KERect& frame) = 0;
    virtual void windowWasClicked(KEViewerWindow& window) = 0;
    // The user asked to close the window, or to minimise it; answers whether the window may minimise.
    virtual void windowShouldClose(KEViewerWindow& window) = 0;
    virtual bool windowShouldMinimize(KEViewerWindow& window) = 0;
    virtual void windowFullScreenChanged(KEViewerWindow& window, bool fullScreen) = 0;
    // Whether the window may be maximised.
    virtual bool windowShouldZoom(KEViewerWindow& window) = 0;
    // The window became the active (key) window, or stopped being it.
    virtual void windowKeyChanged(KEViewerWindow& window, bool key) = 0;
    // A resize by the user: its start, the size it may give the window for the one proposed, its end.
    virtual void windowWillStartLiveResize(KEViewerWindow& window) = 0;
    virtual KESize windowWillResize(KEViewerWindow& window, KESize proposed) = 0;
    virtual void windowDidEndLiveResize(KEViewerWindow& window) = 0;

  protected:
    ~KEViewerWindowDelegate() = default;
};

class KEViewerWindow final : public QWidget {
  public:
    explicit KEViewerWindow(QWidget* parent = nullptr);
    ~KEViewerWindow() override;

    void setViewerWindowDelegate(KEViewerWindowDelegate* delegate) { delegate_ = delegate; }

    // The title bar row above the content; both are owned by the window from here on.
    void setTitleBar(QWidget* titleBar);
    void setContent(QWidget* content);
    QWidget* titleBar() const { return titleBar_; }
    void setTitleBarHidden(bool hidden);
    bool titleBarHidden() const { return titleBarHidden_; }
    // The height the title bar takes off the content while it shows.
    double titleAllowance() const;
    // A window movable by its background (the mini viewer) never becomes the active window.
    void setMovableByBackground(bool movable);
    bool isMovableByBackground() const { return movableByBackground_; }
    bool isHovered() const { return hovered_; }
    bool isFullscreen() const { return isFullScreen(); }
    // Where the mouse was at the last move of a drag, in screen points.
    QPointF lastDragPoint() const { return lastDragPoint_; }
    bool isDragging() const { return draggingWindow_; }

    // Whether the user may resize the window by its edges and corners (never in full screen).
    void setUserResizable(bool resizable);
    bool isUserResizable() const { return userResizable_; }
    bool isInLiveResize() const { return resizeEdges_ != 0; }
    // The grip along `edges` (KEViewerWindowGeometry::KEResizeEdge flags), none for another combination.
    QWidget* resizeGrip(unsigned edges) const;

    // Its frame in screen points (the window has no frame of its own).
    KERect frame() const;
    double backingScale() const;

    // Animated frame changes: off until allowed; then animateWindowFrame() springs to the frame, and a
    // frame set while the spring runs becomes its new target.
    void setAllowAnimatedFrameChanges(bool allow) { allowAnimatedFrameChanges_ = allow; }
    bool allowAnimatedFrameChanges() const { return allowAnimatedFrameChanges_; }
    void animateWindowFrame(const KERect& frame);
    void setFrame(const KERect& frame);
    void setFrameWithoutAnimation(const KERect& frame);
    void invalidateWindowAnimation();
    bool isAnimatingFrame() const { return animating_; }
    // Where the spring is heading (the frame itself when none runs).
    KERect targetFrame() const;
    // Lets a running spring arrive at once (tests and screenshots).
    void finishFrameAnimation();
    // Just out of full screen: the window shrinks from its screen to `frame` in a fixed time, then
    // `arrived` runs.
    void animateFrameOutOfFullScreen(const KERect& frame, std::function<void()> arrived);
    bool isLeavingFullScreen() const;
    // In full screen, the window takes its whole screen even where the window manager did not give it.
    void coverScreen();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void setWindowHovered(bool hovered);
    bool inTitleBar(QPointF position) const;
    void applyFrame(const KERect& frame);
    void animationStep();
    void beginFollowing(QPointF global);
    void updateFollowing(QPointF global, bool buttonDown);
    void beginResize(unsigned edges, QPointF global);
    void updateResize(QPointF global);
    void endResize();
    void layoutResizeGrips();

    KEViewerWindowDelegate* delegate_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> titleBar_;
    QPointer<QWidget> content_;
    bool titleBarHidden_ = false;
    bool movableByBackground_ = false;
    bool hovered_ = false;

    bool draggingWindow_ = false;
    bool notifiedOfDrag_ = false;
    KERect calculatedDragFrame_;
    QPointF initialDragPoint_;
    QPointF lastDragPoint_;
    QElapsedTimer dragClock_;

    bool allowAnimatedFrameChanges_ = false;
    bool animating_ = false;
    KEViewerFrameSpring spring_;
    QTimer animationTimer_;
    QElapsedTimer animationClock_;
    QVariantAnimation leaveFullScreen_;
    std::function<void()> leftFullScreen_;

    bool userResizable_ = false;
    std::array<QWidget*, 8> grips_{};
    unsigned resizeEdges_ = 0;
    bool systemResize_ = false;
    KERect resizeStartFrame_;
    QPointF resizeStartPoint_;
    QTimer systemResizeSettled_;
};
