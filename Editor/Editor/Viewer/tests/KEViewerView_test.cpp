// The viewer view's input side: renderer points are whole device points from the screen's top-left corner
// whatever the zoom, a collapsed viewer takes no clicks, keys reach the delegate, and cycling the hands; and
// its screen is painted only for a new picture or a new size, with the pixels of a whole paint, and only
// where a new picture says it changed.

#include "Viewer/KEViewerInput.h"
#include "Viewer/KEViewerView.h"

#include "Viewforge/image.h"
#include "Viewforge/renderer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

using kelvo::viewforge::KRPoint;

struct Recorder final : KEViewerViewInteractionDelegate {
    void viewerReceivedMouseDownAtPoint(KEViewerView&, KRPoint point) override { add("down", point); }
    void viewerReceivedMouseDraggedAtPoint(KEViewerView&, KRPoint point) override { add("drag", point); }
    void viewerReceivedMouseUpAtPoint(KEViewerView&, KRPoint point) override { add("up", point); }
    void viewerRecievedMouseMoveAtPoint(KEViewerView&, KRPoint point) override { add("move", point); }
    void viewerReceivedPressureUpdate(KEViewerView&, double, KRPoint, bool, std::uint64_t) override {
        calls.push_back("pressure");
    }
    void viewerRecievedKeyDown(KEViewerView&, const std::string& characters, std::uint64_t) override {
        calls.push_back("key down " + characters);
    }
    void viewerRecievedKeyUp(KEViewerView&, const std::string& characters, std::uint64_t) override {
        calls.push_back("key up " + characters);
    }
    void viewerUpdatedTrackpadTouches(KEViewerView&, const std::vector<KETrackpadTouch>& touches) override {
        calls.push_back("trackpad " + std::to_string(touches.size()));
    }
    void add(const char* what, KRPoint point) {
        calls.push_back(std::string(what) + " " + std::to_string(static_cast<int>(point.x)) + "," +
                        std::to_string(static_cast<int>(point.y)));
    }
    std::vector<std::string> calls;
};

KEDeviceInfoRef phone(int handImages = 0) {
    nlohmann::json info{{"key", "phone"},
                        {"displayName", "Phone"},
                        {"screenSize", {375, 667}},
                        {"screenScale", 2},
                        {"deviceInsets", {100, 20, 100, 20}}};
    if (handImages > 0) {
        info["handsImageScale"] = 2;
        for (int i = 0; i < handImages; ++i) {
            info["handsImages"].push_back("hand" + std::to_string(i) + ".png");
        }
    }
    return KEDeviceInfo::fromSerializedRepresentation(info, "/b", "/s").value();
}

class ViewerView : public ::testing::Test {
  protected:
    ViewerView() {
        view.resize(500, 800);
        view.setDevice(phone());
        view.setDelegate(&recorder);
        view.finishAnimations();
    }
    QPoint viewPointOf(double x, double y) const {
        const KEViewerLayout layout = view.currentLayout();
        return {static_cast<int>(std::lround(layout.screenOrigin.x + x * layout.scale)),
                static_cast<int>(std::lround(layout.screenOrigin.y + y * layout.scale))};
    }
    KEViewerView view;
    Recorder recorder;
};

TEST_F(ViewerView, RendererPointsAreWholeDevicePointsFromTheTopLeftAtEveryZoom) {
    for (bool oneToOne : {false, true}) {
        view.setScale1x(oneToOne);
        view.setShowDevice(!oneToOne);
        view.finishAnimations();
        const KEViewerLayout layout = view.currentLayout();
        const KRPoint corner =
            view.convertViewPointToRendererPoint(QPointF(layout.screenOrigin.x, layout.screenOrigin.y));
        EXPECT_EQ(corner, (KRPoint{0, 0})) << oneToOne;
        const KRPoint far = view.convertViewPointToRendererPoint(
            QPointF(layout.screenOrigin.x + 375 * layout.scale, layout.screenOrigin.y + 667 * layout.scale));
        EXPECT_EQ(far, (KRPoint{375, 667})) << oneToOne;
        const KRPoint inside = view.convertViewPointToRendererPoint(QPointF(
            layout.screenOrigin.x + 100.4 * layout.scale, layout.screenOrigin.y + 200.6 * layout.scale));
        EXPECT_EQ(inside, (KRPoint{100, 201})) << oneToOne;
    }
}

