#include "PatchLibrary/KEPatchLibrary.h"

#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace kelibrarytest;

std::vector<std::string> namesOf(const std::vector<KEPatchLibraryInfoRef>& infos) {
    std::vector<std::string> names;
    for (const KEPatchLibraryInfoRef& info : infos) {
        names.push_back(info->name());
    }
    return names;
}

class KEPatchLibrarySearch : public testing::Test {
  protected:
    void add(LibraryFields fields, const KEPatchLibrarySourceRef& source = localSource(),
             const KESystemInfoModelRef& system = nullptr) {
        if (fields.identifier == 0) {
            fields.identifier = ++nextIdentifier_;
        }
        if (fields.prototype.empty()) {
            fields.prototype = "local." + fields.name;
        }
        library_.registerLibraryPatch(libraryPatch(fields), system, nullptr, source);
    }
    std::vector<std::string> search(std::string_view text, KEPatchType type = KEPatchType::Patch,
                                    std::string_view platform = "") const {
        return namesOf(library_.patchInfosForSearch(text, type, platform));
    }

    KEPatchLibrary library_;
    std::uint64_t nextIdentifier_ = 1000;
};

TEST_F(KEPatchLibrarySearch, HotkeyRanksFirstThenNamePrefix) {
    add({.name = "Add"});
    add({.name = "Hotkeyed", .hotkeys = {"a"}});
    EXPECT_EQ(search("a"), (std::vector<std::string>{"Hotkeyed", "Add"}));
}

TEST_F(KEPatchLibrarySearch, ScoresFollowTheRuleAndTheTagWeight) {
    add({.name = "Counter", .tags = {"unimportant"}}); // 100 x 0.1 = 10
    add({.name = "Switch", .aliases = {"cond"}});      // alias prefix: 90
    add({.name = "Color"});                            // name prefix: 100
    add({.name = "Decoder"});                          // name contains: 80
    add({.name = "Mixer", .aliases = {"Disco"}});      // alias contains: 70
    add({.name = "Gate", .portNames = {"Cost"}});      // port name: 1
    add({.name = "Unrelated"});
    EXPECT_EQ(search("co"),
              (std::vector<std::string>{"Color", "Switch", "Decoder", "Mixer", "Counter", "Gate"}));
}

TEST_F(KEPatchLibrarySearch, WeightsMultiplyAndEqualScoresGoByName) {
    add({.name = "beta", .tags = {"important", "unimportant"}}); // 100
    add({.name = "Alpha pulse", .aliases = {"Beta pulse"}});     // alias prefix 90
    add({.name = "Bert", .tags = {"important", "important"}});   // 10000
    add({.name = "BEAM"});                                       // 100
    EXPECT_EQ(search("be"), (std::vector<std::string>{"Bert", "BEAM", "beta", "Alpha pulse"}));
}

TEST_F(KEPatchLibrarySearch, NameMatchesAreCaseAndWidthInsensitive) {
    add({.name = "\uff23\uff4f\uff55\uff4e\uff54"}); // full-width "Count": contains, not a prefix
    add({.name = "COUNTDOWN"});
    add({.name = "\u00c9tat"});
    EXPECT_EQ(search("cou"), (std::vector<std::string>{"COUNTDOWN", "\uff23\uff4f\uff55\uff4e\uff54"}));
    EXPECT_EQ(search("\u00e9t"), std::vector<std::string>{"\u00c9tat"});
}

TEST_F(KEPatchLibrarySearch, VariantsCollapseToThePreferredOne) {
    add({.identifier = 1, .prototype = "builtin.add", .name = "Add", .variant = KEValueType::Float});
    add({.identifier = 2, .prototype = "builtin.add", .name = "Add", .variant = KEValueType::Vec2});
    const auto preferred = [&](std::optional<KEValueType> type) {
        const std::vector<KEPatchLibraryInfoRef> found =
            type ? library_.patchInfosForSearch("add", KEPatchType::Patch, *type, 0, "")
                 : library_.patchInfosForSearch("add", KEPatchType::Patch, "");
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? 0 : found.front()->identifier();
    };
    EXPECT_EQ(preferred(KEValueType::Vec2), 2u);
    EXPECT_EQ(preferred(std::nullopt), 1u);
    EXPECT_EQ(preferred(KEValueType::Integer), 1u);
}

TEST_F(KEPatchLibrarySearch, EmptySearchListsByNameWithoutHiddenPatches) {
    add({.name = "zeta"});
    add({.name = "Alpha"});
    add({.name = "secret", .tags = {"hidden"}});
    add({.name = "Beta"});
    add({.name = "layer", .type = KEPatchType::Layer});
    EXPECT_EQ(search(""), (std::vector<std::string>{"Alpha", "Beta", "zeta"}));
}

