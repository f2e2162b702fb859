#include "Operations/KEPatchUpgrade.h"

#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KEPatchEditorData.h"
#include "Model/KEResourceInfo.h"

#include "Outcome/KELog.h"

#include "Model/KEIdentifier.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace keoperationstest;

KEPatchEditorDataRef countRange(std::int64_t inputMax, std::int64_t outputMax, KEPoint position = {}) {
    KEPatchEditorData::Fields fields;
    fields.position = position;
    fields.inputCountMax = inputMax;
    fields.outputCountMax = outputMax;
    return KEPatchEditorData::editorDataWithFields(fields);
}

struct CounterShape {
    std::string name = "Counter";
    std::string increaseName = "Increase";
    bool withReset = false;
    bool withUntagged = false;
    KEValueRef increaseDefault{};
    KEPortEditorDataRef increaseEditorData{};
    std::int64_t inputMax = 0;
    std::int64_t outputMax = 0;
    KEValueType type = KEValueType::Float;
};

// A counter patch numbered from `identifier`: input 1 (+1), optional reset 3 (+3), untagged (+5), output 2
// (+2).
KEPatchModelRef counter(std::uint64_t identifier, CounterShape shape = {}, KEPoint position = {}) {
    KEPortList inputs{makePort({.identifier = identifier + 1,
                                .type = shape.type,
                                .tag = 1,
                                .name = shape.increaseName,
                                .editorData = shape.increaseEditorData,
                                .defaultValue = shape.increaseDefault})};
    if (shape.withReset) {
        inputs.push_back(tagged(identifier + 3, 3, KEValueType::Bool, "Reset"));
    }
    if (shape.withUntagged) {
        inputs.push_back(tagged(identifier + 5, 0, KEValueType::Float, "Extra"));
    }
    return makePatch({.identifier = identifier,
                      .prototype = "builtin.counter",
                      .name = shape.name,
                      .inputs = inputs,
                      .outputs = {tagged(identifier + 2, 2, shape.type, "Count")},
                      .editorData = countRange(shape.inputMax, shape.outputMax, position)});
}

KEPatchLibraryVariants libraryOf(std::initializer_list<KEPatchModelRef> patches) {
    FakePatchLibrary library;
    for (const KEPatchModelRef& patch : patches) {
        library.add(patch);
    }
    return library.variantsByPrototype();
}

struct OutOfDateRow {
    const char* name;
    CounterShape library;
    bool upgraded;
};

TEST(KEPatchUpgrade, APatchIsOutOfDateWhenItsLibraryVersionDefinesOtherwise) {
    const OutOfDateRow rows[] = {
        {"the same", {}, false},
        {"another patch name", {.name = "Tally"}, false},
        {"an added untagged input", {.withUntagged = true}, false},
        {"another output count range", {.outputMax = 5}, false},
        {"an added tagged input", {.withReset = true}, true},
        {"another input count range", {.inputMax = 5}, true},
        {"a renamed input", {.increaseName = "Up"}, true},
        {"another default value", {.increaseDefault = KEValue::valueWithFloat(1)}, true},
        // A document keeps an input's default editor data as none.
        {"default editor data where the placed input has none",
         {.increaseEditorData = KEPortEditorData::defaultEditorData()},
         false},
        {"a hidden input", {.increaseEditorData = KEPortEditorData::hidePort()}, true},
    };
    const KEPatchModelRef placed = counter(10, {}, {3, 4});
    const KEPatchModelRef root = currentPatch({placed});
    for (const OutOfDateRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KEPatchUpgrade::needsUpgrade(*placed, counter(600, row.library)), row.upgraded);
        KEPatchList upgraded;
        const KEInsertionModelRef result = KEPatchUpgrade::upgradePatchesWithLibraryPrototypes(
            root, libraryOf({counter(600, row.library)}), &upgraded);
        ASSERT_TRUE(result);
        if (!row.upgraded) {
            EXPECT_EQ(result->patch(), root) << "the very same patch";
            EXPECT_TRUE(upgraded.empty());
            EXPECT_TRUE(result->focus()->isEqualToEditorFocus(*KEEditorFocus::graph()));
            EXPECT_TRUE(result->values().empty());
            EXPECT_TRUE(result->resources() && result->resources()->empty());
            continue;
        }
        EXPECT_EQ(upgraded, KEPatchList{placed});
        EXPECT_TRUE(result->focus()->isEqualToEditorFocus(*KEEditorFocus::graphPatches({10})));
        const KEPatchModelRef replaced = result->patch()->findPatchWithIdentifier(10);
        EXPECT_EQ(replaced->name(), "Counter") << "the placed patch keeps its name";
        EXPECT_EQ(replaced->editorData()->position(), (KEPoint{3, 4}));
        EXPECT_EQ(replaced->inputs().front()->identifier(), 11u) << "a matched port keeps its identifier";
        if (row.library.inputMax == 0) {
            // (A variable-count patch's inputs lose their names to the count change, as any count change
            // does.)
            EXPECT_FALSE(KEPatchUpgrade::needsUpgrade(*replaced, counter(600, row.library)));
        }
    }
}

