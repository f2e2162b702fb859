#include "GraphCore/KEGraphProps.h"

#include <sstream>

namespace {

// The same object (or both absent), else both present and equal by `equal`.
template <class T, class Equal>
bool sameOrEqual(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b, Equal equal) {
    if (a == b) {
        return true;
    }
    return a && b && equal(*a, *b);
}

bool rowsEqual(const KELayerRowList& a, const KELayerRowList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), &KELayerRowModel::isEqual);
}

template <class T> bool plainEqual(const T& a, const T& b) {
    return a == b;
}

} // namespace

KEGraphPropsRef KEGraphProps::make(Fields fields) {
    return std::make_shared<const KEGraphProps>(Passkey{}, std::move(fields));
}

bool KEGraphProps::isEqualToGraphProps(const KEGraphProps& other) const {
    if (this == &other) {
        return true;
    }
    const Fields& a = fields_;
    const Fields& b = other.fields_;
    return sameOrEqual(
               a.focus, b.focus,
               [](const KEEditorFocus& x, const KEEditorFocus& y) { return x.isEqualToEditorFocus(y); }) &&
           sameOrEqual(a.portValues, b.portValues, KEPortValues::isEqual) &&
           sameOrEqual(a.connectedPorts, b.connectedPorts, plainEqual<KEIdentifierSet>) &&
           sameOrEqual(a.loopCounts, b.loopCounts, plainEqual<std::map<std::uint64_t, std::int64_t>>) &&
           a.selectedLoopIndex == b.selectedLoopIndex && a.hoveredLayer == b.hoveredLayer &&
           sameOrEqual(a.layerRowModels, b.layerRowModels, rowsEqual) &&
           sameOrEqual(a.wirelessBroadcastState, b.wirelessBroadcastState,
                       [](const KEWirelessBroadcastState& x, const KEWirelessBroadcastState& y) {
                           return x.isEqualToWirelessBroadcastState(y);
                       }) &&
           sameOrEqual(a.bindingsState, b.bindingsState,
                       [](const KEPortBindingsState& x, const KEPortBindingsState& y) {
                           return x.isEqualToBindingsState(y);
                       }) &&
           sameOrEqual(a.backwardsEdges, b.backwardsEdges, plainEqual<std::vector<KEConnectionModel>>) &&
           sameOrEqual(a.executionOrder, b.executionOrder, plainEqual<KEIdentifierList>) &&
           sameOrEqual(a.dragTarget, b.dragTarget,
                       [](const KEConnectionDraggingTarget& x, const KEConnectionDraggingTarget& y) {
                           return x.isEqualToConnectionDraggingTarget(y);
                       }) &&
           a.debugShowExecutionOrder == b.debugShowExecutionOrder &&
           a.debugShowHiddenPatchesAndPorts == b.debugShowHiddenPatchesAndPorts &&
           a.debugHighlightBackwardsConnections == b.debugHighlightBackwardsConnections;
}

bool KEGraphProps::isEqual(const KEGraphPropsRef& a, const KEGraphPropsRef& b) {
    return sameOrEqual(a, b,
                       [](const KEGraphProps& x, const KEGraphProps& y) { return x.isEqualToGraphProps(y); });
}

std::string KEGraphProps::description() const {
    const Fields& f = fields_;
    std::ostringstream out;
    out << "{focus = " << (f.focus ? "set" : "none")
        << "; portValues = " << (f.portValues ? f.portValues->size() : 0)
        << "; connectedPorts = " << (f.connectedPorts ? f.connectedPorts->size() : 0)
        << "; loopCounts = " << (f.loopCounts ? f.loopCounts->size() : 0)
        << "; selectedLoopIndex = " << f.selectedLoopIndex << "; hoveredLayer = " << f.hoveredLayer
        << "; layerRowModels = " << (f.layerRowModels ? f.layerRowModels->size() : 0)
        << "; backwardsEdges = " << (f.backwardsEdges ? f.backwardsEdges->size() : 0)
        << "; executionOrder = (";
    if (f.executionOrder) {
        for (std::size_t i = 0; i < f.executionOrder->size(); ++i) {
            out << (i ? ", " : "") << (*f.executionOrder)[i];
        }
    }
    out << "); dragTarget = " << (f.dragTarget ? "set" : "none")
        << "; showExecOrder = " << f.debugShowExecutionOrder
        << "; showHidden = " << f.debugShowHiddenPatchesAndPorts
        << "; showBackwards = " << f.debugHighlightBackwardsConnections << "}";
    return out.str();
}
