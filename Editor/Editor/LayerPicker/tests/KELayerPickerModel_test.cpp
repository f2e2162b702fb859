#include "LayerPicker/KELayerPickerModel.h"

#include "Model/KEPatchModel.h"
#include "Model/KEPortModel.h"
#include "Model/KEValue.h"

#include <gtest/gtest.h>

namespace {

using namespace KELayerPickerModel;

// Five entries in the first group, three in the second: rows [1 2 3 4], [5], [6 7 8].
const IdentifierGroups kFiveAndThree{{1, 2, 3, 4, 5}, {6, 7, 8}};

TEST(KELayerPickerModel, RowsOfFourRestartAtEachGroup) {
    EXPECT_EQ(rows(kFiveAndThree), (std::vector<std::vector<std::uint64_t>>{{1, 2, 3, 4}, {5}, {6, 7, 8}}));
    EXPECT_EQ(rows({{}, {1, 2, 3, 4}, {}, {5}}),
              (std::vector<std::vector<std::uint64_t>>{{1, 2, 3, 4}, {5}}));
    EXPECT_TRUE(rows({}).empty());
    EXPECT_TRUE(rows({{}, {}}).empty());
}

struct Move {
    const char* name;
    std::int64_t horizontal;
    std::int64_t vertical;
    std::uint64_t from;
    std::uint64_t to;
};

TEST(KELayerPickerModel, ArrowKeysMoveInRowsOfFour) {
    const Move moves[] = {
        {"down from column 1 skips the one-entry row", 0, 1, 2, 7},
        {"down from the one-entry row", 0, 1, 5, 6},
        {"up from column 2 skips the one-entry row", 0, -1, 8, 3},
        {"right at the end of a row stays", 1, 0, 4, 4},
        {"left at the start of a row stays", -1, 0, 6, 6},
        {"right within a row", 1, 0, 6, 7},
        {"left within a row", -1, 0, 3, 2},
        {"up from the first row stays", 0, -1, 2, 2},
        {"down from the last row stays", 0, 1, 7, 7},
        {"down from column 3 finds no row with that column", 0, 1, 4, 4},
        {"up from the one-entry row", 0, -1, 5, 1},
        {"a larger offset clamps in the row", 5, 0, 1, 4},
        {"no offset stays", 0, 0, 3, 3},
        {"no selection stays", 1, 0, 0, 0},
        {"a selection no longer shown stays", 0, 1, 42, 42},
    };
    for (const Move& move : moves) {
        EXPECT_EQ(nextPatch(move.horizontal, move.vertical, move.from, kFiveAndThree), move.to) << move.name;
    }
}

TEST(KELayerPickerModel, MovingInBothDirectionsAtOnceKeepsTheSelection) {
    EXPECT_EQ(nextPatch(1, 1, 2, kFiveAndThree), 2u);
}

TEST(KELayerPickerModel, NoMatchesMeanNoMove) {
    EXPECT_EQ(nextPatch(0, 1, 0, {}), 0u);
    EXPECT_EQ(nextPatch(1, 0, 0, {{}}), 0u);
}

TEST(KELayerPickerModel, SearchIsTrimmedAtBothEndsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"  text  ", "text"}, {"\n\ttext layer \r\n", "text layer"}, {"a  b", "a  b"}, {" \n ", ""},
    };
    for (const auto& [typed, trimmed] : cases) {
        EXPECT_EQ(trimmedSearch(typed), trimmed) << '"' << typed << '"';
    }
}

TEST(KELayerPickerModel, ContentIsFourTilesThreeGapsAndTwoInsetsWide) {
    EXPECT_DOUBLE_EQ(contentWidth(1.0), 4 * 64 + 36 + 32);
    EXPECT_DOUBLE_EQ(contentWidth(1.5), 4 * 96 + 36 + 32);
}

TEST(KELayerPickerModel, HeightIsAtLeast350AndAtMostFiveEighthsOfTheScreen) {
    EXPECT_DOUBLE_EQ(heightRange(1600).minimum, 350);
    EXPECT_DOUBLE_EQ(heightRange(1600).maximum, 1000);
    // A small screen or none: the minimum wins.
    EXPECT_DOUBLE_EQ(heightRange(400).maximum, 350);
    EXPECT_DOUBLE_EQ(heightRange(0).maximum, 350);
}

TEST(KELayerPickerModel, PopoverOpensBesideTheButtonNearTheScreensRightEdge) {
    EXPECT_EQ(preferredEdge(1820, 1920), Edge::MaxY);
    EXPECT_EQ(preferredEdge(1821, 1920), Edge::MaxX);
    EXPECT_EQ(preferredEdge(800, 1920), Edge::MaxY);
    // No window or screen: right edge 0 against -100.
    EXPECT_EQ(preferredEdge(0, 0), Edge::MaxX);
}

