// The live viewer on a real document: the tap_button example runs in the viewer's renderer, a click on its
// button in the view reaches the interaction patch (the button turns blue after one tap), and a new
// renderer type keeps the engine's state.

#include "Viewer/KEViewerController.h"

#include "Viewer/KEDockedViewerSurface.h"
#include "Viewer/KEFloatingViewerController.h"
#include "Viewer/KEViewerDragInformationView.h"

#include "Document/KEDocument.h"
#include "EditorSurface/KEEditorUsageEvents.h"
#include "Editor/KEEditorMenus.h"
#include "Editor/KEEditorViewController.h"
#include "SharedViews/KEColors.h"

#include "Dispatch/serial_queue.h"
#include "Hopline/channel.h"
#include "Hopline/renderer_relay.h"

#include "../../RemoteDevices/tests/KEFakeDeviceManager.h"

#include "Outcome/KELog.h"
#include "Viewforge/engine_bridge.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"
#include "Preferences/preferences.h"
#include "Viewforge/image.h"

#include "tree_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

namespace fs = std::filesystem;
using kelvo::viewforge::KRImage;

namespace {

// The whole test binary keeps its preferences in a file of its own, never in the user's.
class PreferencesEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "viewer-test-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        kelvo::preferences::KEPreferences::useStoreFile((folder_ / "preferences.ini").string());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

  private:
    fs::path folder_;
};

const auto* const gPreferences = ::testing::AddGlobalTestEnvironment(new PreferencesEnvironment);

// Runs the event loop until `done` or 20 seconds.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

// The colour at the middle of the screen, as 0xRRGGBB.
std::uint32_t middle(const KEViewerController& viewer) {
    const std::shared_ptr<const KRImage> image = viewer.renderer()->outputImage();
    if (!image || image->empty()) {
        return 0;
    }
    return image->pixel(image->width() / 2, image->height() / 2) & 0xffffffu;
}

bool isGrey(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xff) > 0x70 && ((rgb >> 16) & 0xff) < 0x90 && (rgb & 0xff) < 0x90;
}

bool isBlue(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xff) < 0x50 && (rgb & 0xff) > 0xe0;
}

class ViewerOnDocument : public ::testing::Test {
  protected:
    // The example the viewer runs, and when its first picture is there.
    virtual const char* example() const { return "tap_button"; }
    virtual bool ready() const { return isGrey(middle(*viewer)); }

    void SetUp() override {
        kelvo::dispatch::bindMainQueueToQt();
        KEResult<std::shared_ptr<KEDocument>> made = KEDocument::create();
        ASSERT_TRUE(made);
        document = made.value();
        bool loaded = false;
        ASSERT_TRUE(document->read(kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / example(),
                                   [&](KEResult<void> result) {
                                       EXPECT_TRUE(result);
                                       loaded = true;
                                   }));
        ASSERT_TRUE(waitFor([&] { return loaded; }));
        device = KEDeviceInfo::genericDeviceWithName("test", 2, {375, 667});
        viewer = KEViewerController::create(document->engineBridge(), nullptr, nullptr, device);
        ASSERT_NE(viewer, nullptr);
        view = viewer->view();
        view->resize(400, 720);
        view->show();
        view->finishAnimations();
        ASSERT_TRUE(waitFor([&] { return ready(); }));
    }
    void TearDown() override {
        viewer.reset();
        if (document) {
            document->close();
        }
    }

    // A click at the middle of the device's screen, pressed and released at once.
    void clickMiddle() {
        const KEViewerLayout layout = view->currentLayout();
        const QPoint point(static_cast<int>(layout.screenOrigin.x + 187.5 * layout.scale),
                           static_cast<int>(layout.screenOrigin.y + 333.5 * layout.scale));
        QTest::mousePress(view, Qt::LeftButton, {}, point);
        QTest::mouseRelease(view, Qt::LeftButton, {}, point);
    }

    std::shared_ptr<KEDocument> document;
    KEDeviceInfoRef device;
    std::unique_ptr<KEViewerController> viewer;
    KEViewerView* view = nullptr;
};

TEST_F(ViewerOnDocument, AClickOnTheButtonIsATap) {
    clickMiddle();
    EXPECT_TRUE(waitFor([&] { return isBlue(middle(*viewer)); }));
    clickMiddle();
    EXPECT_TRUE(waitFor([&] { return isGrey(middle(*viewer)); }));
}

// Counts the paints of a widget.
class PaintCounter final : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Runs the event loop until the renderer has put out `frames` more frames.
bool waitForFrames(const KEViewerController& viewer, std::int64_t frames) {
    const std::int64_t until = viewer.renderer()->nextFrameNumber() + frames;
    return waitFor([&] { return viewer.renderer()->nextFrameNumber() >= until; });
}

TEST_F(ViewerOnDocument, AStillPrototypeDrawsAndPaintsNothingUntilItChanges) {
    viewer->setAutoHideTouchHint(false); // the indicator stays as it is
    ASSERT_TRUE(waitFor([&] { return !view->isAnimating(); }));
    ASSERT_TRUE(waitForFrames(*viewer, 5));
    PaintCounter counter;
    view->installEventFilter(&counter);
    const std::uint64_t still = viewer->renderer()->outputPictureNumber();
    ASSERT_TRUE(waitForFrames(*viewer, 30));
    EXPECT_EQ(viewer->renderer()->outputPictureNumber(), still);
    EXPECT_EQ(counter.paints, 0);

    clickMiddle();
    ASSERT_TRUE(waitFor([&] { return isBlue(middle(*viewer)); }));
    EXPECT_GT(viewer->renderer()->outputPictureNumber(), still);
    EXPECT_GE(counter.paints, 1);
    view->removeEventFilter(&counter);
}

// A frame that repeats the picture, with no release waiting for it, gives the main thread nothing to do:
// it is not woken for it.
TEST_F(ViewerOnDocument, AStillPrototypeDoesNotWakeTheMainThreadEveryFrame) {
    viewer->setAutoHideTouchHint(false);
    ASSERT_TRUE(waitFor([&] { return !view->isAnimating(); }));
    ASSERT_TRUE(waitForFrames(*viewer, 5));
    // Shared with the request: a thread may still call the one it took after the test has moved on.
    const auto wakeUps = std::make_shared<std::atomic<int>>(0);
    kelvo::dispatch::mainQueue().setDrainRequest([wakeUps] {
        ++*wakeUps;
        QMetaObject::invokeMethod(qApp, [] { kelvo::dispatch::mainQueue().drain(); }, Qt::QueuedConnection);
    });
    const bool drawn = waitForFrames(*viewer, 30);
    kelvo::dispatch::bindMainQueueToQt();
    ASSERT_TRUE(drawn);
    EXPECT_LT(wakeUps->load(), 5);

    // A click still lands: its release waits for the frame after the press, which is handed on.
    clickMiddle();
    EXPECT_TRUE(waitFor([&] { return isBlue(middle(*viewer)); }));
}

