// KEInsertionModel layer grouping: the selected layers go into a new group layer that stands where the
// viewer renders them, and every grouped layer takes the Position that keeps it where it was. The geometry
// comes from the viewer (the renderer bridge); without it the grouped layers' new Positions would be made
// up, so grouping is refused instead.
//
// A Position driven by a binding or combiner keeps its driver: the driver's value is set, or, when a
// connection feeds it, an addition patch on that connection shifts the driven value by the offset needed.

#include "Operations/KEInsertionModel.h"

#include "Operations/KEEditorRendererBridge.h"
#include "Operations/KEPatchLibraryQueries.h"

#include "Model/KECombinerStack.h"
#include "Model/KEEditorFocus.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KELayerRowModel.h"
#include "Model/KELocalization.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortBindingsState.h"

#include "Viewforge/geometry.h"

#include "Outcome/KELog.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr std::uint64_t kGroupLayerBuiltin = 7000;
constexpr std::uint64_t kPositionTag = 2;
constexpr std::uint64_t kSizeTag = 3;
constexpr std::uint64_t kAnchorTag = 14;
// Grid cells between the patch that feeds a driven value and the offset patch put after it.
constexpr double kOffsetPatchDistance = 10.0;

bool contains(const KEIdentifierList& identifiers, std::uint64_t identifier) {
    return std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end();
}

// The node with the identifier; 0 names the tree's root.
KELayerHierarchyModelRef findNode(const KELayerHierarchyModelRef& tree, std::uint64_t identifier) {
    if (!tree) {
        return nullptr;
    }
    KELayerHierarchyModelRef node = tree->find(identifier);
    return node || identifier != 0 ? node : tree;
}

// The port's value among the live values, else its default value.
KEValueRef liveValue(const KEPortModelRef& port, const KEValuesMap& values) {
    if (!port) {
        return nullptr;
    }
    const auto found = values.find(port->identifier());
    return found != values.end() && found->second ? found->second : port->defaultValue();
}

bool isPositionValueType(KEValueType type) {
    return type == KEValueType::Float || type == KEValueType::Vec2 || type == KEValueType::Vec3 ||
           type == KEValueType::Vec4;
}

// `list` with `node` inserted at `index`, or appended when the index is past its end.
KELayerHierarchyList addHierarchyToArray(const KELayerHierarchyList& list, std::size_t index,
                                         const KELayerHierarchyModelRef& node) {
    KELayerHierarchyList changed = list;
    changed.insert(
        index < changed.size() ? changed.begin() + static_cast<std::ptrdiff_t>(index) : changed.end(), node);
    return changed;
}

// What recomputing the grouped layers' Positions needs besides the layer.
struct Regrouping {
    const KEPatchModel& before;
    const KEValuesMap& liveValues;
    const KEPortBindingsState& bindingsState;
    const KEPatchLibraryQueries& library;
    const KEEditorRendererBridge& bridge;
    const KELayerGroupInfo& info;
    KEPatchModelRef patch;
    KEValuesMap values;

    // The value `newValue` for a driver's value input V: set, or an offset spliced into what feeds it.
    void driveValueInput(const KEPortModelRef& input, const KEValueRef& newValue, const KEValueRef& offset) {
        const std::optional<KEConnectionModel> feeding =
            before.findConnectionToInputPort(input->identifier());
        if (!feeding) {
            values.insert_or_assign(input->identifier(), newValue);
            return;
        }
        patch =
            KEInsertionModel::insertOffsetBindingForPort(*input, *feeding, patch, library, values, offset);
    }

