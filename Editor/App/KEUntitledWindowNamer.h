// KEUntitledWindowNamer: gives a window that shows without a title the program's display name. On X11, Qt
// puts the program's name into an empty _NET_WM_NAME only, and leaves WM_NAME, which older window managers
// and pagers read, empty: alerts (titleless, their message in the body) showed there without a name.
// Installed once on the application; main thread only.

#pragma once

#include <QObject>

class QEvent;

class KEUntitledWindowNamer final : public QObject {
  public:
    explicit KEUntitledWindowNamer(QObject* parent = nullptr) : QObject(parent) {}

    bool eventFilter(QObject* watched, QEvent* event) override;
};
