// The steps that make a patch of a composition fit for a library before it is serialized: a tag on every
// port, a prototype when it has none, a valid and unambiguous model, and no two inputs (or two outputs)
// sharing a tag, since tags identify ports when a placed copy is upgraded. Pure functions of the model; the
// export job runs them and reports their errors.

#pragma once

#include "Model/KEPatchModel.h"

#include "Outcome/KEError.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* KEPatchExporterErrorDomain = "KEPatchExporterErrorDomain";

struct KEPatchExportOptions {
    bool addTagsToUntaggedPorts = true;
    bool validateExportedPatches = true;
    bool addPrototypeIfRequired = true;
    bool validateDuplicateTags = true;
};

// The layer port name of a tag ("Position" for 2), empty for a tag without one (19, or 27 and more).
std::string KELayerPortTagName(std::uint64_t tag);

// For the first port whose tag an earlier port already has: `"Later" and "First" both have a port tag of 2
// (Position)`, the name in parentheses only for tags that have one. None when the tags are unique.
std::optional<std::string> KEDuplicatePortTagDetail(const KEPortList& ports);

// A copy of `patch` ready for the library, or the first failure (code 1 of the exporter's domain).
// `defaultPrototype` is given to a patch without a prototype.
KEResult<KEPatchModelRef> KEPreparePatchForExport(const KEPatchModelRef& patch, const std::string& defaultPrototype,
                                                  const KEPatchExportOptions& options = {});
