// KEPatchModel search: ports, connections and subpatches by identifier, tag, type and text. Every lookup
// is a linear scan of the list concerned; none changes anything or fails.

#include "Model/KEPatchModel.h"

#include "Model/KEPatchPrototypeNameLookup.h"
#include "Model/KEStringUtilities.h"
#include "Model/KEWirelessBroadcastState.h"

#include <unordered_set>

namespace {

KEPortModelRef firstPort(const KEPortList& ports, const std::function<bool(const KEPortModel&)>& matches) {
    for (const KEPortModelRef& port : ports) {
        if (matches(*port)) {
            return port;
        }
    }
    return nullptr;
}

KEPortModelRef firstVisible(const KEPortList& ports) {
    return firstPort(ports, [](const KEPortModel& port) { return !port.isHidden(); });
}

std::unordered_set<std::uint64_t> setOf(const KEIdentifierList& identifiers) {
    return {identifiers.begin(), identifiers.end()};
}

KEConnectionList connectionsWhere(const KEConnectionList& connections, const KEIdentifierList& subpatches,
                                  bool fromInside, bool toInside) {
    const std::unordered_set<std::uint64_t> inside = setOf(subpatches);
    KEConnectionList found;
    for (const KEConnectionModel& connection : connections) {
        if (inside.contains(connection.fromPatch()) == fromInside &&
            inside.contains(connection.toPatch()) == toInside) {
            found.push_back(connection);
        }
    }
    return found;
}

bool containsQuery(std::string_view text, const std::string& loweredQuery) {
    return KELowercaseString(text).find(loweredQuery) != std::string::npos;
}

} // namespace

// ---- One thing

KEPortModelRef KEPatchModel::findInputPort(std::uint64_t identifier) const {
    return firstPort(inputs_,
                     [identifier](const KEPortModel& port) { return port.identifier() == identifier; });
}

KEPortModelRef KEPatchModel::findOutputPort(std::uint64_t identifier) const {
    return firstPort(outputs_,
                     [identifier](const KEPortModel& port) { return port.identifier() == identifier; });
}

KEPortModelRef KEPatchModel::findInputPortWithTag(std::uint64_t tag) const {
    return firstPort(inputs_, [tag](const KEPortModel& port) { return port.tag() == tag; });
}

KEPortModelRef KEPatchModel::findOutputPortWithTag(std::uint64_t tag) const {
    return firstPort(outputs_, [tag](const KEPortModel& port) { return port.tag() == tag; });
}

std::optional<KEConnectionModel> KEPatchModel::findConnectionToInputPort(std::uint64_t portIdentifier) const {
    for (const KEConnectionModel& connection : connections_) {
        if (connection.toPort() == portIdentifier) {
            return connection;
        }
    }
    return std::nullopt;
}

KEPatchModelRef KEPatchModel::findPatchWithIdentifier(std::uint64_t identifier) const {
    for (const KEPatchModelRef& subpatch : subpatches_) {
        if (subpatch->identifier() == identifier) {
            return subpatch;
        }
    }
    return nullptr;
}

KEPatchModelRef KEPatchModel::firstSubpatchInIdentifiers(const KEIdentifierSet& identifiers) const {
    for (const KEPatchModelRef& subpatch : subpatches_) {
        if (identifiers.contains(subpatch->identifier())) {
            return subpatch;
        }
    }
    return nullptr;
}

KEPatchModelRef KEPatchModel::findPatchRecursivelyWithIdentifier(std::uint64_t identifier) const {
    if (identifier_ == identifier) {
        return shared_from_this();
    }
    for (const KEPatchModelRef& subpatch : subpatches_) {
        if (KEPatchModelRef found = subpatch->findPatchRecursivelyWithIdentifier(identifier)) {
            return found;
        }
    }
    return nullptr;
}

// ---- Several things

KEConnectionList KEPatchModel::findConnectionsFromOutputPort(std::uint64_t portIdentifier) const {
    KEConnectionList found;
    for (const KEConnectionModel& connection : connections_) {
        if (connection.fromPort() == portIdentifier) {
            found.push_back(connection);
        }
    }
    return found;
}

KEPatchList KEPatchModel::findPatchesWithIdentifiers(const KEIdentifierList& identifiers) const {
    KEPatchList found;
    for (std::uint64_t identifier : identifiers) {
        if (KEPatchModelRef subpatch = findPatchWithIdentifier(identifier)) {
            found.push_back(std::move(subpatch));
        }
    }
    return found;
}

