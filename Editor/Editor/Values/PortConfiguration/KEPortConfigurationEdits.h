// The edits of the port configuration page: each builds, from the authored patch, the new patch and the
// port to select afterwards. A port edit applies its one change to the patch's own port of that
// identifier, so a port changed since the page selected it (by an undo, another edit) keeps every other
// change; a port the patch no longer holds is not edited at all.
//
// The editor inserts the result as one insertion model: the current patch with the authored patch merged
// in by identifier, which drops outer connections to ports that are gone.

#pragma once

#include "Model/KEPatchModel.h"
#include "Model/KETypeInfo.h"
#include "Resources/KEResourceManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KEInsertionModel;
using KEInsertionModelRef = std::shared_ptr<const KEInsertionModel>;

struct KEPortConfigurationCommit {
    KEPatchModelRef patch;
    // The port to select; none after a removal.
    KEPortModelRef port;
};

namespace KEPortConfigurationEdits {

// A new port: the name, a fresh identifier, tag 0, type Float with the Float default 0.0 (the value its type
// holds), the default editor data.
KEPortModelRef newPort(std::string name);

// A new port named "Input" (or "Output") appended to its side, with the group input (output) patch that
// stands for it inside the patch at (-20, 5n) ((20, 5m)), connected to it.
KEPortConfigurationCommit addPort(const KEPatchModel& patch, bool isInput);

// A name goes to the port's published patch as well; a type too, with the zero default of the new type.
std::optional<KEPortConfigurationCommit> setName(const KEPatchModel& patch, std::uint64_t port, std::string name);
std::optional<KEPortConfigurationCommit> setType(const KEPatchModel& patch, std::uint64_t port,
                                                 KEValueType type, KEValueSubtype subtype);
std::optional<KEPortConfigurationCommit> setCategory(const KEPatchModel& patch, std::uint64_t port,
                                                     std::string category);
std::optional<KEPortConfigurationCommit> setTag(const KEPatchModel& patch, std::uint64_t port, std::uint64_t tag);
std::optional<KEPortConfigurationCommit> setHiddenValue(const KEPatchModel& patch, std::uint64_t port,
                                                        bool hidden);
// None as the value clears the default (a media port without media).
std::optional<KEPortConfigurationCommit> setDefaultValue(const KEPatchModel& patch, std::uint64_t port,
                                                         KEValueRef value);
// None clears the bound.
std::optional<KEPortConfigurationCommit> setMinimumValue(const KEPatchModel& patch, std::uint64_t port,
                                                         KEValueRef value);
std::optional<KEPortConfigurationCommit> setMaximumValue(const KEPatchModel& patch, std::uint64_t port,
                                                         KEValueRef value);
std::optional<KEPortConfigurationCommit> setEnumOptions(const KEPatchModel& patch, std::uint64_t port,
                                                        std::vector<std::string> options);
// Without the port and its published patch; nothing selected afterwards.
std::optional<KEPortConfigurationCommit> removePort(const KEPatchModel& patch, std::uint64_t port);

// What a resolved media file gives the port's default: the value of the first resolved resource, or why
// there is none (the resource manager's own words when it gave any).
struct KEMediaDefaultOutcome {
    KEValueRef value;
    std::string failure;
};
KEMediaDefaultOutcome mediaDefaultFromResolution(const KEResolvedResources& resolved);

// `patch` with the transform applied to each of its inputs, then each of its outputs.
KEPatchModelRef transformPorts(const KEPatchModel& patch,
                               const std::function<KEPortModelRef(const KEPortModelRef&)>& transform);

// The insertion model that puts `authored` into `currentPatch` (which is or holds it at any depth); none
// when the current patch holds no patch of that identifier.
KEInsertionModelRef insertionModel(const KEPatchModelRef& currentPatch, const KEPatchModelRef& authored);

} // namespace KEPortConfigurationEdits