TEST_F(ViewerView, ACollapsedViewerTakesNoClicks) {
    view.setExpanded(false);
    view.finishAnimations();
    QTest::mouseClick(&view, Qt::LeftButton, {}, viewPointOf(10, 10));
    EXPECT_TRUE(recorder.calls.empty());
    view.setExpanded(true);
    view.finishAnimations();
    QTest::mouseClick(&view, Qt::LeftButton, {}, viewPointOf(10, 10));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"down 10,10", "up 10,10"}));
}

TEST_F(ViewerView, KeysReachTheDelegateDownAndUp) {
    QTest::keyPress(&view, Qt::Key_A, {});
    QTest::keyRelease(&view, Qt::Key_A, {});
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"key down a", "key up a"}));
}

TEST_F(ViewerView, HandsCycleThroughEachImageAndShowTheFrame) {
    view.setShowHand(false);
    view.setShowDevice(false);
    view.setDevice(phone(3));
    std::vector<std::string> steps;
    for (int i = 0; i < 5; ++i) {
        view.cycleHands();
        steps.push_back(view.showHand() ? std::to_string(view.handIndex()) : "none");
        if (view.showHand()) {
            EXPECT_TRUE(view.showDevice());
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"0", "1", "2", "none", "0"}));
    view.setShowHand(false);
    view.setDevice(phone(1));
    EXPECT_TRUE(view.canToggleShowHand());
    EXPECT_FALSE(view.canFlipHands());
    view.toggleShowHand();
    EXPECT_TRUE(view.showHand());
    EXPECT_TRUE(view.canFlipHands());
    const bool left = view.leftHanded();
    view.flipHands();
    EXPECT_NE(view.leftHanded(), left);
    view.toggleShowHand();
    EXPECT_FALSE(view.showHand());
    view.setDevice(phone(0));
    EXPECT_FALSE(view.canToggleShowHand());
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

TEST_F(ViewerView, TheScreenIsPaintedForANewPictureOrANewSizeAndNotForARepeatedFrame) {
    // The renderer's pictures: a number and a colour filling the device's 750 x 1334 pixels.
    kelvo::viewforge::KRRendererPicture picture;
    const auto show = [&](std::uint64_t number, std::uint32_t colour) {
        auto image = std::make_shared<kelvo::viewforge::KRImage>(750, 1334);
        image->fill(colour);
        picture = {image, number};
    };
    show(1, 0xffff0000u);
    int asked = 0;
    view.setImageSource([&] {
        ++asked;
        return picture;
    });
    PaintCounter counter;
    view.installEventFilter(&counter);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto settle = [] { QTest::qWait(30); };
    const auto middle = [&] {
        const KEViewerLayout layout = view.currentLayout();
        const QPoint at(static_cast<int>(layout.screenOrigin.x + 187.5 * layout.scale),
                        static_cast<int>(layout.screenOrigin.y + 333.5 * layout.scale));
        return view.grab().toImage().pixel(at) & 0xffffffu;
    };
    settle();
    EXPECT_EQ(middle(), 0xff0000u);

    // Frames that repeat the picture paint nothing, nor ask for the picture.
    counter.paints = 0;
    asked = 0;
    for (int frame = 0; frame < 5; ++frame) {
        view.rendererDidRender(1);
        settle();
    }
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(asked, 0);

    // A new picture is painted.
    show(2, 0xff0000ffu);
    view.rendererDidRender(2);
    settle();
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(middle(), 0x0000ffu);

    // A new size scales the picture again, without a new one.
    counter.paints = 0;
    view.resize(300, 500);
    settle();
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(middle(), 0x0000ffu);
    view.removeEventFilter(&counter);
}

