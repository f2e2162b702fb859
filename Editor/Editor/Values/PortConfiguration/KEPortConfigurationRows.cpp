#include "Values/PortConfiguration/KEPortConfigurationRows.h"

#include "Model/KELocalization.h"

#include <string_view>

namespace {

// "Input #%1$d" with the number put in, after the localizer had the key.
std::string numberedTitle(std::string_view key, std::size_t number) {
    std::string title = KELocalizedString(key);
    const std::string placeholder = "%1$d";
    if (const std::size_t at = title.find(placeholder); at != std::string::npos) {
        title.replace(at, placeholder.size(), std::to_string(number));
    }
    return title;
}

void appendSide(std::vector<KEPortTableRow>& rows, const KEPortList& ports, bool isInput) {
    rows.push_back({rows.size(), KELocalizedString(isInput ? "Inputs" : "Outputs"), KEPortTableRowKind::Header,
                    nullptr, isInput});
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const KEPortModelRef& port = ports[i];
        std::string title = port->name().empty()
                                ? numberedTitle(isInput ? "Input #%1$d" : "Output #%1$d", i + 1)
                                : port->name();
        rows.push_back({rows.size(), std::move(title), KEPortTableRowKind::Port, port, isInput});
    }
    rows.push_back({rows.size(), KELocalizedString(isInput ? "+ Add Input" : "+ Add Output"),
                    isInput ? KEPortTableRowKind::AddInput : KEPortTableRowKind::AddOutput, nullptr, isInput});
}

} // namespace

std::vector<KEPortTableRow> KEPortTableRowsForPatch(const KEPatchModel& patch) {
    std::vector<KEPortTableRow> rows;
    rows.reserve(patch.inputs().size() + patch.outputs().size() + 4);
    appendSide(rows, patch.inputs(), true);
    appendSide(rows, patch.outputs(), false);
    return rows;
}

std::optional<KEPortTablePosition> KEPortTableDropIndex(std::size_t row, const KEPatchModel& patch) {
    const std::size_t n = patch.inputs().size();
    const std::size_t m = patch.outputs().size();
    if (row >= 1 && row <= n + 1) {
        return KEPortTablePosition{true, row - 1};
    }
    if (row >= n + 3 && row <= n + m + 3) {
        return KEPortTablePosition{false, row - n - 3};
    }
    return std::nullopt;
}

std::optional<std::size_t> KEPortTableIndexForPort(std::uint64_t port, const KEPatchModel& patch) {
    const KEPortList& inputs = patch.inputs();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i]->identifier() == port) {
            return i + 1;
        }
    }
    const KEPortList& outputs = patch.outputs();
    for (std::size_t j = 0; j < outputs.size(); ++j) {
        if (outputs[j]->identifier() == port) {
            return inputs.size() + 3 + j;
        }
    }
    return std::nullopt;
}

bool KEPortTableCanDragRow(std::size_t row, const KEPatchModel& patch) {
    const std::optional<KEPortTablePosition> source = KEPortTableDropIndex(row, patch);
    return source &&
           source->position < (source->isInput ? patch.inputs().size() : patch.outputs().size());
}

bool KEPortTableCanDrop(std::size_t source, std::size_t target, bool dropAbove, const KEPatchModel& patch) {
    const std::optional<KEPortTablePosition> from = KEPortTableDropIndex(source, patch);
    const std::optional<KEPortTablePosition> to = KEPortTableDropIndex(target, patch);
    return dropAbove && KEPortTableCanDragRow(source, patch) && to && from->isInput == to->isInput;
}

std::optional<KEPortTableMove> KEPortTableMoveRow(std::size_t source, std::size_t target,
                                                  const KEPatchModel& patch) {
    if (!KEPortTableCanDrop(source, target, true, patch)) {
        return std::nullopt;
    }
    const KEPortTablePosition from = *KEPortTableDropIndex(source, patch);
    const KEPortTablePosition to = *KEPortTableDropIndex(target, patch);
    KEPortList ports = from.isInput ? patch.inputs() : patch.outputs();
    const std::size_t count = ports.size();
    KEPortModelRef moved = ports[from.position];
    ports.erase(ports.begin() + static_cast<std::ptrdiff_t>(from.position));
    if (to.position < count) {
        const std::size_t destination = from.position < to.position ? to.position - 1 : to.position;
        ports.insert(ports.begin() + static_cast<std::ptrdiff_t>(destination), moved);
    } else {
        ports.push_back(moved);
    }
    return KEPortTableMove{from.isInput ? patch.modelWithInputs(std::move(ports))
                                        : patch.modelWithOutputs(std::move(ports)),
                           std::move(moved)};
}

KEPortConfigurationState KEPortConfigurationState::stateForRows(const std::vector<KEPortTableRow>& rows) const {
    if (selectedRow && *selectedRow < rows.size() && rows[*selectedRow].kind != KEPortTableRowKind::Port) {
        return {};
    }
    return *this;
}

KEPortConfigurationState
KEPortConfigurationState::stateForProposedSelection(std::optional<std::size_t> proposed,
                                                    const std::vector<KEPortTableRow>& rows) {
    if (proposed && *proposed < rows.size() && rows[*proposed].kind == KEPortTableRowKind::Port) {
        return {proposed, rows[*proposed].port};
    }
    return {};
}

KEPortConfigurationState KEPortConfigurationState::stateForCommit(const KEPortModelRef& port,
                                                                  const KEPatchModel& patch) {
    if (!port) {
        return {};
    }
    return {KEPortTableIndexForPort(port->identifier(), patch), port};
}
