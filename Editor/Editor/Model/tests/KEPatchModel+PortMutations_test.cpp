#include "Model/KEPatchModel.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace kemodeltest;

std::vector<std::uint64_t> tagsOf(const KEPortList& ports) {
    std::vector<std::uint64_t> tags;
    for (const KEPortModelRef& port : ports) {
        tags.push_back(port->tag());
    }
    return tags;
}

std::vector<std::string> namesOf(const KEPortList& ports) {
    std::vector<std::string> names;
    for (const KEPortModelRef& port : ports) {
        names.push_back(port->name());
    }
    return names;
}

TEST(KEPatchModelPortMutations, TaggingSkipsTagsInUse) {
    const struct {
        const char* name;
        std::vector<std::uint64_t> inputs;
        std::vector<std::uint64_t> outputs;
        std::vector<std::uint64_t> taggedInputs;
        std::vector<std::uint64_t> taggedOutputs;
    } cases[] = {
        {"from 101 and 1001", {1, 2, 0, 0}, {0}, {1, 2, 101, 102}, {1001}},
        {"101 in use", {101, 0, 0}, {}, {101, 102, 103}, {}},
        {"an output's tag counts too", {0}, {101, 0}, {102}, {101, 1001}},
    };
    for (const auto& c : cases) {
        KEPortList inputs;
        KEPortList outputs;
        std::uint64_t next = 1;
        for (std::uint64_t tag : c.inputs) {
            inputs.push_back(makePort({.identifier = next++, .tag = tag}));
        }
        for (std::uint64_t tag : c.outputs) {
            outputs.push_back(makePort({.identifier = next++, .tag = tag}));
        }
        const KEPatchModelRef tagged =
            makePatch({.identifier = 100, .inputs = inputs, .outputs = outputs})->modelByAddingPortTags();
        EXPECT_EQ(tagsOf(tagged->inputs()), c.taggedInputs) << c.name;
        EXPECT_EQ(tagsOf(tagged->outputs()), c.taggedOutputs) << c.name;
    }
}

