// KESignaraReader: turns one Signara command list into an edit of the current patch: new layer patches with
// their port values, merged into the patch being edited, the list's images as prospective image resources,
// and the warnings about what could not be imported exactly. It never touches a document: the result is an
// insertion model that the caller inserts like any other edit.
//
// The entry runs on the caller's (main) thread: it copies the few library prototypes a conversion can use,
// so that the conversion, on a background queue, reads nothing the main thread may change. Outside data is
// bounded by the JSON reader (size and nesting depth, see KESignaraSerialization.h) and by the image size
// limit; every failure ends the run with one error.
//
// Index: entry, commands, images, root layers, masks (KESignaraReader.cpp); the layer tree and the layer
// kinds (KESignaraReader+Layers.cpp).

#pragma once

#include "LayerImport/KESignaraDictionary.h"
#include "LayerImport/KESignaraErrors.h"
#include "LayerImport/KESignaraPortConfig.h"

#include "Model/KEGeometry.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchAndValuesModel.h"
#include "Operations/KEInsertionModel.h"
#include "Operations/KEPatchLibraryQueries.h"
#include "Resources/KEProspectiveResource.h"

#include "Dispatch/queue.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The outcome of a run: on success the model, the resources and the warnings (none when there is none);
// on failure only the error.
struct KESignaraReaderResult {
    KEInsertionModelRef model;
    std::vector<KEProspectiveResourceRef> resources;
    std::optional<KESignaraWarnings> warnings;
    std::optional<KEError> error;

    static KESignaraReaderResult failure(KEError error) {
        KESignaraReaderResult result;
        result.error = std::move(error);
        return result;
    }
};
using KESignaraReaderCallback = std::function<void(KESignaraReaderResult)>;

// The most layer records one run converts; later records are passed over (a paste of so many layers is
// warned about as excessive anyway).
inline constexpr std::size_t kKESignaraMaxLayerRecords = 10000;

// The most pixels the images of one run may decode to together (4 bytes each once decoded); a run whose
// images declare more fails before any of them is decoded.
inline constexpr std::uint64_t kKESignaraMaxImagePixels = 128'000'000;

// Width times height as a PNG's header declares them; none when the bytes do not begin as a PNG does
// or declare a side no PNG may have.
std::optional<std::uint64_t> KESignaraPNGPixelCount(const KEData& bytes);

// Mask layer identifier to the identifiers of the layers it masks.
using KESignaraMasks = std::map<std::uint64_t, KEIdentifierList>;

class KESignaraReader final {
  public:
    // The prototypes a conversion makes its layers from, by name.
    static const std::vector<std::string>& prototypeNames();

    // Starts a run. A missing command list answers at once, on the caller's thread, with error 5;
    // otherwise the conversion runs on `queue` and `callback` is called there exactly once.
    // The insertion position is where the top-left corner of the pasted root layers goes (points): used
    // only with `useInsertionPosition`; measured from the screen's centre when `anchorCenterRootLayers`.
    static void processSignara(std::optional<nlohmann::json> commands, KEInsertionModelRef currentInsertionModel,
                               const KEPatchLibraryQueries& patchLibrary, KESize screenSize,
                               bool anchorCenterRootLayers, KEPoint insertionPosition, bool useInsertionPosition,
                               kelvo::dispatch::Queue& queue, KESignaraReaderCallback callback);

    // The density a Signara producer should use for a screen scale: "1", "1.5", "2" or "3".
    static std::string densityStringForScreenScale(double scale);

    // One reader serves one run. `prototypes` are the library's default prototypes by name.
    KESignaraReader(KEInsertionModelRef currentInsertionModel, std::map<std::string, KEPatchAndValuesModelRef> prototypes,
                    KESize screenSize, bool anchorCenterRootLayers, KEPoint insertionPosition);

    // The processing step, on the calling thread.
    KESignaraReaderResult process(const nlohmann::json& commands);
    void setMaxLayerRecords(std::size_t count) { maxLayerRecords_ = count; }

    // ---- The steps, open to tests.

    // Images by identifier; error 10 or 11 on the first bad image, 17 when together they declare more than
    // kKESignaraMaxImagePixels pixels.
    std::optional<std::map<std::string, KEProspectiveResourceRef>>
    addImages(const std::vector<nlohmann::json>& images, double density, KEError& error);
    KEProspectiveResourceRef addImage(const nlohmann::json& image, double density, KEError& error);
    // The non-artboard root records moved so that their common top-left corner lands on the insertion
    // position (in density pixels).
    std::vector<nlohmann::json> shiftRootLayers(std::vector<nlohmann::json> layers, double scaleFactor) const;

