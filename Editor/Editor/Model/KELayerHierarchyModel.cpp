#include "Model/KELayerHierarchyModel.h"

#include "Outcome/KELog.h"
#include "Model/KEStringUtilities.h"

#include <utility>

namespace {

const KELayerHierarchyList& emptyList() {
    static const KELayerHierarchyList empty;
    return empty;
}

bool listsEqual(const std::shared_ptr<const KELayerHierarchyList>& a,
                const std::shared_ptr<const KELayerHierarchyList>& b) {
    if (a == b) {
        return true;
    }
    if (!a || !b || a->size() != b->size()) {
        return false;
    }
    for (std::size_t i = 0; i < a->size(); ++i) {
        if (!KELayerHierarchyModel::isEqual((*a)[i], (*b)[i])) {
            return false;
        }
    }
    return true;
}

bool listHolds(const KELayerHierarchyList& list, const KELayerHierarchyModel& node) {
    for (const KELayerHierarchyModelRef& child : list) {
        if (child && child->isEqualToLayerHierarchyModel(node)) {
            return true;
        }
    }
    return false;
}

} // namespace

KELayerHierarchyModelRef
KELayerHierarchyModel::modelWithIdentifier(std::uint64_t identifier,
                                           std::optional<KELayerHierarchyList> sublayers,
                                           std::optional<KELayerHierarchyList> maskedLayers) {
    return make(identifier, share(std::move(sublayers)), share(std::move(maskedLayers)));
}

KELayerHierarchyModel::KELayerHierarchyModel(Passkey, std::uint64_t identifier, SharedList sublayers,
                                             SharedList maskedLayers)
    : identifier_(identifier), sublayers_(std::move(sublayers)), maskedLayers_(std::move(maskedLayers)) {}

KELayerHierarchyModelRef KELayerHierarchyModel::make(std::uint64_t identifier, SharedList sublayers,
                                                     SharedList maskedLayers) {
    return std::make_shared<const KELayerHierarchyModel>(Passkey{}, identifier, std::move(sublayers),
                                                         std::move(maskedLayers));
}

KELayerHierarchyModel::SharedList KELayerHierarchyModel::share(std::optional<KELayerHierarchyList> list) {
    return list ? std::make_shared<const KELayerHierarchyList>(std::move(*list)) : nullptr;
}

const KELayerHierarchyList& KELayerHierarchyModel::sublayers() const {
    return sublayers_ ? *sublayers_ : emptyList();
}

const KELayerHierarchyList& KELayerHierarchyModel::maskedLayers() const {
    return maskedLayers_ ? *maskedLayers_ : emptyList();
}

KELayerHierarchyModelRef KELayerHierarchyModel::modelWithIdentifier(std::uint64_t identifier) const {
    return make(identifier, sublayers_, maskedLayers_);
}

KELayerHierarchyModelRef
KELayerHierarchyModel::modelWithSublayers(std::optional<KELayerHierarchyList> sublayers) const {
    return make(identifier_, share(std::move(sublayers)), maskedLayers_);
}

KELayerHierarchyModelRef
KELayerHierarchyModel::modelWithMaskedLayers(std::optional<KELayerHierarchyList> maskedLayers) const {
    return make(identifier_, sublayers_, share(std::move(maskedLayers)));
}

bool KELayerHierarchyModel::isEqualToLayerHierarchyModel(const KELayerHierarchyModel& other) const {
    if (this == &other) {
        return true;
    }
    return identifier_ == other.identifier_ && listsEqual(sublayers_, other.sublayers_) &&
           listsEqual(maskedLayers_, other.maskedLayers_);
}

bool KELayerHierarchyModel::isEqual(const KELayerHierarchyModelRef& a, const KELayerHierarchyModelRef& b) {
    if (a == b) {
        return true;
    }
    return a && b && a->isEqualToLayerHierarchyModel(*b);
}

std::string KELayerHierarchyModel::description() const {
    std::string text = "<KELayerHierarchyModel " + KEAddressText(this) + " " + std::to_string(identifier_);
    if (!sublayers().empty()) {
        text += " " + std::to_string(sublayers().size()) + " sublayers";
    }
    if (!maskedLayers().empty()) {
        text += " " + std::to_string(maskedLayers().size()) + " masked";
    }
    return text + ">";
}

void KELayerHierarchyModel::describe(std::string& text, const std::string& prefix, bool masked) const {
    for (const KELayerHierarchyModelRef& layer : maskedLayers()) {
        layer->describe(text, prefix, true);
    }
    text += "-" + prefix + (masked ? "v" : "") + " " + std::to_string(identifier_) + "\n";
    for (const KELayerHierarchyModelRef& layer : sublayers()) {
        layer->describe(text, prefix + "-", false);
    }
}

