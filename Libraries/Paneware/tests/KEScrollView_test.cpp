#include "Paneware/KEScrollView.h"

#include "Toolbin/notification_center.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <vector>

namespace {

void sendWheel(KEScrollView& view, QPoint angleDelta, QPoint pixelDelta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), pixelDelta, angleDelta,
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &wheel);
}

TEST(KEScrollView, AltAndAMouseWheelZoomByATenth) {
    struct Row {
        const char* name;
        bool allowsMagnification;
        Qt::KeyboardModifiers modifiers;
        QPoint angleDelta;
        QPoint pixelDelta;
        double expected;
    };
    const Row rows[] = {
        {"wheel up", true, Qt::AltModifier, QPoint(0, 120), QPoint(), 1.1},
        {"wheel down", true, Qt::AltModifier, QPoint(0, -120), QPoint(), 1 / 1.1},
        {"no vertical delta zooms out", true, Qt::AltModifier, QPoint(0, 0), QPoint(), 1 / 1.1},
        {"turned sideways by the window system", true, Qt::AltModifier, QPoint(120, 0), QPoint(), 1.1},
        {"touchpad deltas scroll", true, Qt::AltModifier, QPoint(0, 120), QPoint(0, 8), 1.0},
        {"without alt it scrolls", true, Qt::NoModifier, QPoint(0, 120), QPoint(), 1.0},
        {"without magnification it scrolls", false, Qt::AltModifier, QPoint(0, 120), QPoint(), 1.0},
    };
    for (const Row& row : rows) {
        KEScrollView view(QRect(0, 0, 100, 100));
        view.setAllowsMagnification(row.allowsMagnification);
        sendWheel(view, row.angleDelta, row.pixelDelta, row.modifiers);
        EXPECT_EQ(view.magnification(), row.expected) << row.name;
    }
}

TEST(KEScrollView, AWheelThatDoesNotZoomScrolls) {
    KEScrollView view(QRect(0, 0, 100, 100));
    view.setAllowsMagnification(true);
    auto* document = new QWidget;
    document->resize(100, 1000);
    view.setWidget(document);
    view.show();
    sendWheel(view, QPoint(0, -120), QPoint(), Qt::NoModifier);
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
}

TEST(KEScrollView, TheMagnificationStaysWithinItsLimitsAndIsReported) {
    KEScrollView view;
    std::vector<double> reported;
    view.setMagnificationHandler([&reported](double magnification) { reported.push_back(magnification); });
    view.setMagnification(10);
    view.setMagnification(10);
    view.setMagnification(0.01);
    view.setMinMagnification(0.5);
    view.setMaxMagnification(16);
    view.setMagnification(std::numeric_limits<double>::quiet_NaN());
    view.setMagnification(12);
    EXPECT_EQ(reported, (std::vector<double>{4, 0.25, 0.5, 12}));
}

} // namespace

namespace {

// A scroll view 100 x 100 around a document 100 x 400, laid out.
QRect viewportWithTallDocument(KEScrollView& view) {
    view.setFrameShape(QFrame::NoFrame);
    view.resize(100, 100);
    auto* document = new QWidget;
    document->resize(100, 400);
    view.setWidget(document);
    view.show();
    QCoreApplication::sendPostedEvents();
    return view.viewport()->geometry();
}

TEST(KEScrollView, OverlayScrollBarsTakeNoRoomFromTheDocument) {
    KEScrollView legacy;
    EXPECT_EQ(legacy.scrollerStyle(), KEScrollerStyle::legacy);
    EXPECT_LT(viewportWithTallDocument(legacy).width(), 100);

    KEScrollView overlay;
    overlay.setProperty("scrollerStyle", qint64{1});
    EXPECT_EQ(overlay.scrollerStyle(), KEScrollerStyle::overlay);
    EXPECT_EQ(viewportWithTallDocument(overlay).width(), 100);
    EXPECT_TRUE(overlay.verticalScrollBar()->isVisible());

    // And back.
    overlay.setScrollerStyle(KEScrollerStyle::legacy);
    EXPECT_LT(overlay.viewport()->width(), 100);
}

TEST(KEScrollView, SettersReachTheScrollAreaThroughItsProperties) {
    KEScrollView view;
    view.setProperty("hasVerticalScroller", false);
    EXPECT_FALSE(view.hasVerticalScroller());
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    view.setProperty("hasHorizontalScroller", true);
    EXPECT_TRUE(view.hasHorizontalScroller());
    view.setProperty("backgroundColor", QColor(1, 2, 3));
    EXPECT_EQ(view.backgroundColor(), QColor(1, 2, 3));
    view.setProperty("scrollerKnobStyle", qint64{1});
    EXPECT_EQ(view.scrollerKnobStyle(), 1);
    view.setProperty("drawsBackground", false);
    EXPECT_FALSE(view.drawsBackground());
}

TEST(KEScrollView, AChangeOfThePreferredScrollerStyleIsPosted) {
    int posted = 0;
    const kelvo::toolbin::NotificationToken token = kelvo::toolbin::NotificationCenter::defaultCenter().addObserver(
        KEPreferredScrollerStyleDidChangeNotification, nullptr, nullptr, [&](const auto&) { ++posted; });
    const KEScrollerStyle system = KEPreferredScrollerStyle();
    const KEScrollerStyle other = system == KEScrollerStyle::legacy ? KEScrollerStyle::overlay : KEScrollerStyle::legacy;
    KESetPreferredScrollerStyle(system); // the same style: no change
    EXPECT_EQ(posted, 0);
    KESetPreferredScrollerStyle(other);
    EXPECT_EQ(KEPreferredScrollerStyle(), other);
    EXPECT_EQ(posted, 1);
    KESetPreferredScrollerStyle(std::nullopt);
    EXPECT_EQ(KEPreferredScrollerStyle(), system);
    EXPECT_EQ(posted, 2);
    EXPECT_GT(KELegacyScrollerWidth(), 0);
}

} // namespace
