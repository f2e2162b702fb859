#include "Model/KEPatchModel.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchPrototypeNameLookup.h"
#include "Model/KEWirelessBroadcastState.h"
#include "Model/tests/KEModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace kemodeltest;

// Group 1 (input 2, output 3) holding A (10: in 11, out 12), B (20: in 21, out 22) with child C (25), and
// the group's published ports: group input 30 (in 31, out 32) fed from the group's input, group output 40
// (in 41, out 42) feeding the group's output.
KEPatchModelRef sampleGroup() {
    return makePatch({
        .identifier = 1,
        .inputs = {makePort({.identifier = 2})},
        .outputs = {makePort({.identifier = 3})},
        .subpatches = {makePatch({.identifier = 10,
                                  .inputs = {makePort({.identifier = 11})},
                                  .outputs = {makePort({.identifier = 12})}}),
                       makePatch({.identifier = 20,
                                  .inputs = {makePort({.identifier = 21})},
                                  .outputs = {makePort({.identifier = 22})},
                                  .subpatches = {makePatch({.identifier = 25})}}),
                       makePatch({.identifier = 30,
                                  .prototype = "builtin.group.input",
                                  .inputs = {makePort({.identifier = 31, .tag = 1})},
                                  .outputs = {makePort({.identifier = 32, .tag = 2})}}),
                       makePatch({.identifier = 40,
                                  .prototype = "builtin.group.output",
                                  .inputs = {makePort({.identifier = 41, .tag = 1})},
                                  .outputs = {makePort({.identifier = 42, .tag = 2})}})},
        .connections = {connect(2, 1, 31, 30), connect(32, 30, 11, 10), connect(12, 10, 21, 20),
                        connect(22, 20, 41, 40), connect(42, 40, 3, 1)},
    });
}

TEST(KEPatchModelSearch, FindingOneThing) {
    const KEPatchModelRef group = sampleGroup();
    const KEPatchModelRef& a = group->subpatches()[0];
    EXPECT_EQ(group->findInputPort(2)->identifier(), 2u);
    EXPECT_EQ(group->findInputPort(3), nullptr);
    EXPECT_EQ(group->findOutputPort(3)->identifier(), 3u);
    EXPECT_EQ(group->subpatches()[2]->findOutputPortWithTag(2)->identifier(), 32u);
    EXPECT_EQ(group->subpatches()[2]->findInputPortWithTag(2), nullptr);
    EXPECT_EQ(group->findConnectionToInputPort(21), connect(12, 10, 21, 20));
    EXPECT_EQ(group->findConnectionToInputPort(99), std::nullopt);
    EXPECT_EQ(group->findPatchWithIdentifier(10), a);
    EXPECT_EQ(group->findPatchWithIdentifier(25), nullptr) << "direct subpatches only";
    EXPECT_EQ(group->findPatchRecursivelyWithIdentifier(25)->identifier(), 25u);
    EXPECT_EQ(group->findPatchRecursivelyWithIdentifier(1), group);
    EXPECT_EQ(group->firstSubpatchInIdentifiers({40, 20})->identifier(), 20u);
    EXPECT_EQ(group->findConnectionsFromOutputPort(12), KEConnectionList{connect(12, 10, 21, 20)});
    EXPECT_EQ(identifiersOf(group->findPatchesWithIdentifiers({20, 99, 10})),
              (std::vector<std::uint64_t>{20, 10}));
    EXPECT_EQ(identifiersOf(group->recursiveSubpatchesPassingTest(
                  [](const KEPatchModel& p) { return p.identifier() >= 20; })),
              (std::vector<std::uint64_t>{20, 25, 30, 40}));
    EXPECT_TRUE(group->recursiveSubpatchesPassingTest(nullptr).empty());
}