std::string KELayerHierarchyModel::recursiveDescription() const {
    std::string text;
    describe(text, "", false);
    return text;
}

// ---- Searches

void KELayerHierarchyModel::collect(std::unordered_set<std::uint64_t>& identifiers) const {
    identifiers.insert(identifier_);
    for (const KELayerHierarchyModelRef& layer : sublayers()) {
        layer->collect(identifiers);
    }
    for (const KELayerHierarchyModelRef& layer : maskedLayers()) {
        layer->collect(identifiers);
    }
}

std::unordered_set<std::uint64_t> KELayerHierarchyModel::identifiersInModel() const {
    std::unordered_set<std::uint64_t> identifiers;
    collect(identifiers);
    return identifiers;
}

KELayerHierarchyModelRef KELayerHierarchyModel::find(std::uint64_t identifier) const {
    if (identifier_ == identifier) {
        return shared_from_this();
    }
    for (const KELayerHierarchyModelRef& layer : sublayers()) {
        if (KELayerHierarchyModelRef found = layer->find(identifier)) {
            return found;
        }
    }
    for (const KELayerHierarchyModelRef& layer : maskedLayers()) {
        if (KELayerHierarchyModelRef found = layer->find(identifier)) {
            return found;
        }
    }
    return nullptr;
}

KELayerHierarchyModelRef KELayerHierarchyModel::findParentOf(const KELayerHierarchyModel& node) const {
    if (listHolds(sublayers(), node)) {
        return shared_from_this();
    }
    for (const KELayerHierarchyModelRef& layer : sublayers()) {
        if (KELayerHierarchyModelRef found = layer->findParentOf(node)) {
            return found;
        }
    }
    return nullptr;
}

KELayerHierarchyModelRef KELayerHierarchyModel::findMaskOf(const KELayerHierarchyModel& node) const {
    if (listHolds(maskedLayers(), node)) {
        return shared_from_this();
    }
    for (const KELayerHierarchyModelRef& layer : sublayers()) {
        if (KELayerHierarchyModelRef found = layer->findMaskOf(node)) {
            return found;
        }
    }
    return nullptr;
}

KELayerHierarchyModelRef
KELayerHierarchyModel::findParentOfLayerWithIdentifier(std::uint64_t identifier) const {
    for (const KELayerHierarchyModelRef& layer : sublayers()) {
        if (layer->identifier_ == identifier) {
            return shared_from_this();
        }
        if (KELayerHierarchyModelRef found = layer->findParentOfLayerWithIdentifier(identifier)) {
            return found;
        }
    }
    for (const KELayerHierarchyModelRef& layer : maskedLayers()) {
        if (KELayerHierarchyModelRef found = layer->findParentOfLayerWithIdentifier(identifier)) {
            return found;
        }
    }
    return nullptr;
}

KELayerHierarchyModelRef
KELayerHierarchyModel::findMaskOfLayerWithIdentifier(std::uint64_t identifier) const {
    for (const KELayerHierarchyModelRef& layer : maskedLayers()) {
        if (layer->identifier_ == identifier) {
            return shared_from_this();
        }
        if (KELayerHierarchyModelRef found = layer->findMaskOfLayerWithIdentifier(identifier)) {
            return found;
        }
    }
    for (const KELayerHierarchyModelRef& layer : sublayers()) {
        if (KELayerHierarchyModelRef found = layer->findMaskOfLayerWithIdentifier(identifier)) {
            return found;
        }
    }
    return nullptr;
}

// ---- Rewrites

KELayerHierarchyModelRef KELayerHierarchyModel::hierarchyByRemovingWithTest(const Test& test) const {
    if (!test || test(*this)) {
        return nullptr;
    }
    const auto removeFrom = [&test](const SharedList& list) -> SharedList {
        if (!list) {
            return nullptr;
        }
        KELayerHierarchyList kept;
        kept.reserve(list->size());
        for (const KELayerHierarchyModelRef& layer : *list) {
            if (KELayerHierarchyModelRef rest = layer->hierarchyByRemovingWithTest(test)) {
                kept.push_back(std::move(rest));
            }
        }
        return std::make_shared<const KELayerHierarchyList>(std::move(kept));
    };
    SharedList sublayers = removeFrom(sublayers_);
    SharedList maskedLayers = removeFrom(maskedLayers_);
    // Nothing removed below: the very same node, so that callers can tell an unchanged tree by identity.
    if (listsEqual(sublayers, sublayers_) && listsEqual(maskedLayers, maskedLayers_)) {
        return shared_from_this();
    }
    return make(identifier_, std::move(sublayers), std::move(maskedLayers));
}

