#include "Viewer/KEViewerWindowController.h"

#include "Viewer/KEViewerController.h"
#include "Viewer/KEViewerDragInformationView.h"
#include "Viewer/KEViewerView.h"

#include "SharedViews/KEColors.h"

#include "Preferences/preferences.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

using namespace KEViewerWindowGeometry;

namespace {

// The items of the window's menu bar that have keys, in its menus and their submenus.
void collectMenuKeyItems(const QList<QAction*>& items, QList<QAction*>& found) {
    for (QAction* item : items) {
        if (QMenu* menu = item->menu()) {
            collectMenuKeyItems(menu->actions(), found);
        } else if (!item->shortcuts().isEmpty()) {
            found.push_back(item);
        }
    }
}

KERect toKERect(const QRect& rect) {
    return {{static_cast<double>(rect.x()), static_cast<double>(rect.y())},
            {static_cast<double>(rect.width()), static_cast<double>(rect.height())}};
}

// The mini viewer's hover outline, drawn over the view; it never takes a click. A new width eases out from
// the one drawn over 0.08 s.
class FocusOutline final : public QWidget {
  public:
    explicit FocusOutline(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("focusOutline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QEasingCurve easeOut(QEasingCurve::BezierSpline);
        easeOut.addCubicBezierSegment({0.0, 0.0}, {0.58, 1.0}, {1.0, 1.0});
        animation_.setEasingCurve(easeOut);
        animation_.setDuration(80);
        connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            shown_ = value.toDouble();
            update();
        });
    }
    void setOutlineWidth(double width) {
        if (width == width_) {
            return;
        }
        width_ = width;
        animation_.stop();
        animation_.setStartValue(shown_);
        animation_.setEndValue(width_);
        animation_.start();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (shown_ <= 0.0) {
            return;
        }
        QPainter painter(this);
        QPen pen(KEColors::oveAccentColor().qColor(), shown_);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        const double half = shown_ / 2.0;
        painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
    }

  private:
    double width_ = 0.0;
    double shown_ = 0.0;
    QVariantAnimation animation_;
};

} // namespace

KEViewerWindowController::KEViewerWindowController(KEViewerController& viewer,
                                                   KEViewerWindowControllerDelegate& delegate, QObject* parent)
    : QObject(parent), viewer_(viewer), delegate_(delegate), window_(new KEViewerWindow) {
    window_->setViewerWindowDelegate(this);
    window_->installEventFilter(this);

    titleBar_ = new QWidget;
    titleBar_->setObjectName(QStringLiteral("viewerTitleBar"));
    auto* row = new QHBoxLayout(titleBar_);
    row->setContentsMargins(8, 2, 6, 2);
    row->setSpacing(0);
    viewerToolbar_ = std::make_unique<KEViewerWindowToolbarController>(delegate_);
    row->addWidget(viewerToolbar_->toolbar());
    window_->setTitleBar(titleBar_);
    // The settings menu's keys work wherever the focus is in the viewer window.
    window_->addActions(viewerToolbar_->settingsMenu()->actions());
    // Ctrl+W closes the viewer window as the window manager's close does, which collapses the viewer
    // instead; the editor window's Ctrl+W would close the whole document.
    closeItem_ = new QAction(tr("Close Viewer"), window_);
    closeItem_->setObjectName(QStringLiteral("closeViewer"));
    closeItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    closeItem_->setShortcutContext(Qt::WindowShortcut);
    connect(closeItem_, &QAction::triggered, this, [this] {
        if (window_) {
            window_->close();
        }
    });
    window_->addAction(closeItem_);
    connect(viewerToolbar_->settingsMenu(), &QMenu::aboutToShow, this, [this] { validateSettingsMenu(); });
    // Alt-D and Alt-H act whatever the menu would allow.
    connect(viewerToolbar_->settingsMenu(), &QMenu::aboutToHide, this, [this] {
        for (QAction* item : viewerToolbar_->settingsMenu()->actions()) {
            item->setEnabled(true);
        }
    });

    if (KEViewerView* view = viewer_.view()) {
        view->setAppearanceDelegate(this);
        window_->setContent(view);
        view->installEventFilter(this);
        dragInfo_ = new KEViewerDragInformationView(view);
        outline_ = new FocusOutline(view);
        dragInfo_->setGeometry(view->rect());
        outline_->setGeometry(view->rect());
        dragInfo_->raise();
    }
    viewer_.setRendererInfoHandler([this](const kelvo::viewforge::KRRendererInfo& info) { setRendererInfo(info); });

    dockTimer_.setSingleShot(true);
    dockTimer_.setInterval(kDockHintMilliseconds);
    connect(&dockTimer_, &QTimer::timeout, this, [this] { dockChangeOccured(); });

    forceViewerExpansionChange(!kelvo::preferences::KEPreferences::shouldAutoMinimizeFloatingViewer());
    configureWindow();
    dockCorner_ = kDockTopLeft;
    if (const KEDeviceInfoRef& device = viewer_.device()) {
        lastDeviceKey_ = device->key();
    }
    updateViewerWindowFramesForDevice(false);
}

