// viewer-dock-check: the editor window with its floating viewer on a real (virtual) X display, the viewer
// dragged by its title bar to another corner of the editor, where it docks, and resized by its corner.
//
//   viewer-dock-check EXAMPLE_FOLDER OUTPUT_FOLDER
//
// Opens the composition in an editor window and waits for the viewer window to dock at the top left and
// show the prototype ("docked.png", the whole screen). Drags the viewer by its title bar, in steps as a hand
// would, to the lower right of the graph area and releases it there; once the window has sprung into place
// the viewer must be docked at the bottom right corner, at its docking position ("docked-bottom-right.png").
// Then minimises the viewer to the mini viewer ("mini.png") and clicks it back to the expanded viewer
// ("expanded.png"). It resizes the expanded viewer by its top left corner, larger and then far too small:
// while held the window keeps the device's aspect, within the floor and the editor, and let go it springs
// back to its corner keeping the size it was left at ("resized.png"); the mini viewer has no grips. Last
// it drags the viewer out of the editor and holds it until the hint shows ("undock-hint.png"), lets go
// (undocked, "undocked.png"), and closes it, which docks it at the nearest corner as the mini viewer. Exits 0 when every step arrived where it should.

#include "tools/viewer_check_support.h"
#include "Viewer/KEFloatingViewerController.h"
#include "Viewer/KEViewerDragInformationView.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <functional>

using namespace KEViewerWindowGeometry;