TEST(KEPatchModelPortMutations, ChangingTheNumberOfVariablePorts) {
    KESeededIdentifierSource source(3);
    const KEScopedIdentifierSource scope(source);
    const auto ports = [](const std::vector<std::pair<std::string, std::uint64_t>>& namesAndTags) {
        KEPortList list;
        std::uint64_t identifier = 2;
        for (const auto& [name, tag] : namesAndTags) {
            list.push_back(makePort({.identifier = identifier++,
                                     .type = KEValueType::Bool,
                                     .subtype = 1,
                                     .tag = tag,
                                     .name = name}));
        }
        return list;
    };
    const struct {
        const char* name;
        const char* prototype;
        KEPortList inputs;
        std::size_t count;
        std::vector<std::string> names;
        std::vector<std::uint64_t> tags;
    } cases[] = {
        {"an index switch names the added inputs by index",
         "builtin.indexSwitch",
         ports({{"Set To 0", 0}, {"Set To 1", 0}}),
         3,
         {"Set To 0", "Set To 1", "Set To 2"},
         {0, 0, 0}},
        {"fewer inputs drop the last ones",
         "builtin.indexSwitch",
         ports({{"Set To 0", 0}, {"Set To 1", 0}, {"Set To 2", 0}}),
         2,
         {"Set To 0", "Set To 1"},
         {0, 0}},
        {"a multiplexer's option input stays in front",
         "builtin.multiplexer",
         ports({{"Option", 1}, {"", 0}}),
         2,
         {"Option", "", ""},
         {1, 0, 0}},
        {"remaining inputs keep their names and tags",
         "lattix.mixer",
         ports({{"Left", 5}, {"Right", 6}, {"Extra", 0}}),
         4,
         {"Left", "Right", "Extra", ""},
         {5, 6, 0, 0}},
        {"an index switch's remaining inputs keep their names too",
         "builtin.indexSwitch",
         ports({{"a", 0}, {"b", 0}}),
         3,
         {"a", "b", "Set To 2"},
         {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KEPatchModelRef patch =
            makePatch({.identifier = 1, .prototype = c.prototype, .inputs = c.inputs});
        const KEPatchModelRef changed = patch->modelByChangingInputPortCountTo(c.count);
        EXPECT_EQ(namesOf(changed->inputs()), c.names);
        EXPECT_EQ(tagsOf(changed->inputs()), c.tags);
        for (std::size_t i = 0; i < std::min(c.inputs.size(), changed->inputs().size()); ++i) {
            EXPECT_EQ(changed->inputs()[i], c.inputs[i]) << "a remaining port is the very same port";
        }
        // New ports take the type of the last old port and its default value.
        for (std::size_t i = c.inputs.size(); i < changed->inputs().size(); ++i) {
            const KEPortModelRef& added = changed->inputs()[i];
            EXPECT_EQ(added->type(), KEValueType::Bool);
            EXPECT_EQ(added->hint(), 1u);
            EXPECT_TRUE(KEValue::isEqual(added->defaultValue(), KEValue::valueWithBool(false)));
            EXPECT_FALSE(added->editorData());
        }
    }

    // The count it already has changes nothing, outputs (all variable) included.
    const KEPatchModelRef named =
        makePatch({.identifier = 1, .inputs = ports({{"In", 1}}), .outputs = ports({{"Out", 2}})});
    EXPECT_EQ(named->modelByChangingInputPortCountTo(1), named);
    EXPECT_EQ(named->modelByChangingOutputPortCountTo(1), named);

    // No port to copy a type from: Float ports.
    const KEPatchModelRef bare = makePatch({.identifier = 1})->modelByChangingOutputPortCountTo(2);
    ASSERT_EQ(bare->outputs().size(), 2u);
    EXPECT_EQ(bare->outputs()[1]->type(), KEValueType::Float);
    EXPECT_TRUE(KEValue::isEqual(bare->outputs()[1]->defaultValue(), KEValue::valueWithFloat(0.0)));
}

TEST(KEPatchModelPortMutations, UpdatingOnePort) {
    const KEPatchModelRef patch =
        makePatch({.identifier = 1,
                   .inputs = {makePort({.identifier = 2})},
                   .outputs = {makePort({.identifier = 3}), makePort({.identifier = 4})}});
    const KEPortModelRef renamed = patch->outputs()[0]->modelWithName("renamed");
    const KEPatchModelRef updated = patch->modelByUpdatingPort(renamed);
    EXPECT_EQ(updated->outputs()[0], renamed);
    EXPECT_EQ(updated->outputs()[1], patch->outputs()[1]);
    EXPECT_EQ(updated->inputs()[0], patch->inputs()[0]);
    KELogCapture log;
    EXPECT_EQ(patch->modelByUpdatingPort(makePort({.identifier = 0})), patch);
    EXPECT_EQ(log.count("Can't update an invalid port"), 1u);
}

TEST(KEPatchModelPortMutations, ChangingTypeThroughTheLibrary) {
    const auto variant = [](KEValueType type, KEValueSubtype subtype) {
        return KEPatchAndValuesModel::modelWithPatch(
            makePatch({.identifier = 50,
                       .prototype = "builtin.add",
                       .name = "Add",
                       .inputs = {makePort({.identifier = 51, .type = type, .subtype = subtype, .tag = 1}),
                                  makePort({.identifier = 52, .type = type, .subtype = subtype})}}),
            {});
    };
    const std::vector<KEPatchAndValuesModelRef> library{
        variant(KEValueType::Float, 0), variant(KEValueType::Vec2, 0), variant(KEValueType::Vec2, 2)};
    const KEPatchModelRef patch =
        makePatch({.identifier = 1,
                   .prototype = "builtin.add",
                   .name = "My Sum",
                   .inputs = {makePort({.identifier = 2, .tag = 1}), makePort({.identifier = 3}),
                              makePort({.identifier = 4}), makePort({.identifier = 5})},
                   .editorData = KEPatchEditorData::editorDataWithPosition({3, 4})});
    const KEPatchModelRef changed = patch->modelByChangingType(KEValueType::Vec2, 2, library);
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->identifier(), 50u);
    EXPECT_EQ(changed->name(), "My Sum");
    EXPECT_EQ(changed->editorData(), patch->editorData());
    EXPECT_EQ(changed->inputs().size(), 3u) << "three untagged inputs, as the old patch had";
    EXPECT_EQ(changed->inputs()[0]->hint(), 2u);
    EXPECT_EQ(patch->modelByChangingType(KEValueType::String, 0, library), nullptr);
}

TEST(KEPatchModelPortMutations, PublishedPortPatches) {
    KESeededIdentifierSource source(9);
    const KEScopedIdentifierSource scope(source);
    const KEPortModelRef port = makePort({.identifier = 7,
                                          .type = KEValueType::Vec4,
                                          .subtype = 4,
                                          .name = "Value",
                                          .defaultValue = KEValue::valueWithFloatVec4({1, 0, 0, 1})});
    const KEPatchModelRef output = KEPatchModel::publishedOutputPatchForPort(*port, {2, 3});
    EXPECT_EQ(output->name(), "Value");
    EXPECT_EQ(output->builtin(), 4001u);
    EXPECT_EQ(output->prototype(), "builtin.group.output");
    EXPECT_EQ(output->editorData()->position(), (KEPoint{2, 3}));
    ASSERT_EQ(output->inputs().size(), 1u);
    ASSERT_EQ(output->outputs().size(), 1u);
    EXPECT_EQ(output->inputs()[0]->tag(), 1u);
    EXPECT_EQ(output->outputs()[0]->tag(), 2u);
    EXPECT_TRUE(output->outputs()[0]->isHidden());
    EXPECT_TRUE(output->outputs()[0]->editorData()->hiddenValue());
    EXPECT_EQ(output->inputs()[0]->editorData(), nullptr);
    for (const KEPortModelRef& inner : {output->inputs()[0], output->outputs()[0]}) {
        EXPECT_EQ(inner->typeInfo(), port->typeInfo());
        EXPECT_EQ(inner->defaultValue(), port->defaultValue());
        EXPECT_NE(inner->identifier(), 7u);
    }
    const KEPatchModelRef input = KEPatchModel::publishedInputPatchForPort(
        *port->modelByApplyingEditorData(KEPortEditorData::defaultEditorData()->withCategory("Style")), {});
    EXPECT_EQ(input->prototype(), "builtin.group.input");
    EXPECT_TRUE(input->inputs()[0]->isHidden());
    EXPECT_EQ(input->inputs()[0]->editorData()->category(), "Style") << "the port's own editor data, hidden";
    EXPECT_FALSE(input->inputs()[0]->editorData()->hiddenValue());
}

TEST(KEPatchModelPortMutations, DeletingAPublishedPortTakesItsPatch) {
    const KEPortModelRef published = makePort({.identifier = 2});
    const KEPatchModelRef container =
        makePatch({.identifier = 1,
                   .inputs = {published, makePort({.identifier = 3})},
                   .subpatches = {makePatch({.identifier = 10,
                                             .prototype = "builtin.group.input",
                                             .inputs = {makePort({.identifier = 11})},
                                             .outputs = {makePort({.identifier = 12})}}),
                                  makePatch({.identifier = 20, .inputs = {makePort({.identifier = 21})}})},
                   .connections = {connect(2, 1, 11, 10), connect(12, 10, 21, 20)}});
    const KEPatchModelRef deleted = container->modelByDeletingPortAndPublishedPatch(*published);
    ASSERT_EQ(deleted->inputs().size(), 1u);
    EXPECT_EQ(deleted->inputs()[0]->identifier(), 3u);
    ASSERT_EQ(deleted->subpatches().size(), 1u);
    EXPECT_EQ(deleted->subpatches()[0]->identifier(), 20u);
    EXPECT_TRUE(deleted->connections().empty());
}

} // namespace