// The spring example: a tap sets two squares moving for a second or so.
class ViewerOnSpring : public ViewerOnDocument {
  protected:
    const char* example() const override { return "spring"; }
    bool ready() const override { return viewer->renderer()->outputPictureNumber() > 0; }
};

TEST_F(ViewerOnSpring, APausedPrototypeDrawsAndPaintsNothingUntilItGoesOn) {
    viewer->setAutoHideTouchHint(false); // the indicator stays as it is after the tap
    ASSERT_TRUE(waitForFrames(*viewer, 5));
    std::uint64_t pictures = viewer->renderer()->outputPictureNumber();
    clickMiddle();
    ASSERT_TRUE(waitFor([&] { return viewer->renderer()->outputPictureNumber() >= pictures + 2; }));

    // Paused while the squares move: the frames that follow repeat the picture.
    document->engineBridge()->setPaused(true);
    ASSERT_TRUE(waitForFrames(*viewer, 3));
    ASSERT_TRUE(waitFor([&] { return !view->isAnimating(); }));
    QApplication::processEvents();
    PaintCounter counter;
    view->installEventFilter(&counter);
    pictures = viewer->renderer()->outputPictureNumber();
    ASSERT_TRUE(waitForFrames(*viewer, 30));
    EXPECT_EQ(viewer->renderer()->outputPictureNumber(), pictures);
    EXPECT_EQ(counter.paints, 0);

    // Going on, they move again, and the view shows it.
    document->engineBridge()->setPaused(false);
    EXPECT_TRUE(waitFor([&] { return viewer->renderer()->outputPictureNumber() > pictures; }));
    EXPECT_TRUE(waitFor([&] { return counter.paints > 0; }));
    view->removeEventFilter(&counter);
}

TEST_F(ViewerOnDocument, ANewRendererTypeKeepsTheRunningPrototype) {
    clickMiddle();
    ASSERT_TRUE(waitFor([&] { return isBlue(middle(*viewer)); }));
    const kelvo::viewforge::KRRenderer* before = viewer->renderer();
    viewer->setRendererType("Other");
    EXPECT_NE(viewer->renderer(), before);
    EXPECT_EQ(viewer->rendererType(), "Other");
    // The count lives in the engine: the new renderer shows the button blue.
    EXPECT_TRUE(waitFor([&] { return isBlue(middle(*viewer)); }));
    viewer->setRendererType("");
}

TEST_F(ViewerOnDocument, TheDockedSurfaceGivesTheRunningStateToItsViewer) {
    KEDockedViewerSurface surface({nullptr, document, {}, nullptr, nullptr});
    ASSERT_TRUE(surface.viewerController());
    KEViewerView* docked = surface.viewerController()->view();
    EXPECT_FALSE(docked->paused());
    KEEditorSurfaceViewController& asSurface = surface;
    asSurface.setPaused(true);
    EXPECT_TRUE(docked->paused());
    asSurface.setPaused(false);
    EXPECT_FALSE(docked->paused());
    surface.documentWillClose();
}

TEST_F(ViewerOnDocument, APressInTheViewerGivesTheViewerTheEditorsFocus) {
    KEEditorViewController editor(document);
    KEDockedViewerSurface surface({&editor, document, {}, nullptr, nullptr});
    editor.setViewerSurface(&surface);
    ASSERT_TRUE(surface.viewerController());
    KEViewerView* docked = surface.viewerController()->view();
    surface.resize(400, 720);
    surface.show();
    docked->finishAnimations();
    editor.focusGraph();
    ASSERT_TRUE(editor.focus());
    ASSERT_EQ(editor.focus()->responder(), KEEditorResponder::Graph);

    QTest::mousePress(docked, Qt::LeftButton, {}, docked->rect().center());
    QTest::mouseRelease(docked, Qt::LeftButton, {}, docked->rect().center());
    ASSERT_TRUE(editor.focus());
    EXPECT_EQ(editor.focus()->responder(), KEEditorResponder::Viewer);

    editor.setViewerSurface(nullptr);
    editor.invalidate();
    surface.documentWillClose();
}

TEST_F(ViewerOnDocument, AnImageDroppedOnTheViewerBecomesALayerOfTheDocument) {
    KEEditorViewController editor(document);
    KEDockedViewerSurface surface({&editor, document, {}, nullptr, nullptr});
    editor.setViewerSurface(&surface);
    ASSERT_TRUE(surface.viewerController());
    ASSERT_TRUE(waitFor([&] { return !editor.awaitingBuiltinPatchesLoading(); }));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("dropped.png"));
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG"));
    const KEPatchModelRef before = editor.root();
    const auto added = [&]() -> KEPatchModelRef {
        for (const KEPatchModelRef& patch : editor.root()->subpatches()) {
            if (!before->findPatchWithIdentifier(patch->identifier())) {
                return patch;
            }
        }
        return nullptr;
    };

    // Dropped 30 points right of and 40 above the screen's middle (the view reports top-left screen points),
    // the layer stands there: its position is measured from the middle.
    KEViewerController& dropped = *surface.viewerController();
    ASSERT_TRUE(waitFor([&] {
        const auto image = dropped.renderer() ? dropped.renderer()->outputImage() : nullptr;
        return image && !image->empty();
    }));
    const KESize screen = dropped.device()->screenSize();
    dropped.viewerReceivedDraggedFiles(*dropped.view(), {path.toStdString()}, 7,
                                       {screen.width / 2 + 30, screen.height / 2 - 40});
    ASSERT_TRUE(waitFor([&] { return added() != nullptr; }));
    EXPECT_TRUE(added()->isLayer());
    const KEPortModelRef position = added()->findInputPortWithTag(2);
    ASSERT_TRUE(position);
    ASSERT_TRUE(waitFor([&] { return editor.valueForPort(position->identifier()) != nullptr; }));
    const KEValueRef at = editor.valueForPort(position->identifier());
    EXPECT_DOUBLE_EQ(at->valueForComponentIndex(0), 30.0);
    EXPECT_DOUBLE_EQ(at->valueForComponentIndex(1), -40.0);

    editor.setViewerSurface(nullptr);
    editor.invalidate();
    surface.documentWillClose();
}