KEViewerWindowController::~KEViewerWindowController() {
    viewer_.setRendererInfoHandler({});
    if (KEViewerView* view = viewer_.view()) {
        view->setAppearanceDelegate(nullptr);
    }
    if (QWidget* parent = delegate_.viewerWindowParentWindow()) {
        parent->removeEventFilter(this);
    }
    if (window_) {
        window_->removeEventFilter(this);
        window_->setViewerWindowDelegate(nullptr);
        // The view belongs to the viewer: it leaves before the window goes.
        if (KEViewerView* view = viewer_.view()) {
            view->removeEventFilter(this);
            view->setParent(nullptr);
        }
        delete window_.data();
    }
}

// ======== State

bool KEViewerWindowController::viewerExpanded() const {
    const KEViewerView* view = viewer_.view();
    return view != nullptr && view->expanded();
}

void KEViewerWindowController::setViewerExpanded(bool expanded) {
    if (expanded != viewerExpanded()) {
        forceViewerExpansionChange(expanded);
    }
}

bool KEViewerWindowController::fullscreenViewer() const {
    return window_ && window_->isFullscreen();
}

void KEViewerWindowController::setFullscreenViewer(bool fullScreen) {
    if (!window_) {
        return;
    }
    QWidget* front = fullScreen ? window_.data() : delegate_.viewerWindowParentWindow();
    if (front != nullptr) {
        front->raise();
        front->activateWindow();
    }
    if (fullScreen != window_->isFullscreen()) {
        if (fullScreen) {
            window_->showFullScreen();
        } else {
            window_->showNormal();
        }
    }
}

KESize KEViewerWindowController::viewerSize() const {
    if (!window_) {
        return {};
    }
    const KESize frame = window_->frame().size;
    return {frame.width, frame.height - window_->titleAllowance()};
}

void KEViewerWindowController::startAnimatingViewerFrameChanges() {
    if (window_) {
        window_->setAllowAnimatedFrameChanges(true);
    }
}

void KEViewerWindowController::attachToEditorWindow() {
    QWidget* parent = delegate_.viewerWindowParentWindow();
    if (!window_ || parent == nullptr) {
        return;
    }
    parent->removeEventFilter(this);
    parent->installEventFilter(this);
    shareKeysWithEditorWindow();
    attachWindow(currentlyDocked());
    editorWindowDidResizeToFrame(toKERect(parent->frameGeometry()));
    // The editor window's children are shown before the window itself is mapped. A stacking window manager
    // that meets the viewer first finds no window it is transient for, and never keeps it above the editor;
    // so the viewer is mapped once the editor window has been.
    QWindow* parentHandle = parent->windowHandle();
    if (parentHandle != nullptr && !parentHandle->isVisible()) {
        QMetaObject::invokeMethod(this, [this] { showWithEditorWindow(); }, Qt::QueuedConnection);
        return;
    }
    window_->show();
}

void KEViewerWindowController::shareKeysWithEditorWindow() {
    QWidget* parent = delegate_.viewerWindowParentWindow();
    if (!window_ || parent == nullptr) {
        return;
    }
    // Adding an item again moves it; an item that goes is taken from both windows.
    parent->addActions(viewerToolbar_->settingsMenu()->actions());
    if (auto* editorWindow = qobject_cast<QMainWindow*>(parent); editorWindow && editorWindow->menuWidget()) {
        QList<QAction*> items;
        collectMenuKeyItems(editorWindow->menuWidget()->actions(), items);
        // The viewer window's own keys win: a key claimed twice in one window would do nothing.
        QList<QKeySequence> own = closeItem_->shortcuts();
        for (QAction* item : viewerToolbar_->settingsMenu()->actions()) {
            own.append(item->shortcuts());
        }
        items.removeIf([&own](QAction* item) {
            const QList<QKeySequence> keys = item->shortcuts();
            return std::any_of(keys.begin(), keys.end(), [&own](const QKeySequence& key) { return own.contains(key); });
        });
        window_->addActions(items);
    }
}

