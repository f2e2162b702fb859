#include "PatchLibrary/KEPatchLibrary.h"

#include "PatchLibrary/tests/KEPatchLibraryTestSupport.h"

#include "Outcome/KELog.h"
#include "Preferences/preferences.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace kelibrarytest;
using kelvo::preferences::KEPreferences;

std::vector<std::string> namesOf(const KEPatchLibrary& library) {
    std::vector<std::string> names;
    for (const KEPatchAndValuesModelRef& patch : library.libraryPatches()) {
        names.push_back(patch->patch()->name());
    }
    return names;
}

std::vector<std::string> infoNamesOf(const KEPatchLibrary& library) {
    std::vector<std::string> names;
    for (const KEPatchLibraryInfoRef& info : library.libraryPatchInfos()) {
        names.push_back(info->name());
    }
    return names;
}

void registerPatch(KEPatchLibrary& library, const LibraryFields& fields,
                   const KEPatchLibrarySourceRef& source = localSource(),
                   const KEPatchDescriptions* descriptions = nullptr,
                   const KESystemInfoModelRef& system = nullptr) {
    library.registerLibraryPatch(libraryPatch(fields), system, descriptions, source);
}

TEST(KEPatchLibrary, BuiltinsStandFirstNewestFirstAndAGroupPostsOnce) {
    KEPatchLibrary library;
    NotificationCounter notifications(library);
    library.startRegisterLibraryPatchGroup();
    registerPatch(library, {.identifier = 1, .prototype = "builtin.b1", .name = "b1"}, builtinSource());
    registerPatch(library, {.identifier = 2, .prototype = "builtin.b2", .name = "b2"}, builtinSource());
    registerPatch(library, {.identifier = 3, .prototype = "builtin.b3", .name = "b3"}, builtinSource());
    registerPatch(library, {.identifier = 4, .prototype = "local.l1", .name = "l1"}, localSource());
    EXPECT_EQ(notifications.count(), 0);
    library.endRegisterLibraryPatchGroup();

    const std::vector<std::string> expected = {"b3", "b2", "b1", "l1"};
    EXPECT_EQ(namesOf(library), expected);
    EXPECT_EQ(infoNamesOf(library), expected);
    EXPECT_EQ(notifications.count(), 1);
}

TEST(KEPatchLibrary, NestedGroupsPostWhenTheOuterEndsAndLoneRegistrationsPostAtOnce) {
    KEPatchLibrary library;
    NotificationCounter notifications(library);
    library.startRegisterLibraryPatchGroup();
    library.startRegisterLibraryPatchGroup();
    registerPatch(library, {.identifier = 1, .prototype = "local.a", .name = "a"});
    library.endRegisterLibraryPatchGroup();
    EXPECT_EQ(notifications.count(), 0);
    library.endRegisterLibraryPatchGroup();
    EXPECT_EQ(notifications.count(), 1);

    registerPatch(library, {.identifier = 2, .prototype = "local.b", .name = "b"});
    EXPECT_EQ(notifications.count(), 2);
}

TEST(KEPatchLibrary, EndingAGroupThatWasNotStartedIsLoggedAndPostsNothing) {
    KEPatchLibrary library;
    NotificationCounter notifications(library);
    KELogCapture log;
    library.endRegisterLibraryPatchGroup();
    EXPECT_EQ(log.count("Trying to end registerLibraryPatchGroup without starting."), 1u);
    EXPECT_EQ(notifications.count(), 0);
}