namespace {

// Presses `widget` at the screen point `from` and moves to `to` in steps, the button held.
void pressAndMove(QWidget& widget, QPoint from, QPoint to) {
    QTest::mousePress(&widget, Qt::LeftButton, {}, widget.mapFromGlobal(from));
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = from + (to - from) * step / 8;
        QMouseEvent move(QEvent::MouseMove, widget.mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
    }
}

// The same, then lets go after `holdMs`.
void drag(QWidget& widget, QPoint from, QPoint to, int holdMs) {
    pressAndMove(widget, from, to);
    QTest::qWait(holdMs);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, widget.mapFromGlobal(to));
}

// An editor window of 1200 x 800 at (100, 100) whose viewer floats beside it.
struct FloatingEditor {
    explicit FloatingEditor(const std::shared_ptr<KEDocument>& document)
        : editor(new KEEditorViewController(document)),
          surface(new KEFloatingViewerController({editor, document, {}, nullptr, nullptr}, editor)) {
        window.setCentralWidget(editor);
        editor->setViewerSurface(surface);
        window.setGeometry(100, 100, 1200, 800);
        window.show();
    }
    ~FloatingEditor() {
        editor->setViewerSurface(nullptr);
        editor->invalidate();
        surface->documentWillClose();
    }

    QMainWindow window;
    KEEditorViewController* editor;
    KEFloatingViewerController* surface;
};

} // namespace

TEST_F(ViewerOnDocument, TheFloatingViewerUndocksAndDocksByDragging) {
    FloatingEditor floating(document);
    QMainWindow& editorWindow = floating.window;
    KEEditorViewController* editor = floating.editor;
    KEFloatingViewerController* surface = floating.surface;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editorWindow));
    ASSERT_NE(surface->windowController(), nullptr);
    KEViewerWindowController& controller = *surface->windowController();
    KEViewerWindow& viewerWindow = *controller.window();

    // Shown docked at the top left of the graph area, expanded.
    EXPECT_TRUE(viewerWindow.isVisible());
    EXPECT_EQ(controller.dockCorner(), KEViewerWindowGeometry::kDockTopLeft);
    EXPECT_TRUE(controller.viewerExpanded());
    EXPECT_TRUE(controller.isAttachedToEditorWindow());
    EXPECT_EQ(viewerWindow.frame(), controller.frameByDockingToEdge(viewerWindow.frame()));
    EXPECT_EQ(controller.dragInfoView()->text(), QStringLiteral("Release to undock from editor."));
    // A tool window of the editor window, which the window system keeps above that window only.
    EXPECT_EQ(viewerWindow.windowType(), Qt::Tool);
    EXPECT_FALSE(viewerWindow.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_TRUE(viewerWindow.windowHandle());
    EXPECT_EQ(viewerWindow.windowHandle()->transientParent(), editorWindow.windowHandle());

    // Showing the device's frame keeps the window in the size kept for the frame; hiding it refits the
    // window to the device.
    controller.viewerController().setShowDevice(true);
    EXPECT_EQ(viewerWindow.frame().size, controller.expandedViewerSizeWithDeviceFrame());
    controller.viewerController().setShowDevice(false);
    EXPECT_EQ(viewerWindow.frame().size, controller.expandedViewerSize());
    EXPECT_EQ(viewerWindow.frame(), controller.frameByDockingToEdge(viewerWindow.frame()));

    QWidget& titleBar = *viewerWindow.titleBar();
    const QPoint grip = titleBar.mapToGlobal(QPoint(10, titleBar.height() / 2));
    const QPoint outside(editorWindow.frameGeometry().right() + 200, 300);

    // Out of the editor and back at once: no hint, the viewer springs back to its corner.
    const KERect docked = viewerWindow.frame();
    drag(titleBar, grip, outside, 0);
    EXPECT_FALSE(controller.dragInfoView()->hintVisible());
    EXPECT_EQ(controller.dockCorner(), KEViewerWindowGeometry::kDockTopLeft);
    EXPECT_EQ(viewerWindow.frame(), docked);

    // Out of the editor, held until the hint shows: undocked, expanded, where it was let go.
    controller.setViewerExpanded(false);
    const QPoint miniGrip = viewerWindow.mapToGlobal(viewerWindow.rect().center());
    QWidget& content = *controller.viewerController().view();
    pressAndMove(content, miniGrip, outside);
    EXPECT_TRUE(controller.dockChangePending());
    QTest::qWait(KEViewerWindowController::kDockHintMilliseconds + 150);
    EXPECT_TRUE(controller.dragInfoView()->hintVisible());
    EXPECT_EQ(controller.dragInfoView()->text(), QStringLiteral("Release to undock from editor."));
    QTest::mouseRelease(&content, Qt::LeftButton, {}, content.mapFromGlobal(outside));
    EXPECT_FALSE(controller.dragInfoView()->hintVisible());
    EXPECT_EQ(controller.dockCorner(), KEViewerWindowGeometry::kUndocked);
    EXPECT_FALSE(controller.isAttachedToEditorWindow());
    // Undocked it no longer follows the editor window, but still stays above it.
    EXPECT_EQ(viewerWindow.windowHandle()->transientParent(), editorWindow.windowHandle());
    EXPECT_TRUE(controller.viewerExpanded());
    EXPECT_EQ(viewerWindow.frame().size, controller.expandedViewerSize());
    EXPECT_FALSE(editorWindow.frameGeometry().intersects(viewerWindow.geometry()));
    // Undocked, the mini viewer item is off.
    const QList<QAction*> settings = controller.viewerToolbar()->settingsMenu()->actions();
    controller.validateSettingsMenu();
    EXPECT_FALSE(settings[3]->isEnabled());

    // Back into the lower right of the editor, held until "Release to dock in editor.": docked there,
    // minimised again as it was when it left.
    const KERect area = controller.parentWindowRectForFloatingViewer();
    const QPoint lowerRight(static_cast<int>(area.origin.x + area.size.width * 0.8),
                            static_cast<int>(area.origin.y + area.size.height * 0.8));
    const QPoint undockedGrip = titleBar.mapToGlobal(QPoint(10, titleBar.height() / 2));
    drag(titleBar, undockedGrip, lowerRight, KEViewerWindowController::kDockHintMilliseconds + 150);
    EXPECT_EQ(controller.dockCorner(), KEViewerWindowGeometry::kDockBottomRight);
    EXPECT_TRUE(controller.isAttachedToEditorWindow());
    EXPECT_FALSE(controller.viewerExpanded());
    EXPECT_EQ(viewerWindow.frame().size, controller.miniViewerSize());
    EXPECT_EQ(viewerWindow.frame(), controller.frameByDockingToEdge(viewerWindow.frame()));
    controller.validateSettingsMenu();
    EXPECT_TRUE(settings[3]->isEnabled());

    // Closing never closes it; a click on the mini viewer expands it and gives it the editor's focus.
    editor->focusGraph();
    viewerWindow.close();
    EXPECT_TRUE(viewerWindow.isVisible());
    QTest::mouseClick(&content, Qt::LeftButton, {}, content.rect().center());
    EXPECT_TRUE(controller.viewerExpanded());
    ASSERT_TRUE(editor->focus());
    EXPECT_EQ(editor->focus()->responder(), KEEditorResponder::Viewer);
    // While the viewer has the focus it takes every key from the editor's shortcuts.
    const QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_TRUE(surface->handleSpecialHotkeyWithEvent(key));
    // Closing the expanded viewer minimises it and gives the graph the focus, and the keys back.
    viewerWindow.close();
    EXPECT_FALSE(controller.viewerExpanded());
    EXPECT_EQ(editor->focus()->responder(), KEEditorResponder::Graph);
    EXPECT_FALSE(surface->handleSpecialHotkeyWithEvent(key));
}

