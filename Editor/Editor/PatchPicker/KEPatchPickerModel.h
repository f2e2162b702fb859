// KEPatchPickerModel: the state of the patch picker apart from its widgets: the ranked results of the
// current search and the identifier of the selected library patch, with the rules that keep the selection
// on a result, move it with the arrow keys (wrapping at both ends) and turn the search field's key commands
// into an outcome. The popover drives it and tells its delegate what changed.
//
// Main thread only.

#pragma once

#include "PatchLibrary/KEPatchLibraryInfo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Key commands of the search field.
enum class KEPatchPickerCommand { moveDown, moveUp, insertNewline, cancelOperation, other };

// What a command asks the popover to do beyond moving the selection.
enum class KEPatchPickerOutcome { none, pick, cancel };

struct KEPatchPickerCommandResult {
    bool handled = false;
    KEPatchPickerOutcome outcome = KEPatchPickerOutcome::none;
};

class KEPatchPickerModel final {
  public:
    const std::vector<KEPatchLibraryInfoRef>& patches() const { return patches_; }
    // New results: the selection stays on its identifier when a result still carries it, else moves to the
    // first result (0 for none). Returns whether the selected identifier changed.
    bool setPatches(std::vector<KEPatchLibraryInfoRef> patches);

    // 0: none.
    std::uint64_t selectedPatchIdentifier() const { return selected_; }
    // Returns whether the value changed.
    bool setSelectedPatchIdentifier(std::uint64_t identifier);
    // The first result carrying the selected identifier, or none.
    KEPatchLibraryInfoRef selectedPatchInfo() const;

    // The result after (true) or before (false) the selected one, wrapping at both ends; with no result
    // selected, the first (next) or the last (previous). Returns whether the selection changed.
    bool selectNextPatchInDirection(bool next);

    // The row the list shows selected: none without results; the selected result's row, or 0 when no
    // result carries the selected identifier.
    std::optional<std::size_t> findSelectedIndex() const;

    // Arrows move the selection; Return picks when a patch is selected (and is handled either way); Escape
    // cancels; other commands are not handled.
    KEPatchPickerCommandResult handleCommand(KEPatchPickerCommand command);

  private:
    std::optional<std::size_t> indexOfIdentifier(std::uint64_t identifier) const;

    std::vector<KEPatchLibraryInfoRef> patches_;
    std::uint64_t selected_ = 0;
};