TEST(KELayerPickerModel, EachPrototypeAsksForItsRequest) {
    struct Row {
        const char* prototype;
        Request request;
        bool live;
    };
    const Row table[] = {
        {"fake_builtin.layer.plugin.runeSet", Request::RunPlugin, false},
        {"fake_builtin.layer.plugin.panelSet", Request::RunPlugin, false},
        {"fake_builtin.layer.liveImage", Request::ChooseImage, true},
        {"builtin.layer.image", Request::ChooseImage, false},
        {"builtin.layer.video", Request::ChooseVideo, false},
        {"fake_builtin.layer.emptyImage", Request::InsertPatch, false},
        {"fake_builtin.layer.emptyVideo", Request::InsertPatch, false},
        {"builtin.layer.text", Request::InsertPatch, false},
        {"", Request::InsertPatch, false},
    };
    for (const Row& row : table) {
        const PickRequest request = requestForPrototype(row.prototype);
        EXPECT_EQ(request.request, row.request) << row.prototype;
        EXPECT_EQ(request.live, row.live) << row.prototype;
    }
}

KEPortModelRef vec2Port(std::uint64_t identifier, std::uint64_t tag) {
    return KEPortModel::modelWithName("port", identifier, tag, nullptr,
                                      KEValue::valueWithFloatVec2({100, 100}), nullptr);
}

KEPatchAndValuesModelRef layerEntry(std::string prototype) {
    const KEPatchModelRef patch =
        KEPatchModel::modelWithIdentifier(900, 7000, std::move(prototype), KEPatchType::Layer, "Layer",
                                          {vec2Port(901, 2), vec2Port(902, 3)}, {}, {}, nullptr, {}, nullptr);
    return KEPatchAndValuesModel::modelWithPatch(patch, {{901, KEValue::valueWithFloatVec2({7, 8})}});
}

TEST(KELayerPickerModel, StandInEntriesAreHandedOnUnderTheRealPrototype) {
    const std::pair<const char*, const char*> cases[] = {
        {"fake_builtin.layer.emptyImage", "builtin.layer.image"},
        {"fake_builtin.layer.liveImage", "builtin.layer.image"},
        {"fake_builtin.layer.emptyVideo", "builtin.layer.video"},
    };
    for (const auto& [fake, real] : cases) {
        const KEPatchAndValuesModelRef entry = layerEntry(fake);
        const KEPatchAndValuesModelRef handed = patchForPick(entry);
        ASSERT_TRUE(handed);
        EXPECT_EQ(handed->patch()->prototype(), real);
        EXPECT_EQ(handed->patch()->identifier(), entry->patch()->identifier());
        EXPECT_EQ(handed->patch()->inputs(), entry->patch()->inputs());
        EXPECT_TRUE(KEValuesMapIsEqual(handed->values(), entry->values()));
    }
    const KEPatchAndValuesModelRef text = layerEntry("builtin.layer.text");
    EXPECT_EQ(patchForPick(text), text);
    EXPECT_EQ(patchForPick(nullptr), nullptr);
}

TEST(KELayerPickerModel, GroupLayersAndViewfindersTakeTheDevicesSize) {
    for (const char* prototype : {"builtin.layer.layer", "lattix.layer.viewfinder"}) {
        const KEPatchAndValuesModelRef entry = layerEntry(prototype);
        const KEPatchAndValuesModelRef sized = withDeviceSize(entry, KESize{375, 667});
        ASSERT_TRUE(sized);
        ASSERT_TRUE(sized->values().contains(902)) << prototype;
        const KEFloatVec2 value = sized->values().at(902)->floatVec2Value();
        EXPECT_DOUBLE_EQ(value.x, 375);
        EXPECT_DOUBLE_EQ(value.y, 667);
        // The entry's other values stay, and the library entry itself is not changed.
        EXPECT_TRUE(sized->values().contains(901));
        EXPECT_FALSE(entry->values().contains(902));
    }
}

TEST(KELayerPickerModel, OtherLayersKeepTheirLibrarySizes) {
    const KEPatchAndValuesModelRef text = layerEntry("builtin.layer.text");
    EXPECT_EQ(withDeviceSize(text, KESize{375, 667}), text);
    // Without a device a group keeps its own size too.
    const KEPatchAndValuesModelRef group = layerEntry("builtin.layer.layer");
    EXPECT_EQ(withDeviceSize(group, std::nullopt), group);
    // A group without a Size input is left as it is.
    const KEPatchAndValuesModelRef bare = KEPatchAndValuesModel::modelWithPatch(
        KEPatchModel::modelWithIdentifier(910, 7000, "builtin.layer.layer", KEPatchType::Layer, "Group",
                                          {vec2Port(911, 2)}, {}, {}, nullptr, {}, nullptr),
        {});
    EXPECT_EQ(withDeviceSize(bare, KESize{375, 667}), bare);
    EXPECT_EQ(withDeviceSize(nullptr, KESize{1, 1}), nullptr);
}

} // namespace
