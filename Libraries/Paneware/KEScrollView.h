// KEScrollView: the editor's scroll area, with a magnification.
//
// The magnification stays between its minimum and maximum (0.25 and 4 unless set). Qt cannot scale a
// widget, so the scroll area does not scale its document: the document's owner hears every change
// (setMagnificationHandler) and draws at that scale.
//
// The wheel zooms: an event from a mouse wheel (no pixel deltas, not a touchpad) with Alt (the option key)
// held, while magnification is allowed, multiplies the magnification by 1.1 when its vertical delta is
// above 0 and divides it by 1.1 otherwise. Every other wheel event scrolls as usual.
//
// Main thread only.

#pragma once

#include <QColor>
#include <QScrollArea>

#include <functional>

class KEScrollView : public QScrollArea {
  public:
    explicit KEScrollView(QWidget* parent = nullptr);
    explicit KEScrollView(const QRect& frame, QWidget* parent = nullptr);
    ~KEScrollView() override;

    bool allowsMagnification() const { return allowsMagnification_; }
    void setAllowsMagnification(bool allows) { allowsMagnification_ = allows; }
    double magnification() const { return magnification_; }
    // Limited to the minimum and maximum; NaN is ignored.
    void setMagnification(double magnification);
    double minMagnification() const { return minMagnification_; }
    void setMinMagnification(double minimum);
    double maxMagnification() const { return maxMagnification_; }
    void setMaxMagnification(double maximum);
    // Called with the new magnification after each change.
    void setMagnificationHandler(std::function<void(double)> handler) { handler_ = std::move(handler); }

    // Scroll bars shown as needed (true) or never.
    void setHasVerticalScroller(bool has);
    void setHasHorizontalScroller(bool has);
    // The colour behind the document, drawn while drawsBackground is on (the default).
    void setBackgroundColor(const QColor& color);
    void setDrawsBackground(bool draws);

  protected:
    void wheelEvent(QWheelEvent* event) override;

  private:
    std::function<void(double)> handler_;
    double magnification_ = 1.0;
    double minMagnification_ = 0.25;
    double maxMagnification_ = 4.0;
    bool allowsMagnification_ = false;
};