    // The mutable state of one conversion.
    struct Run {
        KEPatchList patches;
        KEValuesMap values;
        KESignaraMasks masks;
        KESignaraWarnings* warnings = nullptr;
        std::size_t records = 0; // layer records taken so far, at every depth
    };

    // The list operation: nodes in record order, or none with `error` set.
    std::optional<KELayerHierarchyList> addLayers(const nlohmann::json& records, Run& run, double scaleFactor,
                                                  const KERect& parentFrame, KERect& containingFrame,
                                                  std::optional<KEError>& error);
    // The record operation: the node, or null (skipped, or failed with `error` set).
    KELayerHierarchyModelRef addLayer(KESignaraDictionary& record, Run& run, double scaleFactor,
                                      const KERect& parentFrame, KERect& containingFrame,
                                      std::optional<KEError>& error);
    // A fresh copy of the prototype (new identifiers), its values added to the run; null with error 8.
    KEPatchModelRef patchWithPrototype(const std::string& prototype, Run& run, std::optional<KEError>& error) const;

    // The masks applied to the model; `hadInvalidMasking` set when one was empty or refused.
    static KEInsertionModelRef insertionModelWithMasks(const KEInsertionModelRef& model, const KESignaraMasks& masks,
                                                       bool& hadInvalidMasking);

  private:
    using Adder = KELayerHierarchyModelRef (KESignaraReader::*)(KESignaraDictionary&, Run&, double, const KERect&,
                                                                KERect&, std::optional<KEError>&);
    KELayerHierarchyModelRef addGroupLayer(KESignaraDictionary& record, bool isArtboard, Run& run, double scaleFactor,
                                           const KERect& parentFrame, KERect& containingFrame,
                                           std::optional<KEError>& error);
    KELayerHierarchyModelRef addGroup(KESignaraDictionary&, Run&, double, const KERect&, KERect&,
                                      std::optional<KEError>&);
    KELayerHierarchyModelRef addArtboard(KESignaraDictionary&, Run&, double, const KERect&, KERect&,
                                         std::optional<KEError>&);
    KELayerHierarchyModelRef addImageLayer(KESignaraDictionary&, Run&, double, const KERect&, KERect&,
                                           std::optional<KEError>&);
    KELayerHierarchyModelRef addRectangleLayer(KESignaraDictionary&, Run&, double, const KERect&, KERect&,
                                               std::optional<KEError>&);
    KELayerHierarchyModelRef addOvalLayer(KESignaraDictionary&, Run&, double, const KERect&, KERect&,
                                          std::optional<KEError>&);
    KELayerHierarchyModelRef addShapeLayer(KESignaraDictionary&, Run&, double, const KERect&, KERect&,
                                           std::optional<KEError>&);
    KELayerHierarchyModelRef addTextLayer(KESignaraDictionary&, Run&, double, const KERect&, KERect&,
                                          std::optional<KEError>&);
    KELayerHierarchyModelRef addGradientLayer(KESignaraDictionary&, Run&, double, const KERect&, KERect&,
                                              std::optional<KEError>&);
    // Create: a fresh prototype copy named `name` and appended to the run; null with the error.
    KEPatchModelRef createPatch(const std::string& prototype, const std::string& name, Run& run,
                                std::optional<KEError>& error) const;
    // The group layer that carries a layer's place, visibility, rotation and opacity for the patch drawn
    // inside it (shapes, gradients, tinted images); null with the error.
    KEPatchModelRef createPlacingGroup(KESignaraDictionary& record, const std::string& name, Run& run,
                                       double scaleFactor, std::optional<KEError>& error) const;
    // Apply: the configurations on the patch; false with the error.
    static bool apply(KESignaraDictionary& record, const KEPatchModel& patch, Run& run, double scaleFactor,
                      const KESignaraPortConfigs& configs, std::optional<KEError>& error);
    void anchorCenterRootLayers(const KELayerHierarchyModel& root, Run& run) const;

    KEInsertionModelRef currentInsertionModel_;
    std::map<std::string, KEPatchAndValuesModelRef> prototypes_;
    KESize screenSize_;
    bool anchorCenterRootLayers_;
    KEPoint insertionPosition_;
    std::map<std::string, KEProspectiveResourceRef> resources_;
    std::size_t maxLayerRecords_ = kKESignaraMaxLayerRecords;
};

// A node with that identifier, those sublayers and no masked layers.
KELayerHierarchyModelRef keSignaraLayerHierarchyWithSublayers(std::uint64_t identifier,
                                                              KELayerHierarchyList sublayers = {});
