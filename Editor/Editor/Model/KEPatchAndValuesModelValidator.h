// KEPatchAndValuesModelValidator: one validation of a patch-and-values model, walking the document depth
// first (a patch's identifier, its inputs, its outputs, its subpatches, its layer tree) and recording the
// first use of every patch and port identifier. What it can repair it repairs; what it cannot it refuses;
// each repeated identifier is reported as an error. Used once, by one caller, and dropped.
//
// The engine keeps patch and port identifiers apart, so a stored document may give a port the identifier of
// a patch anywhere in it; the editor holds them as one space. Such a port gets a fresh identifier, connected
// or not: the connections that name it are renamed with it and its stored value moves to the new one.

#pragma once

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchModel.h"

#include "Outcome/KEError.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
    // The port itself, a copy with a new identifier when its identifier was used before by a port and
    // nothing is connected to it in `currentPatch` or when it is a patch's, or none when it repeats a
    // port's and something is connected to it.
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
    // Notes the first use of every patch identifier of the tree, before the walk meets any port.
    void notePatchIdentifiers(const KEPatchModel& patch, std::string_view currentPatchName);
    static KEError repeatError(std::uint64_t identifier, const Usage& earlier, KEIdentifierUsage usage,
                               std::string_view name, std::string_view currentPatchName);
    // The connection with the ends of renamed ports renamed.
    KEConnectionModel renamedConnection(const KEConnectionModel& connection) const;

    // Every patch and port identifier met so far, with its first use.
    std::unordered_map<std::uint64_t, Usage> identifierToUsageMap_;
    // Every patch identifier of the model, with its first use.
    std::unordered_map<std::uint64_t, Usage> patchIdentifiers_;
    // The patch whose ports are being validated.
    std::uint64_t portOwner_ = 0;
    // By (patch, old port identifier): the fresh identifier of a port that repeated a patch's.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> renamedPorts_;
    // (old, new) of those ports, for their stored values.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> movedValues_;
};
