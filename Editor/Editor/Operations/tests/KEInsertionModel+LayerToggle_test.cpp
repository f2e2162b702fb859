#include "Operations/KEInsertionModel.h"

#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KELayerRowModel.h"

#include <gtest/gtest.h>

namespace {

using namespace keoperationstest;

// Layer `identifier` with its Enable input `identifier + 1` defaulting to `enabledByDefault`.
KEPatchModelRef layerWithEnable(std::uint64_t identifier, bool enabledByDefault = true) {
    return makePatch({.identifier = identifier,
                      .type = KEPatchType::Layer,
                      .inputs = {makePort({.identifier = identifier + 1,
                                           .type = KEValueType::Bool,
                                           .tag = 1,
                                           .defaultValue = KEValue::valueWithBool(enabledByDefault)})}});
}

struct ToggleRow {
    const char* name;
    KEIdentifierList selection;
    KEValuesMap live;
    bool expected;          // the value the toggle sets (true shows)
    KEIdentifierList ports; // the Enable inputs that receive it
};

TEST(KEInsertionModelLayerToggle, AMixedSelectionIsShownAndAnAllShownOneHidden) {
    const KEPatchModelRef patch =
        currentPatch({layerWithEnable(10), layerWithEnable(20), layerWithEnable(30, false),
                      makePatch({.identifier = 40, .inputs = {tagged(41, 1, KEValueType::Bool)}}),
                      makePatch({.identifier = 50, .type = KEPatchType::Layer})});
    const ToggleRow rows[] = {
        {"one shown, one hidden", {10, 20}, {{21, KEValue::valueWithBool(false)}}, true, {11, 21}},
        {"both shown", {10, 20}, {}, false, {11, 21}},
        {"hidden by default", {10, 30}, {}, true, {11, 31}},
        {"shown by a live value over a hidden default",
         {30},
         {{31, KEValue::valueWithBool(true)}},
         false,
         {31}},
        {"no layers", {40, 99}, {}, false, {}},
        {"a layer without Enable", {50}, {}, false, {}},
    };
    for (const ToggleRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KEInsertionModel::expectedResultForToggleLayerEnabled(row.selection, *patch, row.live),
                  row.expected);
        const KEInsertionModelRef start = startingModel(patch, KEEditorFocus::layerPatches(row.selection))
                                              ->insertionModelWithValues({{7, KEValue::valueWithFloat(1)}});
        KEValuesMap expectedValues{{7, KEValue::valueWithFloat(1)}};
        for (std::uint64_t port : row.ports) {
            expectedValues.emplace(port, KEValue::valueWithBool(row.expected));
        }
        expectSameModel(start->toggleLayersEnabled(row.selection, row.live),
                        start->insertionModelWithValues(expectedValues));
    }
}

TEST(KEInsertionModelLayerToggle, OnlyRowsWithAnEnableInputCanToggle) {
    const KELayerRowList rows{
        KELayerRowModel::modelWithPatch(layerWithEnable(10), false, false, 1, 0),
        KELayerRowModel::modelWithPatch(makePatch({.identifier = 50, .type = KEPatchType::Layer}), false,
                                        false, 1, 0)};
    EXPECT_TRUE(KEInsertionModel::canToggleLayersEnabled({50, 10}, rows));
    EXPECT_FALSE(KEInsertionModel::canToggleLayersEnabled({50}, rows));
    EXPECT_FALSE(KEInsertionModel::canToggleLayersEnabled({40}, rows)) << "a patch without a row";
}

} // namespace
