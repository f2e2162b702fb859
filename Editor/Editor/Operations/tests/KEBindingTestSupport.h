// Test support for the layer binding edits: a layer with inputs of each kind, a library holding the
// combiner, splitter and vector pack patches, and the expected form of a library patch once an edit has
// copied it with fresh identifiers.

#pragma once

#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KECanvasStateModel.h"
#include "Model/KECombinerStack.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPortBindingsState.h"

#include <map>

namespace kebindingtest {

using namespace keoperationstest;

constexpr std::uint64_t kLayer = 5;
constexpr std::uint64_t kPosition = 6; // Vec2, a position
constexpr std::uint64_t kOpacity = 7;  // Float
constexpr std::uint64_t kRotation = 8; // Float, a rotation
constexpr std::uint64_t kColor = 9;    // Vec4, a colour
constexpr std::uint64_t kAnchor = 10;  // Vec3, no subtype that gets a convenience patch

inline KEPortModelRef layerInput(std::uint64_t identifier) {
    switch (identifier) {
    case kPosition:
        return tagged(kPosition, 2, KEValueType::Vec2, "Position", KEFloatSubtype::Position);
    case kOpacity:
        return tagged(kOpacity, 7, KEValueType::Float, "Opacity");
    case kRotation:
        return tagged(kRotation, 4, KEValueType::Float, "Rotation", KEFloatSubtype::Rotation);
    case kColor:
        return tagged(kColor, 6, KEValueType::Vec4, "Color", KEFloatSubtype::Color);
    default:
        return tagged(kAnchor, 14, KEValueType::Vec3, "Anchor", KEFloatSubtype::Anchor);
    }
}

inline KEPatchModelRef cardLayer() {
    return makePatch({.identifier = kLayer,
                      .prototype = "builtin.layer.rectangle",
                      .type = KEPatchType::Layer,
                      .name = "Card",
                      .inputs = {layerInput(kPosition), layerInput(kOpacity), layerInput(kRotation),
                                 layerInput(kColor), layerInput(kAnchor)}});
}

// A patch with one Float output (identifier + 1) that can feed a binding.
inline KEPatchModelRef numberSource(std::uint64_t identifier) {
    return makePatch({.identifier = identifier,
                      .prototype = "builtin.number",
                      .inputs = {tagged(identifier + 2, 1)},
                      .outputs = {tagged(identifier + 1, 2)}});
}

// The library's combiner of a value type: progress, start, value (the variant port), transition type.
inline KEPatchModelRef libraryCombiner(std::uint64_t identifier, KEValueType type) {
    const KEPortEditorDataRef variant =
        KEPortEditorData::editorDataWithHidden(false, false, std::nullopt, std::nullopt, true, 0);
    return makePatch(
        {.identifier = identifier,
         .prototype = "builtin.layer.combiner",
         .name = "Combiner",
         .inputs = {tagged(identifier + 1, 1, KEValueType::Float, "Progress", KEFloatSubtype::Progress),
                    tagged(identifier + 2, 2, type, "Start"),
                    makePort({.identifier = identifier + 3,
                              .type = type,
                              .tag = 3,
                              .name = "Value",
                              .editorData = variant}),
                    tagged(identifier + 4, 4, KEValueType::Integer, "Type")},
         .outputs = {tagged(identifier + 5, 100, type, "Output")},
         .builtin = 3001});
}

inline KEPatchModelRef librarySplitter() {
    return makePatch({.identifier = 800,
                      .prototype = "builtin.splitter",
                      .name = "Splitter",
                      .inputs = {tagged(801, 1, KEValueType::Float, "Input")},
                      .outputs = {tagged(802, 2, KEValueType::Float, "Output")},
                      .builtin = 4001});
}

// A vector pack patch: one Float input per component, named X, Y, Z, W, and the vector output.
inline KEPatchModelRef libraryVector(std::uint64_t identifier, std::string prototype, KEValueType type,
                                     std::size_t components, KEValueSubtype subtype = 0) {
    static const char* const names[] = {"X", "Y", "Z", "W"};
    KEPortList inputs;
    for (std::size_t index = 0; index < components; ++index) {
        inputs.push_back(tagged(identifier + 1 + index, index + 1, KEValueType::Float, names[index]));
    }
    return makePatch({.identifier = identifier,
                      .prototype = std::move(prototype),
                      .name = "Pack",
                      .inputs = std::move(inputs),
                      .outputs = {tagged(identifier + 9, 10, type, "Vector", subtype)}});
}

struct LibraryContents {
    bool combiners = true;
    bool splitter = true;
    bool vectors = true;
};

inline FakePatchLibrary bindingLibrary(LibraryContents contents = {}) {
    FakePatchLibrary library;
    if (contents.combiners) {
        library.add(libraryCombiner(900, KEValueType::Float));
        library.add(libraryCombiner(910, KEValueType::Vec2));
    }
    if (contents.splitter) {
        library.add(librarySplitter());
    }
    if (contents.vectors) {
        library.add(libraryVector(700, "builtin.point", KEValueType::Vec2, 2, KEFloatSubtype::Position));
        library.add(libraryVector(710, "builtin.point3D", KEValueType::Vec3, 3));
        library.add(libraryVector(720, "builtin.vec4", KEValueType::Vec4, 4));
    }
    return library;
}

// `prototype` with the identifiers of `actual`, patch and ports matched by position: what an edit's fresh
// copy of a library patch must look like before the edit changes it.
inline KEPatchModelRef withIdentifiersOf(const KEPatchModel& prototype, const KEPatchModel& actual) {
    std::map<std::uint64_t, std::uint64_t> identifiers{{prototype.identifier(), actual.identifier()}};
    for (std::size_t index = 0; index < prototype.inputs().size() && index < actual.inputs().size();
         ++index) {
        identifiers.emplace(prototype.inputs()[index]->identifier(), actual.inputs()[index]->identifier());
    }
    for (std::size_t index = 0; index < prototype.outputs().size() && index < actual.outputs().size();
         ++index) {
        identifiers.emplace(prototype.outputs()[index]->identifier(), actual.outputs()[index]->identifier());
    }
    return prototype.copyByApplyingIdentifierMap([identifiers](std::uint64_t identifier) {
        const auto found = identifiers.find(identifier);
        return found == identifiers.end() ? identifier : found->second;
    });
}

// The combiner an edit adds: the library's, retyped, named, at `point`, belonging to the layer.
inline KEPatchModelRef expectedCombiner(const KEPatchModel& libraryPatch, const KEPatchModel& actual,
                                        const KETypeInfoRef& typeInfo, std::string name, KEPoint point) {
    return KEInsertionModel::updateCombinerToMatchTypeInfo(*withIdentifiersOf(libraryPatch, actual), typeInfo)
        ->modelByApplyingEditorData(editorDataWith(kLayer, point))
        ->modelByChangingName(std::move(name));
}

inline KEPatchEditorDataRef hiddenVectorEditorData(KEPatchEditorData::IdentifierSet deleteWith) {
    KEPatchEditorData::Fields fields;
    fields.hidden = true;
    fields.deleteWith = std::move(deleteWith);
    return KEPatchEditorData::editorDataWithFields(std::move(fields));
}

inline KECanvasStateModelRef canvasState(std::uint64_t identifier, std::uint64_t cause,
                                         std::vector<KECanvasStateTransitionAssoc> transitions = {}) {
    return KECanvasStateModel::modelWithName("State " + std::to_string(identifier), identifier, 0, cause,
                                             std::move(transitions));
}

inline KEPatchEditorDataRef withStates(std::vector<KECanvasStateModelRef> states) {
    return editorDataWith(0)->withCanvasStates(std::move(states));
}

inline KECanvasStateTransitionAssoc transition(std::uint64_t combiner, std::uint64_t port) {
    return KECanvasStateTransitionAssoc::assocWithCombiner(combiner, true, port);
}

// A chain as the port bindings would derive it: `combiners` bottom-most first, each for its state.
inline KECombinerStackRef chain(KEPortModelRef target, KEPatchModelRef targetPatch,
                                const std::vector<std::pair<std::uint64_t, KEPatchModelRef>>& combiners) {
    KECombinerStack::CombinersByState byState;
    std::vector<KEPatchModelRef> ordered;
    for (const auto& [state, combiner] : combiners) {
        byState.emplace(state, combiner);
        ordered.push_back(combiner);
    }
    return KECombinerStack::combinerStackWithTargetPort(std::move(target), std::move(targetPatch), nullptr,
                                                        std::move(byState), std::move(ordered), {});
}

inline KEPatchList addedPatchesWithPrototype(const KEInsertionModel& model, const KEPatchModel& before,
                                             std::string_view prototype) {
    KEPatchList found;
    for (const KEPatchModelRef& patch : addedSubpatches(model, before)) {
        if (patch->prototype() == prototype) {
            found.push_back(patch);
        }
    }
    return found;
}

} // namespace kebindingtest