void KELayerHierarchyModel::collectFiltered(const Test& test, KELayerHierarchyList& sublayers,
                                            KELayerHierarchyList& masked) const {
    for (const KELayerHierarchyModelRef& layer : this->sublayers()) {
        if (test(*layer)) {
            sublayers.push_back(layer);
        } else {
            layer->collectFiltered(test, sublayers, masked);
        }
    }
    for (const KELayerHierarchyModelRef& layer : maskedLayers()) {
        if (test(*layer)) {
            masked.push_back(layer);
        } else {
            layer->collectFiltered(test, sublayers, masked);
        }
    }
}

KELayerHierarchyModelRef KELayerHierarchyModel::filteredModelWithTest(const Test& test) const {
    if (!test) {
        return nullptr;
    }
    if (test(*this)) {
        return shared_from_this();
    }
    KELayerHierarchyList sublayers;
    KELayerHierarchyList masked;
    collectFiltered(test, sublayers, masked);
    if (sublayers.empty() && masked.empty()) {
        return nullptr;
    }
    if (sublayers.size() == 1 && masked.empty()) {
        return sublayers.front();
    }
    return modelWithIdentifier(identifier_, std::move(sublayers), std::move(masked));
}

KELayerHierarchyModelRef
KELayerHierarchyModel::replaceIdentifier(std::uint64_t identifier,
                                         const KELayerHierarchyModelRef& node) const {
    if (identifier_ == identifier) {
        return node;
    }
    const auto replaceIn = [&](const SharedList& list) -> SharedList {
        if (!list) {
            return nullptr;
        }
        KELayerHierarchyList replaced;
        replaced.reserve(list->size());
        for (const KELayerHierarchyModelRef& layer : *list) {
            replaced.push_back(layer->identifier_ == identifier ? node
                                                                : layer->replaceIdentifier(identifier, node));
        }
        return std::make_shared<const KELayerHierarchyList>(std::move(replaced));
    };
    return make(identifier_, replaceIn(sublayers_), replaceIn(maskedLayers_));
}

KELayerHierarchyModelRef
KELayerHierarchyModel::hierarchyWithUpdatedHierarchy(const KELayerHierarchyModelRef& node) const {
    if (!node) {
        return shared_from_this();
    }
    return replaceIdentifier(node->identifier_, node);
}

KELayerHierarchyModelRef KELayerHierarchyModel::rootHierarchyWithGroupsUngrouped(
    const std::unordered_set<std::uint64_t>& groups) const {
    if (!KEAssert(!groups.contains(identifier_),
                  "You must have called this with a layer hierarchy that is not the root, since the one you "
                  "passed in is a group you want to remove!")) {
        return shared_from_this();
    }
    std::function<KELayerHierarchyList(const KELayerHierarchyList&)> ungroup =
        [&](const KELayerHierarchyList& list) {
            KELayerHierarchyList result;
            for (const KELayerHierarchyModelRef& layer : list) {
                if (groups.contains(layer->identifier_)) {
                    // The group's place goes to what it masked (bottom-most) and then its children, so that
                    // no layer leaves the tree with it.
                    for (auto& masked : ungroup(layer->maskedLayers())) {
                        result.push_back(std::move(masked));
                    }
                    for (auto& child : ungroup(layer->sublayers())) {
                        result.push_back(std::move(child));
                    }
                } else {
                    result.push_back(modelWithIdentifier(layer->identifier_, ungroup(layer->sublayers()),
                                                         ungroup(layer->maskedLayers())));
                }
            }
            return result;
        };
    return modelWithIdentifier(identifier_, ungroup(sublayers()), ungroup(maskedLayers()));
}

KELayerHierarchyModelRef KELayerHierarchyModel::modelByApplyingIdentifierMap(
    const std::function<std::uint64_t(std::uint64_t)>& map) const {
    const auto mapList = [&map](const SharedList& list) -> SharedList {
        if (!list) {
            return nullptr;
        }
        KELayerHierarchyList mapped;
        mapped.reserve(list->size());
        for (const KELayerHierarchyModelRef& layer : *list) {
            mapped.push_back(layer->modelByApplyingIdentifierMap(map));
        }
        return std::make_shared<const KELayerHierarchyList>(std::move(mapped));
    };
    return make(identifier_ == 0 ? 0 : map(identifier_), mapList(sublayers_), mapList(maskedLayers_));
}