KEPatchList
KEPatchModel::recursiveSubpatchesPassingTest(const std::function<bool(const KEPatchModel&)>& test) const {
    KEPatchList found;
    if (!test) {
        return found;
    }
    std::function<void(const KEPatchModel&)> visit = [&](const KEPatchModel& patch) {
        for (const KEPatchModelRef& subpatch : patch.subpatches()) {
            if (test(*subpatch)) {
                found.push_back(subpatch);
            }
            visit(*subpatch);
        }
    };
    visit(*this);
    return found;
}

KEConnectionList KEPatchModel::inboundConnectionsForSubpatches(const KEIdentifierList& subpatches) const {
    return connectionsWhere(connections_, subpatches, false, true);
}

KEConnectionList KEPatchModel::outboundConnectionsForSubpatches(const KEIdentifierList& subpatches) const {
    return connectionsWhere(connections_, subpatches, true, false);
}

KEConnectionList KEPatchModel::internalConnectionsForSubpatches(const KEIdentifierList& subpatches) const {
    return connectionsWhere(connections_, subpatches, true, true);
}

bool KEPatchModel::findPortIdentifier(std::uint64_t identifier,
                                      const std::function<void(const KEPortModelRef&, const KEPatchModelRef&,
                                                               bool, std::size_t)>& found) const {
    for (const KEPatchModelRef& subpatch : subpatches_) {
        for (bool isInput : {true, false}) {
            const KEPortList& ports = isInput ? subpatch->inputs() : subpatch->outputs();
            for (std::size_t index = 0; index < ports.size(); ++index) {
                if (ports[index]->identifier() == identifier) {
                    if (found) {
                        found(ports[index], subpatch, isInput, index);
                    }
                    return true;
                }
            }
        }
    }
    return false;
}

// ---- First ports

std::uint64_t KEPatchModel::firstInputPortID() const {
    return inputs_.empty() ? 0 : inputs_.front()->identifier();
}

std::uint64_t KEPatchModel::firstOutputPortID() const {
    return outputs_.empty() ? 0 : outputs_.front()->identifier();
}

KEPortModelRef KEPatchModel::firstVisibleInputPort() const {
    return firstVisible(inputs_);
}

KEPortModelRef KEPatchModel::firstVisibleOutputPort() const {
    return firstVisible(outputs_);
}

// ---- Group ports

std::optional<KEConnectionModel>
KEPatchModel::inboundConnectionToSubpatchPort(std::uint64_t portIdentifier) const {
    std::optional<KEConnectionModel> connection = findConnectionToInputPort(portIdentifier);
    if (connection && connection->fromPatch() == identifier_) {
        return connection;
    }
    return std::nullopt;
}