TEST(KEPatchUpgrade, AnUpgradeIsOneWholeInsertionModel) {
    const KEPatchModelRef placed = counter(10, {}, {3, 4});
    const KEPatchModelRef root = currentPatch(
        {placed, makePatch({.identifier = 20, .inputs = {tagged(21, 1)}})}, {connect(12, 10, 21, 20)});
    // The library version holds an inside patch with a value and brings a resource.
    const KEPatchModelRef inside = makePatch({.identifier = 700, .inputs = {tagged(701, 1)}});
    const KEPatchModelRef libraryPatch = counter(600, {.withReset = true})->modelWithSubpatches({inside});
    const KEResourceInfoRef resource =
        KEResourceInfo::newWithOpaque(9, KEResourceType::Image, 0, {}, 1, 0, std::nullopt, std::nullopt, {});
    FakePatchLibrary library;
    library.add(
        libraryPatch, {{701, KEValue::valueWithFloat(8)}, {601, KEValue::valueWithFloat(9)}},
        std::make_shared<const std::vector<KEResourceInfoRef>>(std::vector<KEResourceInfoRef>{resource}));

    KELogCapture log;
    const KEInsertionModelRef result =
        KEPatchUpgrade::upgradePatchesWithLibraryPrototypes(root, library.variantsByPrototype(), nullptr);
    // One line for the run, none per patch.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Replacing 1 patches with their library versions"});
    const KEPatchModelRef replaced = result->patch()->findPatchWithIdentifier(10);
    ASSERT_EQ(replaced->inputs().size(), 2u);
    ASSERT_EQ(replaced->subpatches().size(), 1u);
    const KEPortModelRef& reset = replaced->inputs()[1];
    const std::uint64_t insideInput = replaced->subpatches().front()->inputs().front()->identifier();

    KEPatchEditorData::Fields fields;
    fields.position = {3, 4};
    const KEPatchModelRef expectedPatch = KEPatchModel::modelWithIdentifier(
        10, 0, "builtin.counter", KEPatchType::Patch, "Counter",
        {tagged(11, 1, KEValueType::Float, "Increase"),
         tagged(reset->identifier(), 3, KEValueType::Bool, "Reset")},
        {tagged(12, 2, KEValueType::Float, "Count")}, replaced->subpatches(), nullptr, {},
        KEPatchEditorData::editorDataWithFields(fields));
    expectSameModel(result,
                    KEInsertionModel::modelWithPatch(
                        currentPatch({expectedPatch, root->subpatches()[1]}, {connect(12, 10, 21, 20)}),
                        {{insideInput, KEValue::valueWithFloat(8)}}, KEEditorFocus::graphPatches({10}),
                        KEIdentifierList{},
                        std::make_shared<const std::vector<KEResourceInfoRef>>(
                            std::vector<KEResourceInfoRef>{resource})));
}

TEST(KEPatchUpgrade, GroupsAreWalkedButLibraryPatchesAreNot) {
    const KEPatchModelRef group = makePatch(
        {.identifier = 2, .name = "Menu", .subpatches = {counter(10)}, .editorData = editorDataWith(0)});
    // A library patch (it has a prototype) holding an out-of-date counter.
    const KEPatchModelRef component = makePatch({.identifier = 3,
                                                 .prototype = "lattix.menu",
                                                 .name = "Component",
                                                 .subpatches = {counter(30)},
                                                 .editorData = editorDataWith(0)});
    const KEPatchModelRef root = currentPatch({group, component});
    KELogCapture log;
    KEPatchList upgraded;
    const KEInsertionModelRef result = KEPatchUpgrade::upgradePatchesWithLibraryPrototypes(
        root, libraryOf({counter(600, {.withReset = true})}), &upgraded);
    EXPECT_EQ(upgraded, KEPatchList{group->subpatches().front()});
    EXPECT_EQ(result->patch()->findPatchRecursivelyWithIdentifier(10)->inputs().size(), 2u);
    EXPECT_EQ(result->patch()->subpatches()[1], component) << "the insides of a library patch stay";
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Replacing 1 patches with their library versions"});
}

