// KEScrollView: the editor's scroll area, with a magnification and a scroller style.
//
// Scroll bars in the legacy style take room beside the document; in the overlay style they lie over the
// document's edge and take none. The system's preferred style (KEPreferredScrollerStyle) is the
// application style's, unless the editor set one; a change of it is posted as
// KEPreferredScrollerStyleDidChangeNotification on the default notification centre.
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
#include <QPointer>
#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <optional>

class QStyle;

enum class KEScrollerStyle : std::int64_t { legacy = 0, overlay = 1 };

extern const char* const KEPreferredScrollerStyleDidChangeNotification;

// Overlay when the application style's scroll bars are transient, legacy otherwise, unless set below.
KEScrollerStyle KEPreferredScrollerStyle();
// Sets the preferred style (none: the application style's again) and posts the change notification when
// the preferred style changes. Main thread.
void KESetPreferredScrollerStyle(std::optional<KEScrollerStyle> style);
// The room a legacy scroll bar of the regular size takes across its axis.
double KELegacyScrollerWidth();

class KEScrollView : public QScrollArea {
    Q_OBJECT
    Q_PROPERTY(bool hasVerticalScroller READ hasVerticalScroller WRITE setHasVerticalScroller)
    Q_PROPERTY(bool hasHorizontalScroller READ hasHorizontalScroller WRITE setHasHorizontalScroller)
    Q_PROPERTY(qint64 scrollerStyle READ scrollerStyleValue WRITE setScrollerStyleValue)
    Q_PROPERTY(qint64 scrollerKnobStyle READ scrollerKnobStyle WRITE setScrollerKnobStyle)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(bool drawsBackground READ drawsBackground WRITE setDrawsBackground)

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
    bool hasVerticalScroller() const;
    void setHasVerticalScroller(bool has);
    bool hasHorizontalScroller() const;
    void setHasHorizontalScroller(bool has);
    // Legacy (the default) or overlay scroll bars.
    KEScrollerStyle scrollerStyle() const { return scrollerStyle_; }
    void setScrollerStyle(KEScrollerStyle style);
    // 0 default, 1 dark, 2 light: kept for the owner; the bars look the same here.
    std::int64_t scrollerKnobStyle() const { return scrollerKnobStyle_; }
    void setScrollerKnobStyle(std::int64_t style) { scrollerKnobStyle_ = style; }
    // The colour behind the document, drawn while drawsBackground is on (the default).
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);
    bool drawsBackground() const;
    void setDrawsBackground(bool draws);

  protected:
    void wheelEvent(QWheelEvent* event) override;

  private:
    std::int64_t scrollerStyleValue() const { return static_cast<std::int64_t>(scrollerStyle_); }
    void setScrollerStyleValue(std::int64_t style);

    std::function<void(double)> handler_;
    QPointer<QStyle> overlayStyle_;
    KEScrollerStyle scrollerStyle_ = KEScrollerStyle::legacy;
    std::int64_t scrollerKnobStyle_ = 0;
    double magnification_ = 1.0;
    double minMagnification_ = 0.25;
    double maxMagnification_ = 4.0;
    bool allowsMagnification_ = false;
};