    void regroupLayer(const KEPatchModelRef& layer) {
        const KEPortModelRef anchorPort = layer->findInputPortWithTag(kAnchorTag);
        const KEValueRef anchorValue = liveValue(anchorPort, liveValues);
        const KEFloatVec2 anchor = anchorValue ? anchorValue->floatVec2Value() : KEFloatVec2{};
        const KEPortModelRef position = layer->findInputPortWithTag(kPositionTag);
        const KEValueRef current = liveValue(position, liveValues);
        if (!current || !isPositionValueType(current->type())) {
            return;
        }
        const KERect rect = bridge.boundingRectOfLayerPatch(
            KEInsertionModel::identifierForLayerIdentifier(layer->identifier(), before));
        using namespace kelvo::viewforge;
        const KRPoint converted = KRConvertPositionFromCA(
            {rect.origin.x - info.minimumOrigin.x, rect.origin.y - info.minimumOrigin.y},
            {anchor.x, anchor.y}, {rect.size.width, rect.size.height},
            {info.bounds.size.width, info.bounds.size.height}, {0.0, 0.0});
        const KEValueRef newPosition = KEValue::valueWithFloatVec2({converted.x, converted.y});

        const KEPortBindingModelRef binding =
            bindingsState.bindingForLayerPort(position->identifier(), layer->identifier());
        if (!binding) {
            values.insert_or_assign(position->identifier(), newPosition);
        } else if (binding->isBoundToEntirePort()) {
            regroupWholeBinding(*binding, newPosition);
        } else {
            regroupComponentBinding(*binding, newPosition);
        }
    }

    void regroupWholeBinding(const KEPortBindingModel& binding, const KEValueRef& newPosition) {
        const KECombinerStackRef stack = binding.entirePortCombinerStack();
        if (!stack || stack->orderedCombiners().empty()) {
            return; // nothing carries the value but the layer's own input, which its binding overrides
        }
        const KEPortModelRef input =
            KEInsertionModel::portModelToConnectOffsetPatchForBindingPatch(*stack->orderedCombiners().back());
        if (!input) {
            return;
        }
        const KEValueRef live = liveValue(input, liveValues);
        const KEFloatVec4 offset = KEInsertionModel::offsetForVector4(
            live ? live->floatVec4Value() : KEFloatVec4{}, newPosition->floatVec4Value());
        driveValueInput(input, newPosition, KEValue::valueWithFloatVec4(offset));
    }

    void regroupComponentBinding(const KEPortBindingModel& binding, const KEValueRef& newPosition) {
        if (!binding.bindingPatch()) {
            return;
        }
        const KEFloatVec4 vector = newPosition->floatVec4Value();
        const std::array<double, 4> components{vector.x, vector.y, vector.z, vector.w};
        const KEPortList& inputs = binding.bindingPatch()->inputs();
        for (std::size_t index = 0; index < inputs.size() && index < components.size(); ++index) {
            const double component = components[index];
            const std::optional<KEConnectionModel> feeding =
                before.findConnectionToInputPort(inputs[index]->identifier());
            if (!feeding) {
                values.insert_or_assign(inputs[index]->identifier(), KEValue::valueWithFloat(component));
                continue;
            }
            const KEPatchModelRef source = before.findPatchWithIdentifier(feeding->fromPatch());
            if (!source || !source->isLayerBindingOrCombiner()) {
                continue; // driven by something else: left alone
            }
            const KEPortModelRef input =
                KEInsertionModel::portModelToConnectOffsetPatchForBindingPatch(*source);
            if (!input) {
                continue;
            }
            const KEValueRef live = liveValue(input, liveValues);
            driveValueInput(input, KEValue::valueWithFloat(component),
                            KEValue::valueWithFloat(component - (live ? live->floatValue() : 0.0)));
        }
    }
};

} // namespace

