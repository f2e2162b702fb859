// KEDropdownComponent: the editor's pop-up menu button. A one-line label shows the selected item's title,
// optionally followed by a small arrows image; a click on it opens a QMenu of the items with the selected
// one checked and placed over the label, and picking an item hands the item's represented object to the
// owner's action, up the component responder chain. The dropdown keeps no selection of its own: its owner
// rebuilds it with the selection the model holds once the pick comes back.
//
//   KEDropdownComponentItem    one entry; no title, no object and no indentation make a separator
//   KEDropdownAction           the owner's action: (the dropdown, the picked object)
//   KEDropdownLabelComponent   the label (a KEEditableLabelButton unless the caller names another view)
//                              and its measurement against the item titles
//   KEDropdownComponent        the stack of label and arrows, the menu and the pick
//
// The enum and layer reference editors and the port inspector's type picker build it here; the wireless
// receiver node and the layers panel's state picker build it with the same constructor.
//
// Main thread only.

#pragma once

#include "SharedViews/KEEditableTextComponent.h"

#include "Quiltwork/composite_component.h"
#include "Quiltwork/gesture_recognizer.h"
#include "Quiltwork/responder.h"
#include "Quiltwork/text_label_component.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

struct KEDropdownComponentItem {
    std::optional<std::string> title{}; // none shows as an empty title
    QImage image{};                     // shown beside the title; a null image is none
    bool imageIsTemplate = false;       // the image is a shape, drawn in the menu's text colour
    std::any representedObject{};       // handed back, unchanged, when the item is picked
    std::int64_t indentationLevel = 0;

    // No title, no object and no indentation: the image is not looked at.
    bool isSeparator() const { return !title && !representedObject.has_value() && indentationLevel == 0; }
};

// How the label is sized.
enum class KEDropdownViewSizing : std::uint64_t {
    // The range's maximum when it is bounded both ways; otherwise the unbounded directions are measured.
    Fill = 0,
    // The title of the selected item.
    SelectedItem = 1,
    // The widest and tallest title of all items (and any value beyond the three).
    AllItems = 2,
};

// The owner's pick: a member function of an action interface taking the dropdown and the picked item's
// represented object (empty for an item without one).
class KEDropdownAction {
  public:
    KEDropdownAction() = default;

    template <auto Method> static KEDropdownAction of() {
        KEDropdownAction action;
        action.selector_ = &kelvo::quiltwork::QWSelector::of<Method>();
        action.invoke_ = [](const kelvo::quiltwork::QWResponderRef& target,
                            const kelvo::quiltwork::QWComponent& sender, const std::any& object) {
            kelvo::quiltwork::QWInvokeAction<Method>(target, sender, object);
        };
        return action;
    }

    explicit operator bool() const { return selector_ != nullptr; }
    const kelvo::quiltwork::QWSelector* selector() const { return selector_; }
    // Calls the action on `target` when it handles it; false otherwise.
    bool invoke(const kelvo::quiltwork::QWResponderRef& target, const kelvo::quiltwork::QWComponent& sender,
                const std::any& object) const;

  private:
    const kelvo::quiltwork::QWSelector* selector_ = nullptr;
    void (*invoke_)(const kelvo::quiltwork::QWResponderRef&, const kelvo::quiltwork::QWComponent&,
                    const std::any&) = nullptr;
};

// The action of the port value editors' dropdowns (enum, layer reference) and the graph's wireless
// receiver: `menu` is the dropdown, `object` the picked item's represented object.
class KEDropdownMenuResponder {
  public:
    virtual ~KEDropdownMenuResponder() = default;
    virtual void menuPickedObject(const kelvo::quiltwork::QWComponent& menu,
                                  const std::any& object) const = 0;
};

class KEDropdownLabelComponent : public kelvo::quiltwork::QWComponent {
  public:
    // The view class is the configuration's, else KEEditableLabelButton. The label's own attributes (see
    // KEEditableLabelAttributes: not editable, the selected text, the colours of `style`) win over the
    // configuration's attributes of the same name; the configuration's others are added.
    static std::shared_ptr<const KEDropdownLabelComponent>
    newWithView(kelvo::quiltwork::QWComponentViewConfiguration view, std::string selectedText,
                kelvo::quiltwork::QWMTextLabelComponentAttrs textAttributes,
                const KEEditableTextComponentStyle& style, std::vector<KEDropdownComponentItem> items,
                std::uint64_t selectionIndex, bool enabled, KEDropdownViewSizing viewSizing,
                kelvo::quiltwork::QWComponentSize size);

