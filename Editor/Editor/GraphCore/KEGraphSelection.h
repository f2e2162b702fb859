// The selection rules that the patch graph and the canvas share: how a click with modifier keys, and a
// rubber band, change a selection of identifiers. (Command stands for the platform's command key: Control
// on Linux.)

#pragma once

#include "Model/KEEditorFocus.h"
#include "Model/KEIdentifier.h"

#include <cstdint>
#include <optional>

struct KESelectionModifiers {
    bool shift = false;
    bool command = false;
};

// The selection after a click on `selecting` (none: empty space), given the selection `current` and the
// one before the gesture began, `oldSelection`.
// - `overrideSelection`: the clicked item alone, whatever is held.
// - empty space: with Shift or Command the selection stays, otherwise it empties.
// - Shift adds the item; Command toggles it (unless `ignoreCommand`, where the caller gives Command a
//   meaning of its own and it counts as not held).
// - no modifier: an item already in `oldSelection` keeps `current` (so a selection can be dragged as a
//   whole); any other item becomes the selection alone.
// Order is kept, and an added item goes last.
KEIdentifierList KEModifiedUnorderedSelection(const KEIdentifierList& current,
                                              std::optional<std::uint64_t> selecting,
                                              const KEIdentifierList& oldSelection, bool overrideSelection,
                                              KESelectionModifiers modifiers, bool ignoreCommand);

// The selection while a rubber band covers `underBand`, the band having begun over the selection `initial`
// (none for a plain band): without `initial` or a modifier, what the band covers; Shift dragging adds it to
// `initial`; Command dragging toggles it in `initial`.
KEIdentifierList KEModifiedSelectionWithInitialSelection(const KEIdentifierList& underBand,
                                                         const std::optional<KEIdentifierList>& initial,
                                                         bool commandDragging, bool shiftDragging);

// The patches whose nodes show selected under one focus and not under the other (those of `before` first),
// when that is all that tells the two apart for the nodes: each focus selects patches or nothing (a
// missing focus selects nothing). None when either focus is one the nodes show otherwise (a title or value
// being edited, a port, the search field, a layer preview): the nodes are to be built again.
std::optional<KEIdentifierList> KENodesWithSelectionChanged(const KEEditorFocus* before, const KEEditorFocus* after);
