#include "Operations/KEInsertionModel.h"

#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KEResourceInfo.h"

#include "Outcome/KELog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace keoperationstest;

KEResourceInfoRef resource(std::uint64_t opaque) {
    return KEResourceInfo::newWithOpaque(opaque, KEResourceType::Image, 0, KESize{10, 10}, 1.0, 0.0, "a.png",
                                         std::nullopt, {});
}

KEResourceList resources(std::vector<KEResourceInfoRef> list) {
    return std::make_shared<const std::vector<KEResourceInfoRef>>(std::move(list));
}

TEST(KEInsertionModel, EqualityComparesEveryMember) {
    const KEPatchModelRef patch = currentPatch({makePatch({.identifier = 10})});
    const KEResourceInfoRef image = resource(7);
    const KEInsertionModelRef base = KEInsertionModel::modelWithPatch(
        patch, {{5, KEValue::valueWithFloat(1)}}, KEEditorFocus::graphPatch(10), KEIdentifierList{10},
        resources({image}));

    struct Row {
        const char* name;
        KEInsertionModelRef other;
        bool equal;
    };
    const Row rows[] = {
        {"same members",
         KEInsertionModel::modelWithPatch(patch->modelByChangingName("root"),
                                          {{5, KEValue::valueWithFloat(1)}}, KEEditorFocus::graphPatch(10),
                                          KEIdentifierList{10}, resources({image})),
         true},
        {"other patch", base->insertionModelWithPatch(patch->modelByChangingName("other")), false},
        {"other value", base->insertionModelWithValues({{5, KEValue::valueWithFloat(2)}}), false},
        {"reset marker", base->insertionModelWithValues({{5, nullptr}}), false},
        {"other focus", base->insertionModelWithFocus(KEEditorFocus::graphPatch(11)), false},
        {"no focus", base->insertionModelWithFocus(nullptr), false},
        {"other patches to lay out", base->insertionModelWithPatchesToLayout(KEIdentifierList{10, 10}),
         false},
        {"nothing to lay out", base->insertionModelWithPatchesToLayout(std::nullopt), false},
        {"an equal but different resource", base->insertionModelWithResources(resources({resource(7)})),
         false},
        {"no resources", base->insertionModelWithResources(nullptr), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(base->isEqualToInsertionModel(*row.other), row.equal) << row.name;
        EXPECT_EQ(KEInsertionModel::isEqual(row.other, base), row.equal) << row.name;
        if (row.equal) {
            EXPECT_EQ(base->hash(), row.other->hash()) << row.name;
        }
    }
    EXPECT_FALSE(KEInsertionModel::isEqual(base, nullptr));
}

TEST(KEInsertionModel, AModelWithoutPatchEqualsOnlyItself) {
    const KEInsertionModelRef empty = KEInsertionModel::emptyModelWithFocus(KEEditorFocus::graph());
    EXPECT_TRUE(empty->isEqualToInsertionModel(*empty));
    EXPECT_FALSE(
        empty->isEqualToInsertionModel(*KEInsertionModel::emptyModelWithFocus(KEEditorFocus::graph())));
    EXPECT_FALSE(empty->patch());
    EXPECT_TRUE(empty->values().empty());
    EXPECT_FALSE(empty->patchesToLayout());
    EXPECT_FALSE(empty->resources());
}

TEST(KEInsertionModel, AddValuesLetsTheArgumentWin) {
    const KEInsertionModelRef model =
        startingModel(currentPatch({}))
            ->insertionModelWithValues({{1, KEValue::valueWithFloat(1)}, {2, KEValue::valueWithFloat(2)}});
    const KEInsertionModelRef added = model->addValues({{2, nullptr}, {3, KEValue::valueWithBool(true)}});
    ASSERT_EQ(added->values().size(), 3u);
    EXPECT_EQ(added->values().at(1), model->values().at(1));
    EXPECT_EQ(added->values().at(2), nullptr) << "the reset marker replaces the older value";
    EXPECT_TRUE(added->values().at(3)->boolValue());
    EXPECT_EQ(added->patch(), model->patch());
}

TEST(KEInsertionModel, AddConnectionReplacesTheOneIntoTheSameInput) {
    const KEPatchModelRef patch =
        currentPatch({makePatch({.identifier = 10, .outputs = {tagged(11, 1), tagged(12, 2)}}),
                      makePatch({.identifier = 20, .inputs = {tagged(21, 1)}})},
                     {connect(11, 10, 21, 20)});
    const KEInsertionModelRef model = startingModel(patch)->addConnection(connect(12, 10, 21, 20));
    EXPECT_EQ(model->patch()->connections(), (KEConnectionList{connect(12, 10, 21, 20)}));
}

TEST(KEInsertionModel, RenamingAPublishedPortPatchRenamesItsPort) {
    const KEPatchModelRef publishedOutput = makePatch({.identifier = 10,
                                                       .prototype = "builtin.group.output",
                                                       .name = "Out",
                                                       .inputs = {tagged(11, 1)},
                                                       .outputs = {hiddenPort(12)}});
    const KEPatchModelRef other = makePatch({.identifier = 20, .name = "Other", .outputs = {tagged(21, 1)}});
    const KEPatchModelRef patch =
        makePatch({.identifier = 1,
                   .outputs = {tagged(50, 0, KEValueType::Float, "Out")},
                   .subpatches = {publishedOutput, other},
                   .connections = {connect(12, 10, 50, 1), connect(21, 20, 11, 10)}});
    const KEInsertionModelRef model = startingModel(patch);

    const KEInsertionModelRef renamed = model->setNameForPatch("Result", 10);
    EXPECT_EQ(renamed->patch()->findPatchWithIdentifier(10)->name(), "Result");
    EXPECT_EQ(renamed->patch()->outputs().front()->name(), "Result");
    EXPECT_THAT(renamed->patch()->connections(), ::testing::UnorderedElementsAreArray(patch->connections()));

    const KEInsertionModelRef plain = model->setNameForPatch("Source", 20);
    EXPECT_EQ(plain->patch()->findPatchWithIdentifier(20)->name(), "Source");
    EXPECT_EQ(plain->patch()->outputs(), patch->outputs());
}

TEST(KEInsertionModel, RenamingAnUnknownPatchLogsAndChangesNothing) {
    const KEInsertionModelRef model = startingModel(currentPatch({makePatch({.identifier = 10})}));
    KELogCapture log;
    EXPECT_EQ(model->setNameForPatch("x", 99), model);
    EXPECT_EQ(log.count("Failed to find patch for rename with identifier 99"), 1u);
}

TEST(KEInsertionModel, FocusesThePatchesAddedSinceAnEarlierModel) {
    const KEPatchModelRef before = currentPatch({makePatch({.identifier = 10})});
    const KEInsertionModelRef earlier = startingModel(before);
    const KEInsertionModelRef later = earlier->insertionModelWithPatch(
        before->modelByAddingPatch(makePatch({.identifier = 30}))
            ->modelByAddingPatch(makePatch({.identifier = 20, .type = KEPatchType::Layer})));
    EXPECT_TRUE(later->focusInsertedLayersSinceInsertionModel(*earlier)->focus()->isEqualToEditorFocus(
        *KEEditorFocus::graphPatches({30, 20})));
    EXPECT_TRUE(earlier->focusInsertedLayersSinceInsertionModel(*earlier)->focus()->isEqualToEditorFocus(
        *KEEditorFocus::graph()));
}

TEST(KEInsertionModel, EditorDataForRootFallsBackWithoutChangingThePatch) {
    const KEPatchModelRef bare = makePatch({.identifier = 1});
    const KEInsertionModelRef model = startingModel(bare);
    const KEPatchEditorDataRef editorData = model->editorDataForRoot();
    ASSERT_TRUE(editorData);
    EXPECT_EQ(editorData->position(), (KEPoint{0, 0}));
    EXPECT_FALSE(model->patch()->editorData());
    const KEPatchModelRef withData = currentPatch({});
    EXPECT_EQ(startingModel(withData)->editorDataForRoot(), withData->editorData());
}

} // namespace
