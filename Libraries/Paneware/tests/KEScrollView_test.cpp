#include "Paneware/KEScrollView.h"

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
