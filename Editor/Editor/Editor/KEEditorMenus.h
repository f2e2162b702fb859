// KEEditorMenus: the menu bar of an editor window, whose items are validated and carried out through the
// responder chain. Each item names an action: a member function `void (QAction* sender)` of an action
// interface (see Quiltwork/responder.h). The chain starts at the window's focus widget (its content when
// no widget inside it has the focus) and goes up through the widgets to the window and the application;
// the first object that implements the action's interface is its target.
//
// Validation: an item without a target is disabled. A target that implements KEUserInterfaceValidations
// is asked, and may change the item's title or check mark on the way; any other target enables the item.
// Menus are validated as they open; once closed, their items are enabled again so that every shortcut
// fires, and an item's target is asked again before the item is carried out. Main thread only.

#pragma once

#include "EditorSurface/KEUserInterfaceValidation.h"
#include "Quiltwork/responder.h"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

class KEEditorViewController;
class QAction;
class QMainWindow;
class QMenu;

class KEEditorMenus final : public QObject {
  public:
    // Builds the menus into the window's menu bar (after the menus already there).
    explicit KEEditorMenus(QMainWindow& window);

    // An item for `Method` at the end of `menu`.
    template <auto Method> QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& keys = {}) {
        return addBoundItem(menu, title, keys, kelvo::quiltwork::QWSelector::of<Method>(),
                            [](const kelvo::quiltwork::QWResponderRef& target, QAction* sender) {
                                return kelvo::quiltwork::QWInvokeAction<Method>(target, sender);
                            });
    }

    // Where the chain starts now.
    kelvo::quiltwork::QWResponderRef firstResponder() const;
    // The target of the item's action, or none (also for an item these menus did not make).
    kelvo::quiltwork::QWResponderRef targetForItem(QAction* item) const;
    // Validates the item: its enabled state, and its title and check mark when the target sets them.
    bool validateItem(QAction* item);
    void validateMenu(QMenu* menu);
    // Whether the item can be carried out now, as validation would say (its title and check mark may
    // change on the way), leaving its enabled state alone.
    bool canPerformItem(QAction* item);
    // Sends the action to its target when canPerformItem says so; false otherwise.
    bool performItem(QAction* item);

    QMenu* editMenu() const { return edit_; }
    QMenu* patchMenu() const { return patch_; }
    QMenu* layerMenu() const { return layer_; }
    QMenu* pluginsMenu() const { return plugins_; }
    QAction* undoItem() const { return undo_; }
    QAction* redoItem() const { return redo_; }

  private:
    using Invoke = std::function<bool(const kelvo::quiltwork::QWResponderRef&, QAction*)>;
    struct Binding {
        const kelvo::quiltwork::QWSelector* selector;
        Invoke invoke;
    };

    QAction* addBoundItem(QMenu* menu, const QString& title, const QKeySequence& keys,
                          const kelvo::quiltwork::QWSelector& selector, Invoke invoke);
    QMenu* addMenu(const QString& title);
    void build();
    // The window's editor, where the commands go when the focus is not inside it.
    KEEditorViewController* editor() const;

    QMainWindow& window_;
    std::map<QAction*, Binding> bindings_;
    QMenu* edit_ = nullptr;
    QMenu* patch_ = nullptr;
    QMenu* layer_ = nullptr;
    QMenu* plugins_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
};
