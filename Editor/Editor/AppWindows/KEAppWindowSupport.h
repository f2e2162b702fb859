// What the application's windows share: their window flags, showing in front, centring, the keys that
// close them, and the one-point dividers between their parts. Main thread only.

#pragma once

#include <Qt>

class QFrame;
class QWidget;

// Titled and closable, neither minimisable nor zoomable; the windows fix their own size.
inline constexpr Qt::WindowFlags KEAppWindowFlags =
    Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;

// Shows the window, brings it to the front and makes it the key window.
void KEShowWindowInFront(QWidget* window);
// Centres the window on its screen's visible area.
void KECentreWindowOnScreen(QWidget* window);
// Ctrl+W closes the window wherever its focus is, as it closes a document's window; with `escapeCloses`,
// Escape does too (windows whose closing loses nothing and asks nothing).
void KEInstallWindowCloseKeys(QWidget* window, bool escapeCloses);
// A one-point line across a vertical stack (Qt::Horizontal) or down a horizontal one (Qt::Vertical).
QFrame* KEAppWindowDivider(Qt::Orientation orientation);
