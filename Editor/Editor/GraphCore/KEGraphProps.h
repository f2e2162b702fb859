// KEGraphProps: the live editor state every surface receives in one setProps call: focus, observed port
// values and loop counts, connected ports, hovered layer, layer rows, wireless and binding state of the
// current patch, the last execution's results and three debug switches. Immutable; made only by make().
// Surfaces rebuild only when props change, so equality is field by field (the editor hands the previous
// object again when new props are equal, so a surface may also compare by identity). Props are not hashed.

#pragma once

#include "GraphCore/KEConnectionDraggingTarget.h"
#include "Model/KEConnectionModel.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEIdentifier.h"
#include "Model/KELayerRowModel.h"
#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPortBindingsState.h"
#include "Model/KEPortValues.h"
#include "Model/KEWirelessBroadcastState.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KEGraphProps;
using KEGraphPropsRef = std::shared_ptr<const KEGraphProps>;

class KEGraphProps final {
    struct Passkey {};

  public:
    using PortValues = KEPortValuesRef;
    using PortSet = std::shared_ptr<const KEIdentifierSet>;
    using LoopCounts = std::shared_ptr<const std::map<std::uint64_t, std::int64_t>>;
    using LayerRows = std::shared_ptr<const KELayerRowList>;
    using Connections = std::shared_ptr<const std::vector<KEConnectionModel>>;
    using Identifiers = std::shared_ptr<const KEIdentifierList>;

    struct Fields {
        KEEditorFocusRef focus;
        PortValues portValues;
        PortSet connectedPorts;
        LoopCounts loopCounts;
        std::uint64_t selectedLoopIndex = 0;
        std::uint64_t hoveredLayer = 0; // 0: none
        LayerRows layerRowModels;
        KEWirelessBroadcastStateRef wirelessBroadcastState;
        KEPortBindingsStateRef bindingsState;
        Connections backwardsEdges;
        Identifiers executionOrder;
        KEConnectionDraggingTargetRef dragTarget; // none while no connection is dragged
        bool debugShowExecutionOrder = false;
        bool debugShowHiddenPatchesAndPorts = false;
        bool debugHighlightBackwardsConnections = false;
    };

    static KEGraphPropsRef make(Fields fields);
    KEGraphProps(Passkey, Fields fields) : fields_(std::move(fields)) {}

    const KEEditorFocusRef& focus() const { return fields_.focus; }
    const PortValues& portValues() const { return fields_.portValues; }
    const PortSet& connectedPorts() const { return fields_.connectedPorts; }
    const LoopCounts& loopCounts() const { return fields_.loopCounts; }
    std::uint64_t selectedLoopIndex() const { return fields_.selectedLoopIndex; }
    std::uint64_t hoveredLayer() const { return fields_.hoveredLayer; }
    const LayerRows& layerRowModels() const { return fields_.layerRowModels; }
    const KEWirelessBroadcastStateRef& wirelessBroadcastState() const {
        return fields_.wirelessBroadcastState;
    }
    const KEPortBindingsStateRef& bindingsState() const { return fields_.bindingsState; }
    const Connections& backwardsEdges() const { return fields_.backwardsEdges; }
    const Identifiers& executionOrder() const { return fields_.executionOrder; }
    const KEConnectionDraggingTargetRef& dragTarget() const { return fields_.dragTarget; }
    bool debugShowExecutionOrder() const { return fields_.debugShowExecutionOrder; }
    bool debugShowHiddenPatchesAndPorts() const { return fields_.debugShowHiddenPatchesAndPorts; }
    bool debugHighlightBackwardsConnections() const { return fields_.debugHighlightBackwardsConnections; }

    // Field by field in declaration order: an object field is equal when both are the same object (two
    // absent ones included), else by its type's equality; absent against present differs.
    bool isEqualToGraphProps(const KEGraphProps& other) const;
    static bool isEqual(const KEGraphPropsRef& a, const KEGraphPropsRef& b);

    // A rendering of the fields for logs (the wireless and binding state left out).
    std::string description() const;

  private:
    Fields fields_;
};