// Quitting asks every window to close and stops at the first that refuses: the viewer window, which turns
// the user's close into docking, must not keep the program running.
TEST_F(ViewerOnDocument, QuittingIsNotRefusedByTheFloatingViewer) {
    FloatingEditor floating(document);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&floating.window));
    ASSERT_NE(floating.surface->windowController(), nullptr);
    KEViewerWindow& viewerWindow = *floating.surface->windowController()->window();
    ASSERT_TRUE(viewerWindow.isVisible());

    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QTimer::singleShot(10'000, [] { QCoreApplication::exit(2); }); // a refused quit leaves the loop running
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(viewerWindow.isVisible());

    // A close of its own afterwards is the user's again: it docks instead.
    viewerWindow.show();
    QTest::qWait(20);
    viewerWindow.close();
    EXPECT_TRUE(viewerWindow.isVisible());
}

// The editor window's View menu reaches the floating viewer, which is off the chain from the window's focus:
// expanding and minimising (only while docked), the touch hint's two switches (without touching the
// preferences) and the renderer type, each item validated as it would show.
TEST_F(ViewerOnDocument, TheEditorWindowsViewerItemsActOnTheFloatingViewer) {
    using kelvo::preferences::KEPreferences;
    FloatingEditor floating(document);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&floating.window));
    KEEditorMenus menus(floating.window);
    QMenu* viewMenu = nullptr;
    for (QAction* menu : floating.window.menuBar()->actions()) {
        if (menu->text() == QStringLiteral("&View")) {
            viewMenu = menu->menu();
        }
    }
    ASSERT_TRUE(viewMenu);
    auto* rendererMenu = floating.window.findChild<QMenu*>(QStringLiteral("viewerRendererMenu"));
    ASSERT_TRUE(rendererMenu);
    KEViewerWindowController& controller = *floating.surface->windowController();
    KEViewerController& viewer = controller.viewerController();
    const auto item = [&](QMenu* menu, const QString& title) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    };

    QAction* expand = item(viewMenu, QStringLiteral("Expand Viewer"));
    ASSERT_TRUE(expand);
    ASSERT_TRUE(controller.viewerExpanded());
    EXPECT_TRUE(menus.validateItem(expand));
    EXPECT_EQ(expand->text(), QStringLiteral("Minimize Viewer"));
    EXPECT_TRUE(menus.performItem(expand));
    EXPECT_FALSE(controller.viewerExpanded());
    EXPECT_TRUE(menus.validateItem(expand));
    EXPECT_EQ(expand->text(), QStringLiteral("Expand Viewer"));
    EXPECT_TRUE(menus.performItem(expand));
    EXPECT_TRUE(controller.viewerExpanded());

    struct Switch {
        QString title;
        std::function<bool()> shown;
        std::function<bool()> preference;
    };
    const std::vector<Switch> switches{
        {QStringLiteral("Auto-Hide Touch Hint"), [&] { return viewer.autoHideTouchHint(); },
         [] { return KEPreferences::autoHideTouchHint(); }},
        {QStringLiteral("Scale Touch Hint with Force"), [&] { return viewer.scaleTouchHintWithForce(); },
         [] { return KEPreferences::scaleTouchHintWithForce(); }},
    };
    for (const Switch& toggle : switches) {
        SCOPED_TRACE(toggle.title.toStdString());
        QAction* action = item(viewMenu, toggle.title);
        ASSERT_TRUE(action);
        const bool before = toggle.shown();
        const bool preference = toggle.preference();
        EXPECT_TRUE(menus.validateItem(action));
        EXPECT_EQ(action->isChecked(), before);
        EXPECT_TRUE(menus.performItem(action));
        EXPECT_EQ(toggle.shown(), !before);
        EXPECT_TRUE(menus.validateItem(action));
        EXPECT_EQ(action->isChecked(), !before);
        EXPECT_EQ(toggle.preference(), preference);
        EXPECT_TRUE(menus.performItem(action));
        EXPECT_EQ(toggle.shown(), before);
    }

    // The running renderer's type is the ticked one; choosing it makes a renderer of that type.
    rendererMenu->aboutToShow();
    QAction* type = item(rendererMenu, QStringLiteral("CoreAnimation"));
    ASSERT_TRUE(type);
    EXPECT_TRUE(menus.validateItem(type));
    EXPECT_TRUE(type->isChecked());
    const kelvo::viewforge::KRRenderer* before = viewer.renderer();
    EXPECT_TRUE(menus.performItem(type));
    EXPECT_NE(viewer.renderer(), before);
    EXPECT_EQ(viewer.rendererType(), "CoreAnimation");

    // Undocked, or in full screen, there is nothing to expand or minimise into.
    controller.setFullscreenViewer(true);
    ASSERT_TRUE(waitFor([&] { return controller.fullscreenViewer(); }));
    EXPECT_FALSE(menus.validateItem(expand));
    controller.setFullscreenViewer(false);
    ASSERT_TRUE(waitFor([&] { return !controller.fullscreenViewer() && !controller.window()->isLeavingFullScreen(); }));
    EXPECT_TRUE(menus.validateItem(expand));
}