void KEViewerWindowController::showWithEditorWindow() {
    QWidget* parent = delegate_.viewerWindowParentWindow();
    if (!window_ || parent == nullptr || !parent->isVisible()) {
        return;
    }
    window_->show();
    editorWindowDidResizeToFrame(toKERect(parent->frameGeometry()));
}

bool KEViewerWindowController::isAttachedToEditorWindow() const {
    return attached_;
}

void KEViewerWindowController::attachWindow(bool attached) {
    attached_ = attached;
    QWidget* parent = delegate_.viewerWindowParentWindow();
    if (!window_ || parent == nullptr) {
        return;
    }
    // Docked, the window follows the editor window (see editorWindowDidMove); docked or not, it stays
    // transient for it, so that a click in the editor never buries it and it minimises with it. The window
    // system reads the transient parent when the window is shown, so it is set before it is shown again.
    // Full screen it is a window of its own: transient for the editor, it could not become the active
    // window, and the keys of a recording's panels would go to the editor.
    window_->winId();
    parent->winId();
    QWindow* handle = window_->windowHandle();
    if (handle == nullptr) {
        return;
    }
    if (window_->isFullscreen()) {
        handle->setTransientParent(nullptr);
        return;
    }
    if (handle->transientParent() != parent->windowHandle()) {
        const bool shown = window_->isVisible();
        if (shown) {
            window_->hide();
        }
        handle->setTransientParent(parent->windowHandle());
        if (shown) {
            window_->show();
        }
    }
}

// ======== Geometry

double KEViewerWindowController::backingScale() const {
    return window_ ? window_->backingScale() : 1.0;
}

KERect KEViewerWindowController::parentWindowRectForFloatingViewer() const {
    QWidget* parent = delegate_.viewerWindowParentWindow();
    if (parent == nullptr) {
        return dockingArea(nullptr, editorDividerPosition_);
    }
    const KERect frame = toKERect(parent->frameGeometry());
    return dockingArea(&frame, editorDividerPosition_);
}

double KEViewerWindowController::editorToolbarHeight() const {
    // Everything above the editor's content: the window's own title, its menus and its toolbar.
    const auto* parent = qobject_cast<const QMainWindow*>(delegate_.viewerWindowParentWindow());
    if (parent == nullptr || parent->centralWidget() == nullptr) {
        return 0.0;
    }
    return parent->centralWidget()->mapToGlobal(QPoint(0, 0)).y() - parent->frameGeometry().top();
}

KERect KEViewerWindowController::frameByDockingToEdge(const KERect& frame) const {
    return KEViewerWindowGeometry::frameByDockingToEdge(frame, dockCorner_, parentWindowRectForFloatingViewer(),
                                                        editorToolbarHeight());
}

bool KEViewerWindowController::showsDevice() const {
    const KEViewerView* view = viewer_.view();
    return view != nullptr && view->showDevice();
}

KESize KEViewerWindowController::clampedSize(KESize size) const {
    return ensureSizeIsLargerThanMiniViewerAndFitsInParent(size, miniViewerSize_, parentWindowRectForFloatingViewer(),
                                                           editorToolbarHeight(), backingScale());
}

KESize KEViewerWindowController::frameSizeForViewerStateExpanded(bool expanded) const {
    if (!expanded) {
        return miniViewerSize_;
    }
    return showsDevice() ? expandedViewerSizeWithDeviceFrame_ : expandedViewerSize_;
}

