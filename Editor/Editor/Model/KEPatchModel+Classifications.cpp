// KEPatchModel classifications: what kind of patch this is, mostly decided by its prototype.

#include "Model/KEPatchModel.h"

#include "Model/KECombinerStack.h"
#include "Model/KEWirelessBroadcastState.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace {

constexpr std::string_view kLayerBinding = "builtin.layer.binding";
constexpr std::string_view kLayerOutputBinding = "builtin.layer.outputBinding";
constexpr std::string_view kGroupInput = "builtin.group.input";
constexpr std::string_view kGroupOutput = "builtin.group.output";

bool allHidden(const KEPortList& ports) {
    return std::all_of(ports.begin(), ports.end(),
                       [](const KEPortModelRef& port) { return port->isHidden(); });
}

bool isOneOf(std::string_view prototype, std::initializer_list<std::string_view> prototypes) {
    return std::find(prototypes.begin(), prototypes.end(), prototype) != prototypes.end();
}

std::uint64_t layerIdOf(const KEPatchModel& patch) {
    return patch.editorData() ? patch.editorData()->layerId() : 0;
}

} // namespace

bool KEPatchModel::isConsumer() const {
    if (isLayerBindingOrCombiner()) {
        return true;
    }
    return !inputs_.empty() && allHidden(outputs_);
}

bool KEPatchModel::isProducer() const {
    if (isOneOf(prototype_, {"builtin.layer.interaction", "lattix.kineticSwitch", "lattix.scroll",
                             "builtin.camera", "builtin.microphone", "builtin.keyboard",
                             "builtin.layer.hover", kLayerOutputBinding, "lattix.drag"})) {
        return true;
    }
    return !outputs_.empty() && allHidden(inputs_);
}

bool KEPatchModel::isLoopPatch() const {
    return prototype_.starts_with("builtin.loop");
}

bool KEPatchModel::isHiddenVecBindingPatch() const {
    return isOneOf(prototype_, {"builtin.vec4", "builtin.point3D", "builtin.point"});
}

bool KEPatchModel::isLayerBinding() const {
    return prototype_ == kLayerBinding;
}

bool KEPatchModel::isLayerBindingOrCombiner() const {
    return isLayerBinding() || prototype_ == kCombinerPrototype;
}

bool KEPatchModel::isLayerOutput() const {
    return prototype_ == kLayerOutputBinding;
}

bool KEPatchModel::isGroupInputOrOutput() const {
    return prototype_ == kGroupInput || prototype_ == kGroupOutput;
}

bool KEPatchModel::hasSublayerPlaceholder() const {
    return std::any_of(subpatches_.begin(), subpatches_.end(), [](const KEPatchModelRef& subpatch) {
        return subpatch->prototype() == "builtin.layer.sublayerPlaceholder";
    });
}

bool KEPatchModel::canContainChildLayers() const {
    return prototype_ == "builtin.layer.layer" || hasSublayerPlaceholder();
}

bool KEPatchModel::isComment() const {
    return prototype_ == "builtin.comment";
}

bool KEPatchModel::shouldScrollGraphToFocus() const {
    return !isComment();
}

bool KEPatchModel::hasLayerPreviewBasedOnLayerPort() const {
    return isOneOf(prototype_, {"builtin.layer.interaction", "builtin.layer.hover", "lattix.kineticSwitch"});
}

bool KEPatchModel::isExperimental() const {
    static const std::unordered_set<std::string_view> experimental = {"builtin.faceDetection",
                                                                      "builtin.network.request"};
    return experimental.contains(prototype_);
}

bool KEPatchModel::isCopyableAlongsideIdentifiers(const KEIdentifierSet& identifiers) const {
    if (prototype_ == kCombinerPrototype || isGroupInputOrOutput()) {
        return false;
    }
    if (isLayerBinding() || isLayerOutput()) {
        return identifiers.contains(layerIdOf(*this));
    }
    return true;
}

bool KEPatchModel::isGroupableWithSelection(const KEIdentifierSet& selection,
                                            const KEPatchModel& currentPatch) const {
    if (isGroupInputOrOutput()) {
        return false;
    }
    if (isLayerBindingOrCombiner() || isLayerOutput()) {
        return selection.contains(layerIdOf(*this));
    }
    if (prototype_ == "builtin.wirelessBroadcaster") {
        const KEPortModelRef port = KEWirelessBroadcastState::broadcasterPort(*this);
        if (!port) {
            return true;
        }
        for (const KEConnectionModel& connection :
             currentPatch.findConnectionsFromOutputPort(port->identifier())) {
            if (!selection.contains(connection.toPatch())) {
                return false;
            }
        }
        return true;
    }
    if (prototype_ == "builtin.wirelessReceiver") {
        const KEPortModelRef port = KEWirelessBroadcastState::receiverPort(*this);
        const auto incoming =
            port ? currentPatch.findConnectionToInputPort(port->identifier()) : std::nullopt;
        return !incoming || selection.contains(incoming->fromPatch());
    }
    return true;
}