KEInsertionModelRef KEInsertionModel::groupLayers(const KEIdentifierList& layers, KESize deviceScreenSize,
                                                  const KEPatchLibraryQueries& library,
                                                  const KEValuesMap& graphPortValues,
                                                  const KEPortBindingsState& bindingsState,
                                                  const KEEditorRendererBridge* rendererBridge) const {
    if (!hasPatchOrLog("groupLayers")) {
        return shared_from_this();
    }
    if (!rendererBridge) {
        KELog("Cannot group layers without the viewer's layer geometry.");
        return shared_from_this();
    }
    const KEPatchAndValuesModelRef groupEntry = library.defaultPrototypeWithKey("builtin.layer.layer");
    if (!groupEntry || !groupEntry->patch()) {
        KELog("Unable to find the group layer patch in the patch library.");
        return shared_from_this();
    }
    const KEPatchModelRef groupPrototype = groupEntry->patch()->copyByChangingAllIdentifiersRecursively();
    const KELayerRowList rows = KELayerRowModel::rowModelsFromLayerHierarchy(
        patch_->layerHierarchy(), KEPatchModel::patchModelArrayToDictionary(patch_->subpatches()));
    const KELayerGroupInfo info =
        layerGroupInfoForLayers(layers, deviceScreenSize, rows, *patch_, rendererBridge);
    if (info.bounds.isNull() || info.bounds == KERect{}) {
        // A viewer without a renderer measures every layer as the zero rectangle.
        KELog("Cannot group layers without the viewer's layer geometry.");
        return shared_from_this();
    }

    KERect converted = rendererBridge->convertRectToLayerPatch(info.bounds, info.groupParent, 0);
    if (converted == KERect{}) {
        converted = rendererBridge->convertRectToLayerPatch(info.bounds, patch_->identifier(), 0);
    }
    const std::map<std::uint64_t, KEValueRef> groupValues{
        {kSizeTag, KEValue::valueWithFloatVec2({info.bounds.size.width, info.bounds.size.height})},
        {kPositionTag, KEValue::valueWithFloatVec2({info.bounds.size.width * 0.5 + converted.origin.x,
                                                    info.bounds.size.height * 0.5 + converted.origin.y})},
        {kAnchorTag, KEValue::valueWithFloatVec2({0.5, 0.5})},
    };
    const KEInsertionModelRef grouped =
        createGroupHierarchyForLayers(layers, findNode(patch_->layerHierarchy(), info.groupParent),
                                      info.isMasked, groupPrototype, groupValues);
    if (!grouped) {
        KELog("Cannot group layers with selection whose parent is grouped too.");
        return shared_from_this();
    }

    Regrouping regrouping{*patch_, graphPortValues,  bindingsState,    library, *rendererBridge,
                          info,    grouped->patch(), grouped->values()};
    for (std::uint64_t identifier : layers) {
        // A layer under another grouped layer moves with it.
        if (ancestorLayerIsAlsoBeingGrouped(identifier, layers, *patch_)) {
            continue;
        }
        if (const KEPatchModelRef layer = patch_->findPatchWithIdentifier(identifier)) {
            regrouping.regroupLayer(layer);
        }
    }
    return modelWithPatch(std::move(regrouping.patch), std::move(regrouping.values), grouped->focus(),
                          grouped->patchesToLayout(), grouped->resources());
}