TEST(KEPatchUpgrade, AForceFilterDecidesAlone) {
    const KEPatchModelRef upToDate = counter(10);
    const KEPatchModelRef outOfDate = counter(20, {.withReset = true, .inputMax = 3});
    const KEPatchModelRef root = currentPatch({upToDate, outOfDate});
    KEPatchList upgraded;
    const KEInsertionModelRef result = KEPatchUpgrade::forceUpgradePatchesWithLibraryPrototypes(
        root, libraryOf({counter(600)}), {10, 99}, &upgraded);
    EXPECT_EQ(upgraded, KEPatchList{upToDate});
    EXPECT_EQ(result->patch()->subpatches()[1], outOfDate);
    EXPECT_TRUE(result->focus()->isEqualToEditorFocus(*KEEditorFocus::graphPatches({10})));
}

TEST(KEPatchUpgrade, ChoosesTheLibraryVersionByPrototypeAndVariant) {
    // The type variant of a counter is the type of its last input.
    const KEPatchModelRef vecCounter = counter(600, {.type = KEValueType::Vec2});
    const KEPatchModelRef floatCounter = counter(700);
    struct Row {
        const char* name;
        KEPatchLibraryEntries candidates;
        KEPatchModelRef placed;
        KEPatchModelRef expected;
    };
    const auto entry = [](const KEPatchModelRef& patch) {
        return KEPatchAndValuesModel::modelWithPatch(patch, {});
    };
    const KEPatchAndValuesModelRef vecEntry = entry(vecCounter);
    const KEPatchAndValuesModelRef floatEntry = entry(floatCounter);
    const Row rows[] = {
        {"none", {}, counter(10), nullptr},
        {"a single one whatever its variant", {vecEntry}, counter(10), vecCounter},
        {"the matching variant among several", {vecEntry, floatEntry}, counter(10), floatCounter},
        {"no matching variant among several",
         {vecEntry, floatEntry},
         counter(10, {.type = KEValueType::Bool}),
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KEPatchAndValuesModelRef chosen =
            KEPatchUpgrade::bestLibraryCandidateForUpgrade(*row.placed, row.candidates);
        EXPECT_EQ(chosen ? chosen->patch() : nullptr, row.expected);
    }
    EXPECT_EQ(KEPatchUpgrade::prototypeForPatchUpgrade("builtin.image", true), "builtin.layer.image");
    EXPECT_EQ(KEPatchUpgrade::prototypeForPatchUpgrade("builtin.image", false), "builtin.image");
    EXPECT_EQ(KEPatchUpgrade::prototypeForPatchUpgrade("builtin.counter", true), "builtin.counter");
}

TEST(KEPatchUpgrade, AnImageLayerTakesTheImageLayersLibraryVersion) {
    const auto image = [](std::uint64_t identifier, std::string prototype, KEPatchType type, bool withScale) {
        KEPortList inputs{tagged(identifier + 1, 9, KEValueType::Image, "Image")};
        if (withScale) {
            inputs.push_back(tagged(identifier + 2, 13, KEValueType::Float, "Scale"));
        }
        return makePatch({.identifier = identifier,
                          .prototype = std::move(prototype),
                          .type = type,
                          .name = "Photo",
                          .inputs = inputs,
                          .editorData = editorDataWith(0)});
    };
    const KEPatchModelRef root = currentPatch({image(10, "builtin.image", KEPatchType::Layer, false)});
    const KEInsertionModelRef result = KEPatchUpgrade::upgradePatchesWithLibraryPrototypes(
        root,
        libraryOf({image(600, "builtin.image", KEPatchType::Patch, false),
                   image(700, "builtin.layer.image", KEPatchType::Layer, true)}),
        nullptr);
    const KEPatchModelRef upgraded = result->patch()->findPatchWithIdentifier(10);
    EXPECT_EQ(upgraded->prototype(), "builtin.layer.image");
    EXPECT_EQ(upgraded->inputs().size(), 2u);
}

TEST(KEPatchUpgrade, AnOldSplitterThatIsBothGroupPortsBecomesAGroupInputAndOutput) {
    const KEPatchModelRef splitter = makePatch({.identifier = 20,
                                                .prototype = "builtin.splitter",
                                                .name = "Value",
                                                .inputs = {tagged(21, 1)},
                                                .outputs = {tagged(22, 2)},
                                                .editorData = editorDataWith(0, {5, 5})});
    const KEPatchModelRef group = makePatch({.identifier = 2,
                                             .name = "Group",
                                             .inputs = {tagged(30, 0)},
                                             .outputs = {tagged(31, 0)},
                                             .subpatches = {splitter},
                                             .connections = {connect(30, 2, 21, 20), connect(22, 20, 31, 2)},
                                             .editorData = editorDataWith(0)});
    const KEPatchModelRef librarySplitter = makePatch({.identifier = 600,
                                                       .prototype = "builtin.splitter",
                                                       .name = "Splitter",
                                                       .inputs = {tagged(601, 1)},
                                                       .outputs = {tagged(602, 2)}});
    KEPatchList upgraded;
    const KEInsertionModelRef result = KEPatchUpgrade::upgradePatchesWithLibraryPrototypes(
        currentPatch({group}), libraryOf({librarySplitter}), &upgraded);
    EXPECT_EQ(upgraded, KEPatchList{splitter});
    const KEPatchModelRef converted = result->patch()->findPatchWithIdentifier(2);
    ASSERT_EQ(converted->subpatches().size(), 2u);
    const KEPatchModelRef& input = converted->subpatches()[0];
    const KEPatchModelRef& output = converted->subpatches()[1];
    EXPECT_EQ(input->prototype(), "builtin.group.input");
    EXPECT_TRUE(input->inputs().front()->isHidden());
    EXPECT_FALSE(input->outputs().front()->isHidden());
    EXPECT_EQ(output->prototype(), "builtin.group.output");
    EXPECT_EQ(output->name(), "Value");
    EXPECT_TRUE(output->outputs().front()->isHidden());
    EXPECT_EQ(output->editorData()->position(), (KEPoint{65, 5}));
    EXPECT_EQ(converted->connections(),
              (KEConnectionList{connect(30, 2, 21, 20),
                                connect(22, 20, output->firstInputPortID(), output->identifier()),
                                connect(output->firstOutputPortID(), output->identifier(), 31, 2)}));
}

TEST(KEPatchUpgrade, AnOldSplitterStandingForOneGroupPortIsConverted) {
    const KEPatchModelRef splitter = makePatch({.identifier = 20,
                                                .prototype = "builtin.splitter",
                                                .name = "In",
                                                .inputs = {tagged(21, 1)},
                                                .outputs = {tagged(22, 2)}});
    const KEPatchModelRef group = makePatch({.identifier = 2,
                                             .inputs = {tagged(30, 0)},
                                             .subpatches = {splitter},
                                             .connections = {connect(30, 2, 21, 20)}});
    KEPatchList upgraded;
    const KEInsertionModelRef result = KEPatchUpgrade::upgradePatchesWithLibraryPrototypes(
        currentPatch({group}), libraryOf({makePatch({.identifier = 600, .prototype = "builtin.splitter"})}),
        &upgraded);
    EXPECT_EQ(upgraded, KEPatchList{splitter});
    const KEPatchModelRef converted = result->patch()->findPatchRecursivelyWithIdentifier(20);
    EXPECT_EQ(converted->prototype(), "builtin.group.input");
    EXPECT_EQ(result->patch()->findPatchWithIdentifier(2)->connections(), group->connections());
}

// The walk replacing one patch at a time, each replacement copying its container: what the upgrade did
// before it put a container's replacements in place together. Old splitters are left out.
KEPatchModelRef oneAtATime(const KEPatchModelRef& container, const KEPatchLibraryVariants& prototypes,
                           const KEPatchUpgrade::ForceFilter& force, KEPatchList& upgraded) {
    if (!container->prototype().empty()) {
        return container;
    }
    KEPatchModelRef result = container;
    for (const KEPatchModelRef& subpatch : container->subpatches()) {
        if (subpatch->prototype().empty()) {
            const KEPatchModelRef walked = oneAtATime(subpatch, prototypes, force, upgraded);
            if (walked != subpatch) {
                result = result->modelByReplacingPatch(*subpatch, walked);
            }
        }
        const auto found = prototypes.find(
            KEPatchUpgrade::prototypeForPatchUpgrade(subpatch->prototype(), subpatch->isLayer()));
        const KEPatchAndValuesModelRef entry = KEPatchUpgrade::bestLibraryCandidateForUpgrade(
            *subpatch, found == prototypes.end() ? KEPatchLibraryEntries{} : found->second);
        if (!entry || !entry->patch()) {
            continue;
        }
        const bool groupPort =
            container->childIsGroupInput(*subpatch) || container->childIsGroupOutput(*subpatch);
        if (force ? !force(subpatch->identifier())
                  : groupPort || !KEPatchUpgrade::needsUpgrade(*subpatch, entry->patch())) {
            continue;
        }
        const KEPatchAndValuesModelRef copy = entry->copyByChangingAllIdentifiersRecursively();
        upgraded.push_back(subpatch);
        result = KEPatchUpgrade::updateSubpatch(*result, *subpatch, *copy->patch());
    }
    return result;
}

// Six counters from `base` (every other one out of date, every third with an untagged input that an
// upgrade drops) wired in a chain, the first also into the fourth's untagged input; a library patch with
// an out-of-date counter inside; and, `depth` times over, a group holding the same again, wired to the
// counters around it and to its own ports.
std::pair<KEPatchList, KEConnectionList> nestedLevel(std::uint64_t base, int depth) {
    KEPatchList patches;
    KEConnectionList connections;
    for (std::uint64_t k = 0; k < 6; ++k) {
        const std::uint64_t id = base + 10 * k;
        patches.push_back(counter(id, {.withReset = k % 2 == 1, .withUntagged = k % 3 == 0}, {double(k), 0}));
        if (k > 0) {
            connections.push_back(connect(id - 10 + 2, id - 10, id + 1, id));
        }
    }
    connections.push_back(connect(base + 2, base, base + 30 + 5, base + 30));
    patches.push_back(makePatch({.identifier = base + 200,
                                 .prototype = "lattix.menu",
                                 .subpatches = {counter(base + 210)},
                                 .editorData = editorDataWith(0)}));
    if (depth > 0) {
        const std::uint64_t group = base + 100;
        const std::uint64_t inner = base + 1000;
        auto [insides, wires] = nestedLevel(inner, depth - 1);
        wires.push_back(connect(group + 1, group, inner + 10 + 1, inner + 10));
        wires.push_back(connect(inner + 50 + 2, inner + 50, group + 2, group));
        patches.push_back(makePatch({.identifier = group,
                                     .name = "Group",
                                     .inputs = {tagged(group + 1, 0)},
                                     .outputs = {tagged(group + 2, 0)},
                                     .subpatches = insides,
                                     .connections = wires,
                                     .editorData = editorDataWith(0)}));
        connections.push_back(connect(base + 40 + 2, base + 40, group + 1, group));
        connections.push_back(connect(group + 2, group, base + 5, base));
    }
    return {patches, connections};
}

TEST(KEPatchUpgrade, ReplacingAContainersPatchesTogetherGivesWhatOneAtATimeGives) {
    const auto [patches, connections] = nestedLevel(100, 3);
    const KEPatchModelRef root = currentPatch(patches, connections);
    struct Row {
        const char* name;
        KEPatchLibraryVariants library;
        KEPatchUpgrade::ForceFilter force;
        std::size_t upgraded; // of the 24 counters outside library patches
    };
    const Row rows[] = {
        {"out-of-date counters at every depth", libraryOf({counter(600, {.withReset = true})}), {}, 12},
        {"a library version with an inside, which every counter lacks",
         libraryOf({counter(600, {.withReset = true})
                        ->modelWithSubpatches({makePatch({.identifier = 700, .inputs = {tagged(701, 1)}})})}),
         {},
         24},
        {"forced, up-to-date ones among them", libraryOf({counter(600, {.withReset = true})}),
         [](std::uint64_t id) { return id % 20 == 0 || id == 1110 || id == 130; }, 14},
        {"nothing forced", libraryOf({counter(600, {.name = "Other"})}), [](std::uint64_t) { return false; },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same identifiers for the library copies of both runs.
        KESeededIdentifierSource together(7);
        std::optional<KEScopedIdentifierSource> scope(std::in_place, together);
        KEPatchList upgraded;
        const KEInsertionModelRef result =
            KEPatchUpgrade::upgradePatchesWithLibraryPrototypes(root, row.library, row.force, &upgraded);
        scope.reset();
        KESeededIdentifierSource single(7);
        scope.emplace(single);
        KEPatchList expectedUpgraded;
        KEPatchModelRef expected =
            oneAtATime(root->modelByChangingPrototype(""), row.library, row.force, expectedUpgraded)
                ->modelByChangingPrototype(root->prototype());
        ASSERT_TRUE(result);
        EXPECT_EQ(upgraded, expectedUpgraded);
        EXPECT_TRUE(KEPatchModel::isEqual(result->patch(), expected));
        EXPECT_EQ(upgraded.size(), row.upgraded);
        if (row.upgraded == 0) {
            EXPECT_EQ(result->patch(), root) << "the very same patch";
            continue;
        }
        // The first counter of the deepest group is replaced, and the wire to its dropped input with it.
        const KEPatchModelRef deepest = result->patch()->findPatchRecursivelyWithIdentifier(3100);
        ASSERT_TRUE(deepest);
        EXPECT_EQ(deepest->inputs().size(), 2u);
        EXPECT_NE(result->patch()->connections(), root->connections());
    }
}

TEST(KEPatchUpgrade, AThousandPatchesOfOneContainerUpgradeAsOneAtATimeDoes) {
    // A chain of counters in one container, every other one out of date, every third also wired into its
    // untagged input, which the library version lacks.
    constexpr std::uint64_t kCount = 1000;
    KEPatchList patches;
    KEConnectionList connections;
    for (std::uint64_t k = 0; k < kCount; ++k) {
        const std::uint64_t id = 100 + 10 * k;
        patches.push_back(counter(id, {.withReset = k % 2 == 1, .withUntagged = k % 3 == 0},
                                  {double(k % 40), double(k / 40)}));
        if (k > 0) {
            connections.push_back(connect(id - 10 + 2, id - 10, id + 1, id));
        }
        if (k > 0 && k % 3 == 0) {
            connections.push_back(connect(id - 10 + 2, id - 10, id + 5, id));
        }
    }
    const KEPatchModelRef root = currentPatch(patches, connections);
    const KEPatchLibraryVariants library = libraryOf({counter(600, {.withReset = true})});

    KESeededIdentifierSource together(7);
    std::optional<KEScopedIdentifierSource> scope(std::in_place, together);
    KEPatchList upgraded;
    const KEInsertionModelRef result =
        KEPatchUpgrade::upgradePatchesWithLibraryPrototypes(root, library, {}, &upgraded);
    scope.reset();
    KESeededIdentifierSource single(7);
    scope.emplace(single);
    KEPatchList expectedUpgraded;
    const KEPatchModelRef expected =
        oneAtATime(root->modelByChangingPrototype(""), library, {}, expectedUpgraded)
            ->modelByChangingPrototype(root->prototype());

    ASSERT_TRUE(result);
    EXPECT_EQ(upgraded, expectedUpgraded);
    EXPECT_TRUE(KEPatchModel::isEqual(result->patch(), expected));
    EXPECT_EQ(upgraded.size(), kCount / 2) << "those without a reset";
    // The chain stays whole; the wires into the dropped inputs (every sixth counter's) leave.
    const std::size_t intoUntagged = (kCount - 1) / 3;
    const std::size_t dropped = (kCount - 1) / 6;
    EXPECT_EQ(result->patch()->connections().size(), kCount - 1 + intoUntagged - dropped);
    EXPECT_EQ(result->patch()->subpatches().size(), kCount);
    for (std::uint64_t k = 0; k < kCount; ++k) {
        const KEPatchModelRef placed = result->patch()->subpatches()[k];
        EXPECT_EQ(placed->identifier(), 100 + 10 * k) << "the order and identifiers stay";
        EXPECT_EQ(placed->inputs().size(), k % 2 == 0 ? 2u : (k % 3 == 0 ? 3u : 2u)) << k;
    }
}

} // namespace