TEST(KEPatchLibrary, ImageAndVideoLayersBringTheirCopies) {
    struct Case {
        const char* prototype;
        std::vector<std::pair<std::string, std::string>> expected; // name, prototype in registry order
    };
    const Case cases[] = {
        {"builtin.layer.image",
         {{"Image", "builtin.layer.image"},
          {"Live Image", "fake_builtin.layer.liveImage"},
          {"Image Layer", "fake_builtin.layer.emptyImage"}}},
        {"builtin.layer.video",
         {{"Image", "builtin.layer.video"}, {"Video Layer", "fake_builtin.layer.emptyVideo"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prototype);
        KEPatchLibrary library;
        const KEValuesMap values = {{101, KEValue::valueWithFloat(2.5)}};
        const KEPatchAndValuesModelRef layer =
            libraryPatch(
                {.identifier = 7, .prototype = c.prototype, .name = "Image", .type = KEPatchType::Layer})
                ->modelByAddingValues(values);
        library.registerLibraryPatch(layer, nullptr, nullptr, localSource());

        ASSERT_EQ(library.libraryPatches().size(), c.expected.size());
        std::set<std::uint64_t> identifiers;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const KEPatchModel& patch = *library.libraryPatches()[i]->patch();
            EXPECT_EQ(patch.name(), c.expected[i].first);
            EXPECT_EQ(patch.prototype(), c.expected[i].second);
            EXPECT_EQ(library.libraryPatchInfos()[i]->prototype(), c.expected[i].second);
            identifiers.insert(patch.identifier());
            // The copies keep the value map as it was, keyed by the registered patch's ports.
            EXPECT_EQ(library.libraryPatches()[i]->values().size(), 1u);
            EXPECT_EQ(library.libraryPatches()[i]->values().count(101), 1u);
        }
        EXPECT_EQ(identifiers.size(), c.expected.size());
    }
}

TEST(KEPatchLibrary, DescriptionsAreFoundUnderThePrototypeOrItsPrefixedForms) {
    const auto entry = [](const char* text) {
        return Unstructured(Unstructured::Map{{"desc", Unstructured(text)}});
    };
    const KEPatchDescriptions descriptions = {
        {"local.own", entry("Own text")},
        {"builtin.local.own", entry("Prefixed text")},
        {"builtin.local.prefixed", entry("Builtin prefix")},
        {"lattix.local.lattix", entry("Lattix prefix")},
        {"ov.local.ov", entry("Ov prefix")},
        {"local.short", entry("x")},
        {"local.two", entry("ab")},
    };
    struct Case {
        const char* prototype;
        const char* about;
    };
    const Case cases[] = {
        {"local.own", "Own text"},         {"local.prefixed", "Builtin prefix"},
        {"local.lattix", "Lattix prefix"}, {"local.ov", "Ov prefix"},
        {"local.short", "its own about"},  {"local.two", "ab"},
        {"local.none", "its own about"},
    };
    KEPatchLibrary library;
    std::uint64_t identifier = 0;
    for (const Case& c : cases) {
        registerPatch(library,
                      {.identifier = ++identifier,
                       .prototype = c.prototype,
                       .name = c.prototype,
                       .about = "its own about"},
                      localSource(), &descriptions);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prototype);
        const KEPatchLibraryInfoRef info = library.patchInfoForPrototype(c.prototype);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->about(), c.about);
    }
}

