// KEPatchAndValuesModelValidator: one validation of a patch-and-values model, walking the document depth
// first (a patch's identifier, its inputs, its outputs, its subpatches, its layer tree) and recording the
// first use of every patch and port identifier. What it can repair it repairs; what it cannot it refuses;
// each repeated identifier is reported as an error. Used once, by one caller, and dropped.

#pragma once

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchModel.h"

#include "Outcome/KEError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What an identifier was met on.
enum class KEIdentifierUsage : std::uint64_t {
    Patch = 0,
    Port = 1,
    LayerHierarchy = 2,
};

// "Patch", "Port", "Layer Hierarchy".
std::string_view KEIdentifierUsageText(KEIdentifierUsage usage);

// The domain of validation errors (code 0, the message as their text).
inline constexpr const char* KEPatchValidationErrorDomain = "PatchValidationErrorDomain";

class KEPatchAndValuesModelValidator {
  public:
    // `model` itself when its patch comes back unchanged, a repaired copy with the same values and
    // resources, or none on refusal.
    KEPatchAndValuesModelRef validatedModel(const KEPatchAndValuesModelRef& model,
                                            const KEPatchModel* currentPatch, std::vector<KEError>& errors);
    // `patch` (which lives in `currentPatch`, none for the root) itself, a repaired copy, or none.
    KEPatchModelRef validatedPatch(const KEPatchModelRef& patch, const KEPatchModel* currentPatch,
                                   std::vector<KEError>& errors);
    // The list itself when every element came back itself, else the list of results; none at the first
    // refusal.
    std::optional<KEPatchList> validatedSubpatches(const KEPatchList& subpatches,
                                                   const KEPatchModel* currentPatch,
                                                   std::vector<KEError>& errors);
    std::optional<KEPortList> validatedPorts(const KEPortList& ports, bool isInput,
                                             const KEPatchModel* currentPatch, std::vector<KEError>& errors);
    // The port itself, a copy with a new identifier when its identifier was used before and nothing is
    // connected to it in `currentPatch`, or none when something is.
    KEPortModelRef validatedPort(const KEPortModelRef& port, bool isInput, const KEPatchModel* currentPatch,
                                 std::vector<KEError>& errors);
    // The tree without nodes naming no patch or port met so far, and without repeated nodes (each with its
    // subtree); the tree itself when nothing goes. Nothing is reported.
    KELayerHierarchyModelRef validatedLayerHierarchy(const KELayerHierarchyModelRef& tree);
    // Records a use of `identifier`: none on the first use, the error that names both uses on a repeat. The
    // names must outlive the validator.
    std::optional<KEError> useIdentifier(std::uint64_t identifier, KEIdentifierUsage usage,
                                         std::string_view name, std::string_view currentPatchName);

  private:
    // The first use of an identifier. The names are views of the names of the patches and ports being
    // validated, which the caller keeps alive for the validation.
    struct Usage {
        KEIdentifierUsage usage;
        std::string_view name;
        std::string_view currentPatch;
    };

    KEConnectionList validatedConnections(const KEPatchModel& patch, const KEPortList& inputs,
                                          const KEPortList& outputs, const KEPatchList& subpatches) const;

    // Every patch and port identifier met so far, with its first use.
    std::unordered_map<std::uint64_t, Usage> identifierToUsageMap_;
};
