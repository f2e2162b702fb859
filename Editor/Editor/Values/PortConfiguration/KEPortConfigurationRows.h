// The port table of a patch being authored, as plain data: its rows (a heading, the ports and an add row for
// each side), the mapping between table rows and positions within a side, the drag and drop rules of the
// table and the reordering a drop makes, and the page's selection state. The widgets of the page only show
// what these functions answer, so every rule is tested without a table view.

#pragma once

#include "Model/KEPatchModel.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class KEPortTableRowKind { Header, Port, AddInput, AddOutput };

// One table row: its title, kind and, for a port row, the port.
struct KEPortTableRow {
    std::size_t index = 0;
    std::string title;
    KEPortTableRowKind kind = KEPortTableRowKind::Header;
    KEPortModelRef port;
    bool isInput = false;
};

// The rows of `patch`: "Inputs", the inputs, "+ Add Input", "Outputs", the outputs, "+ Add Output". A port
// without a name is titled by its position within its side ("Input #2"). Titles go through the localizer.
std::vector<KEPortTableRow> KEPortTableRowsForPatch(const KEPatchModel& patch);

// A position within one side of the table.
struct KEPortTablePosition {
    bool isInput = true;
    std::size_t position = 0;
    bool operator==(const KEPortTablePosition&) const = default;
};

// The side and position of table row `row` (or of the gap above it): rows 1 to n+1 are inputs 0 to n (n:
// after the last input), rows n+3 to n+m+3 outputs 0 to m; none for the headings and past the end.
std::optional<KEPortTablePosition> KEPortTableDropIndex(std::size_t row, const KEPatchModel& patch);
// The table row of the port (by identifier, inputs first); none when the patch does not hold it.
std::optional<std::size_t> KEPortTableIndexForPort(std::uint64_t port, const KEPatchModel& patch);

// A drag may start at a port row only.
bool KEPortTableCanDragRow(std::size_t row, const KEPatchModel& patch);
// A drop above `target` of the row `source` is a move when both map to positions on the same side.
bool KEPortTableCanDrop(std::size_t source, std::size_t target, bool dropAbove, const KEPatchModel& patch);
// The patch with the port of row `source` moved to the gap above row `target`, and the moved port; none
// when the drop is refused. Connections refer to ports by identifier, so only the order changes.
struct KEPortTableMove {
    KEPatchModelRef patch;
    KEPortModelRef port;
};
std::optional<KEPortTableMove> KEPortTableMoveRow(std::size_t source, std::size_t target,
                                                  const KEPatchModel& patch);

// The page's selection: the selected table row and the selected port (kept by the page across rebuilds,
// keyed by the patch's identifier).
struct KEPortConfigurationState {
    std::optional<std::size_t> selectedRow;
    KEPortModelRef selectedPort;

    // The state a build shows: a selected row that is not a port row of `rows` shows nothing selected.
    KEPortConfigurationState stateForRows(const std::vector<KEPortTableRow>& rows) const;
    // The state after the table proposed `proposed` as the selection: a port row is taken with its port,
    // anything else selects nothing.
    static KEPortConfigurationState stateForProposedSelection(std::optional<std::size_t> proposed,
                                                              const std::vector<KEPortTableRow>& rows);
    // The state after committing `port` with `patch`: the port selected, at its row of `patch` (no row
    // when the patch does not hold it).
    static KEPortConfigurationState stateForCommit(const KEPortModelRef& port, const KEPatchModel& patch);
};