TEST_F(ViewerView, RepaintingThePictureAloneGivesThePixelsOfAWholePaint) {
    auto image = std::make_shared<kelvo::viewforge::KRImage>(750, 1334);
    image->fill(0xff3080c0u);
    const kelvo::viewforge::KRRendererPicture picture{image, 1};
    view.setImageSource([&] { return picture; });
    // The device whole in the view, its body's corners too.
    view.resize(1200, 1700);
    view.setScale1x(true);
    view.finishAnimations();
    const auto painted = [&](const QRect& area) {
        QImage out(view.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        view.render(&out, area.topLeft(), QRegion(area));
        return out;
    };
    const QImage whole = painted(view.rect());
    // What a new picture repaints (the screen and its rim), and parts across the body's rounded corner and
    // its edge, which take the outline's own drawing.
    const QRect screen = QRectF(view.screenRect().origin.x, view.screenRect().origin.y,
                                view.screenRect().size.width, view.screenRect().size.height)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
    const QRect areas[] = {screen, QRect(screen.topLeft() - QPoint(82, 82), QSize(40, 40)),
                           QRect(screen.left() - 95, screen.center().y(), 30, 20)};
    for (const QRect& shown : areas) {
        const QRect area = shown & view.rect();
        ASSERT_FALSE(area.isEmpty());
        const QImage part = painted(area);
        int differing = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                differing += part.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    }
}

// The paint events' regions, united.
class PaintRegions final : public QObject {
  public:
    QRegion painted;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

TEST_F(ViewerView, APictureThatSaysWhatChangedRepaintsThatAloneWithThePixelsOfAWholePaint) {
    view.resize(1200, 1700);
    view.setScale1x(true);
    view.finishAnimations();
    const KEViewerLayout layout = view.currentLayout();
    const QRect pixels =
        QRectF(layout.screenOrigin.x, layout.screenOrigin.y, 375.0 * layout.scale, 667.0 * layout.scale)
            .toRect();
    auto first = std::make_shared<kelvo::viewforge::KRImage>(pixels.width(), pixels.height());
    first->fill(0xff3080c0u);
    // The second picture: a layer moved inside the first's pixels, as the renderer tells it.
    auto second = std::make_shared<kelvo::viewforge::KRImage>(*first);
    const kelvo::viewforge::KRPixelRect moved{40, 60, 30, 20};
    for (int y = moved.y; y < moved.y + moved.height; ++y) {
        for (int x = moved.x; x < moved.x + moved.width; ++x) {
            second->setPixel(x, y, 0xffe04010u);
        }
    }
    kelvo::viewforge::KRRendererPicture picture{first, 1, true};
    view.setImageSource([&] { return picture; });
    PaintRegions regions;
    view.installEventFilter(&regions);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(30);
    const auto painted = [&](QImage out, const QRegion& area) {
        view.render(&out, area.boundingRect().topLeft(), area);
        return out;
    };
    QImage blank(view.size(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    const QImage before = painted(blank, QRegion(view.rect()));

    regions.painted = QRegion();
    picture = {second, 2, true, 1,
               std::make_shared<const std::vector<kelvo::viewforge::KRPixelRect>>(1, moved)};
    view.rendererDidRender(2);
    QTest::qWait(30);
    const QRect shownMoved(pixels.x() + moved.x, pixels.y() + moved.y, moved.width, moved.height);
    const QRegion asked = regions.painted;
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_TRUE(shownMoved.adjusted(-2, -2, 2, 2).contains(asked.boundingRect()))
        << asked.boundingRect().x() << "," << asked.boundingRect().y() << " " << asked.boundingRect().width()
        << "x" << asked.boundingRect().height();

    // That region painted over the first picture's whole paint gives the second's whole paint.
    const QImage repainted = painted(before, asked);
    const QImage after = painted(blank, QRegion(view.rect()));
    EXPECT_NE(before.pixel(shownMoved.center()), after.pixel(shownMoved.center()));
    int differing = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            differing += repainted.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);

    // A picture that does not say what changed repaints the whole screen.
    regions.painted = QRegion();
    picture = {first, 3, true};
    view.rendererDidRender(3);
    QTest::qWait(30);
    EXPECT_TRUE(regions.painted.boundingRect().contains(pixels));
    view.removeEventFilter(&regions);
}

TEST_F(ViewerView, AMouseDeviceNeverShowsTheIndicator) {
    nlohmann::json info{{"key", "window"},
                        {"displayName", "Window"},
                        {"screenSize", {800, 600}},
                        {"screenScale", 2},
                        {"mouseInput", true}};
    view.setDevice(KEDeviceInfo::fromSerializedRepresentation(info, "/b", "/s").value());
    // Hidden at the next layout, and never shown again for this device.
    view.grab();
    EXPECT_FALSE(view.touchPointVisible());
    view.setTouchPointVisible(true);
    EXPECT_FALSE(view.touchPointVisible());
    view.setMousePointerHidden(true);
    EXPECT_FALSE(view.mousePointerHidden());
    view.setDevice(phone());
    view.setTouchPointVisible(false);
    view.setTouchPointVisible(true);
    EXPECT_TRUE(view.touchPointVisible());
}

} // namespace