TEST_F(KEPatchLibrarySearch, PatchesWithoutPrototypeFollowAllOthers) {
    add({.identifier = 1, .prototype = "local.x", .name = "Bx"});
    library_.registerLibraryPatch(libraryPatch({.identifier = 2, .prototype = "", .name = "Ax"}), nullptr,
                                  nullptr, localSource());
    library_.registerLibraryPatch(libraryPatch({.identifier = 3, .prototype = "", .name = "Ax2"}), nullptr,
                                  nullptr, localSource());
    EXPECT_EQ(search("x"), (std::vector<std::string>{"Bx", "Ax", "Ax2"}));
}

TEST_F(KEPatchLibrarySearch, PlatformsFilterUnlessHiddenPatchesAreShown) {
    add({.name = "Phone only", .platform = "ios"});
    add({.name = "Phone any"});
    add({.name = "Phone android", .tags = {"hidden"}, .platform = "android"});
    EXPECT_EQ(search("phone", KEPatchType::Patch, "android"), std::vector<std::string>{"Phone any"});
    EXPECT_EQ(search("phone", KEPatchType::Patch, ""), (std::vector<std::string>{"Phone any", "Phone only"}));
    const std::vector<KEPatchLibraryInfoRef> all = library_.patchInfosForSearch(
        "phone", KEPatchLibrary::SearchOptions{.platform = "web", .showHidden = true});
    EXPECT_EQ(namesOf(all), (std::vector<std::string>{"Phone android", "Phone any", "Phone only"}));
}

TEST_F(KEPatchLibrarySearch, PortNamesMatchInThePickerButNotInLayerGroups) {
    add({.name = "Box", .type = KEPatchType::Layer, .portNames = {"Opacity"}});
    add({.name = "Fade", .portNames = {"Opacity"}});
    EXPECT_EQ(search("opac"), std::vector<std::string>{"Fade"});
    EXPECT_EQ(search("opac", KEPatchType::Layer), std::vector<std::string>{"Box"});
    EXPECT_TRUE(library_.layerPatchGroupsForSearch("opac", "", false).empty());
}

TEST_F(KEPatchLibrarySearch, HotkeysMatchOneCharacterExactly) {
    add({.identifier = 1, .prototype = "builtin.add", .name = "Add", .hotkeys = {"a"}});
    add({.identifier = 2,
         .prototype = "builtin.add",
         .name = "Add",
         .hotkeys = {"a"},
         .variant = KEValueType::Vec2});
    add({.identifier = 3, .prototype = "builtin.and", .name = "And", .hotkeys = {"\u00e5"}});
    EXPECT_EQ(library_.patchForHotkey("a", nullptr)->patch()->identifier(), 1u);
    const KEPortModelRef vectorPort = makePort({.identifier = 9, .type = KEValueType::Vec2});
    EXPECT_EQ(library_.patchForHotkey("a", vectorPort.get())->patch()->identifier(), 2u);
    EXPECT_EQ(library_.patchForHotkey("\u00e5", nullptr)->patch()->identifier(), 3u);
    EXPECT_EQ(library_.patchForHotkey("A", nullptr), nullptr);
    EXPECT_EQ(library_.patchForHotkey("aa", nullptr), nullptr);
    EXPECT_EQ(library_.patchForHotkey("", nullptr), nullptr);
}

TEST_F(KEPatchLibrarySearch, LayerGroupsBySystemSourceAndTag) {
    const KESystemInfoModelRef buttons = KESystemInfoModel::newWithName("Buttons", std::nullopt, std::nullopt,
                                                                        std::nullopt, "com.b", std::nullopt);
    const KEPatchLibrarySourceRef ios =
        KEPatchLibrarySource::sourceWithName("iOS", std::nullopt, KEPatchLibrarySourceType::Builtin);
    add({.name = "Plain layer", .type = KEPatchType::Layer});
    add({.name = "Button layer", .type = KEPatchType::Layer}, localSource(), buttons);
    add({.name = "Switch layer", .type = KEPatchType::Layer}, ios);
    add({.name = "Oval layer", .type = KEPatchType::Layer, .tags = {"other", "shapeLayer"}});
    add({.name = "Video layer", .type = KEPatchType::Layer, .tags = {"mediaLayer"}});
    add({.name = "Text layer", .type = KEPatchType::Layer}, builtinSource());
    add({.name = "Hidden layer", .type = KEPatchType::Layer, .tags = {"hidden"}});

    const auto groups = library_.layerPatchGroupsForSearch("layer", "", false);
    std::vector<std::string> names;
    for (const KEPatchLibraryLayerSearchResultGroup& group : groups) {
        names.push_back(group.name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "Buttons", "Lattix", "Media", "Shapes", "iOS"}));
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(namesOf(groups[0].layers()), std::vector<std::string>{"Plain layer"});
    EXPECT_EQ(namesOf(groups[2].layers()), std::vector<std::string>{"Text layer"});

    const auto withHidden = library_.layerPatchGroupsForSearch("layer", "", true);
    EXPECT_EQ(namesOf(withHidden[0].layers()), (std::vector<std::string>{"Hidden layer", "Plain layer"}));
    EXPECT_TRUE(groups[1].isEqualToSearchResultGroup(withHidden[1]));
}

} // namespace
