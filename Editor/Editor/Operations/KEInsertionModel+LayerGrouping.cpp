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
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

namespace {

constexpr std::uint64_t kGroupLayerBuiltin = 7000;
constexpr std::uint64_t kPositionTag = 2;
constexpr std::uint64_t kSizeTag = 3;
constexpr std::uint64_t kAnchorTag = 14;
constexpr std::uint64_t kRotationTag = 4;
constexpr std::uint64_t kPivotTag = 5;
constexpr std::uint64_t kOpacityTag = 7;
constexpr std::uint64_t kScaleTag = 13;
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

// How content coordinates of one rendered layer read in another's (0 the screen), from the viewer: the
// bridge converts viewer points into a layer's content, so three points of each give both affine maps.
class LayerToLayer {
  public:
    static std::optional<LayerToLayer> measure(const KEEditorRendererBridge& bridge, std::uint64_t from,
                                               std::uint64_t to) {
        const std::optional<Affine> viewToSource = viewToContent(bridge, from);
        const std::optional<Affine> viewToTarget = viewToContent(bridge, to);
        const std::optional<Affine> sourceToView = viewToSource ? viewToSource->inverted() : std::nullopt;
        if (!sourceToView || !viewToTarget) {
            return std::nullopt;
        }
        return LayerToLayer(viewToTarget->after(*sourceToView));
    }
    KEPoint apply(KEPoint point) const { return map_.apply(point); }

  private:
    // p -> (a·x + c·y + tx, b·x + d·y + ty)
    struct Affine {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        KEPoint apply(KEPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
        std::optional<Affine> inverted() const {
            const double determinant = a * d - b * c;
            if (std::abs(determinant) < 1e-12) {
                return std::nullopt;
            }
            Affine inverse{d / determinant, -b / determinant, -c / determinant, a / determinant, 0, 0};
            const KEPoint t = inverse.apply({tx, ty});
            inverse.tx = -t.x;
            inverse.ty = -t.y;
            return inverse;
        }
        // This map after `first`.
        Affine after(const Affine& first) const {
            const KEPoint origin = apply({first.tx, first.ty});
            return {a * first.a + c * first.b, b * first.a + d * first.b, a * first.c + c * first.d,
                    b * first.c + d * first.d, origin.x, origin.y};
        }
    };

    explicit LayerToLayer(Affine map) : map_(map) {}

    static std::optional<Affine> viewToContent(const KEEditorRendererBridge& bridge, std::uint64_t layer) {
        constexpr double kSpan = 100.0;
        const auto at = [&](double x, double y) {
            return bridge.convertRectToLayerPatch({{x, y}, {0.0, 0.0}}, layer, 0).origin;
        };
        const KEPoint o = at(0, 0);
        const KEPoint x = at(kSpan, 0);
        const KEPoint y = at(0, kSpan);
        // A layer the renderer does not place converts every point to nothing.
        if (o == KEPoint{} && x == KEPoint{} && y == KEPoint{}) {
            return std::nullopt;
        }
        return Affine{(x.x - o.x) / kSpan, (x.y - o.y) / kSpan, (y.x - o.x) / kSpan, (y.y - o.y) / kSpan, o.x, o.y};
    }

    Affine map_;
};

// What recomputing the grouped layers' Positions needs besides the layer.
struct Regrouping {
    const KEPatchModel& before;
    const KEValuesMap& liveValues;
    const KEPortBindingsState& bindingsState;
    const KEPatchLibraryQueries& library;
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

    // The Position that puts the layer's rendered frame at `frame` (from its new parent's top-left corner)
    // in a parent of `parentSize`.
    void placeLayer(const KEPatchModelRef& layer, const KERect& frame, KESize parentSize) {
        const KEPortModelRef anchorPort = layer->findInputPortWithTag(kAnchorTag);
        const KEValueRef anchorValue = liveValue(anchorPort, liveValues);
        const KEFloatVec2 anchor = anchorValue ? anchorValue->floatVec2Value() : KEFloatVec2{};
        const KEPortModelRef position = layer->findInputPortWithTag(kPositionTag);
        const KEValueRef current = liveValue(position, liveValues);
        if (!current || !isPositionValueType(current->type())) {
            return;
        }
        using namespace kelvo::viewforge;
        const KRPoint converted = KRConvertPositionFromCA(
            {frame.origin.x, frame.origin.y}, {anchor.x, anchor.y}, {frame.size.width, frame.size.height},
            {parentSize.width, parentSize.height}, {0.0, 0.0});
        drivePosition(*layer, *position, KEValue::valueWithFloatVec2({converted.x, converted.y}));
    }

