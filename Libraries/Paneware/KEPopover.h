// KEPopover: the editor's popover. A frameless popup window with an arrow, shown next to a rectangle of a
// view and pointing at it; it holds one content widget.
//
// Its settings are fixed: a light appearance whatever the desktop's theme, no animation, and it closes
// when the user clicks anywhere outside it. It opens on the preferred edge of the rectangle, or on the
// opposite edge when the screen has no room there, and stays inside the screen.
//
// The delegate hears popoverWillClose before every close (a click outside, close(), hiding) and
// popoverDidClose after it. An owner that lets the popover go in popoverDidClose uses deleteLater().
//
// Main thread only.

#pragma once

#include "Toolbin/weak_delegate.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class KEPopover;

// The edges of a rectangle, in a view whose y grows downwards: minY is the top, maxY the bottom.
enum class KERectEdge { minX = 0, minY = 1, maxX = 2, maxY = 3 };

// Held weakly (see Toolbin/weak_delegate.h).
class KEPopoverDelegate {
  public:
    virtual ~KEPopoverDelegate();
    virtual void popoverWillClose(KEPopover& popover);
    virtual void popoverDidClose(KEPopover& popover);
};

// Where a popover of a given content size goes: its frame, the edge of the anchor it sits on, and where
// along its side the arrow's tip is (from the frame's left for the top and bottom edges, from its top for
// the side edges).
struct KEPopoverPlacement {
    QRect frame;
    KERectEdge edge = KERectEdge::maxY;
    int arrowPosition = 0;
};

class KEPopover : public QWidget {
  public:
    // The arrow's length away from the content, and its width at the base.
    static constexpr int kArrowLength = 10;
    static constexpr int kArrowWidth = 20;
    static constexpr int kCornerRadius = 6;

    explicit KEPopover(QWidget* parent = nullptr);
    ~KEPopover() override;

    KEPopoverDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(KEPopoverDelegate* delegate) { delegate_.set(delegate); }

    // The content, owned by the popover from here on; a previous one is deleted. Null removes it.
    QWidget* contentViewController() const { return content_; }
    void setContentViewController(QWidget* content);

    // The content's size; by default its size hint when shown. Setting it while shown places the popover
    // again.
    QSize contentSize() const;
    void setContentSize(QSize size);

    // Shows the popover next to `rect` of `view` (the view's bounds when `rect` is empty), on
    // `preferredEdge` when it fits there.
    void showRelativeToRect(const QRect& rect, QWidget* view, KERectEdge preferredEdge);
    bool isShown() const { return isVisible(); }
    // The edge of the anchor the popover is on, as last shown.
    KERectEdge shownEdge() const { return placement_.edge; }

    // The bubble with its arrow, in the popover's coordinates, as it is painted.
    QPainterPath outline() const;

    // Where a popover goes: `anchor` and `screen` in global coordinates.
    static KEPopoverPlacement placement(QSize contentSize, const QRect& anchor, KERectEdge preferredEdge,
                                        const QRect& screen);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void place();
    QRect contentRect() const;

    kelvo::toolbin::WeakDelegate<KEPopoverDelegate> delegate_;
    QPointer<QWidget> content_;
    QSize contentSize_;
    QPointer<QWidget> anchorView_;
    QRect anchorRect_;
    KERectEdge preferredEdge_ = KERectEdge::maxY;
    KEPopoverPlacement placement_;
    bool willCloseSent_ = false;
};