TEST(KEPatchModelSearch, ConnectionsAcrossASubset) {
    const KEPatchModelRef group = sampleGroup();
    const KEIdentifierList subset{10, 20};
    EXPECT_EQ(group->inboundConnectionsForSubpatches(subset), KEConnectionList{connect(32, 30, 11, 10)});
    EXPECT_EQ(group->outboundConnectionsForSubpatches(subset), KEConnectionList{connect(22, 20, 41, 40)});
    EXPECT_EQ(group->internalConnectionsForSubpatches(subset), KEConnectionList{connect(12, 10, 21, 20)});
}

TEST(KEPatchModelSearch, FindPortIdentifierSearchesSubpatchPortsOnly) {
    const KEPatchModelRef group = sampleGroup();
    int calls = 0;
    const bool found =
        group->findPortIdentifier(22, [&](const KEPortModelRef& port, const KEPatchModelRef& subpatch,
                                          bool isInput, std::size_t index) {
            ++calls;
            EXPECT_EQ(port->identifier(), 22u);
            EXPECT_EQ(subpatch->identifier(), 20u);
            EXPECT_FALSE(isInput);
            EXPECT_EQ(index, 0u);
        });
    EXPECT_TRUE(found);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(group->findPortIdentifier(2, [&](auto&&...) { ++calls; })) << "the group's own input";
    EXPECT_EQ(calls, 1);
}

TEST(KEPatchModelSearch, GroupPorts) {
    const KEPatchModelRef group = sampleGroup();
    const KEPatchModelRef& groupInput = group->subpatches()[2];
    const KEPatchModelRef& groupOutput = group->subpatches()[3];
    EXPECT_EQ(group->inboundConnectionToSubpatchPort(31), connect(2, 1, 31, 30));
    EXPECT_EQ(group->inboundConnectionToSubpatchPort(11), std::nullopt);
    EXPECT_EQ(group->outboundConnectionFromSubpatchPort(42), connect(42, 40, 3, 1));
    EXPECT_TRUE(group->childIsGroupInput(*groupInput));
    EXPECT_TRUE(group->childIsGroupOutput(*groupOutput));
    EXPECT_FALSE(group->childIsGroupInput(*group->subpatches()[0]));
    EXPECT_EQ(group->publishedPortPatchForPortModel(*group->inputs()[0]), groupInput);
    EXPECT_EQ(group->publishedPortPatchForPortModel(*group->outputs()[0]), groupOutput);
    EXPECT_EQ(group->parentPortRepresentedByPublishedPortPatch(*groupInput), group->inputs()[0]);
    EXPECT_EQ(group->parentPortRepresentedByPublishedPortPatch(*groupOutput), group->outputs()[0]);
    EXPECT_EQ(group->parentPortRepresentedByPublishedPortPatch(*group->subpatches()[0]), nullptr);

    // A splitter counts as a group port by its connections; only the first connection out of a port counts.
    const auto splitter = makePatch({.identifier = 50,
                                     .prototype = "builtin.splitter",
                                     .inputs = {makePort({.identifier = 51})},
                                     .outputs = {makePort({.identifier = 52})}});
    const auto published = makePatch(
        {.identifier = 1,
         .outputs = {makePort({.identifier = 3})},
         .subpatches = {splitter, makePatch({.identifier = 10, .inputs = {makePort({.identifier = 11})}})},
         .connections = {connect(52, 50, 3, 1)}});
    EXPECT_TRUE(published->childIsGroupOutput(*splitter));
    EXPECT_FALSE(published->childIsGroupInput(*splitter));
    const auto later = makePatch({.identifier = 1,
                                  .subpatches = published->subpatches(),
                                  .connections = {connect(52, 50, 11, 10), connect(52, 50, 3, 1)}});
    EXPECT_EQ(later->outboundConnectionFromSubpatchPort(52), std::nullopt);
    EXPECT_FALSE(later->childIsGroupOutput(*splitter));
}

