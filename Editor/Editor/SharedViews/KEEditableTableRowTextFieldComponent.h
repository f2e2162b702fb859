// KEEditableTableRowTextFieldComponent: the text cell of a table row that is edited in place: a plain
// label while its row is not being edited (in the selected-row text colour when the row is selected, and
// letting clicks reach the table), an editable white field while it is. It reports text changes and
// editing commands like KEEditableTextComponent. Its controller puts the focus into the field with the
// whole text selected when editing starts, on a later turn of the main queue. Main thread only.

#pragma once

#include "KEEditableTextComponent.h"

#include <optional>
#include <string>

class KEEditableTableRowTextFieldComponent : public kelvo::quiltwork::QWComponent, public KETextFieldDelegate {
  public:
    static std::shared_ptr<const KEEditableTableRowTextFieldComponent>
    newWithText(const std::optional<std::string>& text, const std::string& identifier, bool selected, bool editing,
                KETextChangedAction textChanged, KETextCommandHandler command, kelvo::quiltwork::QWComponentSize size);

    bool editing() const { return editing_; }

    void controlTextDidChange(const std::string& text) const override;
    bool controlDoCommand(KETextCommand command) const override;
    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    KEEditableTableRowTextFieldComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                                         kelvo::quiltwork::QWComponentSize size);

  private:
    bool editing_ = false;
    KETextChangedAction textChanged_;
    KETextCommandHandler command_;
};

class KEEditableTableRowTextFieldComponentController : public kelvo::quiltwork::QWComponentController {
  public:
    std::shared_ptr<const KEEditableTableRowTextFieldComponent> textComponent() const;
    void didUpdateComponent() override;
};