std::optional<KEConnectionModel>
KEPatchModel::outboundConnectionFromSubpatchPort(std::uint64_t portIdentifier) const {
    for (const KEConnectionModel& connection : connections_) {
        if (connection.fromPort() == portIdentifier) {
            // Only the first connection out of the port counts.
            if (connection.toPatch() == identifier_) {
                return connection;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool KEPatchModel::childIsGroupInput(const KEPatchModel& child) const {
    if (child.prototype() == "builtin.group.input") {
        return true;
    }
    return child.prototype() == "builtin.splitter" && !child.inputs().empty() &&
           inboundConnectionToSubpatchPort(child.firstInputPortID()).has_value();
}

bool KEPatchModel::childIsGroupOutput(const KEPatchModel& child) const {
    if (child.prototype() == "builtin.group.output") {
        return true;
    }
    return child.prototype() == "builtin.splitter" && !child.outputs().empty() &&
           outboundConnectionFromSubpatchPort(child.firstOutputPortID()).has_value();
}

KEPatchModelRef KEPatchModel::publishedPortPatchForPortModel(const KEPortModel& port) const {
    for (const KEPatchModelRef& subpatch : subpatches_) {
        if (subpatch->prototype() == "builtin.group.input" && !subpatch->inputs().empty()) {
            const auto incoming = findConnectionToInputPort(subpatch->firstInputPortID());
            if (incoming && incoming->fromPort() == port.identifier()) {
                return subpatch;
            }
        } else if (subpatch->prototype() == "builtin.group.output" && !subpatch->outputs().empty()) {
            for (const KEConnectionModel& outgoing :
                 findConnectionsFromOutputPort(subpatch->firstOutputPortID())) {
                if (outgoing.toPort() == port.identifier()) {
                    return subpatch;
                }
            }
        }
    }
    return nullptr;
}

KEPortModelRef KEPatchModel::parentPortRepresentedByPublishedPortPatch(const KEPatchModel& child) const {
    if (!child.isGroupInputOrOutput()) {
        return nullptr;
    }
    if (!child.inputs().empty()) {
        const auto incoming = findConnectionToInputPort(child.firstInputPortID());
        if (incoming && incoming->fromPatch() == identifier_) {
            return findInputPort(incoming->fromPort());
        }
    }
    if (!child.outputs().empty()) {
        const KEConnectionList outgoing = findConnectionsFromOutputPort(child.firstOutputPortID());
        if (outgoing.size() == 1 && outgoing.front().toPatch() == identifier_) {
            return findOutputPort(outgoing.front().toPort());
        }
    }
    return nullptr;
}

// ---- Ports for a new connection

KEPortModelRef KEPatchModel::bestPortForConnection(const KETypeInfo& typeInfo,
                                                   const KEPortList& ports) const {
    KEPortModelRef first;
    KEPortModelRef sameType;
    for (const KEPortModelRef& port : ports) {
        if (port->isHidden()) {
            continue;
        }
        if (!first) {
            first = port;
        }
        if (port->type() == typeInfo.type()) {
            if (!sameType) {
                sameType = port;
            }
            if (typeInfo.subtype() == 0 || KEValueSubtypesAreEqual(port->hint(), typeInfo.subtype())) {
                return port;
            }
        }
    }
    return sameType ? sameType : first;
}

KEPortModelRef KEPatchModel::bestInputPortForConnectionWithTypeInfo(const KETypeInfo& typeInfo) const {
    return bestPortForConnection(typeInfo, inputs_);
}

KEPortModelRef KEPatchModel::bestOutputPortForConnectionWithTypeInfo(const KETypeInfo& typeInfo) const {
    return bestPortForConnection(typeInfo, outputs_);
}

KEPortModelRef KEPatchModel::bestInputPortToPassthroughToOutputPort(const KEPortModel& port) const {
    if (port.tag() != 0) {
        if (KEPortModelRef passthrough = firstPort(inputs_, [&port](const KEPortModel& input) {
                return input.editorData() && input.editorData()->passthroughForPortTag() == port.tag();
            })) {
            return passthrough;
        }
    }
    return port.typeInfo() ? bestPortForConnection(*port.typeInfo(), inputs_) : nullptr;
}

KEPortModelRef KEPatchModel::bestOutputPortToPassthroughToInputPort(const KEPortModel& port) const {
    if (port.tag() != 0) {
        if (KEPortModelRef passthrough = firstPort(outputs_, [&port](const KEPortModel& output) {
                return output.editorData() && output.editorData()->passthroughForPortTag() == port.tag();
            })) {
            return passthrough;
        }
    }
    return port.typeInfo() ? bestPortForConnection(*port.typeInfo(), outputs_) : nullptr;
}

KEPortModelRef KEPatchModel::firstPortWithTypeInfo(const KETypeInfo& typeInfo, const KEPortList& ports) {
    return firstPort(ports, [&typeInfo](const KEPortModel& port) {
        return !port.isHidden() && port.typeInfo() && port.typeInfo()->isEqualToTypeInfo(typeInfo);
    });
}

// ---- Search by text

KEPatchList
KEPatchModel::findSubpatchesMatchingSearchQuery(std::string_view query,
                                                const KEPatchPrototypeNameLookup* nameLookup,
                                                const KEWirelessBroadcastState* broadcastState) const {
    KEPatchList found;
    if (query.empty()) {
        return found;
    }
    const std::string loweredQuery = KELowercaseString(query);
    for (const KEPatchModelRef& subpatch : subpatches_) {
        if (subpatch->isLayer()) {
            continue;
        }
        bool matches = containsQuery(subpatch->name(), loweredQuery);
        if (!matches && nameLookup) {
            const std::optional<std::string> libraryName = nameLookup->nameForPatch(*subpatch);
            matches = libraryName && containsQuery(*libraryName, loweredQuery);
        }
        if (!matches && broadcastState && subpatch->prototype() == "builtin.wirelessReceiver") {
            const KEPatchModelRef broadcaster =
                broadcastState->broadcasterForReceiver(subpatch->identifier());
            matches = broadcaster && containsQuery(broadcaster->name(), loweredQuery);
        }
        if (matches) {
            found.push_back(subpatch);
        }
    }
    return found;
}
