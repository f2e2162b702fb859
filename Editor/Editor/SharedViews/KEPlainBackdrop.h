// Small views that change every frame (a live value's label, a check box) stand on a node's plain body or a
// panel's plain background. Qt repaints a see-through view by painting everything behind it from the window
// down, through every view on the way; a view that says it is opaque is repainted alone. A view that paints
// over its bounds what lies behind it before drawing itself shows the same pixels, so it can say so.
//
// KEPlainBackdrop: a view that is one plain, opaque colour over parts of itself.
// KEDrawsNothing: a container that draws nothing of its own (Qt may fill its background); a backdrop shows
// through it unchanged.
// KEBehindView: what lies behind a view, when it is plain enough for the view to paint it again.
// KEBackdropFill: what a small view keeps to fill itself with what lies behind it. Main thread only.

#pragma once

#include <QColor>
#include <QRect>

#include <array>
#include <cstddef>
#include <optional>

class QPainter;
class QWidget;

class KEPlainBackdrop {
  public:
    virtual ~KEPlainBackdrop() = default;
    // The colour that covers `rect` (in this view's coordinates) wholly and opaquely, if one does.
    virtual std::optional<QColor> plainColorCovering(const QRect& rect) const = 0;
    // Tells the views standing on this one that what lies behind them may have changed: each looks again
    // before it is next painted alone. For a backdrop whose look or size changes, and for a container
    // that starts or stops drawing.
    static void backdropChanged(QWidget& backdrop);
};

class KEDrawsNothing {
  public:
    virtual ~KEDrawsNothing() = default;
    // Whether the view draws nothing of its own now. A view that draws for a while (a mark it shows)
    // answers false meanwhile and calls KEPlainBackdrop::backdropChanged on itself when that changes.
    virtual bool drawsNothingNow() const { return true; }
};

// What a full repaint draws behind the visible part of a view: an opaque colour (a KEPlainBackdrop, or a
// view that fills its background with a solid colour and draws nothing else) under the see-through solid
// backgrounds of the views between. It is plain when every view on the way draws nothing of its own but
// its background, and every view drawn before the view (an earlier sibling of it or of an ancestor) that
// reaches into it draws nothing there or covers all of it with a solid background: the view then paints
// the colour and the backgrounds again, in the order Qt paints them. A few backgrounds at most; found
// anew each time, as views move and change without telling.
class KEBehindView {
  public:
    // None when the view is hidden or clipped away, or what lies behind it is not plain enough.
    static std::optional<KEBehindView> of(const QWidget& view);
    // The colour behind the view: the backgrounds blended over the opaque colour.
    QColor color() const;
    // Paints what lies behind `view` (the view this was found for) over its bounds.
    void paint(QWidget& view, QPainter& painter) const;

  private:
    static constexpr std::size_t kMaxBackgrounds = 4;
    QColor base_;
    // Topmost first, as the walk meets them: painted in reverse.
    std::array<QColor, kMaxBackgrounds> backgrounds_{};
    std::size_t backgroundCount_ = 0;
};

// The colour behind the visible part of `view` (KEBehindView::color).
std::optional<QColor> KEPlainColorBehind(const QWidget& view);

class KEBackdropFill {
  public:
    virtual ~KEBackdropFill() = default;
    // Looks at what lies behind `view` and marks the view opaque when it is plain. Before asking for a
    // paint: Qt chooses how to repaint a view by the mark it has when the paint is due.
    void refreshBackdrop(QWidget& view);
    // At the start of the view's paint: paints what lies behind it over its bounds. A view marked opaque
    // whose backdrop has gone since is unmarked, and what lies behind it is repainted in the next frame.
    void fillBackdrop(QWidget& view, QPainter& painter);
    // The backdrop changed: unmarked until the view next finds its colour.
    void forgetBackdrop(QWidget& view);
};