TEST(KEPatchModelSearch, BestPortsForAConnection) {
    const auto patch =
        makePatch({.identifier = 1,
                   .inputs = {makePort({.identifier = 2}),
                              makePort({.identifier = 3, .type = KEValueType::Vec4, .subtype = 4}),
                              makePort({.identifier = 4, .type = KEValueType::Vec4})}});
    const struct {
        const char* name;
        KEValueType type;
        KEValueSubtype subtype;
        std::uint64_t expected;
    } cases[] = {
        {"type and subtype", KEValueType::Vec4, 4, 3},
        {"subtype 0 accepts any subtype", KEValueType::Vec4, 0, 3},
        {"first of the same type", KEValueType::Vec4, 1, 3},
        {"no port of the type", KEValueType::Image, 0, 2},
        {"float", KEValueType::Float, 0, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            patch->bestInputPortForConnectionWithTypeInfo(*KETypeInfo::typeInfoWithType(c.type, c.subtype))
                ->identifier(),
            c.expected)
            << c.name;
    }
    const auto hidden = makePatch({.identifier = 1, .inputs = {hiddenPort(2)}, .outputs = {hiddenPort(3)}});
    const auto floatType = KETypeInfo::typeInfoWithType(KEValueType::Float);
    EXPECT_EQ(hidden->bestInputPortForConnectionWithTypeInfo(*floatType), nullptr);
    EXPECT_EQ(hidden->bestOutputPortForConnectionWithTypeInfo(*floatType), nullptr);
    EXPECT_EQ(hidden->firstVisibleInputPort(), nullptr);
    EXPECT_EQ(KEPatchModel::firstPortWithTypeInfo(*floatType, patch->inputs())->identifier(), 2u);
    EXPECT_EQ(KEPatchModel::firstPortWithTypeInfo(*floatType, hidden->inputs()), nullptr);
    EXPECT_EQ(patch->firstInputPortID(), 2u);
    EXPECT_EQ(hidden->firstOutputPortID(), 3u);
    EXPECT_EQ(makePatch({.identifier = 1})->firstOutputPortID(), 0u);
}

TEST(KEPatchModelSearch, PassthroughPorts) {
    const auto passthrough = KEPortEditorData::editorDataWithHidden(true, false, {}, {}, false, 7);
    const auto patch = makePatch(
        {.identifier = 1,
         .inputs = {makePort({.identifier = 2}), makePort({.identifier = 3, .editorData = passthrough})}});
    const auto tagged = makePort({.identifier = 9, .tag = 7});
    const auto untagged = makePort({.identifier = 9, .tag = 0});
    EXPECT_EQ(patch->bestInputPortToPassthroughToOutputPort(*tagged)->identifier(), 3u)
        << "hidden ports included";
    EXPECT_EQ(patch->bestInputPortToPassthroughToOutputPort(*untagged)->identifier(), 2u);
    EXPECT_EQ(patch->bestOutputPortToPassthroughToInputPort(*tagged), nullptr);
}

