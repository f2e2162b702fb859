#include "Operations/KEPatchUpgrade.h"

#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KEPatchEditorData.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

namespace {

using namespace keoperationstest;

KEPortModelRef port(std::uint64_t identifier, std::uint64_t tag, std::string name, std::string category = {},
                    KEValueType type = KEValueType::Float) {
    return makePort({.identifier = identifier,
                     .type = type,
                     .tag = tag,
                     .name = std::move(name),
                     .editorData = category.empty()
                                       ? nullptr
                                       : KEPortEditorData::defaultEditorData()->withCategory(category)});
}

struct PortRow {
    const char* name;
    KEPortList old;
    KEPortList library;
    bool allowUntagged;
    bool treatAllAsUntagged;
    KEPortList expected;
    KEPatchUpgrade::IdentifierMap map;
};

TEST(KEPatchUpgradeMatching, MatchesPortsByTagThenByCategoryAndName) {
    const PortRow rows[] = {
        {"a new tagged port comes with its own identifier",
         {port(1, 1, "A")},
         {port(101, 1, "A"), port(102, 2, "B")},
         false,
         false,
         {port(1, 1, "A"), port(102, 2, "B")},
         {{101, 1}}},
        {"a retagged port keeps its identifier by category and name",
         {port(1, 1, "Width", "Size")},
         {port(101, 7, "Width", "Size", KEValueType::Integer)},
         false,
         false,
         {port(1, 7, "Width", "Size", KEValueType::Integer)},
         {{101, 1}}},
        {"an untagged library port without a counterpart is dropped",
         {port(1, 1, "A")},
         {port(101, 1, "A"), port(102, 0, "Loose")},
         false,
         false,
         {port(1, 1, "A")},
         {{101, 1}}},
        {"an old untagged port stays only with count variance",
         {port(1, 1, "A"), port(2, 0, "")},
         {port(101, 1, "A")},
         true,
         false,
         {port(1, 1, "A"), port(2, 0, "")},
         {{101, 1}}},
        {"an old untagged port goes without count variance",
         {port(1, 1, "A"), port(2, 0, "")},
         {port(101, 1, "A")},
         false,
         false,
         {port(1, 1, "A")},
         {{101, 1}}},
        {"every old port is left over when all count as untagged",
         {port(1, 1, "Set To 1"), port(2, 2, "Set To 2"), port(3, 3, "Set To 3")},
         {port(101, 1, "Set To 1")},
         true,
         true,
         {port(1, 1, "Set To 1"), port(2, 2, "Set To 2"), port(3, 3, "Set To 3")},
         {{101, 1}}},
        {"a port named by neither tag nor name is the old one of its type in its place",
         {port(1, 0, "", "", KEValueType::Integer), port(2, 0, ""), port(3, 1, "Out")},
         {port(101, 0, ""), port(102, 1, "Out")},
         false,
         false,
         {port(2, 0, ""), port(3, 1, "Out")},
         {{101, 2}, {102, 3}}},
        {"one old port stands for one library port only",
         {port(1, 0, "Value")},
         {port(101, 0, "Value"), port(102, 0, "Value")},
         false,
         false,
         {port(1, 0, "Value")},
         {{101, 1}}},
    };
    for (const PortRow& row : rows) {
        SCOPED_TRACE(row.name);
        KEPatchUpgrade::IdentifierMap map;
        const KEPortList result = KEPatchUpgrade::upgradePortArray(row.old, row.library, map,
                                                                   row.allowUntagged, row.treatAllAsUntagged);
        ASSERT_EQ(result.size(), row.expected.size());
        for (std::size_t index = 0; index < result.size(); ++index) {
            EXPECT_TRUE(result[index]->isEqualToPort(*row.expected[index]))
                << result[index]->description() << " vs " << row.expected[index]->description();
        }
        EXPECT_EQ(map, row.map);
    }

    // An unchanged list is the old list, its very ports.
    const KEPortList old{port(1, 1, "A"), port(2, 2, "B")};
    KEPatchUpgrade::IdentifierMap map;
    EXPECT_EQ(
        KEPatchUpgrade::upgradePortArray(old, {port(101, 1, "A"), port(102, 2, "B")}, map, false, false),
        old);
}

TEST(KEPatchUpgradeMatching, TheRebuiltPatchKeepsItsIdentityAndPlacement) {
    KEPatchEditorData::Fields oldFields;
    oldFields.position = {7, 8};
    oldFields.hidden = true;
    oldFields.deleteWith = KEPatchEditorData::IdentifierSet{40};
    oldFields.layerId = 40;
    oldFields.selectedDevice = "phone";
    oldFields.libraryInfo =
        std::make_shared<const kelvo::engine::Unstructured>(kelvo::engine::Unstructured::Map{});
    KEPatchEditorData::Fields libraryFields;
    libraryFields.position = {1, 1};
    libraryFields.outputCountMax = 4;
    libraryFields.unlinkedPrototype = "old.prototype";
    libraryFields.libraryInfo = oldFields.libraryInfo;

    const KEPatchModelRef placed =
        makePatch({.identifier = 10,
                   .prototype = "lattix.widget",
                   .name = "Mine",
                   .inputs = {port(11, 1, "In")},
                   .outputs = {port(12, 2, "Out")},
                   .editorData = KEPatchEditorData::editorDataWithFields(oldFields),
                   .builtin = 3});
    const KEPatchModelRef inside = makePatch({.identifier = 700, .inputs = {port(701, 1, "x")}});
    const KEPatchModelRef libraryPatch =
        makePatch({.identifier = 600,
                   .prototype = "lattix.widget",
                   .type = KEPatchType::Layer,
                   .name = "Widget",
                   .inputs = {port(601, 1, "Input")},
                   .outputs = {port(602, 2, "Out")},
                   .subpatches = {inside},
                   .connections = {connect(601, 600, 701, 700)},
                   .layerHierarchy = layer(600, {layer(700)}),
                   .editorData = KEPatchEditorData::editorDataWithFields(libraryFields),
                   .builtin = 4});
    KEPatchUpgrade::IdentifierMap map;
    const KEPatchModelRef rebuilt = KEPatchUpgrade::updateToMatchPrototype(*placed, *libraryPatch, map);

    KEPatchEditorData::Fields expectedFields;
    expectedFields.position = {7, 8};
    expectedFields.hidden = true;
    expectedFields.deleteWith = KEPatchEditorData::IdentifierSet{40};
    expectedFields.layerId = 40;
    expectedFields.outputCountMax = 4;
    expectedFields.unlinkedPrototype = "old.prototype";
    const KEPatchModelRef expected = KEPatchModel::modelWithIdentifier(
        10, 4, "lattix.widget", KEPatchType::Layer, "Mine", {port(11, 1, "Input")},
        // The library's output count range makes the outputs variable; the output keeps its name.
        {port(12, 2, "Out")}, {inside}, layer(10, {layer(700)}), {connect(11, 10, 701, 700)},
        KEPatchEditorData::editorDataWithFields(expectedFields));
    EXPECT_TRUE(rebuilt->isEqualToPatch(*expected)) << rebuilt->recursiveDescription();
    EXPECT_EQ(map, (KEPatchUpgrade::IdentifierMap{{600, 10}, {601, 11}, {602, 12}}));
}

TEST(KEPatchUpgradeMatching, PortsThatRemainKeepTheirNamesAndTagsUnderACountRange) {
    const auto countRange = [](std::uint64_t inputMax, std::uint64_t outputMax) {
        KEPatchEditorData::Fields fields;
        fields.inputCountMin = inputMax == 0 ? 0 : 1;
        fields.inputCountMax = inputMax;
        fields.outputCountMin = outputMax == 0 ? 0 : 1;
        fields.outputCountMax = outputMax;
        return KEPatchEditorData::editorDataWithFields(fields);
    };
    const struct {
        const char* name;
        const char* prototype;
        KEPortList oldInputs;
        KEPortList oldOutputs;
        KEPortList libraryInputs;
        KEPortList libraryOutputs;
        std::uint64_t inputMax;
        std::uint64_t outputMax;
        KEPortList inputs;
        KEPortList outputs;
    } rows[] = {
        {"named outputs under an output range",
         "lattix.splitter",
         {port(11, 1, "In")},
         {port(12, 2, "Left"), port(13, 3, "Right")},
         {port(601, 1, "In")},
         {port(602, 2, "Left"), port(603, 3, "Right")},
         0,
         8,
         {port(11, 1, "In")},
         {port(12, 2, "Left"), port(13, 3, "Right")}},
        {"named inputs and ports the user added under an input range",
         "lattix.mixer",
         {port(11, 1, "Base"), port(12, 0, ""), port(13, 0, "")},
         {port(14, 2, "Mix")},
         {port(601, 1, "Base")},
         {port(602, 2, "Mix")},
         8,
         0,
         {port(11, 1, "Base"), port(12, 0, ""), port(13, 0, "")},
         {port(14, 2, "Mix")}},
        {"a retagged port takes the library's name and tag and keeps them",
         "lattix.mixer",
         {port(11, 1, "Width", "Size")},
         {port(12, 2, "Out")},
         {port(601, 7, "Width", "Size")},
         {port(602, 4, "Out")},
         8,
         8,
         {port(11, 7, "Width", "Size")},
         {port(12, 4, "Out")}},
        {"an index switch keeps every old input's name",
         "builtin.indexSwitch",
         {port(11, 0, "Set To 0"), port(12, 0, "Set To 1"), port(13, 0, "Set To 2")},
         {port(14, 1, "Output")},
         {port(601, 0, "Set To 0"), port(602, 0, "Set To 1")},
         {port(603, 1, "Output")},
         8,
         0,
         {port(11, 0, "Set To 0"), port(12, 0, "Set To 1"), port(13, 0, "Set To 2")},
         {port(14, 1, "Output")}},
        {"a multiplexer keeps its option input and its named values",
         "builtin.multiplexer",
         {port(11, 1, "Option"), port(12, 0, "Day"), port(13, 0, "Night")},
         {port(14, 2, "Value")},
         {port(601, 1, "Option"), port(602, 0, "Day")},
         {port(603, 2, "Value")},
         8,
         0,
         {port(11, 1, "Option"), port(12, 0, "Day"), port(13, 0, "Night")},
         {port(14, 2, "Value")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const KEPatchModelRef placed = makePatch({.identifier = 10,
                                                  .prototype = row.prototype,
                                                  .inputs = row.oldInputs,
                                                  .outputs = row.oldOutputs});
        const KEPatchModelRef libraryPatch =
            makePatch({.identifier = 600,
                       .prototype = row.prototype,
                       .inputs = row.libraryInputs,
                       .outputs = row.libraryOutputs,
                       .editorData = countRange(row.inputMax, row.outputMax)});
        KEPatchUpgrade::IdentifierMap map;
        const KEPatchModelRef rebuilt = KEPatchUpgrade::updateToMatchPrototype(*placed, *libraryPatch, map);
        for (const auto& [actual, expected] :
             {std::pair{&rebuilt->inputs(), &row.inputs}, std::pair{&rebuilt->outputs(), &row.outputs}}) {
            ASSERT_EQ(actual->size(), expected->size());
            for (std::size_t index = 0; index < actual->size(); ++index) {
                EXPECT_TRUE((*actual)[index]->isEqualToPort(*(*expected)[index]))
                    << (*actual)[index]->description() << " vs " << (*expected)[index]->description();
            }
        }
    }
}

TEST(KEPatchUpgradeMatching, ConnectionsToPortsThatAreGoneAreRemoved) {
    const KEPatchModelRef placed = makePatch({.identifier = 10,
                                              .prototype = "lattix.widget",
                                              .inputs = {port(11, 1, "Kept"), port(13, 3, "Dropped")},
                                              .outputs = {port(12, 2, "Out"), port(14, 4, "Gone")}});
    const KEPatchModelRef other = makePatch(
        {.identifier = 20, .inputs = {port(21, 1, "a"), port(22, 2, "b")}, .outputs = {port(23, 3, "c")}});
    const KEPatchModelRef container =
        currentPatch({placed, other}, {connect(23, 20, 11, 10), connect(23, 20, 13, 10),
                                       connect(12, 10, 21, 20), connect(14, 10, 22, 20)});
    const KEPatchModelRef libraryPatch = makePatch({.identifier = 600,
                                                    .prototype = "lattix.widget",
                                                    .inputs = {port(601, 1, "Kept")},
                                                    .outputs = {port(602, 2, "Out")}});
    const KEPatchModelRef updated = KEPatchUpgrade::updateSubpatch(*container, *placed, *libraryPatch);
    EXPECT_EQ(updated->connections(), (KEConnectionList{connect(23, 20, 11, 10), connect(12, 10, 21, 20)}));
    EXPECT_EQ(updated->findPatchWithIdentifier(10)->inputs().size(), 1u);
    EXPECT_EQ(updated->subpatches()[1], other);
}

} // namespace