namespace {

void saveScreen(const QDir& output, const char* name) {
    QApplication::processEvents();
    QTest::qWait(150);
    if (QScreen* screen = QApplication::primaryScreen()) {
        screen->grabWindow(0).save(output.filePath(QString::fromLatin1(name)));
    }
}

QString describe(const KERect& frame) {
    return QStringLiteral("(%1, %2) %3 x %4")
        .arg(frame.origin.x)
        .arg(frame.origin.y)
        .arg(frame.size.width)
        .arg(frame.size.height);
}

bool near(const KERect& a, const KERect& b) {
    return std::abs(a.origin.x - b.origin.x) <= 1 && std::abs(a.origin.y - b.origin.y) <= 1 &&
           std::abs(a.size.width - b.size.width) <= 1 && std::abs(a.size.height - b.size.height) <= 1;
}

// Sends `widget` a press and moves in small steps, each at a point of the screen; `whileHeld` runs before
// the release.
void drag(QWidget& widget, QPoint from, QPoint to, const std::function<void()>& whileHeld = {}) {
    const auto local = [&](QPoint global) { return widget.mapFromGlobal(global); };
    QTest::mousePress(&widget, Qt::LeftButton, {}, local(from));
    constexpr int kSteps = 24;
    for (int step = 1; step <= kSteps; ++step) {
        const QPoint at = from + (to - from) * step / kSteps;
        QMouseEvent move(QEvent::MouseMove, local(at), at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
        QTest::qWait(15);
    }
    if (whileHeld) {
        whileHeld();
    }
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, local(to));
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: viewer-dock-check EXAMPLE_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    ExampleWindow example;
    if (!example.open("viewer-dock-check", argv[1])) {
        return 3;
    }
    KEEditorWindow& window = *example.window;
    const bool& loaded = example.loaded;
    auto* surface = dynamic_cast<KEFloatingViewerController*>(window.viewerSurface());
    if (surface == nullptr || surface->windowController() == nullptr) {
        std::fprintf(stderr, "viewer-dock-check: the viewer does not float here\n");
        return 4;
    }
    KEViewerWindowController& viewer = *surface->windowController();
    KEViewerWindow& viewerWindow = *viewer.window();
    if (!waitFor([&] {
            return loaded && viewerWindow.windowHandle() != nullptr && viewerWindow.windowHandle()->isExposed();
        })) {
        std::fprintf(stderr, "viewer-dock-check: the viewer window did not come up\n");
        return 5;
    }
    int failures = 0;
    const auto expectDockedAt = [&](std::uint64_t corner, const char* what) {
        waitFor([&] { return !viewerWindow.isAnimatingFrame(); }, 5000);
        viewer.viewerController().view()->finishAnimations();
        const KERect shown = viewerWindow.frame();
        const KERect expected = viewer.frameByDockingToEdge(shown);
        std::printf("viewer-dock-check: %s: corner %llu, frame %s (docking position %s)\n", what,
                    static_cast<unsigned long long>(viewer.dockCorner()), qPrintable(describe(shown)),
                    qPrintable(describe(expected)));
        if (viewer.dockCorner() != corner || !near(shown, expected)) {
            std::fprintf(stderr, "viewer-dock-check: %s: expected corner %llu at its docking position\n", what,
                         static_cast<unsigned long long>(corner));
            ++failures;
        }
    };
    waitFor([&] { return false; }, 1500); // the prototype's first frames
    expectDockedAt(kDockTopLeft, "opened");
    saveScreen(output, "docked.png");

    // Drag by the title bar to the lower right quarter of the graph area.
    const KERect area = viewer.parentWindowRectForFloatingViewer();
    QWidget& titleBar = *viewerWindow.titleBar();
    const QPoint grip = titleBar.mapToGlobal(QPoint(20, titleBar.height() / 2));
    const QPoint target(static_cast<int>(area.origin.x + area.size.width * 0.8),
                        static_cast<int>(area.origin.y + area.size.height * 0.75));
    drag(titleBar, grip, target);
    expectDockedAt(kDockBottomRight, "dragged to the lower right");
    saveScreen(output, "docked-bottom-right.png");

    // The mini viewer, and a click that expands it again.
    viewer.setViewerExpanded(false);
    expectDockedAt(kDockBottomRight, "minimised");
    if (viewer.viewerExpanded() || !near(KERect{{}, viewerWindow.frame().size}, KERect{{}, viewer.miniViewerSize()})) {
        std::fprintf(stderr, "viewer-dock-check: the mini viewer has not its size\n");
        ++failures;
    }
    saveScreen(output, "mini.png");
    QWidget& content = *viewer.viewerController().view();
    QTest::mouseClick(&content, Qt::LeftButton, {}, content.rect().center());
    expectDockedAt(kDockBottomRight, "clicked");
    if (!viewer.viewerExpanded()) {
        std::fprintf(stderr, "viewer-dock-check: a click did not expand the mini viewer\n");
        ++failures;
    }
    saveScreen(output, "expanded.png");

    // Resized by the top left corner while docked at the bottom right: the device's aspect below the title
    // bar, never below the floor nor beyond the editor; let go, the size stays and the corner holds it.
    const KESize screen = viewer.viewerController().device()->screenSize();
    const auto keepsAspect = [&](const KERect& frame) {
        const double contentHeight = frame.size.height - viewerWindow.titleAllowance();
        return std::abs(contentHeight - frame.size.width * screen.height / screen.width) <= 1.5;
    };
    const auto resizeBy = [&](QPoint by, const char* what) {
        QWidget* grip = viewerWindow.resizeGrip(kEdgeLeft | kEdgeTop);
        if (grip == nullptr || !grip->isVisible()) {
            std::fprintf(stderr, "viewer-dock-check: %s: the expanded viewer has no corner to resize it by\n", what);
            ++failures;
            return;
        }
        const QPoint from = grip->mapToGlobal(grip->rect().center());
        bool heldRight = false;
        KERect held;
        drag(*grip, from, from + by, [&] {
            held = viewerWindow.frame();
            const double top = area.origin.y + viewer.editorToolbarHeight() + 2 * kDockMargin;
            heldRight = viewerWindow.isInLiveResize() && keepsAspect(held) && held.size.width >= kMinimumWidth &&
                        held.size.width <= area.size.width - 2 * kDockMargin && held.origin.y >= top - 1;
        });
        std::printf("viewer-dock-check: %s: held at %s\n", what, qPrintable(describe(held)));
        if (!heldRight) {
            std::fprintf(stderr, "viewer-dock-check: %s: while held the size broke the viewer's rules\n", what);
            ++failures;
        }
        expectDockedAt(kDockBottomRight, what);
        const KERect shown = viewerWindow.frame();
        if (viewerWindow.isInLiveResize() || !near(shown, {shown.origin, viewer.expandedViewerSize()}) ||
            !near(shown, {shown.origin, held.size})) {
            std::fprintf(stderr, "viewer-dock-check: %s: the viewer did not keep the size it was left at\n", what);
            ++failures;
        }
    };
    const KESize before = viewerWindow.frame().size;
    resizeBy(QPoint(-160, -220), "resized larger");
    if (viewerWindow.frame().size.width <= before.width) {
        std::fprintf(stderr, "viewer-dock-check: resizing by the corner did not make the viewer larger\n");
        ++failures;
    }
    saveScreen(output, "resized.png");
    resizeBy(QPoint(-900, -900), "resized beyond the editor");
    resizeBy(QPoint(600, 900), "resized far too small");
    viewer.setViewerExpanded(false);
    waitFor([&] { return !viewerWindow.isAnimatingFrame(); }, 5000);
    if (viewerWindow.resizeGrip(kEdgeLeft | kEdgeTop)->isVisible()) {
        std::fprintf(stderr, "viewer-dock-check: the mini viewer can be resized\n");
        ++failures;
    }
    viewer.setViewerExpanded(true);
    expectDockedAt(kDockBottomRight, "expanded again");
    if (!near(viewerWindow.frame(), {viewerWindow.frame().origin, viewer.expandedViewerSize()})) {
        std::fprintf(stderr, "viewer-dock-check: expanded again, the viewer lost the size it was resized to\n");
        ++failures;
    }

    // Out of the editor, held until the hint shows, and let go there: undocked, where it was let go.
    const QPoint outside(window.frameGeometry().right() + 150, window.frameGeometry().top() + 120);
    bool hinted = false;
    drag(titleBar, titleBar.mapToGlobal(QPoint(20, titleBar.height() / 2)), outside, [&] {
        QTest::qWait(KEViewerWindowController::kDockHintMilliseconds + 250);
        hinted = viewer.dragInfoView()->hintVisible();
        saveScreen(output, "undock-hint.png");
    });
    waitFor([&] { return !viewerWindow.isAnimatingFrame(); }, 5000);
    std::printf("viewer-dock-check: dragged out: corner %llu, frame %s\n",
                static_cast<unsigned long long>(viewer.dockCorner()), qPrintable(describe(viewerWindow.frame())));
    if (!hinted || viewer.currentlyDocked() || window.frameGeometry().intersects(viewerWindow.geometry())) {
        std::fprintf(stderr, "viewer-dock-check: dragged out of the editor, the viewer did not undock\n");
        ++failures;
    }
    saveScreen(output, "undocked.png");
    // Closing it docks it at the nearest corner (the top right) as the mini viewer.
    viewerWindow.close();
    expectDockedAt(kDockTopRight, "closed");
    if (viewer.viewerExpanded() || !viewerWindow.isVisible()) {
        std::fprintf(stderr, "viewer-dock-check: closing did not turn the viewer into the mini viewer\n");
        ++failures;
    }

    example.close();
    return failures == 0 ? 0 : 1;
}