KELayerGroupInfo KEInsertionModel::layerGroupInfoForLayers(const KEIdentifierList& layers, KESize screenSize,
                                                           const std::vector<KELayerRowModelRef>& rowModels,
                                                           const KEPatchModel& patch,
                                                           const KEEditorRendererBridge* rendererBridge) {
    const auto firstRow =
        std::find_if(rowModels.begin(), rowModels.end(), [&layers](const KELayerRowModelRef& row) {
            return contains(layers, row->identifier());
        });
    const std::uint64_t firstLayer = firstRow == rowModels.end() ? 0 : (*firstRow)->identifier();
    const KELayerHierarchyModelRef& tree = patch.layerHierarchy();

    KELayerGroupInfo info;
    info.minimumOrigin = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    for (std::uint64_t identifier : layers) {
        const KELayerHierarchyModelRef node = tree ? tree->find(identifier) : nullptr;
        const KELayerHierarchyModelRef parent = node ? tree->findParentOf(*node) : nullptr;
        if (identifier == firstLayer) {
            const KELayerHierarchyModelRef mask =
                tree ? tree->findMaskOfLayerWithIdentifier(identifier) : nullptr;
            if (mask && !contains(layers, mask->identifier())) {
                info.groupParent = mask->identifier();
                info.isMasked = true;
            } else {
                info.groupParent = parent ? parent->identifier() : 0;
            }
        }
        // Fills and gradients cover their parent, so the parent is what they show.
        std::uint64_t measured = identifier;
        const KEPatchModelRef layer = patch.findPatchWithIdentifier(identifier);
        if (layer &&
            (layer->prototype() == "builtin.layer.fill" || layer->prototype() == "builtin.layer.gradient")) {
            measured = parent ? parent->identifier() : 0;
        }
        KERect rect;
        if (measured == patch.identifier()) {
            rect = {{0.0, 0.0}, screenSize};
        } else if (rendererBridge) {
            rect = rendererBridge->boundingRectOfLayerPatch(identifierForLayerIdentifier(measured, patch));
        }
        info.bounds = info.bounds.isNull() ? rect : info.bounds.unionWith(rect);
        info.minimumOrigin = {std::min(info.minimumOrigin.x, rect.origin.x),
                              std::min(info.minimumOrigin.y, rect.origin.y)};
    }
    return info;
}

KEInsertionModelRef KEInsertionModel::createGroupHierarchyForLayers(
    const KEIdentifierList& layers, const KELayerHierarchyModelRef& groupParent, bool isMasked,
    const KEPatchModelRef& groupPrototype, const std::map<std::uint64_t, KEValueRef>& groupValues) const {
    const KELayerHierarchyModelRef& tree = patch_->layerHierarchy();
    if (!tree || !groupParent) {
        return nullptr;
    }
    const auto isGrouped = [&layers](const KELayerHierarchyModel& node) {
        return contains(layers, node.identifier());
    };
    const KELayerHierarchyModelRef chosen = tree->filteredModelWithTest(isGrouped);
    KELayerHierarchyList children;
    if (chosen && chosen->identifier() == patch_->identifier()) {
        children = chosen->sublayers();
    } else if (chosen && chosen->identifier() != 0) {
        children = {chosen};
    } else if (chosen) {
        children = chosen->sublayers();
        children.insert(children.end(), chosen->maskedLayers().begin(), chosen->maskedLayers().end());
    }
    const KELayerHierarchyModelRef groupNode = KELayerHierarchyModel::modelWithIdentifier(
        groupPrototype->identifier(), std::move(children), KELayerHierarchyList{});

    const KELayerHierarchyList& siblings = isMasked ? groupParent->maskedLayers() : groupParent->sublayers();
    std::size_t index = siblings.size();
    if (!layers.empty()) {
        const auto found =
            std::find_if(siblings.begin(), siblings.end(), [&layers](const KELayerHierarchyModelRef& each) {
                return each->identifier() == layers.front();
            });
        index = found == siblings.end() ? std::numeric_limits<std::size_t>::max()
                                        : static_cast<std::size_t>(found - siblings.begin());
    }

    const KELayerHierarchyModelRef remaining = tree->hierarchyByRemovingWithTest(isGrouped);
    const KELayerHierarchyModelRef parent = findNode(remaining, groupParent->identifier());
    if (!parent) {
        return nullptr;
    }
    const KELayerHierarchyModelRef newParent =
        isMasked
            ? parent->modelWithMaskedLayers(addHierarchyToArray(parent->maskedLayers(), index, groupNode))
            : parent->modelWithSublayers(addHierarchyToArray(parent->sublayers(), index, groupNode));

    KEPatchList subpatches = patch_->subpatches();
    subpatches.push_back(groupPrototype);
    const KEPatchModelRef patch =
        patch_->modelWithSubpatches(std::move(subpatches))
            ->modelByUpdatingLayerHierarchy(remaining->hierarchyWithUpdatedHierarchy(newParent))
            ->modelByApplyingEditorData(
                editorDataForRoot()->byExpandingLayerPatch(groupPrototype->identifier()));

    KEValuesMap values;
    for (const auto& [tag, value] : groupValues) {
        const KEPortModelRef input = groupPrototype->findInputPortWithTag(tag);
        if (input && !(input->defaultValue() && input->defaultValue()->isEqualToKEValue(*value))) {
            values.insert_or_assign(input->identifier(), value);
        }
    }
    return modelWithPatch(patch, std::move(values), KEEditorFocus::layerPatch(groupPrototype->identifier()),
                          patchesToLayout_, resources_);
}

