#include "PatchLibrary/KEPatchYAMLDescriptionLoader.h"

#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

namespace {

using namespace kelibrarytest;

const Unstructured& entryOf(const KEPatchDescriptions& descriptions, const std::string& key) {
    static const Unstructured missing;
    const auto found = descriptions.find(key);
    return found != descriptions.end() ? found->second : missing;
}

std::string descOf(const KEPatchDescriptions& descriptions, const std::string& key) {
    const Unstructured::Map* entry = entryOf(descriptions, key).mapPtr();
    if (entry == nullptr || !entry->contains("desc")) {
        return "(none)";
    }
    return entry->at("desc").asString();
}

TEST(KEPatchYAMLDescriptionLoader, GroupsMergeIntoOneMapAndScalarsStayText) {
    const KEPatchDescriptions descriptions = KEPatchYAMLDescriptionLoader::descriptionsFromText(R"(
Math:
  builtin.math.add:
    desc: Adds things.
    extra: [b, a, c]
  number:
    desc: 42
Logic:
  builtin.logic.and:
    desc: true
    nothing:
)",
                                                                                                "test");
    EXPECT_EQ(descriptions.size(), 3u);
    EXPECT_EQ(descOf(descriptions, "builtin.math.add"), "Adds things.");
    EXPECT_EQ(descOf(descriptions, "number"), "42");
    EXPECT_EQ(descOf(descriptions, "builtin.logic.and"), "true");
    const Unstructured::Map& add = *entryOf(descriptions, "builtin.math.add").mapPtr();
    ASSERT_NE(add.at("extra").arrayPtr(), nullptr);
    EXPECT_EQ(add.at("extra"),
              (Unstructured(Unstructured::Array{Unstructured("b"), Unstructured("a"), Unstructured("c")})));
    EXPECT_EQ(entryOf(descriptions, "builtin.logic.and").mapPtr()->at("nothing").type(),
              Unstructured::Type::UNDEFINED);
}

TEST(KEPatchYAMLDescriptionLoader, FaultyFilesGiveAnEmptyOrPartialMapAndALoggedLine) {
    struct Case {
        const char* name;
        const char* text;
        std::size_t entries;
        bool logged;
    };
    const Case cases[] = {
        {"empty", "", 0, false},
        {"only a comment", "# nothing here\n", 0, false},
        {"not YAML", "Math: [unclosed\n  desc: {", 0, true},
        {"a scalar root", "just text", 0, true},
        {"a sequence root", "- a\n- b\n", 0, true},
        {"a group that is a list", "Math:\n  - a\nLogic:\n  x:\n    desc: ok\n", 1, true},
        {"a key that is a mapping", "Math:\n  ? {a: b}\n  : {desc: no}\n", 0, true},
        {"tabs", "Math:\n\tx: y\n", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KELogCapture log;
        const KEPatchDescriptions descriptions =
            KEPatchYAMLDescriptionLoader::descriptionsFromText(c.text, "test");
        EXPECT_EQ(descriptions.size(), c.entries);
        EXPECT_EQ(!log.lines().empty(), c.logged);
    }
}

TEST(KEPatchYAMLDescriptionLoader, DeepNestingIsCutShort) {
    std::string deep = "G:\n  x:\n    desc: ";
    for (int i = 0; i < 200; ++i) {
        deep += "[";
    }
    for (int i = 0; i < 200; ++i) {
        deep += "]";
    }
    const KEPatchDescriptions descriptions = KEPatchYAMLDescriptionLoader::descriptionsFromText(deep, "test");
    EXPECT_EQ(descriptions.size(), 1u);
}

TEST(KEPatchYAMLDescriptionLoader, ReadsFilesAndReportsMissingOnes) {
    TemporaryFolder folder;
    const std::filesystem::path file = folder.write("patches.yaml", "G:\n  a:\n    desc: From a file\n");
    EXPECT_EQ(descOf(KEPatchYAMLDescriptionLoader::descriptionsFromFileURL(file), "a"), "From a file");

    KELogCapture log;
    EXPECT_TRUE(
        KEPatchYAMLDescriptionLoader::descriptionsFromFileURL(folder.path() / "missing.yaml").empty());
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(KEPatchYAMLDescriptionLoader, TheShippedFileReadsWithoutComplaint) {
    KELogCapture log;
    const KEPatchDescriptions descriptions = KEPatchYAMLDescriptionLoader::shippedDescriptions();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_GT(descriptions.size(), 100u);
    for (const auto& [key, entry] : descriptions) {
        const Unstructured::Map* map = entry.mapPtr();
        ASSERT_NE(map, nullptr) << key;
        ASSERT_TRUE(map->contains("desc")) << key;
        EXPECT_GE(map->at("desc").asString().size(), 2u) << key;
    }
}

} // namespace
