#include "PatchPicker/KEPatchPickerModel.h"

#include <utility>

bool KEPatchPickerModel::setPatches(std::vector<KEPatchLibraryInfoRef> patches) {
    patches_ = std::move(patches);
    if (selected_ != 0 && indexOfIdentifier(selected_)) {
        return false;
    }
    return setSelectedPatchIdentifier(patches_.empty() ? 0 : patches_.front()->identifier());
}

bool KEPatchPickerModel::setSelectedPatchIdentifier(std::uint64_t identifier) {
    if (identifier == selected_) {
        return false;
    }
    selected_ = identifier;
    return true;
}

KEPatchLibraryInfoRef KEPatchPickerModel::selectedPatchInfo() const {
    const std::optional<std::size_t> index = indexOfIdentifier(selected_);
    return index ? patches_[*index] : nullptr;
}

bool KEPatchPickerModel::selectNextPatchInDirection(bool next) {
    if (patches_.empty()) {
        return false;
    }
    const std::size_t count = patches_.size();
    std::size_t target = next ? 0 : count - 1;
    if (const std::optional<std::size_t> index = indexOfIdentifier(selected_)) {
        target = next ? (*index + 1) % count : (*index + count - 1) % count;
    }
    return setSelectedPatchIdentifier(patches_[target]->identifier());
}

std::optional<std::size_t> KEPatchPickerModel::findSelectedIndex() const {
    if (patches_.empty()) {
        return std::nullopt;
    }
    return indexOfIdentifier(selected_).value_or(0);
}

KEPatchPickerCommandResult KEPatchPickerModel::handleCommand(KEPatchPickerCommand command) {
    switch (command) {
    case KEPatchPickerCommand::moveDown:
        selectNextPatchInDirection(true);
        return {true, KEPatchPickerOutcome::none};
    case KEPatchPickerCommand::moveUp:
        selectNextPatchInDirection(false);
        return {true, KEPatchPickerOutcome::none};
    case KEPatchPickerCommand::insertNewline:
        return {true, selected_ != 0 ? KEPatchPickerOutcome::pick : KEPatchPickerOutcome::none};
    case KEPatchPickerCommand::cancelOperation:
        return {true, KEPatchPickerOutcome::cancel};
    case KEPatchPickerCommand::other:
        break;
    }
    return {false, KEPatchPickerOutcome::none};
}

std::optional<std::size_t> KEPatchPickerModel::indexOfIdentifier(std::uint64_t identifier) const {
    for (std::size_t index = 0; index < patches_.size(); ++index) {
        if (patches_[index]->identifier() == identifier) {
            return index;
        }
    }
    return std::nullopt;
}