void KEViewerWindowController::updateViewerWindowFramesForDevice(bool animated) {
    const KEDeviceInfoRef& device = viewer_.device();
    if (!device || !window_) {
        return;
    }
    KERect area = parentWindowRectForFloatingViewer();
    area.size = {std::max(area.size.width, kMinimumWidth), std::max(area.size.height, kMinimumHeight)};
    const KESize screen = device->screenSize();
    const double title = titleBar_->sizeHint().height();
    miniViewerSize_ = bestSize(miniViewerSize_, screen, area.size, kMiniViewerRatio, true, 0.0, backingScale());
    expandedViewerSize_ =
        bestSize(expandedViewerSize_, screen, area.size, kExpandedViewerRatio, false, title, backingScale());
    expandedViewerSizeWithDeviceFrame_ = expandedViewerSize_;
    const KERect centred{{area.origin.x + area.size.width / 2.0, area.origin.y + area.size.height / 2.0},
                         frameSizeForViewerStateExpanded(viewerExpanded())};
    KERect frame = frameByDockingToEdge(centred);
    if (!currentlyDocked()) {
        // An undocked viewer stays where the user put it, and whole on its screen, title bar included.
        frame = {window_->frame().origin, centred.size};
        if (const QScreen* screen = window_->screen()) {
            const QRect decorated = window_->frameGeometry();
            const QRect client = window_->geometry();
            const QRect available = screen->availableGeometry().adjusted(
                client.left() - decorated.left(), client.top() - decorated.top(),
                client.right() - decorated.right(), client.bottom() - decorated.bottom());
            frame = frameKeptOnScreen(frame, toKERect(available));
        }
    }
    if (animated) {
        window_->animateWindowFrame(frame);
    } else {
        window_->setFrame(frame);
    }
}

void KEViewerWindowController::setDeviceKey(const std::string& key) {
    if (key != lastDeviceKey_) {
        lastDeviceKey_ = key;
        updateViewerWindowFramesForDevice(true);
    }
}

// ======== The editor window

void KEViewerWindowController::editorWindowDidAdjustDividerPosition(double position) {
    editorDividerPosition_ = position;
    if (window_) {
        window_->setFrame(frameByDockingToEdge(window_->frame()));
    }
}

void KEViewerWindowController::editorWindowDidResizeToFrame(const KERect& frame) {
    const KEDeviceInfoRef& device = viewer_.device();
    if (!device || !window_) {
        return;
    }
    const KESize screen = device->screenSize();
    const double title = titleBar_->sizeHint().height();
    miniViewerSize_ = bestSize(miniViewerSize_, screen, frame.size, kMiniViewerRatio, true, 0.0, backingScale());
    expandedViewerSize_ =
        bestSize(clampedSize(expandedViewerSize_), screen, frame.size, kExpandedViewerRatio, false, title, backingScale());
    const bool noFrameSizeYet = expandedViewerSizeWithDeviceFrame_ == KESize{};
    expandedViewerSizeWithDeviceFrame_ =
        noFrameSizeYet ? expandedViewerSize_ : clampedSize(expandedViewerSizeWithDeviceFrame_);
    if (window_->isFullscreen()) {
        return;
    }
    const KERect sized{window_->frame().origin, frameSizeForViewerStateExpanded(viewerExpanded())};
    window_->setFrame(currentlyDocked() ? frameByDockingToEdge(sized) : sized);
}

void KEViewerWindowController::editorWindowWillBeginMoving() {
    if (currentlyDocked() && window_) {
        window_->invalidateWindowAnimation();
    }
}

void KEViewerWindowController::editorWindowDidMove() {
    if (!currentlyDocked() || !window_) {
        return;
    }
    window_->invalidateWindowAnimation();
    if (!window_->isFullscreen()) {
        window_->setFrame(
            frameByDockingToEdge({window_->frame().origin, frameSizeForViewerStateExpanded(viewerExpanded())}));
    }
}

bool KEViewerWindowController::eventFilter(QObject* watched, QEvent* event) {
    QWidget* parent = delegate_.viewerWindowParentWindow();
    if (watched == parent && parent != nullptr) {
        if (event->type() == QEvent::Resize) {
            editorWindowDidResizeToFrame(toKERect(parent->frameGeometry()));
        } else if (event->type() == QEvent::Move) {
            editorWindowDidMove();
        }
    } else if (window_ && watched == viewer_.view() && event->type() == QEvent::Resize) {
        const QRect bounds = viewer_.view()->rect();
        if (dragInfo_ != nullptr) {
            dragInfo_->setGeometry(bounds);
        }
        if (outline_ != nullptr) {
            outline_->setGeometry(bounds);
        }
    } else if (window_ && watched == window_.data() && event->type() == QEvent::Resize) {
        notifyDelegateOfViewerSize(viewerExpanded());
    }
    return QObject::eventFilter(watched, event);
}

