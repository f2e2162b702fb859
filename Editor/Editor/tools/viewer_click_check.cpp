// viewer-click-check: the editor window with a composition running in its docked viewer, clicked once.
//
//   viewer-click-check EXAMPLE_FOLDER OUTPUT_FOLDER
//
// Opens the composition (the tap_button example counts taps on a button in the middle of the screen) in an
// editor window, waits for the viewer to show it, writes "before.png", clicks the middle of the device's
// screen, waits until the viewer shows something else there, writes "after.png", then shows the device's
// frame and a hand and writes "frame.png"; then picks, from the device picker, a device without a frame
// image ("generic.png": a rounded black body stands in for the frame) and a device whose screen is the
// viewer ("window.png"). Exits 0 when the click changed what the viewer shows.

#include "tools/viewer_check_support.h"
#include "Viewer/KEDockedViewerSurface.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWindow>

#include <cstdio>

namespace {

QPoint screenMiddle(const KEViewerView& view) {
    const KEViewerLayout layout = view.currentLayout();
    const KESize screen = view.device()->screenSize();
    return {static_cast<int>(layout.screenOrigin.x + screen.width / 2.0 * layout.scale),
            static_cast<int>(layout.screenOrigin.y + screen.height / 2.0 * layout.scale)};
}

// What the viewer's window (the editor window, or the viewer's own floating window) shows at the middle of
// the device's screen.
QColor shownAtMiddle(const KEViewerView& view, QImage* grabbed = nullptr) {
    QWidget* window = view.window();
    const QImage image = window->grab().toImage();
    if (grabbed != nullptr) {
        *grabbed = image;
    }
    const QPoint point = view.mapTo(window, screenMiddle(view)) * image.devicePixelRatio();
    return image.pixelColor(point);
}

bool isBlue(const QColor& colour) {
    return colour.blue() > 0xe0 && colour.red() < 0x50;
}

bool isGrey(const QColor& colour) {
    return colour.red() > 0x70 && colour.red() < 0x90 && colour.blue() < 0x90;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: viewer-click-check EXAMPLE_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    ExampleWindow example;
    if (!example.open("viewer-click-check", argv[1])) {
        return 3;
    }
    KEEditorWindow& window = *example.window;
    const bool& loaded = example.loaded;
    KEDockedViewerSurface* surface = nullptr;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        surface = surface != nullptr ? surface : dynamic_cast<KEDockedViewerSurface*>(child);
    }
    if (surface == nullptr || surface->viewerController() == nullptr || !waitFor([&] {
            return loaded && window.windowHandle() != nullptr && window.windowHandle()->isExposed();
        })) {
        std::fprintf(stderr, "viewer-click-check: the window or its viewer did not come up\n");
        return 4;
    }
    KEViewerView& view = *surface->viewerController()->view();
    // The viewer grows in; let it arrive and draw the running prototype.
    waitFor([&] { return !view.isAnimating(); }, 3000);
    if (!waitFor([&] { return isGrey(shownAtMiddle(view)); })) {
        std::fprintf(stderr, "viewer-click-check: the viewer never showed the grey button\n");
        return 5;
    }
    QImage before;
    const QColor beforeColour = shownAtMiddle(view, &before);
    before.save(output.filePath(QStringLiteral("before.png")));

    // One click: pressed and released at once, as a tap on a trackpad sends it.
    const QPoint middle = screenMiddle(view);
    QTest::mousePress(&view, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, middle);
    const bool changed = waitFor([&] { return isBlue(shownAtMiddle(view)); }, 10000);
    QImage after;
    const QColor afterColour = shownAtMiddle(view, &after);
    after.save(output.filePath(QStringLiteral("after.png")));
    std::printf("viewer-click-check: middle of the screen %s before the click, %s after it\n",
                qPrintable(beforeColour.name()), qPrintable(afterColour.name()));

    // The device's frame, held in a hand.
    surface->viewerController()->setShowDevice(true);
    surface->viewerController()->cycleDeviceHand();
    view.finishAnimations();
    QTest::qWait(100);
    view.window()->grab().save(output.filePath(QStringLiteral("frame.png")));

    // Other devices, chosen as the picker's menu would.
    for (const auto& [key, file] : {std::pair{"Generic", "generic.png"}, {"MacWindow", "window.png"}}) {
        if (const KEDeviceInfoRef device = KEDeviceLibrary::sharedLibrary().deviceWithKey(key)) {
            surface->devicePicker().pickSimulatedDevice(device, std::nullopt);
            view.finishAnimations();
            QTest::qWait(200);
            view.window()->grab().save(output.filePath(QString::fromLatin1(file)));
        }
    }

    example.close();
    if (!changed) {
        std::fprintf(stderr, "viewer-click-check: the click did not change what the viewer shows\n");
        return 1;
    }
    return 0;
}
