// What the toolbars of the system windows share: a fixed toolbar of their items, icons only.

#pragma once

#include <QToolBar>

#include <string>
#include <vector>

// A toolbar named `identifier`, neither movable nor floatable, holding in order the item that `itemFor`
// makes for each identifier of `items` (an identifier it makes none for is left out).
template <class ItemFor>
QToolBar* KEMakeSystemToolbar(QWidget* parent, const char* identifier, const std::vector<std::string>& items,
                              ItemFor&& itemFor) {
    auto* toolbar = new QToolBar(parent);
    toolbar->setObjectName(QString::fromLatin1(identifier));
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    for (const std::string& item : items) {
        if (QWidget* view = itemFor(item)) {
            toolbar->addWidget(view);
        }
    }
    return toolbar;
}
