// KEViewerWindowController: one document's floating viewer window. It keeps the window docked at a corner
// of the editor window's graph area (KEViewerWindowGeometry), following the editor window's moves and
// resizes and its divider; lets the user drag the window out of the editor (undock) and back (dock), with
// a hint that shows after 0.2 s; sizes the window for the device as the mini viewer or the expanded one;
// keeps the user's resizes of the expanded viewer to the device's aspect inside the editor and remembers
// the size they leave; handles full screen, close and minimise (closing docks and minimises, the window
// never closes); draws the mini viewer's hover outline; and shows the viewer toolbar, or the browser
// toolbar while the prototype asks for browser chrome.
//
// The live viewer belongs to the surface; the window shows its view. Main thread only.

#pragma once

#include "Viewer/KEViewerView.h"
#include "Viewer/KEViewerWindow.h"
#include "Viewer/KEViewerWindowGeometry.h"
#include "Viewer/KEViewerWindowToolbar.h"

#include "Viewforge/renderer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class KEViewerController;
class QAction;
class KEViewerDragInformationView;
class KEViewerWindowController;
class QWidget;

class KEViewerWindowControllerDelegate : public KEViewerWindowToolbarControllerResponder {
  public:
    // The editor window the viewer docks to; none while there is none.
    virtual QWidget* viewerWindowParentWindow() = 0;
    // The viewer's content changed size (a device whose screen is the viewer window follows it).
    virtual void viewerWindowDidResizeToSize(KEViewerWindowController& controller, KESize size) = 0;
    // The viewer asks for the editor's focus: on the viewer, or back on the graph.
    virtual void viewerWindowFocusViewer() = 0;
    virtual void viewerWindowFocusGraph() = 0;

  protected:
    ~KEViewerWindowControllerDelegate() = default;
};