// ======== Expansion

void KEViewerWindowController::forceViewerExpansionChange(bool expanded) {
    const KEDeviceInfoRef& device = viewer_.device();
    if (device && device->viewerWindowNative()) {
        notifyDelegateOfViewerSize(expanded);
    }
    viewer_.setExpanded(expanded);
    if (window_) {
        window_->setMovableByBackground(!expanded);
        window_->setTitleBarHidden(!expanded);
        // The mini viewer keeps its size.
        window_->setUserResizable(expanded);
    }
    updateMinimizedViewerFocusOutline();
    animateWindowFrameToExpanded(expanded);
}

void KEViewerWindowController::animateWindowFrameToExpanded(bool expanded) {
    if (!window_) {
        return;
    }
    const KERect target = frameByDockingToEdge({window_->frame().origin, frameSizeForViewerStateExpanded(expanded)});
    window_->invalidateWindowAnimation();
    window_->animateWindowFrame(target);
}

void KEViewerWindowController::animateWindowToEdgeOfEditorWithFrame(const KERect& frame) {
    if (window_) {
        window_->animateWindowFrame(frameByDockingToEdge(frame));
    }
}

void KEViewerWindowController::notifyDelegateOfViewerSize(bool removeTitle) {
    KESize size = window_ ? window_->frame().size : KESize{};
    if (removeTitle && window_) {
        size.height -= titleBar_->sizeHint().height();
    }
    delegate_.viewerWindowDidResizeToSize(*this, size);
}

void KEViewerWindowController::viewerDidUpdateAppearance() {
    const KEDeviceInfoRef& device = viewer_.device();
    if (!window_ || !device || window_->isFullscreen() || !viewerExpanded()) {
        return;
    }
    KESize size;
    if (!showsDevice()) {
        const QSize shown = viewer_.view()->size();
        const KESize box = clampedSize({static_cast<double>(shown.width()), static_cast<double>(shown.height())});
        expandedViewerSize_ =
            optimalViewerSize(device->screenSize(), box, titleBar_->sizeHint().height(), backingScale());
        size = expandedViewerSize_;
    } else {
        if (expandedViewerSize_.width > expandedViewerSizeWithDeviceFrame_.width &&
            expandedViewerSize_.height > expandedViewerSizeWithDeviceFrame_.height) {
            expandedViewerSizeWithDeviceFrame_ = expandedViewerSize_;
        }
        size = expandedViewerSizeWithDeviceFrame_;
    }
    window_->animateWindowFrame(frameByDockingToEdge({window_->frame().origin, size}));
}

// ======== Clicks, hover, close and minimise

void KEViewerWindowController::windowWasClicked(KEViewerWindow& window) {
    if (window.isFullscreen() || viewerExpanded()) {
        return;
    }
    setViewerExpanded(true);
    delegate_.viewerWindowFocusViewer();
}

void KEViewerWindowController::windowHoverUpdated(KEViewerWindow&, bool hovered) {
    if (KEViewerView* view = viewer_.view()) {
        view->setMousePointerHidden(hovered);
    }
    updateMinimizedViewerFocusOutline();
}

void KEViewerWindowController::updateMinimizedViewerFocusOutline() {
    if (outline_ == nullptr || !window_) {
        return;
    }
    const bool shown = window_->isHovered() && !viewerExpanded() && !window_->isFullscreen();
    static_cast<FocusOutline*>(outline_)->setOutlineWidth(shown ? kFocusOutlineWidth : 0.0);
}

void KEViewerWindowController::windowShouldClose(KEViewerWindow&) {
    handleWindowCloseOrMinimize();
}

bool KEViewerWindowController::windowShouldMinimize(KEViewerWindow& window) {
    // Its editor window was minimised, and the window manager takes the tool window along: it goes too.
    // Refused, the viewer would come back at once and bring its editor window back with it.
    if (QWidget* parent = delegate_.viewerWindowParentWindow(); parent != nullptr && parent->isMinimized()) {
        return true;
    }
    if (currentlyDocked() && !window.isFullscreen()) {
        handleWindowCloseOrMinimize();
        return false;
    }
    return true;
}