TEST(KEPatchModelSearch, SearchByText) {
    const auto broadcaster =
        makePatch({.identifier = 5, .prototype = "builtin.wirelessBroadcaster", .name = "TAB"});
    const auto state = KEWirelessBroadcastState::stateWithBroadcasterPatches({broadcaster}, {{6, 5}, {7, 0}});
    const auto library =
        KEPatchPrototypeNameLookup::lookupWithPrototypes({KEPatchAndValuesModel::modelWithPatch(
            makePatch({.prototype = "builtin.switch", .name = "Switch"}), {})});
    const auto container = makePatch({
        .identifier = 1,
        .subpatches = {makePatch({.identifier = 2, .name = "Tab Bar"}),
                       makePatch({.identifier = 3, .type = KEPatchType::Layer, .name = "Tab Layer"}),
                       makePatch({.identifier = 4, .prototype = "builtin.switch", .name = ""}), broadcaster,
                       makePatch({.identifier = 6, .prototype = "builtin.wirelessReceiver", .name = ""}),
                       makePatch({.identifier = 7, .prototype = "builtin.wirelessReceiver", .name = ""}),
                       makePatch({.identifier = 8, .name = "Ärger"})},
    });
    const struct {
        const char* query;
        std::vector<std::uint64_t> expected;
    } cases[] = {
        {"ab", {2, 5, 6}}, {"AB", {2, 5, 6}}, {"swit", {4}}, {"", {}}, {"layer", {}}, {"äR", {8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            identifiersOf(container->findSubpatchesMatchingSearchQuery(c.query, library.get(), state.get())),
            c.expected)
            << c.query;
    }
    EXPECT_EQ(identifiersOf(container->findSubpatchesMatchingSearchQuery("ab", nullptr, nullptr)),
              (std::vector<std::uint64_t>{2, 5}));
}

TEST(KEPatchModelPortCategories, CategoriesAreTrimmed) {
    const auto category = [](std::string name) {
        return KEPortEditorData::defaultEditorData()->withCategory(name);
    };
    const auto patch = makePatch(
        {.identifier = 1,
         .inputs = {makePort({.identifier = 2, .editorData = category(" Style\n")}),
                    makePort({.identifier = 3, .editorData = category("Style")}), makePort({.identifier = 4}),
                    makePort({.identifier = 5, .editorData = category("\u00a0 ")}),
                    makePort({.identifier = 6, .editorData = category("Layout")})}});
    const auto byCategory = patch->categorizedInputPorts();
    ASSERT_EQ(byCategory.size(), 3u);
    EXPECT_EQ(byCategory.at("Style").size(), 2u);
    EXPECT_EQ(byCategory.at("Style")[0]->identifier(), 2u);
    EXPECT_EQ(byCategory.at("").size(), 2u);
    EXPECT_EQ(byCategory.at("Layout").size(), 1u);
    const auto filtered =
        patch->categorizedInputPortsPassingTest([](const KEPortModel& p) { return p.identifier() > 3; });
    EXPECT_FALSE(filtered.contains("Style"));
    EXPECT_TRUE(patch->categorizedOutputPorts().empty());
}

TEST(KEPatchModelTypeVariance, VariantPortAndCounts) {
    const auto variant = KEPortEditorData::editorDataWithHidden(false, false, {}, {}, true, 0);
    const struct {
        const char* name;
        KEPatchModelRef patch;
        KEValueType type;
        KEValueSubtype subtype;
    } cases[] = {
        {"marked output",
         makePatch({.identifier = 1,
                    .inputs = {makePort({.identifier = 2})},
                    .outputs = {makePort(
                        {.identifier = 3, .type = KEValueType::Vec4, .subtype = 4, .editorData = variant})}}),
         KEValueType::Vec4, 4},
        {"sample takes its first input",
         makePatch({.identifier = 1,
                    .prototype = "builtin.sample",
                    .inputs = {makePort({.identifier = 2, .type = KEValueType::Vec2}),
                               makePort({.identifier = 3, .type = KEValueType::Bool})}}),
         KEValueType::Vec2, 0},
        {"others take their last input",
         makePatch({.identifier = 1,
                    .inputs = {makePort({.identifier = 2, .type = KEValueType::Vec2}),
                               makePort({.identifier = 3, .type = KEValueType::Bool, .subtype = 1})}}),
         KEValueType::Bool, 1},
        {"no inputs",
         makePatch({.identifier = 1, .outputs = {makePort({.identifier = 3, .type = KEValueType::Bool})}}),
         KEValueType::Float, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.patch->typeVariant(), c.type) << c.name;
        EXPECT_EQ(c.patch->subtypeVariant(), c.subtype) << c.name;
    }
    KEPortList four;
    for (std::uint64_t i = 0; i < 4; ++i) {
        four.push_back(makePort({.identifier = 10 + i}));
    }
    EXPECT_EQ(
        makePatch({.identifier = 1, .prototype = "builtin.multiplexer", .inputs = four})->inputCountVariant(),
        3u);
    EXPECT_EQ(makePatch({.identifier = 1, .prototype = "builtin.add", .inputs = four})->inputCountVariant(),
              4u);
    EXPECT_EQ(makePatch({.identifier = 1, .outputs = four})->outputCountVariant(), 4u);

    KEPatchEditorData::Fields counts;
    counts.inputCountMax = 4;
    const auto ranged =
        makePatch({.identifier = 1, .editorData = KEPatchEditorData::editorDataWithFields(counts)});
    EXPECT_TRUE(ranged->hasInputCountVariance());
    EXPECT_FALSE(ranged->hasOutputCountVariance());
    EXPECT_FALSE(makePatch({.identifier = 1})->hasInputCountVariance());
}

TEST(KEPatchPrototypeNameLookup, NamesByTypeVariant) {
    const auto library = [](KEValueType type, std::string name) {
        return KEPatchAndValuesModel::modelWithPatch(
            makePatch(
                {.prototype = "builtin.add", .name = std::move(name), .inputs = {makePort({.type = type})}}),
            {});
    };
    const auto lookup = KEPatchPrototypeNameLookup::lookupWithPrototypes(
        {library(KEValueType::Float, "Add"), library(KEValueType::Vec2, "Add Vectors")});
    const auto placed = [](KEValueType type, std::string name, std::string prototype = "builtin.add") {
        return makePatch({.identifier = 1,
                          .prototype = std::move(prototype),
                          .name = std::move(name),
                          .inputs = {makePort({.identifier = 2, .type = type})}});
    };
    EXPECT_EQ(lookup->nameForPatch(*placed(KEValueType::Vec2, "")), "Add Vectors");
    EXPECT_EQ(lookup->nameForPatch(*placed(KEValueType::Float, "")), "Add");
    EXPECT_TRUE(lookup->nameForPatch(*placed(KEValueType::Bool, "")).has_value());
    EXPECT_EQ(lookup->nameForPatch(*placed(KEValueType::Float, "", "builtin.other")), std::nullopt);

    KEPatchEditorData::Fields unlinked;
    unlinked.unlinkedPrototype = "builtin.add";
    const auto cut = makePatch({.identifier = 1,
                                .prototype = "",
                                .inputs = {makePort({.identifier = 2})},
                                .editorData = KEPatchEditorData::editorDataWithFields(unlinked)});
    EXPECT_EQ(lookup->nameForPatch(*cut), "Add");

    EXPECT_FALSE(lookup->patchHasCustomName(*placed(KEValueType::Float, "Add")));
    EXPECT_TRUE(lookup->patchHasCustomName(*placed(KEValueType::Float, "Sum")));
    EXPECT_TRUE(lookup->patchHasCustomName(*placed(KEValueType::Float, "Sum", "builtin.other")));
    EXPECT_FALSE(lookup->patchHasCustomName(*placed(KEValueType::Float, "")));
}

TEST(KEWirelessBroadcastState, BroadcastersForReceivers) {
    const auto broadcaster = [](std::uint64_t identifier, std::string name) {
        return makePatch(
            {.identifier = identifier, .prototype = "builtin.wirelessBroadcaster", .name = std::move(name)});
    };
    const auto state = KEWirelessBroadcastState::stateWithBroadcasterPatches(
        {broadcaster(1, "Speed"), broadcaster(2, "Untitled"), broadcaster(3, "")},
        {{10, 1}, {11, 0}, {12, 9}});
    EXPECT_EQ(state->broadcasterForReceiver(10)->identifier(), 1u);
    EXPECT_EQ(state->broadcasterForReceiver(11), nullptr);
    EXPECT_EQ(state->broadcasterForReceiver(12), nullptr);
    EXPECT_EQ(state->broadcasterForReceiver(13), nullptr);
    EXPECT_EQ(state->broadcasterForNewReceiver()->identifier(), 1u);
    EXPECT_EQ(KEWirelessBroadcastState::stateWithBroadcasterPatches({broadcaster(2, "Untitled")}, {})
                  ->broadcasterForNewReceiver(),
              nullptr);
    EXPECT_TRUE(state->isEqualToWirelessBroadcastState(*KEWirelessBroadcastState::stateWithBroadcasterPatches(
        {broadcaster(1, "Speed"), broadcaster(2, "Untitled"), broadcaster(3, "")},
        {{10, 1}, {11, 0}, {12, 9}})));
}

} // namespace