// The viewer's own settings menu, as it opens: "1:1 Viewer" ticked while the viewer is at 1:1, and the full
// screen item named after what choosing it does.
TEST_F(ViewerOnDocument, TheSettingsMenuTicksOneToOneAndNamesTheFullscreenItem) {
    FloatingEditor floating(document);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&floating.window));
    KEViewerWindowController& controller = *floating.surface->windowController();
    KEViewerView& view = *controller.viewerController().view();
    QMenu* menu = controller.viewerToolbar()->settingsMenu();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 6);
    QAction* fullscreen = items[4];
    QAction* oneToOne = items[5];

    emit menu->aboutToShow();
    EXPECT_FALSE(view.scale1x());
    EXPECT_TRUE(oneToOne->isCheckable());
    EXPECT_FALSE(oneToOne->isChecked());
    EXPECT_EQ(fullscreen->text(), QStringLiteral("Fullscreen Viewer"));
    for (const bool scale1x : {true, false}) {
        oneToOne->trigger();
        EXPECT_EQ(view.scale1x(), scale1x);
        emit menu->aboutToShow();
        EXPECT_EQ(oneToOne->isChecked(), scale1x);
    }
    // The tick follows the viewer, however it was switched.
    controller.viewerController().setScale1x(true);
    emit menu->aboutToShow();
    EXPECT_TRUE(oneToOne->isChecked());

    fullscreen->trigger();
    ASSERT_TRUE(waitFor([&] { return controller.fullscreenViewer(); }));
    emit menu->aboutToShow();
    EXPECT_EQ(fullscreen->text(), QStringLiteral("Exit Fullscreen Viewer"));
    // The item says what the window is: it covers its screen.
    EXPECT_EQ(controller.window()->windowHandle()->geometry(), controller.window()->screen()->geometry());
    fullscreen->trigger();
    ASSERT_TRUE(waitFor([&] { return !controller.fullscreenViewer() && !controller.window()->isLeavingFullScreen(); }));
    emit menu->aboutToShow();
    EXPECT_EQ(fullscreen->text(), QStringLiteral("Fullscreen Viewer"));
}

// The viewer is a part of its editor window: the keys of the viewer's menu work while the editor window is
// the active one, and the editor's menu keys while the viewer window is. Alt+D and Alt+H reach the viewer
// through the editor's hotkeys too, whatever the editor's focus.
TEST_F(ViewerOnDocument, TheViewerAndItsEditorWindowShareTheirMenuKeys) {
    FloatingEditor floating(document);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&floating.window));
    KEEditorMenus menus(floating.window);
    KEViewerWindowController& controller = *floating.surface->windowController();
    KEViewerView& view = *controller.viewerController().view();
    QWidget& viewerWindow = *controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewerWindow));
    const auto activate = [](QWidget& window) {
        QApplication::setActiveWindow(&window);
        return waitFor([&] { return QApplication::activeWindow() == &window; });
    };

    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool()> state;
    };
    const std::vector<Key> viewerKeys{
        {"Alt+D", Qt::Key_D, Qt::AltModifier, [&] { return view.showDevice(); }},
        {"Ctrl+Alt+0", Qt::Key_0, Qt::ControlModifier | Qt::AltModifier, [&] { return view.scale1x(); }},
        {"Ctrl+Shift+F", Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier,
         [&] { return controller.fullscreenViewer(); }},
    };
    for (QWidget* from : {static_cast<QWidget*>(&floating.window), &viewerWindow}) {
        for (const Key& key : viewerKeys) {
            SCOPED_TRACE(std::string(key.name) +
                         (from == &viewerWindow ? " in the viewer" : " in the editor"));
            ASSERT_TRUE(activate(*from));
            const bool before = key.state();
            QTest::keyClick(from, key.key, key.modifiers);
            EXPECT_TRUE(waitFor([&] { return key.state() != before; }));
            ASSERT_TRUE(waitFor([&] { return !controller.window()->isLeavingFullScreen(); }));
            ASSERT_TRUE(activate(*from));
            QTest::keyClick(from, key.key, key.modifiers);
            EXPECT_TRUE(waitFor([&] { return key.state() == before; }));
            ASSERT_TRUE(waitFor([&] { return !controller.window()->isLeavingFullScreen(); }));
        }
    }

    // Undo (Ctrl+Z) and Save (Ctrl+S) of the editor window, pressed in the viewer.
    QAction* undo = nullptr;
    for (QAction* menu : floating.window.menuBar()->actions()) {
        for (QAction* item : menu->menu() ? menu->menu()->actions() : QList<QAction*>{}) {
            if (item->shortcut() == QKeySequence::Undo) {
                undo = item;
            }
        }
    }
    ASSERT_TRUE(undo);
    int undone = 0;
    QObject::connect(undo, &QAction::triggered, undo, [&undone] { ++undone; });
    ASSERT_TRUE(activate(viewerWindow));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone, 1);

    // The editor's hotkeys: Alt+H steps the hands and Alt+D toggles the frame wherever the editor's focus is;
    // other keys are the viewer's only while it has the focus.
    ASSERT_TRUE(activate(floating.window));
    floating.editor->focusGraph();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
    } hotkeys[] = {{Qt::Key_D, Qt::AltModifier, true},
                   {Qt::Key_H, Qt::AltModifier, true},
                   {Qt::Key_D, Qt::NoModifier, false},
                   {Qt::Key_D, Qt::AltModifier | Qt::ControlModifier, false}};
    for (const auto& hotkey : hotkeys) {
        const bool showDevice = view.showDevice();
        QKeyEvent press(QEvent::KeyPress, hotkey.key, hotkey.modifiers);
        EXPECT_EQ(floating.surface->handleSpecialHotkeyWithEvent(press), hotkey.taken)
            << hotkey.key << " " << hotkey.modifiers.toInt();
        EXPECT_EQ(view.showDevice() != showDevice, hotkey.taken && hotkey.key == Qt::Key_D);
    }
}

// Ctrl+W in the viewer window closes that window as the window manager's close does: the viewer collapses
// and the editor window, where Ctrl+W stays the document's Close, takes the keyboard. A window that takes
// the keyboard from the viewer keeps it while the editor's focus returns to the graph (the offscreen
// platform activates no window by itself; the drive scenario windows-from-viewer-in-front shows it under
// a window manager). In full screen,
// Ctrl+W and Mini Viewer (Ctrl+Alt+F, whose item is off there) leave the viewer as it is.
TEST_F(ViewerOnDocument, TheViewerWindowsCloseKeyAndTheWindowsThatTakeItsKeyboard) {
    FloatingEditor floating(document);
    int documentCloses = 0;
    QAction* close = floating.window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Close"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QObject::connect(close, &QAction::triggered, close, [&documentCloses] { ++documentCloses; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&floating.window));
    KEViewerWindowController& controller = *floating.surface->windowController();
    QWidget& viewerWindow = *controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewerWindow));
    const auto activate = [](QWidget& window) {
        QApplication::setActiveWindow(&window);
        return waitFor([&] { return QApplication::activeWindow() == &window; });
    };
    ASSERT_TRUE(controller.viewerExpanded());

    ASSERT_TRUE(activate(viewerWindow));
    QTest::keyClick(&viewerWindow, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return !controller.viewerExpanded(); }));
    EXPECT_EQ(documentCloses, 0);
    EXPECT_TRUE(viewerWindow.isVisible());
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == &floating.window; }));
    QTest::keyClick(&floating.window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(documentCloses, 1);

    controller.setViewerExpanded(true);
    ASSERT_TRUE(activate(viewerWindow));
    floating.editor->focusViewer();
    QWidget other;
    other.setGeometry(300, 300, 200, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(activate(other));
    EXPECT_TRUE(waitFor([&] { return floating.editor->focus()->responder() == KEEditorResponder::Graph; }));
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), &other);
    other.hide();

    ASSERT_TRUE(activate(viewerWindow));
    QTest::keyClick(&viewerWindow, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return controller.fullscreenViewer(); }));
    ASSERT_TRUE(activate(viewerWindow));
    QTest::keyClick(&viewerWindow, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&viewerWindow, Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(controller.fullscreenViewer());
    EXPECT_TRUE(controller.viewerExpanded());
    EXPECT_EQ(documentCloses, 1);
    controller.setFullscreenViewer(false);
    ASSERT_TRUE(waitFor([&] { return !controller.fullscreenViewer() && !controller.window()->isLeavingFullScreen(); }));
    EXPECT_TRUE(controller.viewerExpanded());
}

