#include "Engine/builtins/pointer_patches.h"

#include "Engine/builtins/interaction_patches.h"
#include "Engine/builtins/prototype_records.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"

#include "Base/unstructured.h"
#include "Wire/renderer_records.h"

#include <vector>

namespace kelvo::engine {

namespace {

// The lower-case keys are what documents built on these lists expect; they are not the upper-case keys
// of the engine's own vector trees.
Unstructured pointTree(FloatVec2 point) {
    return Unstructured(Unstructured::Map{{"x", Unstructured(point.x)}, {"y", Unstructured(point.y)}});
}

Unstructured idTree(std::uint64_t id) {
    return Unstructured(static_cast<unsigned long long>(id));
}

Value emptyPointArray() {
    return Value(Unstructured(Unstructured::Array{}));
}

} // namespace

// ---- Mouse

bool MousePatch::needsEvaluate(const State&) {
    return true;
}

void MousePatch::evaluate(State& state) {
    const std::vector<Touch>& touches = state.touches();
    // The pointer alone never makes Down true.
    state.write(kMouseDownTag, Value(!touches.empty()));
    if (!touches.empty()) {
        state.write(kMouseLocationTag, Value(touches.front().location));
    } else if (const std::optional<Touch>& pointer = state.mousePosition()) {
        state.write(kMouseLocationTag, Value(pointer->location));
    }
}

Patch MousePatch::prototypePatch() {
    return prototypeRecord("Mouse", {},
                           {prototypePort(kMouseDownTag, "Down", TypeBoolean, SubtypeNone, Value(false)),
                            prototypePort(kMouseLocationTag, "Location", TypeVec2, SubtypeNone,
                                          Value(FloatVec2{0.0, 0.0}))},
                           libraryEditorData({}, {}, {kEditorDataLibraryInfoTagImportant}));
}

// ---- Trackpad

bool TrackpadPatch::needsEvaluate(const State&) {
    return true;
}

void TrackpadPatch::evaluate(State& state) {
    Unstructured::Array contacts;
    contacts.reserve(state.trackpadTouches().size());
    for (const Touch& touch : state.trackpadTouches()) {
        contacts.emplace_back(Unstructured::Map{{"id", idTree(touch.id)}, {"point", pointTree(touch.location)}});
    }
    state.write(kTrackpadTouchesTag, Value(Unstructured(std::move(contacts))));
}

Patch TrackpadPatch::prototypePatch() {
    return prototypeRecord(
        "Trackpad", {}, {prototypePort(kTrackpadTouchesTag, "Touches", TypeUnstructured, SubtypeNone, emptyPointArray())},
        libraryEditorData({}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

// ---- Touches

bool TouchesPatch::needsEvaluate(const State&) {
    return true;
}

void TouchesPatch::evaluate(State& state) {
    // Compared for every touch, 0 included: with the default "_layer" a touch on no layer reports its
    // layer location.
    const std::uint64_t layerId = layerIdOfLayerInput(state.read(kTouchesLayerTag));
    Unstructured::Array touches;
    touches.reserve(state.touches().size());
    for (const Touch& touch : state.touches()) {
        const FloatVec2 point = touch.layerId == layerId ? touch.layerLocation : touch.location;
        touches.emplace_back(Unstructured::Map{
            {"id", idTree(touch.id)}, {"point", pointTree(point)}, {"force", Unstructured(touch.force)}});
    }
    state.write(kTouchesTouchesTag, Value(Unstructured(std::move(touches))));
}

Patch TouchesPatch::prototypePatch() {
    Port layer = prototypePort(kTouchesLayerTag, "_layer", TypeUnstructured, SubtypeNone,
                               Value(Unstructured(0ULL)));
    PortEditorData hidden;
    hidden.hidden = true;
    layer.editorData = static_cast<Unstructured::Map>(hidden);
    return prototypeRecord(
        "Touches", {std::move(layer)},
        {prototypePort(kTouchesTouchesTag, "Touches", TypeUnstructured, SubtypeNone, emptyPointArray())},
        libraryEditorData({}, {}, {kEditorDataLibraryInfoTagUnimportant}));
}

} // namespace kelvo::engine
