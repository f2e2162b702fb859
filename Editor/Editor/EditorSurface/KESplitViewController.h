// KESplitViewController: the editor window's panes side by side (direction 0) or stacked, on a KESplitView.
// Each KESplitViewItem wraps one pane with its size rules: minimum, maximum and preferred initial size along
// the split axis (kKESplitViewItemUnconstrained: no rule), whether it may collapse, and whether it keeps its
// size when the split view resizes (a fixed pane). The controller places divider 0 each time it is shown,
// keeps each item's collapsed flag in step with its pane's visibility, and tells the observers of a divider
// where it is whenever it moves. Main thread only.

#pragma once

#include "SharedViews/KESplitView.h"

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline constexpr double kKESplitViewItemUnconstrained = std::numeric_limits<double>::max();

class KESplitViewController;
class KESplitViewItem;

class KESplitViewControllerDivideObserver {
  public:
    virtual void splitViewDividerUpdated(KESplitViewController& controller, std::size_t divider,
                                         double position) = 0;

  protected:
    ~KESplitViewControllerDivideObserver() = default;
};

class KESplitViewItem final {
  public:
    // The pane is required (a null one is logged and the item holds none); the identifier names the item for
    // lookup.
    KESplitViewItem(QWidget* pane, std::string identifier);

    QWidget* pane() const { return pane_; }
    const std::string& identifier() const { return identifier_; }
    bool isCollapsed() const { return collapsed_; }
    // A change hides or shows the pane and tells the controller; the same value does nothing.
    void setCollapsed(bool collapsed);

    double minimumSize = kKESplitViewItemUnconstrained;
    double maximumSize = kKESplitViewItemUnconstrained;
    double preferredInitialSize = kKESplitViewItemUnconstrained;
    bool canCollapse = false;
    bool isFixedPanel = false;

  private:
    friend class KESplitViewController;
    QPointer<QWidget> pane_;
    std::string identifier_;
    bool collapsed_ = false;
    KESplitViewController* owner_ = nullptr;
};

class KESplitViewController final : public QWidget {
  public:
    KESplitViewController(std::vector<std::shared_ptr<KESplitViewItem>> items, unsigned direction,
                          QWidget* parent = nullptr);
    ~KESplitViewController() override;

    KESplitView* splitView() const { return splitView_; }
    unsigned direction() const { return direction_; }
    const std::vector<std::shared_ptr<KESplitViewItem>>& items() const { return items_; }
    // The item of that identifier (the last one of that name), or none.
    std::shared_ptr<KESplitViewItem> itemWithIdentifier(const std::string& identifier) const;

    // The far edge of item `divider`'s pane along the split axis.
    double positionOfDividerAtIndex(std::size_t divider) const;
    // Where divider 0 goes when the view is shown, for the current extent.
    double initialDividerPosition() const;
    // The limits of divider `divider` for a proposed position, from the items on either side.
    double constrainMinCoordinate(double proposed, std::size_t divider) const;
    double constrainMaxCoordinate(double proposed, std::size_t divider) const;
    void setDividerPosition(double position, std::size_t divider);

    // Observers are not retained; adding one sends it the current position at once.
    void addDivideObserver(KESplitViewControllerDivideObserver* observer, std::size_t divider);
    void removeDivideObserver(KESplitViewControllerDivideObserver* observer);

    // The items no longer follow their panes' visibility.
    void invalidate();

    void itemCollapsedChanged(KESplitViewItem& item);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    double extent() const;
    void notifyDivider(std::size_t divider);
    void placeFirstDivider();

    std::vector<std::shared_ptr<KESplitViewItem>> items_;
    unsigned direction_;
    KESplitView* splitView_;
    std::map<std::size_t, std::vector<KESplitViewControllerDivideObserver*>> observers_;
    bool invalidated_ = false;
};
