#include "GraphCore/KEGraphSelection.h"

#include <algorithm>
#include <unordered_set>

namespace {

bool contains(const KEIdentifierList& list, std::uint64_t identifier) {
    return std::ranges::find(list, identifier) != list.end();
}

KEIdentifierList adding(KEIdentifierList list, std::uint64_t identifier) {
    if (!contains(list, identifier)) {
        list.push_back(identifier);
    }
    return list;
}

KEIdentifierList toggling(KEIdentifierList list, std::uint64_t identifier) {
    if (std::erase(list, identifier) == 0) {
        list.push_back(identifier);
    }
    return list;
}

} // namespace

KEIdentifierList KEModifiedUnorderedSelection(const KEIdentifierList& current,
                                              std::optional<std::uint64_t> selecting,
                                              const KEIdentifierList& oldSelection, bool overrideSelection,
                                              KESelectionModifiers modifiers, bool ignoreCommand) {
    const bool command = modifiers.command && !ignoreCommand;
    if (!selecting) {
        return modifiers.shift || command ? current : KEIdentifierList{};
    }
    if (overrideSelection) {
        return KEIdentifierList{*selecting};
    }
    if (modifiers.shift) {
        return adding(current, *selecting);
    }
    if (command) {
        return toggling(current, *selecting);
    }
    if (contains(oldSelection, *selecting)) {
        return current;
    }
    return KEIdentifierList{*selecting};
}

KEIdentifierList KEModifiedSelectionWithInitialSelection(const KEIdentifierList& underBand,
                                                         const std::optional<KEIdentifierList>& initial,
                                                         bool commandDragging, bool shiftDragging) {
    KEIdentifierList unique;
    for (const std::uint64_t identifier : underBand) {
        unique = adding(std::move(unique), identifier);
    }
    if (!initial || !(commandDragging || shiftDragging)) {
        return unique;
    }
    KEIdentifierList selection = *initial;
    for (const std::uint64_t identifier : unique) {
        selection = shiftDragging ? adding(std::move(selection), identifier)
                                  : toggling(std::move(selection), identifier);
    }
    return selection;
}

std::optional<KEIdentifierList> KENodesWithSelectionChanged(const KEEditorFocus* before, const KEEditorFocus* after) {
    const auto selected = [](const KEEditorFocus* focus) -> std::optional<KEIdentifierList> {
        if (focus == nullptr || focus->target() == KEEditorFocusTarget::None) {
            return KEIdentifierList{};
        }
        if (focus->target() != KEEditorFocusTarget::Patches) {
            return std::nullopt;
        }
        return focus->selectedPatches();
    };
    const std::optional<KEIdentifierList> was = selected(before);
    const std::optional<KEIdentifierList> is = selected(after);
    if (!was || !is) {
        return std::nullopt;
    }
    const std::unordered_set<std::uint64_t> wasSet(was->begin(), was->end());
    const std::unordered_set<std::uint64_t> isSet(is->begin(), is->end());
    KEIdentifierList changed;
    std::unordered_set<std::uint64_t> taken;
    for (const auto& [from, other] : {std::pair{&*was, &isSet}, std::pair{&*is, &wasSet}}) {
        for (const std::uint64_t patch : *from) {
            if (!other->contains(patch) && taken.insert(patch).second) {
                changed.push_back(patch);
            }
        }
    }
    return changed;
}