TEST(KEPatchLibrary, StoresPatchesWithoutLibraryInfoButKeepsItInTheInfo) {
    KEPatchLibrary library;
    registerPatch(library, {.identifier = 3,
                            .prototype = "local.x",
                            .name = "X",
                            .aliases = {"Ex"},
                            .hotkeys = {"x"},
                            .tags = {"important"},
                            .platform = "ios",
                            .portNames = {"Alpha", "", "Beta"}});
    const KEPatchModel& stored = *library.libraryPatches().front()->patch();
    ASSERT_NE(stored.editorData(), nullptr);
    EXPECT_EQ(stored.editorData()->libraryInfo(), nullptr);
    const KEPatchLibraryInfo& info = *library.libraryPatchInfos().front();
    EXPECT_EQ(info.identifier(), 3u);
    EXPECT_EQ(info.aliases(), std::vector<std::string>{"Ex"});
    EXPECT_EQ(info.hotkeys(), std::vector<std::string>{"x"});
    EXPECT_EQ(info.tags(), std::vector<std::string>{"important"});
    EXPECT_EQ(info.platform(), "ios");
    EXPECT_EQ(info.portNames(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(info.source(), localSource());
}

TEST(KEPatchLibrary, InvalidPatchesAreSkippedAndRepairablePatchesRepaired) {
    KEPatchLibrary library;
    NotificationCounter notifications(library);
    KELogCapture log;
    // Two subpatches with one identifier cannot be repaired.
    const KEPatchList twins = {makePatch({.identifier = 50, .prototype = "builtin.a"}),
                               makePatch({.identifier = 50, .prototype = "builtin.a"})};
    registerPatch(library,
                  {.identifier = 1, .prototype = "local.broken", .name = "Broken", .subpatches = twins});
    EXPECT_TRUE(library.libraryPatches().empty());
    EXPECT_EQ(notifications.count(), 0);
    EXPECT_EQ(log.count("Library patch local.broken is invalid; skipping."), 1u);

    // A repeated identifier of an unconnected port is given a new one.
    const KEPatchList repeatedPort = {makePatch({.identifier = 60,
                                                 .inputs = {makePort({.identifier = 61})},
                                                 .outputs = {makePort({.identifier = 61})}})};
    registerPatch(
        library,
        {.identifier = 2, .prototype = "local.fixable", .name = "Fixable", .subpatches = repeatedPort});
    EXPECT_EQ(library.libraryPatches().size(), 1u);
    EXPECT_EQ(log.count("Library patch local.fixable is invalid but could be fixed."), 1u);
}

TEST(KEPatchLibrary, VariantChoiceHasNoFallbackToAnotherType) {
    KEPatchLibrary library;
    registerPatch(
        library, {.identifier = 1, .prototype = "builtin.add", .name = "Add", .variant = KEValueType::Float});
    registerPatch(library,
                  {.identifier = 2, .prototype = "builtin.add", .name = "Add", .variant = KEValueType::Vec2});
    registerPatch(library, {.identifier = 3,
                            .prototype = "builtin.add",
                            .name = "Add",
                            .variant = KEValueType::Vec2,
                            .subtype = KEFloatSubtype::Size});

    EXPECT_EQ(library.variantPatchForPrototype("builtin.add", KEValueType::Vec2, KEFloatSubtype::Size)
                  ->patch()
                  ->identifier(),
              3u);
    EXPECT_EQ(library.variantPatchForPrototype("builtin.add", KEValueType::Vec2, KEFloatSubtype::Color)
                  ->patch()
                  ->identifier(),
              2u);
    EXPECT_EQ(library.variantPatchForPrototype("builtin.add", KEValueType::Vec3, 0), nullptr);
    EXPECT_EQ(library.variantPatchForPrototype("builtin.other", KEValueType::Float, 0), nullptr);
    EXPECT_EQ(library.prototypesWithKey("builtin.add").size(), 3u);
    EXPECT_EQ(library.defaultPrototypeWithKey("builtin.add")->patch()->identifier(), 1u);
    EXPECT_EQ(library.variantsByPrototype().at("builtin.add").size(), 3u);
    EXPECT_EQ(library.patchForIdentifier(2)->patch()->identifier(), 2u);
    EXPECT_EQ(library.patchForIdentifier(99), nullptr);
}

TEST(KEPatchLibrary, VectorPackPatchPrefersTheSubtypeOfItsFirstOutput) {
    KEPatchLibrary library;
    registerPatch(library, {.identifier = 1,
                            .prototype = "builtin.point",
                            .name = "Pack",
                            .variant = KEValueType::Vec2,
                            .subtype = KEFloatSubtype::Position});
    registerPatch(library, {.identifier = 2,
                            .prototype = "builtin.point",
                            .name = "Pack",
                            .variant = KEValueType::Vec2,
                            .subtype = KEFloatSubtype::Size});
    registerPatch(
        library,
        {.identifier = 3, .prototype = "builtin.vec4", .name = "Pack", .variant = KEValueType::Vec4});

    EXPECT_EQ(library.vectorPatchForValueType(KEValueType::Vec2, KEFloatSubtype::Size)->patch()->identifier(),
              2u);
    EXPECT_EQ(
        library.vectorPatchForValueType(KEValueType::Vec2, KEFloatSubtype::Anchor)->patch()->identifier(),
        1u);
    EXPECT_EQ(library.vectorPatchForValueType(KEValueType::Vec4, 0)->patch()->identifier(), 3u);
    EXPECT_EQ(library.vectorPatchForValueType(KEValueType::Vec3, 0), nullptr);
    EXPECT_EQ(library.vectorPatchForValueType(KEValueType::Float, 0), nullptr);
}

TEST(KEPatchLibrary, ShortcutText) {
    struct Case {
        std::vector<std::string> hotkeys;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{"L"}, "\u21e7L"}, {{"l"}, "L"}, {{"+", "a"}, "+"}, {{}, std::nullopt}, {{"b", "C"}, "B"},
    };
    for (const Case& c : cases) {
        KEPatchLibraryInfo::Fields fields;
        fields.hotkeys = c.hotkeys;
        EXPECT_EQ(KEPatchLibraryInfo::infoWithFields(fields)->shortcutString(), c.expected);
    }
}

TEST(KEPatchLibrary, EnteringAPatchDependsOnItsSourceAndThePreference) {
    TemporaryFolder folder;
    KEPreferences::useStoreFile((folder.path() / "prefs.ini").string());
    KEPatchLibrary library;
    const KEPatchList inside = {makePatch({.identifier = 90, .prototype = "builtin.a"})};
    registerPatch(library, {.identifier = 1, .prototype = "builtin.group", .name = "G", .subpatches = inside},
                  builtinSource());
    registerPatch(library, {.identifier = 2, .prototype = "local.group", .name = "L", .subpatches = inside},
                  localSource());
    const auto placed = [&](const std::string& prototype, bool withSubpatches) {
        return makePatch(
            {.identifier = 5, .prototype = prototype, .subpatches = withSubpatches ? inside : KEPatchList{}});
    };
    EXPECT_FALSE(library.canEnterOrEditPatch(*placed("local.group", false)));
    EXPECT_FALSE(library.canEnterOrEditPatch(*placed("builtin.group", true)));
    EXPECT_TRUE(library.canEnterOrEditPatch(*placed("local.group", true)));
    EXPECT_TRUE(library.canEnterOrEditPatch(*placed("unknown.group", true)));
    KEPreferences::setAllowExpandingBuiltinPatches(true);
    EXPECT_TRUE(library.canEnterOrEditPatch(*placed("builtin.group", true)));
    KEPreferences::setAllowExpandingBuiltinPatches(false);
}

TEST(KEPatchLibrary, LookupsAreCachedUntilTheNextRegistration) {
    KEPatchLibrary library;
    const KESystemInfoModelRef buttons = KESystemInfoModel::newWithName(
        "Buttons", std::nullopt, std::nullopt, std::nullopt, "com.buttons", std::nullopt);
    registerPatch(library, {.identifier = 1, .prototype = "com.buttons.Primary", .name = "Primary"},
                  localSource(), nullptr, buttons);
    const KEPatchPrototypeNameLookupRef names = library.prototypeNameLookup();
    const KESystemLookupRef systems = library.systemLookup();
    EXPECT_EQ(library.prototypeNameLookup(), names);
    EXPECT_EQ(library.systemLookup(), systems);
    EXPECT_EQ(systems->componentCategoryForPrototype("com.buttons.Primary"), "Buttons");
    EXPECT_EQ(systems->componentCategoryForPrototype("builtin.math.add"), std::nullopt);
    EXPECT_EQ(library.systemInfoByPatchPrototype().at("com.buttons.Primary"), buttons);

    registerPatch(library, {.identifier = 2, .prototype = "local.other", .name = "Other"});
    EXPECT_NE(library.prototypeNameLookup(), names);
    EXPECT_NE(library.systemLookup(), systems);
    EXPECT_EQ(library.prototypeNameLookup()->nameForPatch(*makePatch({.prototype = "local.other"})), "Other");
}

TEST(KEPatchLibrary, AllPrototypesOfATypeKeepLibraryOrder) {
    KEPatchLibrary library;
    registerPatch(library,
                  {.identifier = 1, .prototype = "local.a", .name = "A", .type = KEPatchType::Layer});
    registerPatch(library, {.identifier = 2, .prototype = "local.b", .name = "B"});
    registerPatch(library,
                  {.identifier = 3, .prototype = "local.c", .name = "C", .type = KEPatchType::Layer});
    const std::vector<KEPatchAndValuesModelRef> layers = library.allPrototypesOfType(KEPatchType::Layer);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0]->patch()->identifier(), 1u);
    EXPECT_EQ(layers[1]->patch()->identifier(), 3u);
}

} // namespace
