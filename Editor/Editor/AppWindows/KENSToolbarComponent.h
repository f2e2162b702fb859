// KENSToolbarComponent: drives the toolbar of the window it is mounted in and shows the pane of the
// selected toolbar item. Its state is the identifier of the selected item (none at first); choosing an
// item changes the state, and the host rebuilds with that item's pane (onStateChanged). An item without a
// pane is never offered in the toolbar. Main thread only.

#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QMainWindow;
class QToolBar;
class QWidget;

struct KENSToolbarItem {
    // Builds the pane shown while the item is selected; empty: the item has no pane and is not offered.
    std::function<QWidget*()> component;
    std::string identifier;
    // The toolbar item's label, and the window's title while the item is selected.
    std::string title;
    QIcon image;
    bool selectable = false;
    // Sent before the state changes when the item is chosen; may be empty.
    std::function<void()> action;
};

class KENSToolbarComponent final : public QObject {
  public:
    // None for an empty list.
    static std::unique_ptr<KENSToolbarComponent> newWithItems(std::vector<KENSToolbarItem> items);

    explicit KENSToolbarComponent(std::vector<KENSToolbarItem> items);
    ~KENSToolbarComponent() override;

    const std::vector<KENSToolbarItem>& items() const { return items_; }
    const std::optional<std::string>& selectedIdentifier() const { return state_; }

    // The item whose pane shows: the one the state names when it has a pane, otherwise the first item
    // (whose pane may be missing).
    const KENSToolbarItem& shownItem() const;

    // Called after every change of the state, to rebuild the pane.
    void setOnStateChanged(std::function<void()> onStateChanged) { onStateChanged_ = std::move(onStateChanged); }

    // The toolbar ("Preferences"), made on first use.
    QToolBar* toolbar();
    // Installs the toolbar on the window, titles it with the first item and selects that item.
    void didMount(QMainWindow* window);
    // Takes the toolbar off the window.
    void willUnmount();

    // Identifiers of the items passing `filter` (all without one), in item order.
    std::vector<std::string> identifiersWithFilter(const std::function<bool(const KENSToolbarItem&)>& filter) const;
    std::vector<std::string> toolbarSelectableItemIdentifiers() const;
    // Both: the items that have a pane.
    std::vector<std::string> toolbarAllowedItemIdentifiers() const;
    std::vector<std::string> toolbarDefaultItemIdentifiers() const;
    // A new toolbar action for the item with that identifier; null when no item has it.
    QAction* toolbarItemForItemIdentifier(const std::string& identifier);

    // A click on the toolbar item with that identifier; nothing when no item has it.
    void toolbarItemAction(const std::string& identifier);
    void selectItem(const KENSToolbarItem& item);

  private:
    std::vector<KENSToolbarItem> items_;
    std::optional<std::string> state_;
    std::function<void()> onStateChanged_;
    QPointer<QToolBar> toolbar_;
    QActionGroup* group_ = nullptr;
    // A widget pointer, not a QMainWindow one: the window may be half destroyed when the component goes.
    QPointer<QWidget> window_;
};
