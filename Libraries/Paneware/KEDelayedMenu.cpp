#include "Paneware/KEDelayedMenu.h"

#include "Dispatch/main_queue.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

void ke_popUpMenuPositioningItem(QMenu* menu, QAction* item, QPointF location, QWidget* view) {
    kelvo::dispatch::mainQueue().async([menu = QPointer<QMenu>(menu), item = QPointer<QAction>(item),
                                        location, view = QPointer<QWidget>(view)] {
        if (menu == nullptr || view == nullptr) {
            return;
        }
        menu->popup(view->mapToGlobal(location.toPoint()), item.data());
    });
}