void KEViewerWindowController::handleWindowCloseOrMinimize() {
    if (!window_ || window_->isFullscreen()) {
        return;
    }
    if (!currentlyDocked()) {
        dockCorner_ = dockCornerForProposedFrame(window_->frame(), {}, parentWindowRectForFloatingViewer());
        attachWindow(true);
    }
    setViewerExpanded(false);
    delegate_.viewerWindowFocusGraph();
}

void KEViewerWindowController::windowFullScreenChanged(KEViewerWindow& window, bool fullScreen) {
    if (fullScreen) {
        attachWindow(false);
        window.setMovableByBackground(false);
        window.setTitleBarHidden(false);
    } else {
        window.setMovableByBackground(!viewerExpanded());
        window.setTitleBarHidden(!viewerExpanded());
        window.setUserResizable(viewerExpanded());
        // A docked viewer shrinks back into its corner, and rejoins the editor window once there; an
        // undocked one is transient for the editor window again at once.
        if (currentlyDocked()) {
            window.animateFrameOutOfFullScreen(
                frameByDockingToEdge({window.frame().origin, frameSizeForViewerStateExpanded(viewerExpanded())}),
                [this] { attachWindow(true); });
        } else {
            attachWindow(false);
        }
    }
    updateMinimizedViewerFocusOutline();
}

bool KEViewerWindowController::windowShouldZoom(KEViewerWindow&) {
    return !currentlyDocked();
}

void KEViewerWindowController::windowKeyChanged(KEViewerWindow& window, bool key) {
    if (key) {
        shareKeysWithEditorWindow();
    }
    if (window.isFullscreen()) {
        return;
    }
    if (key) {
        delegate_.viewerWindowFocusViewer();
        return;
    }
    if (kelvo::preferences::KEPreferences::shouldAutoMinimizeFloatingViewer()) {
        setViewerExpanded(false);
    }
    delegate_.viewerWindowFocusGraph();
}

// ======== Resizing by the user

void KEViewerWindowController::windowWillStartLiveResize(KEViewerWindow& window) {
    window.invalidateWindowAnimation();
}

KESize KEViewerWindowController::windowWillResize(KEViewerWindow& window, KESize proposed) {
    const KEDeviceInfoRef& device = viewer_.device();
    KEResizeContext context;
    context.docked = currentlyDocked();
    context.fullScreen = window.isFullscreen();
    context.expanded = viewerExpanded();
    context.takesAnySize = showsDevice() || (device && device->viewerWindowNative());
    const KESize screen = device ? device->screenSize() : KESize{};
    const double title = context.expanded ? titleBar_->sizeHint().height() : 0.0;
    return sizeForUserResize(proposed, window.frame().size, context, screen, miniViewerSize_,
                             parentWindowRectForFloatingViewer(), editorToolbarHeight(), title, backingScale());
}

void KEViewerWindowController::windowDidEndLiveResize(KEViewerWindow& window) {
    if (window.isFullscreen()) {
        return;
    }
    // The size the user left is the expanded viewer's from here on (a docked one springs back to its corner).
    if (viewerExpanded()) {
        expandedViewerSize_ = window.frame().size;
        if (showsDevice()) {
            expandedViewerSizeWithDeviceFrame_ = window.frame().size;
        }
    }
    animateWindowFrameToExpanded(viewerExpanded());
}

void KEViewerWindowController::validateSettingsMenu() {
    const KEDeviceInfoRef& device = viewer_.device();
    const bool native = device && device->viewerWindowNative();
    const bool docked = currentlyDocked() && !fullscreenViewer();
    const QList<QAction*> items = viewerToolbar_->settingsMenu()->actions();
    // Toggle Frame, Toggle Hand, the separator, Mini Viewer, Fullscreen Viewer, 1:1 Viewer.
    if (items.size() >= 6) {
        items[0]->setEnabled(!native && !viewerToolbar_->recordingMode());
        items[1]->setEnabled(!native && device && !device->handsImages().empty());
        items[3]->setEnabled(docked);
        items[4]->setText(fullscreenViewer() ? tr("Exit Fullscreen Viewer") : tr("Fullscreen Viewer"));
        const KEViewerView* view = viewer_.view();
        items[5]->setChecked(view != nullptr && view->scale1x());
    }
}

// ======== Dragging, docking and undocking

bool KEViewerWindowController::isInsideEditorWindow() const {
    const QWidget* parent = delegate_.viewerWindowParentWindow();
    return parent != nullptr && window_ && parent->isVisible() &&
           parent->frameGeometry().contains(window_->lastDragPoint().toPoint());
}

