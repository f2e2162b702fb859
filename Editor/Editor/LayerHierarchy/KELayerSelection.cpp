// The selection rule of the layer rows.

#include "LayerHierarchy/KELayerSelection.h"

#include <algorithm>

KEIdentifierList KEModifiedContiguousSelection(const KEIdentifierList& rows, std::uint64_t clicked,
                                               const KEIdentifierList& oldSelection,
                                               KELayerSelectionModifiers modifiers) {
    const auto clickedRow = std::find(rows.begin(), rows.end(), clicked);
    if (clickedRow == rows.end()) {
        return {clicked};
    }
    if (modifiers.toggle) {
        KEIdentifierList selection = oldSelection;
        const auto found = std::find(selection.begin(), selection.end(), clicked);
        if (found != selection.end()) {
            selection.erase(found);
        } else {
            selection.push_back(clicked);
        }
        return selection;
    }
    if (modifiers.extend && !oldSelection.empty()) {
        const std::uint64_t anchor = oldSelection.front();
        const auto anchorRow = std::find(rows.begin(), rows.end(), anchor);
        if (anchorRow != rows.end()) {
            const auto first = std::min(anchorRow, clickedRow);
            const auto last = std::max(anchorRow, clickedRow);
            KEIdentifierList selection{anchor};
            for (auto row = first; row <= last; ++row) {
                if (*row != anchor) {
                    selection.push_back(*row);
                }
            }
            return selection;
        }
    }
    return {clicked};
}