bool KEInsertionModel::ancestorLayerIsAlsoBeingGrouped(std::uint64_t layer, const KEIdentifierList& layers,
                                                       const KEPatchModel& patch) {
    const KELayerHierarchyModelRef& tree = patch.layerHierarchy();
    KELayerHierarchyModelRef node = tree ? tree->find(layer) : nullptr;
    while (node) {
        node = tree->findParentOf(*node);
        if (node && contains(layers, node->identifier())) {
            return true;
        }
    }
    return false;
}

std::uint64_t KEInsertionModel::identifierForLayerIdentifier(std::uint64_t layer, const KEPatchModel& patch) {
    const KELayerHierarchyModelRef& tree = patch.layerHierarchy();
    // A component renders its bottom-most top-level layer as itself.
    if (patch.builtin() == kGroupLayerBuiltin && tree && !tree->sublayers().empty() &&
        tree->sublayers().front()->identifier() == layer) {
        return patch.identifier();
    }
    return layer;
}

KEPortModelRef KEInsertionModel::portModelToConnectOffsetPatchForBindingPatch(const KEPatchModel& patch) {
    if (patch.prototype() == kCombinerPrototype) {
        return patch.findInputPortWithTag(kCombinerValueTag);
    }
    return patch.firstVisibleInputPort();
}

KEFloatVec4 KEInsertionModel::offsetForVector4(KEFloatVec4 a, KEFloatVec4 b) {
    return {b.x - a.x, b.y - a.y, b.z - a.z, b.w - a.w};
}

KEPatchModelRef KEInsertionModel::insertOffsetBindingForPort(
    const KEPortModel& port, const KEConnectionModel& existingConnection, const KEPatchModelRef& currentPatch,
    const KEPatchLibraryQueries& library, KEValuesMap& values, const KEValueRef& offsetValue) {
    const KEPatchAndValuesModelRef entry =
        library.variantPatchForPrototype("builtin.math.add", port.type(), port.hint());
    const KEPatchModelRef prototype = entry ? entry->patch() : nullptr;
    if (!prototype || prototype->inputs().empty() || prototype->outputs().empty()) {
        KELog("Unable to find appropriate builtin.math.add patch for port: " + port.description());
        return currentPatch;
    }
    const KEPatchModelRef source = currentPatch->findPatchWithIdentifier(existingConnection.fromPatch());
    const KEPoint sourcePosition = source ? source->position() : KEPoint{};
    const KEPatchModelRef offsetPatch =
        prototype->copyByChangingAllIdentifiersRecursively()
            ->modelByChangingName(KELocalizedString("Grouping Offset"))
            ->modelWithPosition({sourcePosition.x + kOffsetPatchDistance, sourcePosition.y});
    const KEPatchModelRef patch =
        currentPatch->modelByAddingPatch(offsetPatch)
            ->modelByDeletingConnection(existingConnection)
            ->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
                existingConnection.fromPort(), existingConnection.fromPatch(),
                offsetPatch->inputs().front()->identifier(), offsetPatch->identifier()))
            ->modelByAddingConnection(KEConnectionModel::modelWithFromPortIdentifier(
                offsetPatch->outputs().front()->identifier(), offsetPatch->identifier(),
                existingConnection.toPort(), existingConnection.toPatch()));
    values.insert_or_assign(offsetPatch->inputs().back()->identifier(), offsetValue);
    return patch;
}