class KEViewerWindowController final : public QObject,
                                       public KEViewerWindowDelegate,
                                       public KEViewerViewAppearanceDelegate {
  public:
    static constexpr int kDockHintMilliseconds = 200;
    static constexpr double kFocusOutlineWidth = 3.0;

    KEViewerWindowController(KEViewerController& viewer, KEViewerWindowControllerDelegate& delegate,
                             QObject* parent = nullptr);
    ~KEViewerWindowController() override;

    KEViewerWindow* window() const { return window_.data(); }
    KEViewerController& viewerController() const { return viewer_; }
    KEViewerDragInformationView* dragInfoView() const { return dragInfo_; }
    KEViewerWindowToolbarController* viewerToolbar() const { return viewerToolbar_.get(); }
    KESafariToolbarController* browserToolbar() const { return browserToolbar_.get(); }

    // ======== State

    std::uint64_t dockCorner() const { return dockCorner_; }
    void setDockCorner(std::uint64_t corner) { dockCorner_ = corner; }
    bool currentlyDocked() const { return KEViewerWindowGeometry::isDocked(dockCorner_); }
    bool viewerExpanded() const;
    void setViewerExpanded(bool expanded);
    bool fullscreenViewer() const;
    void setFullscreenViewer(bool fullScreen);
    KESize miniViewerSize() const { return miniViewerSize_; }
    KESize expandedViewerSize() const { return expandedViewerSize_; }
    KESize expandedViewerSizeWithDeviceFrame() const { return expandedViewerSizeWithDeviceFrame_; }
    double editorDividerPosition() const { return editorDividerPosition_; }
    // The content's size; zero before the window shows.
    KESize viewerSize() const;
    // Frame changes spring from here on (once the document is ready).
    void startAnimatingViewerFrameChanges();
    // Shows the window docked above the editor window.
    void attachToEditorWindow();
    bool isAttachedToEditorWindow() const;

    // ======== Geometry

    KERect parentWindowRectForFloatingViewer() const;
    double editorToolbarHeight() const;
    KERect frameByDockingToEdge(const KERect& frame) const;
    KESize frameSizeForViewerStateExpanded(bool expanded) const;
    void updateViewerWindowFramesForDevice(bool animated);
    // A device of a new key resizes the window; the same key keeps the frame.
    void setDeviceKey(const std::string& key);

    // ======== The editor window, reported by the surface

    void editorWindowDidAdjustDividerPosition(double position);
    void editorWindowDidResizeToFrame(const KERect& frame);
    void editorWindowWillBeginMoving();
    void editorWindowDidMove();

    // ======== Toolbars

    void setRendererInfo(const kelvo::viewforge::KRRendererInfo& info);
    void setRecordingMode(bool recording);

    // KEViewerWindowDelegate
    void windowHoverUpdated(KEViewerWindow& window, bool hovered) override;
    void windowBeganDragging(KEViewerWindow& window) override;
    void windowDraggingUpdated(KEViewerWindow& window, const KERect& frame) override;
    void windowEndedDragging(KEViewerWindow& window, KEPoint velocity, const KERect& frame) override;
    void windowWasClicked(KEViewerWindow& window) override;
    void windowShouldClose(KEViewerWindow& window) override;
    bool windowShouldMinimize(KEViewerWindow& window) override;
    void windowFullScreenChanged(KEViewerWindow& window, bool fullScreen) override;
    bool windowShouldZoom(KEViewerWindow& window) override;
    void windowKeyChanged(KEViewerWindow& window, bool key) override;
    void windowWillStartLiveResize(KEViewerWindow& window) override;
    KESize windowWillResize(KEViewerWindow& window, KESize proposed) override;
    void windowDidEndLiveResize(KEViewerWindow& window) override;

    // Enables the settings menu's items for the current state (the mini viewer only while docked and not in
    // full screen; the frame and hand not for a device whose screen is the window, the frame not while
    // recording, the hand only for a device with hand images).
    void validateSettingsMenu();

    // KEViewerViewAppearanceDelegate: the frame, hand or one-to-one switch changed; the expanded window
    // takes the size that fits the device again.
    void viewerDidUpdateAppearance() override;

    // Whether the mouse is over the editor window (the window under the viewer).
    bool isInsideEditorWindow() const;
    bool dockChangePending() const { return dockTimer_.isActive(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void forceViewerExpansionChange(bool expanded);
    void animateWindowFrameToExpanded(bool expanded);
    void animateWindowToEdgeOfEditorWithFrame(const KERect& frame);
    void notifyDelegateOfViewerSize(bool removeTitle);
    void scheduleDockChangeWithContext(std::uint64_t context);
    void dockChangeOccured();
    void invalidateDockChange();
    void handleWindowCloseOrMinimize();
    void attachWindow(bool attached);
    // The viewer is a part of its editor window: the viewer menu's keys work from the editor window too,
    // and the editor window's menu keys from the viewer window. Asked again as the viewer window becomes
    // active, for menus made after it was attached.
    void shareKeysWithEditorWindow();
    // Shows the window after its editor window has been mapped, if that is still shown.
    void showWithEditorWindow();
    void configureWindow();
    void updateMinimizedViewerFocusOutline();
    double backingScale() const;
    bool showsDevice() const;
    KESize clampedSize(KESize size) const;

    KEViewerController& viewer_;
    KEViewerWindowControllerDelegate& delegate_;
    QPointer<KEViewerWindow> window_;
    QWidget* titleBar_ = nullptr;
    QAction* closeItem_ = nullptr;
    QWidget* outline_ = nullptr;
    KEViewerDragInformationView* dragInfo_ = nullptr;
    std::unique_ptr<KEViewerWindowToolbarController> viewerToolbar_;
    std::unique_ptr<KESafariToolbarController> browserToolbar_;
    kelvo::viewforge::KRRendererInfo rendererInfo_;
    bool showBrowserChrome_ = false;

    std::uint64_t dockCorner_ = KEViewerWindowGeometry::kDockTopLeft;
    bool dockedWhenBeginDragging_ = false;
    bool expandedWhenUndocked_ = false;
    bool attached_ = false;
    double editorDividerPosition_ = 0.0;
    KESize miniViewerSize_;
    KESize expandedViewerSize_;
    KESize expandedViewerSizeWithDeviceFrame_;
    std::string lastDeviceKey_;
    QTimer dockTimer_;
    std::uint64_t pendingDockContext_ = 0;
};
