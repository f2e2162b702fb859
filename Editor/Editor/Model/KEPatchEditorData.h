// KEPatchEditorData: the editor-only data of a patch: where it sits on the graph, whether it is hidden,
// which patches it is deleted with, which layer it belongs to, the range of its variable port counts, its
// library origin, what is expanded in the layer panel and, for the root or a component, its canvas states
// and the selected device. The engine carries it without reading it; documents store it in the dictionary
// form below, which writes only what differs from the defaults.

#pragma once

#include "Model/KECanvasStateModel.h"
#include "Model/KEGeometry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvo::engine {
class Unstructured;
}

class KEPatchEditorData;
using KEPatchEditorDataRef = std::shared_ptr<const KEPatchEditorData>;
using KEUnstructuredRef = std::shared_ptr<const kelvo::engine::Unstructured>;

class KEPatchEditorData final {
    struct Passkey {};

  public:
    using IdentifierSet = std::set<std::uint64_t>;
    using PortCategoriesByLayer = std::map<std::uint64_t, std::set<std::string>>;

    // Every field, at its default unless set.
    struct Fields {
        KEPoint position{};                        // graph cell; integral
        bool hidden = false;                       // not shown on the graph
        std::optional<IdentifierSet> deleteWith{}; // deleted once all of these are gone
        std::uint64_t layerId = 0;                 // the layer this patch belongs to
        std::int64_t inputCountMin = 0;            // variable input count range; 0 for none
        std::int64_t inputCountMax = 0;
        std::int64_t outputCountMin = 0; // variable output count range; 0 for none
        std::int64_t outputCountMax = 0;
        std::optional<std::string> unlinkedPrototype{}; // prototype before unlinking from the library
        KEUnstructuredRef libraryInfo{};                // library metadata (a map), or none
        std::optional<IdentifierSet> expandedLayerGroups{};
        std::optional<PortCategoriesByLayer> expandedLayerPortCategories{};
        std::optional<std::vector<KECanvasStateModelRef>> canvasStates{};
        std::optional<std::string> selectedDevice{}; // the root's device
        // The stored form's entries under keys this editor does not know (a map), kept as read so that a
        // document written by another version keeps them; or none.
        KEUnstructuredRef otherEntries{};
    };

    // The designated constructor: a non-integral position is logged and rounded down; an empty set of
    // expanded groups or map of expanded categories is stored as none.
    static KEPatchEditorDataRef editorDataWithFields(Fields fields);
    static KEPatchEditorDataRef
    editorDataWithPosition(KEPoint position, bool hidden, std::optional<IdentifierSet> deleteWith,
                           std::uint64_t layerId, std::int64_t inputCountMin, std::int64_t inputCountMax,
                           std::int64_t outputCountMin, std::int64_t outputCountMax,
                           std::optional<std::string> unlinkedPrototype, KEUnstructuredRef libraryInfo,
                           std::optional<IdentifierSet> expandedLayerGroups,
                           std::optional<PortCategoriesByLayer> expandedLayerPortCategories,
                           std::optional<std::vector<KECanvasStateModelRef>> canvasStates,
                           std::optional<std::string> selectedDevice);
    // The position as given (not rounded), every other field at its default.
    static KEPatchEditorDataRef editorDataWithPosition(KEPoint position);
    // Every field at its default.
    static KEPatchEditorDataRef emptyRootEditorData();
    // Reads the stored form (a MAP node; UNDEFINED for none). A missing key gives the default; an entry of
    // the wrong kind is logged and gives the default too. The position is kept as stored; entries under
    // other keys are kept as they are (otherEntries) and written back with the known ones.
    static KEPatchEditorDataRef
    initWithDictionaryRepresentation(const kelvo::engine::Unstructured& dictionary);

    KEPatchEditorData(Passkey, Fields fields);

    const Fields& fields() const { return fields_; }
    KEPoint position() const { return fields_.position; }
    bool hidden() const { return fields_.hidden; }
    const std::optional<IdentifierSet>& deleteWith() const { return fields_.deleteWith; }
    std::uint64_t layerId() const { return fields_.layerId; }
    const std::optional<std::string>& selectedDevice() const { return fields_.selectedDevice; }
    std::int64_t inputCountMin() const { return fields_.inputCountMin; }
    std::int64_t inputCountMax() const { return fields_.inputCountMax; }
    std::int64_t outputCountMin() const { return fields_.outputCountMin; }
    std::int64_t outputCountMax() const { return fields_.outputCountMax; }
    const std::optional<std::string>& unlinkedPrototype() const { return fields_.unlinkedPrototype; }
    const KEUnstructuredRef& libraryInfo() const { return fields_.libraryInfo; }
    const KEUnstructuredRef& otherEntries() const { return fields_.otherEntries; }
    const std::optional<IdentifierSet>& expandedLayerGroups() const { return fields_.expandedLayerGroups; }
    const std::optional<PortCategoriesByLayer>& expandedLayerPortCategories() const {
        return fields_.expandedLayerPortCategories;
    }
    const std::optional<std::vector<KECanvasStateModelRef>>& canvasStates() const {
        return fields_.canvasStates;
    }
    // The first canvas state with the identifier, or none.
    KECanvasStateModelRef canvasStateWithIdentifier(std::uint64_t identifier) const;

    // ---- Changed copies, each through the designated constructor.
    KEPatchEditorDataRef withPosition(KEPoint position) const;
    KEPatchEditorDataRef withLayerId(std::uint64_t layerId) const;
    KEPatchEditorDataRef withDeleteWith(std::optional<IdentifierSet> deleteWith) const;
    KEPatchEditorDataRef withSelectedDevice(std::optional<std::string> selectedDevice) const;
    KEPatchEditorDataRef withUnlinkedPrototype(std::optional<std::string> unlinkedPrototype) const;
    KEPatchEditorDataRef modelWithLibraryInfo(KEUnstructuredRef libraryInfo) const;
    KEPatchEditorDataRef withExpandedLayerGroups(std::optional<IdentifierSet> expandedLayerGroups) const;
    KEPatchEditorDataRef
    withExpandedLayerPortCategories(std::optional<PortCategoriesByLayer> categories) const;
    KEPatchEditorDataRef
    withCanvasStates(std::optional<std::vector<KECanvasStateModelRef>> canvasStates) const;
    // The expanded groups with `layerIdentifier` added.
    KEPatchEditorDataRef byExpandingLayerPatch(std::uint64_t layerIdentifier) const;
    // The canvas state with the identifier renamed, the others unchanged.
    KEPatchEditorDataRef modelByRenamingCanvasState(std::uint64_t identifier, std::string name) const;
    // deleteWith, a non-zero layerId and the expanded groups mapped; everything else carried over.
    KEPatchEditorDataRef
    modelByApplyingIdentifierMap(const std::function<std::uint64_t(std::uint64_t)>& map) const;

    // Field by field; an absent field equals only an absent one (an empty set and none differ).
    bool isEqualToEditorData(const KEPatchEditorData& other) const;
    // The same without the position.
    bool isEqualToEditorDataExceptPosition(const KEPatchEditorData& other) const;
    static bool isEqual(const KEPatchEditorDataRef& a, const KEPatchEditorDataRef& b);

    // The stored form (a MAP node).
    kelvo::engine::Unstructured dictionaryRepresentation() const;
    // "<KEPatchEditorData 0x... {dictionary form}>".
    std::string debugDescription() const;

  private:
    Fields fields_;
};
