#include "LayerHierarchy/KELayerMenuValidation.h"

KELayerMenuValidation KEValidateLayerCommand(KELayerCommand command, const KELayerMenuFacts& facts) {
    const bool layers = facts.selectionType == KESelectionType::Layers;
    const bool layersOrMixed = layers || facts.selectionType == KESelectionType::Mixed;
    switch (command) {
    case KELayerCommand::ShowPatchInfo:
        return {layers && facts.selectedPatch != 0, std::nullopt, std::nullopt};
    case KELayerCommand::BringToFront:
    case KELayerCommand::BringForward:
    case KELayerCommand::SendBackward:
    case KELayerCommand::SendToBack:
        return {layersOrMixed, std::nullopt, std::nullopt};
    case KELayerCommand::CreatePatchGroup:
        return {layers && facts.selectedCount > 0 && facts.selectionGroupable, "Group Layers", std::nullopt};
    case KELayerCommand::UngroupPatches:
        return {layers && facts.selectedCount == 1 && facts.selectionIsGroupLayers, "Ungroup Layers", std::nullopt};
    case KELayerCommand::CreateComponent:
        return {layersOrMixed && facts.selectionGroupable, std::nullopt, std::nullopt};
    case KELayerCommand::CreateLayerMask:
        if (layers && facts.selectedCount == 1) {
            return {!facts.selectedIsMasked, facts.selectedIsMask ? "Remove as Mask" : "Use as Mask", facts.selectedIsMask};
        }
        return {false, "Use as Mask", false};
    case KELayerCommand::AddToLayerMask:
        return {layers, layers && facts.selectedIsMasked ? "Remove from Mask" : "Add to Mask", std::nullopt};
    case KELayerCommand::ToggleLayerEnabled:
        return {facts.someLayerHasEnable, facts.toggleWouldShow ? "Show Layers" : "Hide Layers", std::nullopt};
    case KELayerCommand::Other:
        break;
    }
    return {};
}
