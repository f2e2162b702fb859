// KEFloatingOverlayWindow: a transparent layer over a whole window that shows a component host view above
// every pane (connection drags that cross panes) and never takes the mouse. It is a child widget raised
// over the window's content rather than a window of its own, as not every display server lets a program
// place top-level windows.
//
// The overlay is a child of the parent window, which owns it (and the host view it shows) once made; this
// object only drives it, and deletes it when destroyed itself. Main thread only.

#pragma once

#include <QPointer>
#include <QWidget>

class KEFloatingOverlayWindow final {
  public:
    // The overlay is made hidden; `contentHostView` moves into it and fills it.
    KEFloatingOverlayWindow(QWidget* parentWindow, QWidget* contentHostView);
    ~KEFloatingOverlayWindow();
    KEFloatingOverlayWindow(const KEFloatingOverlayWindow&) = delete;
    KEFloatingOverlayWindow& operator=(const KEFloatingOverlayWindow&) = delete;

    // Covers the parent window (and keeps doing so as it is resized) above all its other content.
    void show();
    void hide();

    // Null once the parent window has gone.
    QWidget* overlayView() const { return overlay_.data(); }

  private:
    QPointer<QWidget> overlay_;
};
