#include "Toolbin/gesture_movement.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace kelvo::toolbin {

namespace {

// Qt's own default drag threshold, for the time before a GUI application exists.
constexpr double kDefaultAllowedMovement = 10.0;

} // namespace

double allowedMovementForValidGesture() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return kDefaultAllowedMovement;
    }
    return QGuiApplication::styleHints()->startDragDistance();
}

} // namespace kelvo::toolbin