    // The layer's Position made `newPosition`, through its binding when it has one.
    void drivePosition(const KEPatchModel& layer, const KEPortModel& position, const KEValueRef& newPosition) {
        const KEPortBindingModelRef binding =
            bindingsState.bindingForLayerPort(position.identifier(), layer.identifier());
        if (!binding) {
            values.insert_or_assign(position.identifier(), newPosition);
        } else if (binding->isBoundToEntirePort()) {
            regroupWholeBinding(*binding, newPosition);
        } else {
            regroupComponentBinding(*binding, newPosition);
        }
    }

    // The group's Scale and Opacity multiplied into the layer's, its Rotation added to the layer's: what
    // the group did to the layer's rendering, the layer now does itself. A driven input keeps its driver.
    void foldGroupTransform(const KEPatchModel& group, const KEPatchModel& layer) {
        const auto fold = [&](std::uint64_t tag, auto combine) {
            const KEPortModelRef own = layer.findInputPortWithTag(tag);
            const KEValueRef groupValue = liveValue(group.findInputPortWithTag(tag), liveValues);
            if (!own || !groupValue) {
                return;
            }
            if (before.findConnectionToInputPort(own->identifier()) ||
                bindingsState.bindingForLayerPort(own->identifier(), layer.identifier())) {
                KELog("Ungrouping: the driven input \"" + own->name() + "\" of \"" + layer.name() +
                      "\" keeps its driver; the group's value is not folded into it.");
                return;
            }
            const auto found = values.find(own->identifier());
            const KEValueRef current = found != values.end() && found->second ? found->second : liveValue(own, liveValues);
            if (current) {
                values.insert_or_assign(own->identifier(), combine(*current, *groupValue));
            }
        };
        const auto multiply = [](const KEValue& a, const KEValue& b) {
            return KEValue::valueWithFloat(a.floatValue() * b.floatValue());
        };
        fold(kScaleTag, multiply);
        fold(kOpacityTag, multiply);
        fold(kRotationTag, [](const KEValue& a, const KEValue& b) {
            const KEFloatVec3 x = a.floatVec3Value();
            const KEFloatVec3 y = b.floatVec3Value();
            return KEValue::valueWithFloatVec3({x.x + y.x, x.y + y.y, x.z + y.z});
        });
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

    Regrouping regrouping{*patch_, graphPortValues, bindingsState, library, grouped->patch(), grouped->values()};
    for (std::uint64_t identifier : layers) {
        // A layer under another grouped layer moves with it.
        if (ancestorLayerIsAlsoBeingGrouped(identifier, layers, *patch_)) {
            continue;
        }
        if (const KEPatchModelRef layer = patch_->findPatchWithIdentifier(identifier)) {
            const KERect rect = rendererBridge->boundingRectOfLayerPatch(identifierForLayerIdentifier(identifier, *patch_));
            const KERect frame{{rect.origin.x - info.minimumOrigin.x, rect.origin.y - info.minimumOrigin.y}, rect.size};
            regrouping.placeLayer(layer, frame, info.bounds.size);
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

    // The group takes the place of the frontmost grouped layer among the parent's children. The index is
    // counted in the list as it stands once the grouped layers are gone, the one the group goes into: the
    // ungrouped children that were behind that layer stay behind the group.
    const KELayerHierarchyList& siblings = isMasked ? groupParent->maskedLayers() : groupParent->sublayers();
    std::size_t index = std::numeric_limits<std::size_t>::max();
    std::size_t keptBehind = 0;
    for (const KELayerHierarchyModelRef& sibling : siblings) {
        if (isGrouped(*sibling)) {
            index = keptBehind;
        } else {
            ++keptBehind;
        }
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

KEInsertionModelRef KEInsertionModel::ungroupLayers(const KEIdentifierList& groups, KESize deviceScreenSize,
                                                    const KEPatchLibraryQueries& library,
                                                    const KEValuesMap& graphPortValues,
                                                    const KEPortBindingsState& bindingsState,
                                                    const KEEditorRendererBridge* rendererBridge) const {
    if (!hasPatchOrLog("ungroupLayers")) {
        return nullptr;
    }
    const KELayerHierarchyModelRef& tree = patch_->layerHierarchy();
    if (!rendererBridge) {
        KELog("Cannot ungroup layers without the viewer's layer geometry.");
        return nullptr;
    }
    Regrouping regrouping{*patch_, graphPortValues, bindingsState, library, patch_, values_};
    const auto vector = [&](const KEPatchModel& layer, std::uint64_t tag, KEFloatVec4 fallback) {
        const KEValueRef value = liveValue(layer.findInputPortWithTag(tag), graphPortValues);
        return value ? value->floatVec4Value() : fallback;
    };
    std::unordered_set<std::uint64_t> dissolved;
    for (const std::uint64_t identifier : groups) {
        const KEPatchModelRef group = patch_->findPatchWithIdentifier(identifier);
        const KELayerHierarchyModelRef node = tree ? tree->find(identifier) : nullptr;
        // A masked group stands in its mask's parent.
        const KELayerHierarchyModelRef mask = node ? tree->findMaskOf(*node) : nullptr;
        const KELayerHierarchyModelRef parent = mask ? tree->findParentOf(*mask) : node ? tree->findParentOf(*node) : nullptr;
        if (!group || !node || !parent || group->prototype() != "builtin.layer.layer") {
            KELog("Cannot ungroup " + std::to_string(identifier) + ": it is no group layer of the current patch.");
            return nullptr;
        }
        const bool parentIsScreen = parent == tree || parent->identifier() == tree->identifier();
        const std::uint64_t parentLayer = parentIsScreen ? 0 : identifierForLayerIdentifier(parent->identifier(), *patch_);
        const std::optional<LayerToLayer> toParent =
            LayerToLayer::measure(*rendererBridge, identifierForLayerIdentifier(identifier, *patch_), parentLayer);
        if (!toParent) {
            KELog("Cannot ungroup \"" + group->name() + "\" without the viewer's geometry of it.");
            return nullptr;
        }
        const KEFloatVec4 groupSize = vector(*group, kSizeTag, {});
        const KEPatchModelRef parentPatch = parentIsScreen ? nullptr : patch_->findPatchWithIdentifier(parent->identifier());
        if (!parentIsScreen && !parentPatch) {
            KELog("Cannot ungroup \"" + group->name() + "\": its parent is no layer of the current patch.");
            return nullptr;
        }
        KEFloatVec4 parentSize = parentIsScreen ? KEFloatVec4{deviceScreenSize.width, deviceScreenSize.height, 0, 0}
                                                : vector(*parentPatch, kSizeTag, {});
        if (parentIsScreen && (parentSize.x <= 0 || parentSize.y <= 0)) {
            // No device size given: the screen as the viewer renders it, in its own points.
            const KERect screen = rendererBridge->convertRectToLayerPatch(rendererBridge->boundingRectOfLayerPatch(0), 0, 0);
            parentSize = {screen.size.width, screen.size.height, 0, 0};
        }
        // Only sublayers live in the group's space; what the group masks stands beside it already.
        for (const KELayerHierarchyModelRef& child : node->sublayers()) {
            const KEPatchModelRef layer = patch_->findPatchWithIdentifier(child->identifier());
            const KEPortModelRef position = layer ? layer->findInputPortWithTag(kPositionTag) : nullptr;
            const KEValueRef current = liveValue(position, graphPortValues);
            if (!current || !isPositionValueType(current->type())) {
                continue;
            }
            regrouping.foldGroupTransform(*group, *layer);
            // The child's pivot, the one point its own scale and rotation leave in place, goes where the
            // group put it; with the group's scale and rotation folded in, the rest of it follows.
            const KEFloatVec4 at = current->floatVec4Value();
            const KEFloatVec4 anchor = vector(*layer, kAnchorTag, {});
            const KEFloatVec4 size = vector(*layer, kSizeTag, {});
            const KEFloatVec4 pivot = vector(*layer, kPivotTag, {0.5, 0.5, 0, 0});
            const KEPoint inGroup{at.x + anchor.x * (groupSize.x - size.x) + pivot.x * size.x - groupSize.x / 2,
                                  at.y + anchor.y * (groupSize.y - size.y) + pivot.y * size.y - groupSize.y / 2};
            const KEPoint inParent = toParent->apply(inGroup);
            using namespace kelvo::viewforge;
            const KRPoint moved = KRConvertPositionFromCA(
                {inParent.x + parentSize.x / 2, inParent.y + parentSize.y / 2}, {anchor.x, anchor.y},
                {size.x, size.y}, {parentSize.x, parentSize.y}, {pivot.x, pivot.y});
            KEValueRef newPosition = current->type() == KEValueType::Vec3 || current->type() == KEValueType::Vec4
                                         ? KEValue::valueWithFloatVec3({moved.x, moved.y, at.z})
                                         : KEValue::valueWithFloatVec2({moved.x, moved.y});
            regrouping.drivePosition(*layer, *position, newPosition);
        }
        dissolved.insert(identifier);
    }
    const KEPatchModelRef ungrouped =
        regrouping.patch->modelByUpdatingLayerHierarchy(tree->rootHierarchyWithGroupsUngrouped(dissolved))
            ->modelByDeletingPatchesWithIdentifiers(groups);
    return modelWithPatch(ungrouped, std::move(regrouping.values), focus_, patchesToLayout_, resources_);
}
