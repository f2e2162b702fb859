// What the layer picker's components report up the responder chain to the popover that shows them: the
// search row's text changes and key commands, and a tile's pick.

#pragma once

#include "SharedViews/KETextCommand.h"

#include "Quiltwork/component.h"

#include <cstdint>
#include <string>

class KELayerPickerPopoverActions {
  public:
    virtual ~KELayerPickerPopoverActions() = default;
    virtual void searchFieldChangedText(const kelvo::quiltwork::QWComponent& field,
                                        const std::string& text) = 0;
    // Whether the command was handled (the text field does not perform it then).
    virtual bool searchFieldCommand(const kelvo::quiltwork::QWComponent& field, KETextCommand command) = 0;
    virtual void shouldSelectPatchIdentifier(std::uint64_t identifier) = 0;
};
