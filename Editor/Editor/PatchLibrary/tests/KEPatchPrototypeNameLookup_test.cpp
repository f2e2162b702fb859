// The display names the registry's lookup gives placed patches.

#include "PatchLibrary/KEPatchLibrary.h"

#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace kelibrarytest;

class KEPatchPrototypeNameLookupTest : public testing::Test {
  protected:
    void SetUp() override {
        library_.registerLibraryPatch(
            libraryPatch(
                {.identifier = 1, .prototype = "builtin.add", .name = "Add", .variant = KEValueType::Float}),
            nullptr, nullptr, builtinSource());
        library_.registerLibraryPatch(libraryPatch({.identifier = 2,
                                                    .prototype = "builtin.add",
                                                    .name = "Add Vectors",
                                                    .variant = KEValueType::Vec2}),
                                      nullptr, nullptr, builtinSource());
    }
    static KEPatchModelRef placed(std::string prototype, std::string name, KEValueType type,
                                  std::optional<std::string> unlinked = std::nullopt) {
        KEPatchEditorData::Fields fields;
        fields.unlinkedPrototype = std::move(unlinked);
        return makePatch({.identifier = 50,
                          .prototype = std::move(prototype),
                          .name = std::move(name),
                          .inputs = {makePort({.identifier = 51, .type = type})},
                          .outputs = {makePort({.identifier = 52, .type = type})},
                          .editorData = KEPatchEditorData::editorDataWithFields(fields)});
    }

    KEPatchLibrary library_;
};

TEST_F(KEPatchPrototypeNameLookupTest, NamesFollowTheVariant) {
    const KEPatchPrototypeNameLookupRef lookup = library_.prototypeNameLookup();
    EXPECT_EQ(lookup->nameForPatch(*placed("builtin.add", "", KEValueType::Vec2)), "Add Vectors");
    EXPECT_EQ(lookup->nameForPatch(*placed("builtin.add", "", KEValueType::Float)), "Add");
    const std::optional<std::string> other =
        lookup->nameForPatch(*placed("builtin.add", "", KEValueType::Vec3));
    EXPECT_TRUE(other == "Add" || other == "Add Vectors");
    EXPECT_EQ(lookup->nameForPatch(*placed("builtin.none", "", KEValueType::Float)), std::nullopt);
}

TEST_F(KEPatchPrototypeNameLookupTest, AnUnlinkedPatchKeepsItsFormerName) {
    EXPECT_EQ(
        library_.prototypeNameLookup()->nameForPatch(*placed("", "", KEValueType::Float, "builtin.add")),
        "Add");
}

TEST_F(KEPatchPrototypeNameLookupTest, CustomNames) {
    struct Case {
        const char* prototype;
        const char* name;
        bool custom;
    };
    const Case cases[] = {
        {"builtin.add", "Add", false}, {"builtin.add", "Sum", true}, {"builtin.none", "Thing", true},
        {"builtin.add", "", false},    {"builtin.none", "", false},
    };
    const KEPatchPrototypeNameLookupRef lookup = library_.prototypeNameLookup();
    for (const Case& c : cases) {
        EXPECT_EQ(lookup->patchHasCustomName(*placed(c.prototype, c.name, KEValueType::Float)), c.custom)
            << c.prototype << " " << c.name;
    }
}

} // namespace
