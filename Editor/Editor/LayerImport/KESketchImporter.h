// KESketchImporter: the import of a blueprint folder, the export of a design tool: "data.json" describing
// groups and image layers, and one PNG file per image layer. Groups become group layers, image layers image
// layers showing their file; the result is merged into the current patch as one insertion.
//
// A design document itself would need the design tool to run the export, which does not exist on this
// platform: such an import completes with nothing. No command of the editor starts an import yet.
//
// Outside input: "data.json" is read within the JSON size and nesting limits; a layer name that would lead
// out of the blueprint folder (a path separator, "." or "..") gets no image file, so the image keeps its
// default picture.

#pragma once

#include "Model/KEEditorFocus.h"
#include "Model/KEGeometry.h"
#include "Model/KEPatchAndValuesModel.h"
#include "Operations/KEInsertionModel.h"
#include "Operations/KEPatchLibraryQueries.h"
#include "Resources/KEProspectiveResource.h"
#include "Resources/KEResourceManager.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KESketchImporter final {
  public:
    // "com.bohemiancoding.sketch.drawing", "com.bohemiancoding.sketch.drawing.single",
    // "com.orvanta.lattix.blueprint".
    static const std::vector<std::string>& allowedFileTypes();
    static bool canImportTypename(std::string_view type);

    // What a blueprint converts to, before its images are resolved: a root patch (identifier 0) holding the
    // new patches and their layer tree, their port values, and the image file of each image patch.
    struct Blueprint {
        KEPatchModelRef root;
        KEValuesMap values;
        std::map<std::uint64_t, std::filesystem::path> imageFiles;
    };
    // More layer records than this, at any depth, are refused as a whole.
    static constexpr std::size_t kMaxLayerRecords = 20000;
    // None when "data.json" cannot be read, is no JSON object within the limits or holds too many records.
    static std::optional<Blueprint> readBlueprintFolder(const std::filesystem::path& folder,
                                                        const KEPatchLibraryQueries& patchLibrary, KESize screenSize);

    // Resolves prospective resources (the editor's resource manager) and answers with the result.
    using Resolve =
        std::function<void(std::vector<KEProspectiveResourceRef>, std::function<void(KEResolvedResources)>)>;
    // The import of a blueprint folder (or, for a ".sketch" document, nothing): `completion` gets the
    // insertion model, or null. Without image files it is called at once on the caller's thread.
    static void importFromSketchOrBlueprintURL(const std::filesystem::path& url, const KEPatchModelRef& currentPatch,
                                               const KEPatchLibraryQueries& patchLibrary,
                                               const KEEditorFocusRef& focus, KESize screenSize,
                                               const Resolve& resolve,
                                               std::function<void(KEInsertionModelRef)> completion);

    // A record's rectangle ("x", "y", "w", "h") at half the export scale.
    static KERect layerRectFromSketchExport(const nlohmann::json& record, double scale);
};
