// KEUserInterfaceItem and KEUserInterfaceValidations: how a menu item asks its target whether it is enabled
// (see KEEditorMenus). The surfaces validate the items they carry out; the editor window's menus ask them.
// Main thread only.

#pragma once

#include "Quiltwork/responder.h"

class QAction;
class QString;

// One menu item as validation sees it.
class KEUserInterfaceItem {
  public:
    KEUserInterfaceItem(QAction& action, const kelvo::quiltwork::QWSelector& selector)
        : action_(action), selector_(selector) {}

    const kelvo::quiltwork::QWSelector& action() const { return selector_; }
    template <auto Method> bool isAction() const {
        return selector_ == kelvo::quiltwork::QWSelector::of<Method>();
    }
    QAction& qAction() const { return action_; }
    // Menu items accept a title and a check mark.
    void setTitle(const QString& title);
    void setChecked(bool checked);

  private:
    QAction& action_;
    const kelvo::quiltwork::QWSelector& selector_;
};

class KEUserInterfaceValidations {
  public:
    // Whether the item is enabled.
    virtual bool validateUserInterfaceItem(KEUserInterfaceItem& item) = 0;

  protected:
    ~KEUserInterfaceValidations() = default;
};
