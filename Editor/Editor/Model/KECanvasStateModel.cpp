#include "Model/KECanvasStateModel.h"

#include "Model/KEJSON.h"
#include "Model/KELocalization.h"
#include "Model/KEStringUtilities.h"

#include <utility>

using kelvo::engine::Unstructured;

KECanvasStateTransitionAssoc
KECanvasStateTransitionAssoc::initWithDictionaryRepresentation(const Unstructured& dictionary) {
    const KEDictionaryReader reader(dictionary, "canvas state transition");
    return {reader.flag("progress"), reader.identifier("patch"), reader.identifier("port")};
}

Unstructured KECanvasStateTransitionAssoc::dictionaryRepresentation() const {
    KEDictionary dictionary;
    dictionary["patch"] = Unstructured(static_cast<unsigned long long>(combinerId));
    dictionary["progress"] = Unstructured(progress ? 1LL : 0LL);
    dictionary["port"] = Unstructured(static_cast<unsigned long long>(targetPortId));
    return Unstructured(std::move(dictionary));
}

std::string KECanvasStateTransitionAssoc::description() const {
    return "<KECanvasStateTransitionAssoc " + KEJSONDescription(dictionaryRepresentation()) + ">";
}

KECanvasStateModelRef
KECanvasStateModel::modelWithName(std::string name, std::uint64_t identifier,
                                  std::uint64_t parentStateIdentifier, std::uint64_t cause,
                                  std::vector<KECanvasStateTransitionAssoc> transitions) {
    return std::make_shared<const KECanvasStateModel>(Passkey{}, std::move(name), identifier,
                                                      parentStateIdentifier, cause, std::move(transitions));
}

KECanvasStateModel::KECanvasStateModel(Passkey, std::string name, std::uint64_t identifier,
                                       std::uint64_t parentStateIdentifier, std::uint64_t cause,
                                       std::vector<KECanvasStateTransitionAssoc> transitions)
    : name_(std::move(name)), identifier_(identifier), cause_(cause),
      parentStateIdentifier_(parentStateIdentifier), transitions_(std::move(transitions)) {}

KECanvasStateModelRef KECanvasStateModel::startStateModel() {
    // One object: the canvas asks at every layout, and its overlay rebuilds for a new one.
    static const KECanvasStateModelRef start = modelWithName(KELocalizedString("Start"), 0, 0, 0, {});
    return start;
}

KECanvasStateModelRef KECanvasStateModel::initWithDictionaryRepresentation(const Unstructured& dictionary) {
    const KEDictionaryReader reader(dictionary, "canvas state");
    const std::uint64_t identifier = reader.identifier("identifier");
    if (identifier == 0) {
        return nullptr;
    }
    std::vector<KECanvasStateTransitionAssoc> transitions;
    if (const Unstructured::Array* entries = reader.array("transitions")) {
        for (const Unstructured& entry : *entries) {
            if (entry.mapPtr()) {
                transitions.push_back(KECanvasStateTransitionAssoc::initWithDictionaryRepresentation(entry));
            }
        }
    }
    const std::string* name = reader.string("name");
    return modelWithName(name ? *name : std::string(), identifier, reader.identifier("parentStateIdentifier"),
                         reader.identifier("cause"), std::move(transitions));
}

KECanvasStateModelRef KECanvasStateModel::modelWithName(std::string name) const {
    return modelWithName(std::move(name), identifier_, parentStateIdentifier_, cause_, transitions_);
}

KECanvasStateModelRef KECanvasStateModel::modelWithParent(std::uint64_t parentStateIdentifier) const {
    return modelWithName(name_, identifier_, parentStateIdentifier, cause_, transitions_);
}

KECanvasStateModelRef
KECanvasStateModel::modelByAddingTransition(const KECanvasStateTransitionAssoc& transition) const {
    std::vector<KECanvasStateTransitionAssoc> transitions = transitions_;
    transitions.push_back(transition);
    return modelWithName(name_, identifier_, parentStateIdentifier_, cause_, std::move(transitions));
}

KECanvasStateModelRef
KECanvasStateModel::modelWithoutDeletedTransitions(const KEIdentifierSet& combinerIds) const {
    std::vector<KECanvasStateTransitionAssoc> kept;
    for (const KECanvasStateTransitionAssoc& transition : transitions_) {
        if (!combinerIds.contains(transition.combinerId)) {
            kept.push_back(transition);
        }
    }
    if (kept.size() == transitions_.size()) {
        return shared_from_this();
    }
    return modelWithName(name_, identifier_, parentStateIdentifier_, cause_, std::move(kept));
}

Unstructured KECanvasStateModel::dictionaryRepresentation() const {
    KEDictionary dictionary;
    dictionary["identifier"] = Unstructured(static_cast<unsigned long long>(identifier_));
    dictionary["cause"] = Unstructured(static_cast<unsigned long long>(cause_));
    dictionary["name"] = Unstructured(name_);
    dictionary["parentStateIdentifier"] =
        Unstructured(static_cast<unsigned long long>(parentStateIdentifier_));
    if (!transitions_.empty()) {
        Unstructured::Array transitions;
        for (const KECanvasStateTransitionAssoc& transition : transitions_) {
            transitions.push_back(transition.dictionaryRepresentation());
        }
        dictionary["transitions"] = Unstructured(std::move(transitions));
    }
    return Unstructured(std::move(dictionary));
}

bool KECanvasStateModel::isEqualToCanvasStateModel(const KECanvasStateModel& other) const {
    if (this == &other) {
        return true;
    }
    return identifier_ == other.identifier_ && parentStateIdentifier_ == other.parentStateIdentifier_ &&
           cause_ == other.cause_ && name_ == other.name_ && transitions_ == other.transitions_;
}

bool KECanvasStateModel::isEqual(const KECanvasStateModelRef& a, const KECanvasStateModelRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToCanvasStateModel(*b);
}

std::string KECanvasStateModel::description() const {
    std::string transitions = "(";
    for (std::size_t i = 0; i < transitions_.size(); ++i) {
        transitions += (i ? ", " : "") + transitions_[i].description();
    }
    transitions += ")";
    return "<KECanvasStateModel: " + KEAddressText(this) + " name:" + name_ +
           " id:" + std::to_string(identifier_) + " parent:" + std::to_string(parentStateIdentifier_) +
           " trans:" + transitions + ">";
}
