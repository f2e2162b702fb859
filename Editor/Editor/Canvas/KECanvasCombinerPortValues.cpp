#include "Canvas/KECanvasCombinerPortValues.h"

#include "Model/KECombinerStack.h"
#include "Model/KEEditorFocus.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPortBindingsState.h"

#include <algorithm>

namespace KECanvasCombinerPortValues {

namespace {

KEPortModelRef combinerInputWithTag(const KEPatchModel& combiner, std::uint64_t tag) {
    for (const KEPortModelRef& port : combiner.inputs()) {
        if (port && port->tag() == tag) {
            return port;
        }
    }
    return nullptr;
}

void addCombinerRow(KECombinerPortValuesGroups& groups, const KEPatchModelRef& combiner,
                    std::uint64_t component, std::string title, const KEPatchModelRef& root) {
    if (!combiner || !root) {
        return;
    }
    const std::uint64_t layerId = combiner->editorData() ? combiner->editorData()->layerId() : 0;
    KEPatchModelRef layer;
    for (const KEPatchModelRef& subpatch : root->subpatches()) {
        if (subpatch && subpatch->identifier() == layerId) {
            layer = subpatch;
            break;
        }
    }
    const KEPortModelRef valuePort = combinerInputWithTag(*combiner, kValuePortTag);
    if (!layer || !valuePort) {
        return;
    }
    KECombinerValuePortData row{
        valuePort, combinerInputWithTag(*combiner, kTypePortTag),
        KEComponentIndexPath::pathWithResponder(KEEditorResponder::Canvas, combiner->identifier(),
                                                valuePort->identifier(), component, true),
        std::move(title)};
    std::vector<KECombinerValuePortData>& rows = groups[KELayerKey{layer->identifier(), layer->name()}];
    rows.push_back(std::move(row));
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const KECombinerValuePortData& a, const KECombinerValuePortData& b) { return a.title < b.title; });
}

} // namespace

KECombinerPortValuesGroups groupCombinersByLayerKey(std::uint64_t state, const KEPortBindingsState* bindings,
                                                    const KEPatchModelRef& root) {
    KECombinerPortValuesGroups groups;
    if (!bindings) {
        return groups;
    }
    const std::optional<std::vector<KEPortBindingModelRef>> forState = bindings->bindingsForState(state);
    if (!forState) {
        return groups;
    }
    for (const KEPortBindingModelRef& binding : *forState) {
        if (!binding) {
            continue;
        }
        const std::string layerPortName = binding->layerPort() ? binding->layerPort()->name() : std::string();
        const auto combinerIn = [state](const KECombinerStackRef& stack) -> KEPatchModelRef {
            if (!stack) {
                return nullptr;
            }
            const auto found = stack->combinersByState().find(state);
            return found == stack->combinersByState().end() ? nullptr : found->second;
        };
        if (binding->isBoundToEntirePort()) {
            addCombinerRow(groups, combinerIn(binding->entirePortCombinerStack()), KENotFound, layerPortName,
                           root);
            continue;
        }
        for (std::uint64_t component = 0; component < 4; ++component) {
            const KECombinerStackRef stack = binding->combinerStackForComponent(component);
            const KEPatchModelRef combiner = combinerIn(stack);
            if (!combiner) {
                continue;
            }
            const std::string target = stack->targetPort() ? stack->targetPort()->name() : std::string();
            addCombinerRow(groups, combiner, component, layerPortName + " " + target, root);
        }
    }
    return groups;
}

std::string switchTitle(const std::string& switchName) {
    return "Switch : " + switchName;
}

} // namespace KECanvasCombinerPortValues
