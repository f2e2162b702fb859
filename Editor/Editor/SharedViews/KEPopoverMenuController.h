// The popover menu: the editor's own menu inside a popover, a vertical list of items, separators and
// category titles with a hover highlight in the accent colour, whose delegate hears which item was picked.
//
//   KEMenuItem                 one entry, copied by value
//   KEPopoverMenuController    a component popover controller that owns the list and builds the tree
//   KEPopoverMenuRow           the component of one entry; turns the pointer's entering into a selection
//                              and a press released inside an enabled item into a pick
//   KEPopoverMenuRowView       the row's view; hears the host view's simple entered notices
//
// Rows are 20 (item), 16 (separator) and 24 (category title) points high, times the size multiplier, with 9
// points above the first and below the last. The menu is between 128 by 10 and 500 by 400 points (times
// the multiplier) and scrolls vertically, with an overlay scroll bar, when the rows need more.
//
// Hovering a row selects it, whatever its kind; leaving it changes nothing, so the last hovered row stays
// selected. Only a selected enabled item shows the highlight. A pick is a press and a release inside the
// same enabled item; the delegate then runs the item's action and closes the popover.
//
// Main thread only.

#pragma once

#include "SharedViews/KEBasicComponentHostView.h"
#include "SharedViews/KEBasicComponentPopoverController.h"

#include "Paneware/KEView.h"

#include "Quiltwork/composite_component.h"
#include "Quiltwork/gesture_recognizer.h"

#include "Toolbin/weak_delegate.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

enum KEMenuItemType : std::uint64_t {
    KEMenuItemTypeItem = 0,
    KEMenuItemTypeSeparator = 1,
    KEMenuItemTypeCategoryTitle = 2,
};

struct KEMenuItem {
    std::string title;            // empty for a separator
    bool enabled = false;         // only an enabled item can be highlighted and picked
    std::function<void()> action; // run by the delegate on a pick; none for separators and titles
    KEMenuItemType type = KEMenuItemTypeItem;
};

class KEPopoverMenuController;

// Held weakly.
class KEPopoverMenuControllerDelegate {
  public:
    virtual ~KEPopoverMenuControllerDelegate() = default;
    virtual void popoverMenuDidSelectItem(KEPopoverMenuController& controller, KEMenuItem item) = 0;
};

// What rows report up the responder chain.
class KEPopoverMenuRowComponentResponder {
  public:
    virtual ~KEPopoverMenuRowComponentResponder() = default;
    virtual void popoverMenuRowWasSelectedAtIndex(std::uint64_t index) = 0;
    virtual void popoverMenuRowWasClickedAtIndex(std::uint64_t index) = 0;
};

class KEPopoverMenuController : public KEBasicComponentPopoverController, public KEPopoverMenuRowComponentResponder {
  public:
    // No row selected.
    static constexpr std::uint64_t kNotFound = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

    static std::unique_ptr<KEPopoverMenuController> newWithItems(std::vector<KEMenuItem> items);

    const std::vector<KEMenuItem>& items() const { return items_; }

    KEPopoverMenuControllerDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(KEPopoverMenuControllerDelegate* delegate) { delegate_.set(delegate); }

    // The last hovered row, or kNotFound. A new value rebuilds the tree.
    std::uint64_t selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(std::uint64_t index);

    // The menu's size limits, and the size of the screen its window is on (zero without one) as parent size.
    void getSizeRange(kelvo::quiltwork::QWSizeRange& sizeRange, kelvo::quiltwork::QWSize& parentSize,
                      KEBasicComponentHostView& hostView) override;

    // Unscaled heights: of an entry by its type; of the entry at `index` (0 for kNotFound); of the entries
    // before `index` (0 for kNotFound and 0; the sum stops at the end of the list).
    static double heightOfRowForItem(const KEMenuItem& item);
    static double itemHeightForIndex(std::uint64_t index, const std::vector<KEMenuItem>& items);
    static double yOffsetForIndex(std::uint64_t index, const std::vector<KEMenuItem>& items);

    void popoverMenuRowWasSelectedAtIndex(std::uint64_t index) override;
    // Tells the delegate of a pick of an enabled entry; disabled entries (and so separators) are ignored.
    void popoverMenuRowWasClickedAtIndex(std::uint64_t index) override;

  protected:
    kelvo::quiltwork::QWComponentRef buildComponentFromInputs() override;

  private:
    explicit KEPopoverMenuController(std::vector<KEMenuItem> items);

    std::vector<KEMenuItem> items_;
    kelvo::toolbin::WeakDelegate<KEPopoverMenuControllerDelegate> delegate_;
    std::uint64_t selectedIndex_ = kNotFound;
};

// The actions a row handles: the pointer entered its view, and the gesture of an enabled item's view.
class KEPopoverMenuRowActions {
  public:
    virtual ~KEPopoverMenuRowActions() = default;
    virtual void mouseEntered(QEvent* event) const = 0;
    virtual void menuItemSelected(const kelvo::quiltwork::QWComponent& sender,
                                  kelvo::quiltwork::QWGestureRecognizer& recognizer) const = 0;
};

class KEPopoverMenuRow : public kelvo::quiltwork::QWCompositeComponent, public KEPopoverMenuRowActions {
  public:
    // `height` is unscaled; the rows scale it by the size multiplier.
    static std::shared_ptr<const KEPopoverMenuRow> seperatorWithIndex(std::uint64_t index, double height);
    static std::shared_ptr<const KEPopoverMenuRow> newWithCategoryTitle(const std::string& title, std::uint64_t index,
                                                                        double height);
    static std::shared_ptr<const KEPopoverMenuRow> newWithTitle(const std::string& title, bool selected, bool enabled,
                                                                std::uint64_t index, double height);

    std::uint64_t index() const { return index_; }

    // Selects the row's entry.
    void mouseEntered(QEvent* event) const override;
    // Picks the row's entry when the press ends with a release inside the row's view.
    void menuItemSelected(const kelvo::quiltwork::QWComponent& sender,
                          kelvo::quiltwork::QWGestureRecognizer& recognizer) const override;

    KEPopoverMenuRow(kelvo::quiltwork::QWComponentRef child, std::uint64_t index);

  private:
    std::uint64_t index_;
};

class KEPopoverMenuRowView : public KEView, public KELightweightMouseEnteredExited {
  public:
    using KEView::KEView;

    bool wantsLightweightMouseEnteredExitedEvents() const override { return true; }
    // Sends mouseEntered up from the component that owns the view, so the row around it hears it. Neither
    // notice goes on to the base classes.
    void mouseEntered(QEvent* event) override;
    void mouseExited(QEvent* event) override;
};