TEST_F(ViewerOnDocument, TheExpandedFloatingViewerIsResizedByItsCornersWithinTheRules) {
    FloatingEditor floating(document);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&floating.window));
    KEViewerWindowController& controller = *floating.surface->windowController();
    KEViewerWindow& viewerWindow = *controller.window();
    ASSERT_TRUE(controller.viewerExpanded());
    const KERect docked = viewerWindow.frame();
    const double title = viewerWindow.titleAllowance();
    const KESize screen = controller.viewerController().device()->screenSize();

    // The bottom right corner, docked at the top left: larger, the device's aspect below the title bar, the
    // top left corner in place.
    QWidget* corner = viewerWindow.resizeGrip(KEViewerWindowGeometry::kEdgeRight | KEViewerWindowGeometry::kEdgeBottom);
    ASSERT_NE(corner, nullptr);
    ASSERT_TRUE(corner->isVisible());
    const QPoint grip = corner->mapToGlobal(corner->rect().center());
    pressAndMove(*corner, grip, grip + QPoint(40, 60));
    EXPECT_TRUE(viewerWindow.isInLiveResize());
    const KERect held = viewerWindow.frame();
    EXPECT_EQ(held.origin, docked.origin);
    EXPECT_GT(held.size.width, docked.size.width);
    EXPECT_NEAR(held.size.height - title, held.size.width * screen.height / screen.width, 1.0);
    QTest::mouseRelease(corner, Qt::LeftButton, {}, corner->mapFromGlobal(grip + QPoint(40, 60)));
    EXPECT_FALSE(viewerWindow.isInLiveResize());
    viewerWindow.finishFrameAnimation();
    EXPECT_EQ(viewerWindow.frame(), held);
    EXPECT_EQ(controller.expandedViewerSize(), held.size);

    // Far past the editor's bottom right: the window stops where the docking area ends.
    const KERect area = controller.parentWindowRectForFloatingViewer();
    const QPoint from = corner->mapToGlobal(corner->rect().center());
    drag(*corner, from, from + QPoint(2000, 2000), 0);
    viewerWindow.finishFrameAnimation();
    const double margin = KEViewerWindowGeometry::kDockMargin;
    EXPECT_LE(viewerWindow.frame().size.height, area.size.height - 3 * margin - controller.editorToolbarHeight());
    EXPECT_LE(viewerWindow.frame().size.width, area.size.width - 2 * margin);
    EXPECT_GT(viewerWindow.frame().size.height, held.size.height);
    EXPECT_EQ(viewerWindow.frame(), controller.frameByDockingToEdge(viewerWindow.frame()));

    // The mini viewer has no grips; expanded again it has the size it was resized to.
    const KESize resized = viewerWindow.frame().size;
    controller.setViewerExpanded(false);
    EXPECT_FALSE(corner->isVisible());
    controller.setViewerExpanded(true);
    viewerWindow.finishFrameAnimation();
    EXPECT_TRUE(corner->isVisible());
    EXPECT_EQ(viewerWindow.frame().size, resized);
}

TEST_F(ViewerOnDocument, TheFloatingViewerIsHoveredBelowItsTitleBarAndLeavesFullScreenIntoItsCorner) {
    FloatingEditor floating(document);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&floating.window));
    KEViewerWindowController& controller = *floating.surface->windowController();
    KEViewerWindow& viewerWindow = *controller.window();
    QWidget& titleBar = *viewerWindow.titleBar();
    QWidget& content = *controller.viewerController().view();

    // Entering through the title bar is no hover; the content below it is, and the title bar again is not.
    const QPointF onTitle(20, titleBar.height() / 2.0);
    QEnterEvent enterWindow(onTitle, onTitle, viewerWindow.mapToGlobal(onTitle));
    QApplication::sendEvent(&viewerWindow, &enterWindow);
    EXPECT_FALSE(viewerWindow.isHovered());
    QEnterEvent enterContent(QPointF(20, 20), QPointF(20, 20), content.mapToGlobal(QPointF(20, 20)));
    QApplication::sendEvent(&content, &enterContent);
    EXPECT_TRUE(viewerWindow.isHovered());
    QMouseEvent moveOnTitle(QEvent::MouseMove, onTitle, titleBar.mapToGlobal(onTitle), Qt::NoButton,
                            Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&titleBar, &moveOnTitle);
    EXPECT_FALSE(viewerWindow.isHovered());

    // The hovered mini viewer eases its accent outline in; unhovered, it goes again. It never becomes the
    // active window.
    controller.setViewerExpanded(false);
    viewerWindow.finishFrameAnimation();
    EXPECT_TRUE(viewerWindow.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    const QColor accent = KEColors::oveAccentColor().qColor();
    const auto outlined = [&] { return content.grab().toImage().pixelColor(1, 1) == accent; };
    QApplication::sendEvent(&content, &enterContent);
    ASSERT_TRUE(viewerWindow.isHovered());
    EXPECT_TRUE(waitFor(outlined));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&viewerWindow, &leave);
    EXPECT_TRUE(waitFor([&] { return !outlined(); }));
    controller.setViewerExpanded(true);
    viewerWindow.finishFrameAnimation();
    EXPECT_FALSE(viewerWindow.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // A docked viewer is never maximised.
    const KERect docked = viewerWindow.frame();
    viewerWindow.showMaximized();
    ASSERT_TRUE(waitFor([&] { return !viewerWindow.isMaximized(); }));

    // Full screen: off the editor window, no grips. Leaving it, the window shrinks into its corner and only
    // then rejoins the editor window.
    controller.setFullscreenViewer(true);
    ASSERT_TRUE(waitFor([&] { return controller.fullscreenViewer(); }));
    EXPECT_FALSE(controller.isAttachedToEditorWindow());
    EXPECT_FALSE(viewerWindow.resizeGrip(KEViewerWindowGeometry::kEdgeRight)->isVisible());
    controller.setFullscreenViewer(false);
    ASSERT_TRUE(waitFor([&] { return !controller.fullscreenViewer(); }));
    EXPECT_TRUE(viewerWindow.isLeavingFullScreen());
    EXPECT_FALSE(controller.isAttachedToEditorWindow());
    ASSERT_TRUE(waitFor([&] { return !viewerWindow.isLeavingFullScreen(); }));
    EXPECT_TRUE(controller.isAttachedToEditorWindow());
    EXPECT_EQ(viewerWindow.frame(), docked);
    EXPECT_TRUE(viewerWindow.resizeGrip(KEViewerWindowGeometry::kEdgeRight)->isVisible());
}

