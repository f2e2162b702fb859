// Pops a menu up on the next turn of the main queue, so that the caller's work (an update of the screen
// that asked for the menu) finishes before the menu takes the mouse.
//
// Main thread only.

#pragma once

#include <QPointF>

class QAction;
class QMenu;
class QWidget;

// Schedules the pop-up of `menu` with `item` (or, when null, the menu's top left corner) at `location`,
// in `view`'s coordinates, and returns at once. Nothing is reported back. When the menu or the view is gone
// by then, nothing is shown; an item gone by then places the menu by its top left corner. The menu stays
// the caller's.
void ke_popUpMenuPositioningItem(QMenu* menu, QAction* item, QPointF location, QWidget* view);
