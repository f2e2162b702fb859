// KEComboBoxComponent: the kit's declarative combo box, a text field with a pop-up list of items. Its
// controller fills the list from the component's items after every update, and turns typing, the list's
// selection and editing commands into component actions and command-handler calls. It takes the focus
// while its owner asks. Main thread only.

#pragma once

#include "KEEditableTextComponent.h"

#include "Quiltwork/component.h"
#include "Quiltwork/component_attributes.h"
#include "Quiltwork/text_label_component.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class QComboBox;

// One item of the list: the title it shows and the tag its owner reads back (0 when it has none).
struct KEComboBoxComponentItem {
    std::string title;
    std::int64_t tag = 0;

    bool operator==(const KEComboBoxComponentItem&) const = default;
};

// The height of a combo box laid out without one of its own, in points.
inline constexpr double kKEComboBoxHeight = 26;

// What the actions carry: the typed text, or the item that was selected.
using KEComboBoxValue = std::variant<std::string, KEComboBoxComponentItem>;
using KEComboBoxAction = kelvo::quiltwork::QWComponentActionOf<const KEComboBoxValue&>;

class KEComboBoxComponent : public kelvo::quiltwork::QWComponent {
  public:
    // The scope is this class keyed by the name of `action`. A view class in `view` replaces the stock
    // combo box; the attributes the component builds win over the caller's for the same setter.
    static std::shared_ptr<const KEComboBoxComponent>
    newWithView(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWMTextLabelComponentAttrs textAttributes,
                std::vector<KEComboBoxComponentItem> items, KEComboBoxAction action, KEComboBoxAction pickedAction,
                KETextCommandHandler command, bool enabled, bool editing, kelvo::quiltwork::QWComponentSize size);

    const std::vector<KEComboBoxComponentItem>& items() const { return items_; }
    bool editing() const { return editing_; }
    const KEComboBoxAction& action() const { return action_; }
    const KEComboBoxAction& pickedAction() const { return pickedAction_; }
    const KETextCommandHandler& commandHandler() const { return command_; }

    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    // The control's own height (kKEComboBoxHeight) where the size and the range leave the height open, as
    // a combo box has one; the width is the range's least, as for any leaf.
    kelvo::quiltwork::QWComponentLayout computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize) const override;
    using kelvo::quiltwork::QWComponent::computeLayoutThatFits;

    static const kelvo::quiltwork::QWViewClass& stockViewClass();

    KEComboBoxComponent(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWComponentSize size);

  private:
    KEComboBoxAction action_;
    KEComboBoxAction pickedAction_;
    KETextCommandHandler command_;
    std::vector<KEComboBoxComponentItem> items_;
    bool editing_ = false;
};

class KEComboBoxComponentController : public kelvo::quiltwork::QWComponentController {
  public:
    KEComboBoxComponentController();
    ~KEComboBoxComponentController() override;

    std::shared_ptr<const KEComboBoxComponent> comboBoxComponent() const;

    void didMount() override;
    void willUnmount() override;
    void didUpdateComponent() override;

    // What the combo box's list and field tell the controller.
    void controlTextDidChange(const std::string& text) const;
    bool controlDoCommand(KETextCommand command) const;
    // The list's selection at `index` is changing (picked) or has changed. An index outside the items
    // (none selected, or the items shrank) sends nothing.
    void updateSelectedItem(int index, bool picked) const;

  private:
    QComboBox* comboBox() const;
    std::unique_ptr<QObject> listener_;
};
