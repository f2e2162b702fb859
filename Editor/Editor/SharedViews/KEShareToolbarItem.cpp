#include "SharedViews/KEShareToolbarItem.h"

#include <QHBoxLayout>
#include <QLayout>

KEShareToolbarItem::KEShareToolbarItem(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QWidget* KEShareToolbarItem::setView(QWidget* view) {
    QWidget* old = view_;
    if (old != nullptr) {
        layout()->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
    }
    view_ = view;
    if (view != nullptr) {
        layout()->addWidget(view);
        view->show();
    }
    return old;
}

void KEShareToolbarItem::setItemSize(QSize size) {
    setMinimumSize(size);
    setMaximumSize(size);
}
