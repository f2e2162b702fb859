// Test support for the patch picker: a shown window with a small widget that a popover can point at.

#pragma once

#include <QTest>
#include <QWidget>

namespace kepickertest {

struct AnchorWindow {
    AnchorWindow(QSize size, QRect anchorGeometry) : anchor(new QWidget(&window)) {
        window.resize(size);
        anchor->setGeometry(anchorGeometry);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
    }

    QWidget window;
    QWidget* anchor;
    bool exposed = false;
};

} // namespace kepickertest