void KEViewerWindowController::windowBeganDragging(KEViewerWindow& window) {
    dockedWhenBeginDragging_ = currentlyDocked();
    window.invalidateWindowAnimation();
}

void KEViewerWindowController::windowDraggingUpdated(KEViewerWindow&, const KERect&) {
    const bool inside = isInsideEditorWindow();
    if (!inside && dockedWhenBeginDragging_) {
        scheduleDockChangeWithContext(KEViewerDragInformationView::kUndock);
    } else if (inside && !dockedWhenBeginDragging_) {
        scheduleDockChangeWithContext(KEViewerDragInformationView::kDock);
    } else {
        invalidateDockChange();
        if (dragInfo_ != nullptr) {
            dragInfo_->setHintVisible(false);
        }
    }
}

void KEViewerWindowController::scheduleDockChangeWithContext(std::uint64_t context) {
    if (dockTimer_.isActive() && pendingDockContext_ == context) {
        return;
    }
    pendingDockContext_ = context;
    dockTimer_.start();
}

void KEViewerWindowController::dockChangeOccured() {
    if (dragInfo_ != nullptr) {
        dragInfo_->setContext(pendingDockContext_);
        dragInfo_->setHintVisible(true);
    }
}

void KEViewerWindowController::invalidateDockChange() {
    dockTimer_.stop();
}

void KEViewerWindowController::windowEndedDragging(KEViewerWindow& window, KEPoint, const KERect& released) {
    invalidateDockChange();
    const bool hinted = dragInfo_ != nullptr && dragInfo_->hintVisible();
    if (dragInfo_ != nullptr) {
        dragInfo_->setHintVisible(false);
    }
    const bool inside = isInsideEditorWindow();
    bool resize = false;
    KESize targetSize = released.size;
    if (!inside && hinted && dockedWhenBeginDragging_) {
        dockCorner_ = kUndocked;
        expandedWhenUndocked_ = viewerExpanded();
        setViewerExpanded(true);
        targetSize = frameSizeForViewerStateExpanded(true);
        attachWindow(false);
        resize = true;
    } else if (inside && (currentlyDocked() || hinted)) {
        if (hinted && !dockedWhenBeginDragging_) {
            setViewerExpanded(expandedWhenUndocked_);
            animateWindowFrameToExpanded(viewerExpanded());
            targetSize = frameSizeForViewerStateExpanded(viewerExpanded());
            attachWindow(true);
            resize = !expandedWhenUndocked_;
        }
        dockCorner_ = dockCornerForProposedFrame(released, {}, parentWindowRectForFloatingViewer());
    }
    window.setFrameWithoutAnimation(released);
    KERect target = released;
    if (resize) {
        target.size = targetSize;
    }
    window.invalidateWindowAnimation();
    if (currentlyDocked()) {
        animateWindowToEdgeOfEditorWithFrame(target);
    } else {
        window.animateWindowFrame(target);
    }
}

// ======== Toolbars

void KEViewerWindowController::setRendererInfo(const kelvo::viewforge::KRRendererInfo& info) {
    if (info == rendererInfo_) {
        return;
    }
    rendererInfo_ = info;
    showBrowserChrome_ = info.showBrowserChrome;
    configureWindow();
}

void KEViewerWindowController::setRecordingMode(bool recording) {
    viewerToolbar_->setRecordingMode(recording);
}

void KEViewerWindowController::configureWindow() {
    if (!window_) {
        return;
    }
    if (!showBrowserChrome_ && browserToolbar_) {
        delete browserToolbar_->toolbar();
        browserToolbar_.reset();
    }
    if (showBrowserChrome_ && !browserToolbar_) {
        browserToolbar_ = std::make_unique<KESafariToolbarController>();
        browserToolbar_->setBackForwardAction([this](int segment) { viewer_.backForwardButtonClicked(segment); });
        titleBar_->layout()->addWidget(browserToolbar_->toolbar());
    }
    viewerToolbar_->toolbar()->setVisible(!browserToolbar_);
    if (browserToolbar_) {
        browserToolbar_->setAddressBarText(QString::fromStdString(rendererInfo_.addressBarText));
        browserToolbar_->setEnableBackButton(rendererInfo_.enableBackButton);
        browserToolbar_->setEnableForwardButton(rendererInfo_.enableForwardButton);
    }
}
