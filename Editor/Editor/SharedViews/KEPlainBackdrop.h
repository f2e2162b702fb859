// Small views that change every frame (a live value's label, a check box) stand on a node's plain body. Qt
// repaints a see-through view by painting everything behind it from the window down, through every view on
// the way; a view that says it is opaque is repainted alone. A view that fills its bounds with the plain
// colour behind it before drawing itself shows the same pixels, so it can say so.
//
// KEPlainBackdrop: a view that is one plain, opaque colour over parts of itself.
// KEDrawsNothing: a container that never draws; a backdrop shows through it unchanged.
// KEBackdropFill: what a small view keeps to fill itself with the colour behind it. Main thread only.

#pragma once

#include <QColor>
#include <QRect>

#include <optional>

class QPainter;
class QWidget;

class KEPlainBackdrop {
  public:
    virtual ~KEPlainBackdrop() = default;
    // The colour that covers `rect` (in this view's coordinates) wholly and opaquely, if one does.
    virtual std::optional<QColor> plainColorCovering(const QRect& rect) const = 0;
    // Tells the views standing on this one that what lies behind them may have changed: each looks again
    // before it is next painted alone. For a backdrop whose look or size changes.
    static void backdropChanged(QWidget& backdrop);
};

class KEDrawsNothing {
  public:
    virtual ~KEDrawsNothing() = default;
};

// The plain colour behind the visible part of `view`: the nearest ancestor that draws is a backdrop with one
// colour covering that part, every ancestor on the way draws nothing, and no view below `view` on the way
// overlaps it. None otherwise (also for a view that is hidden or clipped away).
std::optional<QColor> KEPlainColorBehind(const QWidget& view);

class KEBackdropFill {
  public:
    virtual ~KEBackdropFill() = default;
    // Looks for the colour behind `view` and marks the view opaque when there is one. Before asking for a
    // paint: Qt chooses how to repaint a view by the mark it has when the paint is due.
    void refreshBackdrop(QWidget& view);
    // At the start of the view's paint: fills its bounds with the colour behind it. A view marked opaque
    // whose backdrop has gone since is unmarked, and what lies behind it is repainted in the next frame.
    void fillBackdrop(QWidget& view, QPainter& painter);
    // The backdrop changed: unmarked until the view next finds its colour.
    void forgetBackdrop(QWidget& view);
};
