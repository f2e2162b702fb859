#include "EditorSurface/KEEditorUsageEvents.h"

#include "Editor/tests/KEEditorTestSupport.h"

#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchPasteInfo.h"
#include "Model/KEPortBindingsState.h"
#include "Model/KEResourceInfo.h"

#include <gtest/gtest.h>

#include <fstream>

using keeditortest::CapturedEvent;
using keeditortest::captureInto;

namespace {

KEPatchModelRef patch(std::uint64_t identifier, KEPatchType type, std::string prototype, std::string name,
                      KEPatchList subpatches = {}, KEConnectionList connections = {},
                      KELayerHierarchyModelRef layers = nullptr) {
    return KEPatchModel::modelWithIdentifier(identifier, 0, std::move(prototype), type, std::move(name), {}, {},
                                             std::move(subpatches), std::move(layers), std::move(connections),
                                             nullptr);
}

TEST(KEEditorUsageEvents, TheDefaultSinkDropsEventsUntilOneIsSet) {
    std::vector<CapturedEvent> events;
    const auto previous = KEEditorUsageEvents::setDefaultSink(captureInto(events));
    KEEditorUsageEvents().track("appOpen");
    KEEditorUsageEvents::setDefaultSink(previous);
    KEEditorUsageEvents().track("dropped");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "appOpen");
    EXPECT_TRUE(events[0].properties.is_object());
}

TEST(KEEditorUsageEvents, InsertionsCarryThePatchAndItsSource) {
    std::vector<CapturedEvent> events;
    const KEEditorUsageEvents usage(captureInto(events));
    const KEPatchModelRef layer = patch(1, KEPatchType::Layer, "builtin.layer.text", "Title");
    const KEPatchModelRef adder = patch(2, KEPatchType::Patch, "builtin.math.add", "");
    usage.trackInsertionEventForPatch(*layer, KEPatchInsertionSource::Popover);
    usage.trackInsertionEventForPatch(*adder, KEPatchInsertionSource::KeyboardShortcut);

    KEPatchPasteInfo paste;
    paste.setPatchAndValues(KEPatchAndValuesModel::modelWithPatch(
        patch(9, KEPatchType::Patch, "", "container", {adder, adder, layer}), {}));
    usage.trackMergePasteEvent(paste, false);
    usage.trackMergePasteEvent(paste, true);

    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0].name, "layerInserted");
    EXPECT_EQ(events[0].properties,
              (nlohmann::json{{"prototype", "builtin.layer.text"}, {"name", "Title"}, {"type", "Layer"}, {"source", "Popover"}}));
    EXPECT_EQ(events[1].name, "insertPatch");
    EXPECT_EQ(events[1].properties["source"], "Keyboard Shortcut");
    EXPECT_EQ(events[1].properties["type"], "Patch");
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(events[i].properties["source"], "Paste");
    }
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ(events[i].properties["source"], "Duplicate (Option-Drag)");
    }
    EXPECT_EQ(events[4].name, "layerInserted");
}

TEST(KEEditorUsageEvents, DeletionsSayWhetherThePatchWasConnected) {
    std::vector<CapturedEvent> events;
    const KEEditorUsageEvents usage(captureInto(events));
    const KEPatchModelRef a = patch(1, KEPatchType::Patch, "builtin.math.add", "a");
    const KEPatchModelRef b = patch(2, KEPatchType::Patch, "builtin.math.add", "b");
    const KEPatchModelRef alone = patch(3, KEPatchType::Patch, "builtin.math.add", "alone");
    const KEPatchModelRef layer = patch(4, KEPatchType::Layer, "builtin.layer.text", "layer");
    const KEPatchModelRef container = patch(
        10, KEPatchType::Patch, "", "root", {a, b, alone, layer},
        {KEConnectionModel::modelWithFromPortIdentifier(11, 1, 21, 2)});
    const KEPortBindingsStateRef bindings = KEPortBindingsState::stateWithBindings({}, {}, false, nullptr);
    usage.trackDeletionEventForPatches({b, alone, layer}, *container, *bindings);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "patchDeleted");
    EXPECT_EQ(events[0].properties["isConnected"], "true");
    EXPECT_EQ(events[1].properties["isConnected"], "false");
    EXPECT_EQ(events[2].name, "layerDeleted");
    EXPECT_EQ(events[2].properties["isConnected"], "false");
}

