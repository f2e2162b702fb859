// Canvas states: the named looks of a composition's layers (a collapsed and an expanded card, say). The
// states of the root or of a component form a tree under an implicit start state and are stored, in order,
// in the patch's editor data; each state lists as its transitions the combiner patches that carry its
// values, and its cause names the switch patch whose progress animates the change into it.

#pragma once

#include "Model/KEIdentifier.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
class Unstructured;
}

// The link of a state to one combiner patch. A small immutable value.
struct KECanvasStateTransitionAssoc {
    // Whether the combiner is fully applied in this state (and in descendants that do not name it).
    bool progress = false;
    // The combiner patch, a direct subpatch of the patch holding the states.
    std::uint64_t combinerId = 0;
    // The layer input that the combiner drives; never 0.
    std::uint64_t targetPortId = 0;

    static KECanvasStateTransitionAssoc assocWithCombiner(std::uint64_t combinerId, bool progress,
                                                          std::uint64_t destinationPort) {
        return {progress, combinerId, destinationPort};
    }
    // Reads {"patch", "progress", "port"}; an absent key or an entry that is no number reads as 0 (logged
    // when present). Never refused.
    static KECanvasStateTransitionAssoc
    initWithDictionaryRepresentation(const kelvo::engine::Unstructured& dictionary);

    // All three keys: "patch" and "port" as unsigned ids, "progress" as 0 or 1.
    kelvo::engine::Unstructured dictionaryRepresentation() const;
    bool operator==(const KECanvasStateTransitionAssoc&) const = default;
    // "<KECanvasStateTransitionAssoc {dictionary form}>".
    std::string description() const;
};

class KECanvasStateModel;
using KECanvasStateModelRef = std::shared_ptr<const KECanvasStateModel>;

class KECanvasStateModel final : public std::enable_shared_from_this<KECanvasStateModel> {
    struct Passkey {};

  public:
    static KECanvasStateModelRef modelWithName(std::string name, std::uint64_t identifier,
                                               std::uint64_t parentStateIdentifier, std::uint64_t cause,
                                               std::vector<KECanvasStateTransitionAssoc> transitions);
    // The start state: the localised name "Start", identifier, parent and cause 0, no transitions; always
    // the same object.
    static KECanvasStateModelRef startStateModel();
    // A state from its dictionary form; none when the identifier read is 0 (a stored start state, or no
    // identifier). Entries of the wrong kind are logged and read as their defaults; transition entries that
    // are no dictionary yield no transition.
    static KECanvasStateModelRef
    initWithDictionaryRepresentation(const kelvo::engine::Unstructured& dictionary);

    KECanvasStateModel(Passkey, std::string name, std::uint64_t identifier,
                       std::uint64_t parentStateIdentifier, std::uint64_t cause,
                       std::vector<KECanvasStateTransitionAssoc> transitions);

    const std::string& name() const { return name_; }
    std::uint64_t identifier() const { return identifier_; }
    std::uint64_t cause() const { return cause_; }
    std::uint64_t parentStateIdentifier() const { return parentStateIdentifier_; }
    const std::vector<KECanvasStateTransitionAssoc>& transitions() const { return transitions_; }

    // ---- Mutations
    KECanvasStateModelRef modelWithName(std::string name) const;
    KECanvasStateModelRef modelWithParent(std::uint64_t parentStateIdentifier) const;
    KECanvasStateModelRef modelByAddingTransition(const KECanvasStateTransitionAssoc& transition) const;
    // Without the transitions of the listed combiners, order kept; this very state when none is listed.
    KECanvasStateModelRef modelWithoutDeletedTransitions(const KEIdentifierSet& combinerIds) const;

    // "identifier", "cause", "name", "parentStateIdentifier" always; "transitions" when there is one.
    kelvo::engine::Unstructured dictionaryRepresentation() const;

    bool isEqualToCanvasStateModel(const KECanvasStateModel& other) const;
    static bool isEqual(const KECanvasStateModelRef& a, const KECanvasStateModelRef& b);

    // "<KECanvasStateModel: 0x... name:N id:I parent:P trans:(...)>".
    std::string description() const;

  private:
    std::string name_;
    std::uint64_t identifier_;
    std::uint64_t cause_;
    std::uint64_t parentStateIdentifier_;
    std::vector<KECanvasStateTransitionAssoc> transitions_;
};
