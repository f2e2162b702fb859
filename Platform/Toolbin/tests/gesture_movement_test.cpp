#include "Toolbin/gesture_movement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStyleHints>

namespace {

using kelvo::toolbin::allowedMovementForValidGesture;

TEST(GestureMovement, IsThePlatformsDragThreshold) {
    EXPECT_GT(allowedMovementForValidGesture(), 0.0); // before any application
    int argc = 1;
    char program[] = "gesture_movement_test";
    char* argv[] = {program, nullptr};
    QGuiApplication application(argc, argv);
    EXPECT_EQ(allowedMovementForValidGesture(), QGuiApplication::styleHints()->startDragDistance());
    QGuiApplication::styleHints()->setStartDragDistance(3);
    EXPECT_EQ(allowedMovementForValidGesture(), 3.0);
}

} // namespace