TEST(KEEditorUsageEvents, GroupingCountsAndSiblings) {
    std::vector<CapturedEvent> events;
    const KEEditorUsageEvents usage(captureInto(events));
    // Layers 1 and 2 under group 5; layer 3 at the top.
    const auto node = [](std::uint64_t identifier, KELayerHierarchyList children = {}) {
        return KELayerHierarchyModel::modelWithIdentifier(identifier, std::move(children), std::nullopt);
    };
    const KELayerHierarchyModelRef tree = node(0, {node(5, {node(1), node(2)}), node(3)});
    const KEPatchModelRef group = patch(5, KEPatchType::Layer, "builtin.layer.group", "Group",
                                        {patch(1, KEPatchType::Patch, "", ""), patch(2, KEPatchType::Patch, "", "")});
    const KEPatchModelRef container = patch(10, KEPatchType::Patch, "", "root", {group}, {}, tree);

    usage.trackGroupingOfLayers({1, 2}, *container);
    usage.trackGroupingOfLayers({1, 3}, *container);
    usage.trackGroupingOfLayersIntoComponent({1, 2, 3});
    usage.trackGroupingOfPatches({7, 8});
    usage.trackUngroupingOfPatches({5, 99}, *container);

    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].properties, (nlohmann::json{{"numberOfLayers", 2}, {"areAllSiblings", "true"}}));
    EXPECT_EQ(events[1].properties["areAllSiblings"], "false");
    EXPECT_EQ(events[2].name, "componentCreated");
    EXPECT_EQ(events[2].properties["numberOfLayers"], 3);
    EXPECT_EQ(events[3].properties, (nlohmann::json{{"numberOfPatches", 2}}));
    EXPECT_EQ(events[4].name, "patchUngrouped");
    EXPECT_EQ(events[4].properties, (nlohmann::json{{"numberOfPatches", 2}, {"patchName", "Group"}}));
}

TEST(KEEditorUsageEvents, MediaReportSizesDurationsAndTypes) {
    const auto folder = std::filesystem::temp_directory_path() / "usage-events-test";
    std::filesystem::create_directories(folder);
    const auto file = folder / "clip.mp4";
    {
        std::ofstream out(file, std::ios::binary);
        out << std::string(1572864, 'x');
    }
    std::vector<CapturedEvent> events;
    const KEEditorUsageEvents usage(captureInto(events));
    const auto resource = [&](KEResourceType type, std::uint64_t container, std::optional<std::string> path) {
        KEResourceInfo::URLsForType urls;
        if (path) {
            urls[KEResourceURLType::File] = *path;
        }
        return KEResourceInfo::newWithOpaque(1, type, container, {640, 480}, 2, 3.456, std::nullopt, std::nullopt, urls);
    };
    usage.trackInsertionOfResource(*resource(KEResourceType::Video, 2, file.string()));
    usage.trackInsertionOfResource(*resource(KEResourceType::Image, 3, std::nullopt));
    usage.trackInsertionOfResource(*resource(KEResourceType::Sound, 0, (folder / "gone.wav").string()));
    usage.trackInsertionOfResource(*resource(KEResourceType::Model, 0, file.string()));
    std::filesystem::remove_all(folder);

    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "videoInserted");
    EXPECT_EQ(events[0].properties, (nlohmann::json{{"duration", "3.46s"}, {"fileSize", "1.50mb"}, {"fileType", "mp4"}}));
    EXPECT_EQ(events[1].name, "imageInserted");
    EXPECT_EQ(events[1].properties,
              (nlohmann::json{{"dimensions", {640.0, 480.0}}, {"fileSize", "Unknown"}, {"fileType", "png"}}));
    EXPECT_EQ(events[2].name, "soundInserted");
    EXPECT_EQ(events[2].properties["fileSize"], "0.00mb");
    EXPECT_EQ(events[2].properties["fileType"], "");
}

} // namespace
