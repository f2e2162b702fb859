#include "Engine/builtins/interaction_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvo::engine {

namespace {

const Touch* firstTouchOnLayer(const std::vector<Touch>& touches, std::uint64_t layerId,
                               std::uint64_t loopIndex) {
    for (const Touch& touch : touches) {
        // Without a layer every touch counts.
        if (layerId == 0 || (touch.layerId == layerId && touch.loopIndex == loopIndex) ||
            std::find(touch.layerIds.begin(), touch.layerIds.end(), layerId) != touch.layerIds.end()) {
            return &touch;
        }
    }
    return nullptr;
}

// Hover records count only at their own loop index, also through the further layers, and layer 0 is
// compared like any other id.
const Touch* firstHoverOnLayer(const std::vector<Touch>& hovers, std::uint64_t layerId,
                               std::uint64_t loopIndex) {
    for (const Touch& hover : hovers) {
        if (hover.loopIndex != loopIndex) {
            continue;
        }
        if (hover.layerId == layerId ||
            std::find(hover.layerIds.begin(), hover.layerIds.end(), layerId) != hover.layerIds.end()) {
            return &hover;
        }
    }
    return nullptr;
}

// The two inputs both kinds start with: Layer (no layer) and Enable (true).
std::vector<Port> layerLoopedInputs() {
    return {prototypePort(kLayerLoopedLayerTag, "Layer", TypeUnstructured, SubtypeLayer,
                          Value(Unstructured(0ULL))),
            prototypePort(kLayerLoopedEnableTag, "Enable", TypeBoolean, SubtypeNone, Value(true))};
}

// Position outputs hide their value in the editor; the port itself stays.
Port positionOutput(std::uint64_t tag) {
    Port port = prototypePort(tag, "Position", TypeVec2, 1, Value(FloatVec2{0.0, 0.0}));
    PortEditorData editorData;
    editorData.hiddenValue = true;
    port.editorData = static_cast<Unstructured::Map>(editorData);
    return port;
}

bool enabledOrFalling(const PatchPrototype::State& state) {
    return static_cast<bool>(state.read(kLayerLoopedEnableTag)) || state.readFalling(kLayerLoopedEnableTag);
}

} // namespace

std::uint64_t layerIdOfLayerInput(const Value& value) {
    const Unstructured tree = value.asUnstructured();
    if (tree.type() == Unstructured::Type::ID) {
        return tree.asId();
    }
    return static_cast<std::uint64_t>(tree.asInteger());
}

// ---- Interaction

std::unique_ptr<IPersistent> InteractionPatchState::next() const {
    return std::make_unique<InteractionPatchState>(*this);
}

std::unique_ptr<IPersistent> InteractionPatch::initialState() {
    return std::make_unique<InteractionPatchState>();
}

bool InteractionPatch::needsEvaluate(const State& state) {
    return enabledOrFalling(state);
}

void InteractionPatch::evaluate(State& state) {
    const InteractionPatchState initial;
    const auto* previous = state.previousState != nullptr
                               ? static_cast<const InteractionPatchState*>(state.previousState)
                               : &initial;
    auto* next = static_cast<InteractionPatchState*>(state.nextState);

    if (!static_cast<bool>(state.read(kLayerLoopedEnableTag))) {
        // The followed touch carries over (next is already a copy); Force keeps its last value.
        state.write(kInteractionDownTag, Value(false));
        state.write(kInteractionTapTag, Value(false));
        state.write(kInteractionPositionTag, Value(FloatVec2{0.0, 0.0}));
        return;
    }

    const std::uint64_t layerId = layerIdOfLayerInput(state.read(kLayerLoopedLayerTag));
    const Touch* found = firstTouchOnLayer(state.touches(), layerId, state.loopIndex());

    // Whether a touch is present is compared, not only identifiers: an identifier of 0 is still a touch,
    // and its end still taps.
    const bool same = found == nullptr ? !previous->touch.has_value()
                                       : previous->touch.has_value() && previous->touch->id == found->id;
    bool tap = false;
    if (same) {
        if (found != nullptr && next != nullptr) {
            next->moved = previous->moved ||
                          std::hypot(found->location.x - previous->startPoint.x,
                                     found->location.y - previous->startPoint.y) > kTapMovementTolerance;
        }
    } else {
        tap = previous->touch.has_value() && !previous->moved;
        if (found != nullptr && next != nullptr) {
            next->startPoint = found->location;
            next->moved = false;
        }
    }
    if (next != nullptr) {
        next->touch = found != nullptr ? std::optional<Touch>(*found) : std::nullopt;
    }

    state.write(kInteractionDownTag, Value(found != nullptr));
    state.write(kInteractionForceTag, found != nullptr ? Value(found->force) : Value(0LL));
    state.write(kInteractionTapTag, Value(tap));
    state.write(kInteractionPositionTag,
                Value(found != nullptr ? found->layerLocation : FloatVec2{0.0, 0.0}));
}

Patch InteractionPatch::prototypePatch() {
    std::vector<Port> outputs{
        prototypePort(kInteractionDownTag, "Down", TypeBoolean, SubtypeNone, Value(false)),
        prototypePort(kInteractionTapTag, "Tap", TypeBoolean, SubtypePulse, Value()),
        positionOutput(kInteractionPositionTag),
        prototypePort(kInteractionForceTag, "Force", TypeFloat, SubtypeNone, Value()),
    };
    return prototypeRecord("Interaction", layerLoopedInputs(), std::move(outputs),
                           libraryEditorData({}, {"i"}, {kEditorDataLibraryInfoTagImportant}));
}

// ---- Hover

bool HoverPatch::needsEvaluate(const State& state) {
    return enabledOrFalling(state);
}

void HoverPatch::evaluate(State& state) {
    const Touch* found = nullptr;
    if (static_cast<bool>(state.read(kLayerLoopedEnableTag))) {
        const std::uint64_t layerId = layerIdOfLayerInput(state.read(kLayerLoopedLayerTag));
        found = firstHoverOnLayer(state.mouseHovers(), layerId, state.loopIndex());
    }
    state.write(kHoverHoverTag, Value(found != nullptr));
    state.write(kHoverPositionTag, Value(found != nullptr ? found->location : FloatVec2{0.0, 0.0}));
}

Patch HoverPatch::prototypePatch() {
    std::vector<Port> outputs{
        prototypePort(kHoverHoverTag, "Hover", TypeBoolean, SubtypeNone, Value(false)),
        positionOutput(kHoverPositionTag),
    };
    return prototypeRecord("Hover", layerLoopedInputs(), std::move(outputs));
}

} // namespace kelvo::engine