TEST_F(ViewerOnDocument, DevicesReachTheRendererAndTheView) {
    EXPECT_EQ(view->device(), device);
    const KEDeviceInfoRef bigger = KEDeviceInfo::genericDeviceWithName("test", 3, {400, 700});
    viewer->setDevice(bigger);
    EXPECT_EQ(viewer->renderer()->screenScale(), 3.0);
    EXPECT_EQ(viewer->renderer()->screenSize().width, 400.0);
    EXPECT_EQ(view->device(), bigger);
    // The picture is drawn at the size the view shows the new screen.
    EXPECT_TRUE(waitFor([&] {
        const auto image = viewer->renderer()->outputImage();
        return image && view->shownScale() > 0.0 &&
               image->width() == static_cast<int>(std::ceil(400.0 * view->shownScale()));
    }));
    viewer->invalidate();
    EXPECT_TRUE(viewer->isInvalidated());
    EXPECT_FALSE(viewer->renderer());
}

QImage imageOf(const KRImage& image) {
    return QImage(image.data(), image.width(), image.height(), image.stride(), QImage::Format_ARGB32_Premultiplied)
        .copy();
}

// The mean and the largest difference of the channels of two pictures of one size.
std::pair<double, int> differences(const QImage& one, const QImage& other) {
    double total = 0.0;
    int largest = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y);
            const QRgb b = other.pixel(x, y);
            for (const int difference : {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                         std::abs(qBlue(a) - qBlue(b))}) {
                total += difference;
                largest = std::max(largest, difference);
            }
        }
    }
    return {total / (3.0 * one.width() * one.height()), largest};
}

// The renderer draws no more pixels than the view shows, and the view shows them unscaled; record mode
// draws the screen's every pixel, and the smaller picture is that one seen at the smaller size.
TEST_F(ViewerOnDocument, ThePictureIsDrawnAtTheSizeTheViewShowsItAndInFullWhileRecording) {
    const double shown = view->currentLayout().scale * view->devicePixelRatioF();
    ASSERT_GT(shown, 0.0);
    ASSERT_LT(shown, device->screenScale());
    const QSize small(static_cast<int>(std::ceil(375.0 * shown)), static_cast<int>(std::ceil(667.0 * shown)));
    const auto pictureOfSize = [&](QSize size) {
        const std::shared_ptr<const KRImage> image = viewer->renderer()->outputImage();
        return image && image->width() == size.width() && image->height() == size.height();
    };
    ASSERT_TRUE(waitFor([&] { return pictureOfSize(small); }));
    EXPECT_EQ(view->shownScale(), shown);
    EXPECT_EQ(viewer->renderer()->pictureScale(), shown);
    const QImage drawn = imageOf(*viewer->renderer()->outputImage());

    // What the view shows of the screen is the picture itself (no touch indicator over it).
    view->setTouchPointVisible(false);
    view->finishAnimations();
    view->repaint();
    const KEViewerLayout layout = view->currentLayout();
    const QRect screen = QRectF(layout.screenOrigin.x, layout.screenOrigin.y, 375.0 * layout.scale,
                                667.0 * layout.scale)
                             .toRect();
    const QImage onView = view->grab(screen)
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize compared = onView.size().boundedTo(drawn.size()) - QSize(1, 1);
    const auto [onViewMean, onViewLargest] =
        differences(onView.copy(QRect(QPoint(), compared)), drawn.copy(QRect(QPoint(), compared)));
    EXPECT_LE(onViewMean, 1.0);
    EXPECT_LE(onViewLargest, 8);

    viewer->setRecordingMode(true);
    EXPECT_EQ(viewer->renderer()->pictureScale(), 0.0);
    ASSERT_TRUE(waitFor([&] { return pictureOfSize({750, 1334}); }));
    const QImage full = imageOf(*viewer->renderer()->outputImage());
    const QImage seenSmaller = full.scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto [mean, largest] = differences(seenSmaller, drawn);
    EXPECT_LE(mean, 3.0);
    EXPECT_LE(largest, 128); // a thin edge may fall either side of a pixel

    viewer->setRecordingMode(false);
    EXPECT_TRUE(waitFor([&] { return pictureOfSize(small); }));
}

TEST_F(ViewerOnDocument, TheEditingOperationsMeasureRenderedLayers) {
    // The button, layer 10: 200 × 100 points in the middle of the 375 × 667 point screen.
    const KERect button = viewer->boundingRectOfLayerPatch(10);
    EXPECT_DOUBLE_EQ(button.origin.x, 87.5);
    EXPECT_DOUBLE_EQ(button.origin.y, 283.5);
    EXPECT_DOUBLE_EQ(button.size.width, 200.0);
    EXPECT_DOUBLE_EQ(button.size.height, 100.0);
    EXPECT_EQ(viewer->boundingRectOfLayerPatch(999), KERect{});
    const KERect inButton = viewer->convertRectToLayerPatch({{87.5, 283.5}, {20, 10}}, 10, 0);
    EXPECT_DOUBLE_EQ(inButton.size.width, 20.0);
    viewer->invalidate();
    EXPECT_EQ(viewer->boundingRectOfLayerPatch(10), KERect{});
}

