// Small views that change every frame (a live value's label, a check box) stand on a node's plain body or a
// panel's plain background. Qt repaints a see-through view by painting everything behind it from the window
// down, through every view on the way; a view that says it is opaque is repainted alone. A view that paints
// over its bounds what lies behind it before drawing itself shows the same pixels, so it can say so.
//
// KEPlainBackdrop: a view that is one plain, opaque colour over parts of itself.
// KEDrawsNothing: a container that draws nothing of its own (Qt may fill its background); a backdrop shows
// through it unchanged.
// KEDrawsAgain: a view that can draw itself again for a later view it reaches into.
// KEBehindView: what lies behind a view, when it is plain enough for the view to paint it again.
// KEBackdropFill: what a small view keeps to fill itself with what lies behind it. Main thread only.

#pragma once

#include <QColor>
#include <QPoint>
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

// A view that draws itself again onto the painter of a later view it reaches into (a caption whose bounds
// reach into the value beside it): the later view paints what lies behind it, this view's part included,
// and is repainted alone. A view that draws nothing in that part is passed over, as one that draws nothing.
class KEDrawsAgain {
  public:
    virtual ~KEDrawsAgain() = default;
    // Whether the view's next paint may draw anything over what lies behind it within `part` (in its
    // coordinates; its children aside). Asked at every paint of the later view: cheap, and true when
    // unsure. False only where no pixel of the view would be drawn.
    virtual bool drawsWithin(const QRect& part) const {
        (void)part;
        return true;
    }
    // Whether drawAgain draws all that the view's next paint draws (its children aside).
    virtual bool drawsAgainNow() const = 0;
    // Draws what the view's next paint draws over what lies behind it. `painter` is in the view's
    // coordinates and clipped to the part wanted; it is as a new painter starts but for its pen, brush and
    // font, which are set if used.
    virtual void drawAgain(QPainter& painter) const = 0;
};

// What a full repaint draws behind the visible part of a view: an opaque colour (a KEPlainBackdrop, or a
// view that fills its background with a solid colour and draws nothing else), the see-through solid
// backgrounds of the views between over it, and the views drawn before the view (earlier siblings of it or
// of an ancestor) that reach into it. It is plain enough when every view on the way draws nothing of its
// own but its background, and every earlier view that reaches into the view draws nothing there, covers
// all of it with a solid background, or draws itself again above every see-through background: the view
// then paints the colour, the backgrounds and the earlier views again, in the order Qt paints them. A few
// of each at most; found anew each time, as views move and change without telling.
class KEBehindView {
  public:
    // None when the view is hidden or clipped away, or what lies behind it is not plain enough.
    static std::optional<KEBehindView> of(const QWidget& view);
    // The colour behind the view where no earlier view draws: the backgrounds blended over the opaque
    // colour.
    QColor color() const;
    // Paints what lies behind `view` (the view this was found for) over its bounds.
    void paint(QWidget& view, QPainter& painter) const;

  private:
    static constexpr std::size_t kMaxBackgrounds = 4;
    static constexpr std::size_t kMaxOverlaps = 4;
    // An earlier view: the part of it that reaches into the view (in its coordinates), and where that part
    // lies in the view.
    struct Overlap {
        const KEDrawsAgain* view = nullptr;
        QRect part;
        QPoint at;
    };
    QColor base_;
    // Topmost first, as the walk meets them: painted in reverse.
    std::array<QColor, kMaxBackgrounds> backgrounds_{};
    std::size_t backgroundCount_ = 0;
    // Topmost first too.
    std::array<Overlap, kMaxOverlaps> overlaps_{};
    std::size_t overlapCount_ = 0;
};

// The colour behind the visible part of `view` where no earlier view draws (KEBehindView::color).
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