    const std::vector<KEDropdownComponentItem>& items() const { return items_; }
    std::uint64_t selectionIndex() const { return selectionIndex_; }
    const kelvo::quiltwork::QWMTextLabelComponentAttrs& attrs() const { return attrs_; }
    KEDropdownViewSizing viewSizing() const { return viewSizing_; }

    using QWComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout
    computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize) const override;

    KEDropdownLabelComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                             kelvo::quiltwork::QWComponentSize size);

  private:
    std::vector<KEDropdownComponentItem> items_;
    std::uint64_t selectionIndex_ = 0;
    kelvo::quiltwork::QWMTextLabelComponentAttrs attrs_;
    KEDropdownViewSizing viewSizing_ = KEDropdownViewSizing::Fill;
};

// What the dropdown's view sends when clicked; the dropdown answers it itself.
class KEDropdownComponentActions {
  public:
    virtual ~KEDropdownComponentActions() = default;
    virtual void showMenu(const kelvo::quiltwork::QWComponent& sender,
                          kelvo::quiltwork::QWGestureRecognizer& gesture) const = 0;
};

class KEDropdownComponent : public kelvo::quiltwork::QWCompositeComponent, public KEDropdownComponentActions {
  public:
    // The label shows textAttributes.text when set, else the title of the item at `selectionIndex`, else
    // the index as a signed number; KENotFound (no selection) shows an empty label. `size` applies to the
    // label and to the whole dropdown. A disabled dropdown takes no clicks.
    static std::shared_ptr<const KEDropdownComponent>
    newWithView(kelvo::quiltwork::QWComponentViewConfiguration view,
                kelvo::quiltwork::QWMTextLabelComponentAttrs textAttributes,
                const KEEditableTextComponentStyle& style, std::vector<KEDropdownComponentItem> menuItems,
                std::uint64_t selectionIndex, KEDropdownAction action, bool enabled, bool showArrows,
                KEDropdownViewSizing viewSizing, kelvo::quiltwork::QWComponentSize size);

    // The text a label shows for these items and selection (without a text of its own).
    static std::string selectedText(const std::vector<KEDropdownComponentItem>& items,
                                    std::uint64_t selectionIndex);

    const std::vector<KEDropdownComponentItem>& items() const { return items_; }
    std::uint64_t selectionIndex() const { return selectionIndex_; }
    const KEDropdownAction& action() const { return action_; }
    // The label inside the dropdown's stack.
    std::shared_ptr<const KEDropdownLabelComponent> label() const;

    // The menu of the items, with `parent` as its parent and this dropdown as every item's target; the item
    // to place over the label is returned through `positioned` (null when the selection is out of range).
    QMenu* newMenu(QWidget* parent, QAction** positioned) const;
    // The click: looks the action's target up from the dropdown and pops the menu up over `sender`'s view
    // on the next turn of the main queue.
    void showMenu(const kelvo::quiltwork::QWComponent& sender,
                  kelvo::quiltwork::QWGestureRecognizer& gesture) const override;
    // A menu item was picked: its object goes to the target found when the menu opened, while that exists.
    void selectOption(const QAction& item) const;
    // Whether a target was found when the menu last opened and still exists.
    bool hasTarget() const;

    KEDropdownComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                        kelvo::quiltwork::QWComponentRef stack, std::vector<KEDropdownComponentItem> items,
                        std::uint64_t selectionIndex, KEDropdownAction action);

  private:
    // The action's target, held without keeping it alive: a component by a weak reference, a controller by
    // its component's scope (which owns it), a QObject by a QPointer.
    struct WeakTarget {
        std::weak_ptr<const kelvo::quiltwork::QWComponent> component;
        std::weak_ptr<kelvo::quiltwork::QWComponentScopeHandle> scope;
        kelvo::quiltwork::QWResponder* responder = nullptr;
        QPointer<QObject> object;
        bool isObject = false;

        void set(const kelvo::quiltwork::QWResponderRef& target);
        kelvo::quiltwork::QWResponderRef get() const;
    };
    std::vector<KEDropdownComponentItem> items_;
    std::uint64_t selectionIndex_;
    KEDropdownAction action_;
    mutable WeakTarget target_; // set each time the menu opens
};
