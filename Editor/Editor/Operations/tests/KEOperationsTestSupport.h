// Test support for the editing operations: a patch library over a list of entries, library patches built
// from short descriptions, and lookups of what an edit added.

#pragma once

#include "Operations/KEInsertionModel.h"
#include "Operations/KEPatchLibraryQueries.h"

#include "Model/KEEditorFocus.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace keoperationstest {

using namespace kemodeltest;

// The library lookups over a list of entries in library order.
class FakePatchLibrary final : public KEPatchLibraryQueries {
  public:
    explicit FakePatchLibrary(KEPatchLibraryEntries entries = {}) : entries_(std::move(entries)) {}

    void add(KEPatchModelRef patch, KEValuesMap values = {}, KEResourceList resources = nullptr) {
        entries_.push_back(
            KEPatchAndValuesModel::modelWithPatch(std::move(patch), std::move(values), std::move(resources)));
    }

    KEPatchLibraryEntries prototypesWithKey(std::string_view key) const override {
        KEPatchLibraryEntries found;
        std::copy_if(
            entries_.begin(), entries_.end(), std::back_inserter(found),
            [key](const KEPatchAndValuesModelRef& entry) { return entry->patch()->prototype() == key; });
        return found;
    }
    KEPatchAndValuesModelRef defaultPrototypeWithKey(std::string_view key) const override {
        const KEPatchLibraryEntries found = prototypesWithKey(key);
        return found.empty() ? nullptr : found.front();
    }
    KEPatchAndValuesModelRef variantPatchForPrototype(std::string_view prototype, KEValueType type,
                                                      KEValueSubtype preferredSubtype) const override {
        KEPatchAndValuesModelRef first;
        for (const KEPatchAndValuesModelRef& entry : prototypesWithKey(prototype)) {
            if (entry->patch()->typeVariant() != type) {
                continue;
            }
            if (entry->patch()->subtypeVariant() == preferredSubtype) {
                return entry;
            }
            first = first ? first : entry;
        }
        return first;
    }
    KEPatchAndValuesModelRef vectorPatchForValueType(KEValueType type,
                                                     KEValueSubtype subtype) const override {
        const std::string_view key = type == KEValueType::Vec4   ? "builtin.vec4"
                                     : type == KEValueType::Vec3 ? "builtin.point3D"
                                     : type == KEValueType::Vec2 ? "builtin.point"
                                                                 : "";
        const KEPatchLibraryEntries found = key.empty() ? KEPatchLibraryEntries{} : prototypesWithKey(key);
        for (const KEPatchAndValuesModelRef& entry : found) {
            if (!entry->patch()->outputs().empty() && entry->patch()->outputs().front()->hint() == subtype) {
                return entry;
            }
        }
        return found.empty() ? nullptr : found.front();
    }
    KEPatchLibraryVariants variantsByPrototype() const override {
        KEPatchLibraryVariants variants;
        for (const KEPatchAndValuesModelRef& entry : entries_) {
            variants[entry->patch()->prototype()].push_back(entry);
        }
        return variants;
    }
    KEPatchPrototypeNameLookupRef prototypeNameLookup() const override {
        return KEPatchPrototypeNameLookup::lookupWithPrototypes(entries_);
    }

  private:
    KEPatchLibraryEntries entries_;
};

// A port of the given tag, typed Float unless said otherwise.
inline KEPortModelRef tagged(std::uint64_t identifier, std::uint64_t tag,
                             KEValueType type = KEValueType::Float, std::string name = {},
                             KEValueSubtype subtype = 0) {
    return makePort(
        {.identifier = identifier, .type = type, .subtype = subtype, .tag = tag, .name = std::move(name)});
}

// A current patch to edit: the root of the given subpatches and connections, with editor data.
inline KEPatchModelRef currentPatch(KEPatchList subpatches, KEConnectionList connections = {},
                                    KEPatchEditorDataRef editorData = nullptr) {
    return makePatch({.identifier = 1,
                      .name = "root",
                      .subpatches = std::move(subpatches),
                      .connections = std::move(connections),
                      .editorData = editorData ? std::move(editorData) : editorDataWith(0)});
}

inline KEInsertionModelRef startingModel(KEPatchModelRef patch,
                                         KEEditorFocusRef focus = KEEditorFocus::graph()) {
    return KEInsertionModel::modelWithPatch(std::move(patch), {}, std::move(focus), std::nullopt, nullptr);
}

// The direct subpatches of the model's patch that the earlier patch does not have, in order.
inline KEPatchList addedSubpatches(const KEInsertionModel& model, const KEPatchModel& before) {
    KEPatchList added;
    for (const KEPatchModelRef& subpatch : model.patch()->subpatches()) {
        if (!before.findPatchWithIdentifier(subpatch->identifier())) {
            added.push_back(subpatch);
        }
    }
    return added;
}

inline KEPatchModelRef subpatchWithPrototype(const KEPatchModel& patch, std::string_view prototype) {
    for (const KEPatchModelRef& subpatch : patch.subpatches()) {
        if (subpatch->prototype() == prototype) {
            return subpatch;
        }
    }
    return nullptr;
}

// The value of an Unstructured layer reference to `layer`.
inline KEValueRef layerReferenceTo(std::uint64_t layer) {
    return KEValue::valueWithUnstructured(
        kelvo::engine::Unstructured(static_cast<unsigned long long>(layer)));
}

// `patch` with its identifiers and those of everything in it mapped onto `copy`'s, in the same walk: what
// `copy` must equal when it is `patch` copied with fresh identifiers.
inline KEPatchModelRef reidentified(const KEPatchModel& patch, const KEPatchModel& copy) {
    KEIdentifierList from;
    KEIdentifierList to;
    patch.collectIdentifiersRecursively(from);
    copy.collectIdentifiersRecursively(to);
    EXPECT_EQ(from.size(), to.size());
    std::map<std::uint64_t, std::uint64_t> map;
    for (std::size_t index = 0; index < from.size() && index < to.size(); ++index) {
        EXPECT_NE(from[index], to[index]) << "a copy takes fresh identifiers";
        map[from[index]] = to[index];
    }
    return patch.copyByApplyingIdentifierMap([map](std::uint64_t identifier) {
        const auto found = map.find(identifier);
        return found == map.end() ? identifier : found->second;
    });
}

// Compares two insertion models whole, printing both patches when they differ.
inline void expectSameModel(const KEInsertionModelRef& actual, const KEInsertionModelRef& expected) {
    ASSERT_TRUE(actual);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(actual->isEqualToInsertionModel(*expected))
        << "actual:\n"
        << (actual->patch() ? actual->patch()->recursiveDescription() : "(no patch)") << "\nexpected:\n"
        << (expected->patch() ? expected->patch()->recursiveDescription() : "(no patch)")
        << "\nfocus: " << (actual->focus() ? actual->focus()->description() : "(none)") << " vs "
        << (expected->focus() ? expected->focus()->description() : "(none)")
        << "\nvalues: " << actual->values().size() << " vs " << expected->values().size();
}

} // namespace keoperationstest
