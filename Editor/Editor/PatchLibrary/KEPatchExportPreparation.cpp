#include "PatchLibrary/KEPatchExportPreparation.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPortModel.h"

#include <array>
#include <map>

namespace {

KEError exportError(std::string message) {
    return KEError{KEPatchExporterErrorDomain, 1, std::move(message), {}};
}

} // namespace

std::string KELayerPortTagName(std::uint64_t tag) {
    static constexpr std::array<const char*, 27> names = {
        "None",        "Enable",      "Position",   "Size",         "Rotation",   "Pivot",
        "Background Color", "Opacity", "Transform", "Image",        "Shape",      "Foreground Color",
        "Text",        "Scale",       "Anchor",     "Model",        "Font Name",  "Font Size",
        "Stroke Color", "",           "Stroke Width", "Stroke Start", "Stroke End", "Video",
        "Radius",      "Corner Radius", "Fill Style"};
    return tag < names.size() ? names[tag] : std::string();
}

std::optional<std::string> KEDuplicatePortTagDetail(const KEPortList& ports) {
    std::map<std::uint64_t, const KEPortModel*> firstWithTag;
    for (const KEPortModelRef& port : ports) {
        const auto [found, inserted] = firstWithTag.emplace(port->tag(), port.get());
        if (inserted) {
            continue;
        }
        const std::string tagName = KELayerPortTagName(port->tag());
        return "\"" + port->name() + "\" and \"" + found->second->name() + "\" both have a port tag of " +
               std::to_string(port->tag()) + (tagName.empty() ? std::string() : " (" + tagName + ")");
    }
    return std::nullopt;
}

KEResult<KEPatchModelRef> KEPreparePatchForExport(const KEPatchModelRef& patch, const std::string& defaultPrototype,
                                                  const KEPatchExportOptions& options) {
    KEPatchModelRef prepared = options.addTagsToUntaggedPorts ? patch->modelByAddingPortTags() : patch;
    if (options.addPrototypeIfRequired && prepared->prototype().empty()) {
        prepared = prepared->modelByChangingPrototype(defaultPrototype);
    }
    if (options.validateExportedPatches) {
        const KEPatchAndValuesModelRef validated =
            KEPatchAndValuesModel::modelWithPatch(prepared, {})->validatedModelWithErrors();
        if (!validated) {
            return exportError("Failed to validate patch " + patch->name());
        }
        prepared = validated->patch();
    }
    if (options.validateDuplicateTags) {
        if (const auto detail = KEDuplicatePortTagDetail(prepared->inputs())) {
            return exportError("Patch " + patch->name() + " has duplicate input port tags. " + *detail +
                               ". Port tags should be unique as they are used to identify ports during upgrade.");
        }
        if (const auto detail = KEDuplicatePortTagDetail(prepared->outputs())) {
            return exportError("Patch " + patch->name() + " has duplicate output port tags. " + *detail +
                               ". Port tags should be unique as they are used to identify ports during upgrade.");
        }
    }
    return prepared;
}