TEST_F(ViewerOnDocument, TextLayersAreEditedThroughAHiddenField) {
    kelvo::viewforge::KRRenderer& renderer = *viewer->renderer();
    viewer->rendererBeganTextEditing(renderer, "abc", true, 0, 42, 0);
    QPlainTextEdit* field = viewer->textView();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(viewer->editingTextLayer(), 42u);
    EXPECT_EQ(field->toPlainText().toStdString(), "abc");
    QTest::keyClicks(field, "d");
    EXPECT_EQ(viewer->rendererEngineBridge()->lastSentText(42), std::optional<std::string>("abcd"));
    // Return presses the layer's enter and adds no line, in a multi-line field too.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->toPlainText().toStdString(), "abcd");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(viewer->rendererEngineBridge()->lastSentText(42), std::optional<std::string>("abc"));
    // The forward Delete is no command of the field: before the text it deletes nothing.
    field->moveCursor(QTextCursor::Start);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->toPlainText().toStdString(), "abc");
    field->moveCursor(QTextCursor::End);
    {
        KELogCapture log;
        viewer->rendererUpdateEditingText(renderer, "other", 7, 0);
        EXPECT_EQ(log.count("Update for wrong layer."), 1u);
        EXPECT_EQ(field->toPlainText().toStdString(), "abc");
    }
    viewer->rendererEndedTextEditing(renderer, 42, 0);
    EXPECT_EQ(viewer->textView(), nullptr);
    EXPECT_EQ(viewer->editingTextLayer(), 0u);
}

// An attached device renders the same engine as the viewer: a tap in the viewer shows on the device too.
TEST_F(ViewerOnDocument, AnAttachedDeviceBecomesASecondRendererOfTheEngine) {
    std::vector<std::pair<std::string, nlohmann::json>> events;
    const KEEditorUsageEvents::Sink previous =
        KEEditorUsageEvents::setDefaultSink([&](std::string_view name, const nlohmann::json& properties) {
            events.emplace_back(name, properties);
        });
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    auto editorSide = std::make_shared<kelvo::hopline::KNSocketChannel>(
        ends[0], kelvo::hopline::KNSocketChannel::Options{});
    auto deviceSide = std::make_shared<kelvo::hopline::KNSocketChannel>(
        ends[1], kelvo::hopline::KNSocketChannel::Options{});
    kelvo::dispatch::SerialQueue deviceQueue("test.device");
    kelvo::hopline::KNRendererRelay relay(deviceSide, deviceQueue);
    auto phone = kelvo::viewforge::KRRenderer::rendererWithType(
        kelvo::viewforge::KRRendererTypeCoreAnimation,
        std::make_shared<kelvo::viewforge::KRRendererEngineBridge>(relay.rendererEnd(), &deviceQueue));
    phone->setScreenSize({375, 667});
    phone->setScreenScale(1);
    editorSide->start();
    deviceSide->start();

    KERemoteDevice attached{"Phone", 1, kKERemoteViewerAPIVersion, "usb:1"};
    attached.screenSize = std::array<double, 2>{375, 667};
    viewer->didConnectToRemoteDeviceViewer(attached, editorSide);
    ASSERT_NE(viewer->remoteRendererChannel(), nullptr);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "connectRemoteViewer");
    EXPECT_EQ(events[0].second, (nlohmann::json{{"deviceName", "Phone"},
                                                {"deviceModel", "Unknown Model"},
                                                {"deviceSize", {375.0, 667.0}},
                                                {"deviceDensity", 1}}));

    const auto phoneMiddle = [&] {
        phone->renderFrame();
        const auto image = phone->outputImage();
        return image && !image->empty() ? image->pixel(image->width() / 2, image->height() / 2) & 0xffffffu
                                        : 0u;
    };
    ASSERT_TRUE(waitFor([&] { return isGrey(phoneMiddle()); }));
    clickMiddle();
    EXPECT_TRUE(waitFor([&] { return isBlue(phoneMiddle()); }));

    viewer->didDisconnectFromRemoteDeviceViewer(attached);
    EXPECT_EQ(viewer->remoteRendererChannel(), nullptr);
    // A repeated notice changes nothing but is reported again.
    viewer->didDisconnectFromRemoteDeviceViewer(attached);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].first, "disconnectedRemoteViewer");
    EXPECT_EQ(events[2].first, "disconnectedRemoteViewer");
    KEEditorUsageEvents::setDefaultSink(previous);
    phone.reset();
}

// Attached devices reach the picker; one mirrors the viewer only once the user picked it, and the one
// picked comes back to the viewer by itself when it is available again.
TEST_F(ViewerOnDocument, TheDockedSurfaceClaimsOnlyTheAttachedDeviceTheUserPicked) {
    auto fake = std::make_unique<KEFakeDeviceManager>();
    KEFakeDeviceManager& devices = *fake;
    const KERemoteDevice phone{"Phone", 1, kKERemoteViewerAPIVersion, "usb:1"};
    const KERemoteDevice tablet{"Tablet", 1, kKERemoteViewerAPIVersion, "usb:2"};
    devices.devices = {phone, tablet};
    KERemoteViewersManager manager(std::move(fake));

    KEDockedViewerSurface surface({nullptr, document, {}, nullptr, nullptr});
    ASSERT_TRUE(surface.viewerController());
    KEViewerController& owner = *surface.viewerController();
    surface.setRemoteViewersManager(&manager);
    surface.documentIsReadyForInteraction();
    // Told of the first available device at once, but nobody picked it: no claim.
    EXPECT_TRUE(devices.requests.empty());
    EXPECT_EQ(manager.desiredDeviceForViewerOwner(owner), std::nullopt);
    QMenu* menu = surface.devicePicker().devicePickerMenu();
    ASSERT_GE(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Phone");
    EXPECT_EQ(menu->actions()[1]->text().toStdString(), "Tablet");
    EXPECT_EQ(surface.devicePicker().realCompatibleDevices().size(), 2u);

    menu->actions()[1]->trigger();
    ASSERT_EQ(devices.requests.size(), 1u);
    EXPECT_EQ(devices.requests[0].device.deviceIdentifier, "usb:2");
    EXPECT_EQ(manager.ownerForDevice(tablet), &owner);
    EXPECT_TRUE(surface.devicePicker().devicePickerMenu()->actions()[1]->isChecked());

    // The tablet goes and comes back: it is claimed again; the phone becoming ready is not.
    devices.devices = {phone};
    devices.observer->discoveryLostDevice(tablet);
    EXPECT_EQ(manager.desiredDeviceForViewerOwner(owner), std::nullopt);
    KERemoteDevice waiting = phone;
    waiting.status = 2;
    devices.observer->discoveryUpdatedDevice(phone, waiting);
    EXPECT_EQ(devices.requests.size(), 1u);
    KERemoteDevice unready = tablet;
    unready.status = 2;
    devices.devices = {phone, tablet};
    devices.observer->discoveryDiscoveredDevice(unready);
    devices.observer->discoveryUpdatedDevice(tablet, unready);
    ASSERT_EQ(devices.requests.size(), 2u);
    EXPECT_EQ(manager.ownerForDevice(tablet), &owner);

    // Closing the document lets the device go.
    surface.documentWillClose();
    EXPECT_EQ(manager.ownerForDevice(tablet), nullptr);
}

} // namespace
