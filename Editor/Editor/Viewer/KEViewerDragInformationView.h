// KEViewerDragInformationView: the overlay over the viewer that says what releasing the dragged viewer
// window will do ("Release to dock in editor." or "Release to undock from editor."), fading in and out in
// the accent colour. It never takes a click. Main thread only.

#pragma once

#include "Viewer/KEViewerSpring.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class QLabel;

class KEViewerDragInformationView final : public QWidget {
  public:
    // Context 1: releasing docks the viewer; any other: releasing undocks it.
    static constexpr std::uint64_t kDock = 1;
    static constexpr std::uint64_t kUndock = 0;

    explicit KEViewerDragInformationView(QWidget* parent = nullptr);

    std::uint64_t context() const { return context_; }
    void setContext(std::uint64_t context);
    // Whether the hint shows (the overlay itself always does, faded out).
    bool hintVisible() const { return visible_; }
    void setHintVisible(bool visible);
    QString text() const;
    // The container's alpha on its way to 0 or 1.
    double opacity() const { return fade_.value; }
    void finishFade();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void updateContextLabel();
    void layoutLabel();

    QLabel* infoLabel_ = nullptr;
    std::uint64_t context_ = kUndock;
    bool visible_ = false;
    KEViewerFade fade_;
    QTimer fadeTimer_;
    QElapsedTimer fadeClock_;
};
