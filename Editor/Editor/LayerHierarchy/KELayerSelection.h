// The selection rule of the layer rows: a click replaces the selection with the clicked layer, a
// Shift-click selects the contiguous run of rows from the anchor (the first layer of the selection) to the
// clicked one, and a Control-click adds the clicked layer or takes it out. Pure.

#pragma once

#include "Model/KEIdentifier.h"

#include <cstdint>

struct KELayerSelectionModifiers {
    bool extend = false; // Shift
    bool toggle = false; // Control (Command)
};

// The new ordered selection among `rows` (every row's layer, in list order). The anchor stays first; a
// run lists the other layers in row order. A clicked layer that is not among the rows replaces the
// selection. Toggling the last layer out gives an empty selection.
KEIdentifierList KEModifiedContiguousSelection(const KEIdentifierList& rows, std::uint64_t clicked,
                                               const KEIdentifierList& oldSelection,
                                               KELayerSelectionModifiers modifiers);
