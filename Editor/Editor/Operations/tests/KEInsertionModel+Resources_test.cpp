#include "Operations/KEInsertionModel.h"

#include "Operations/tests/KEOperationsTestSupport.h"

#include "Model/KEPatchEditorData.h"
#include "Model/KEResourceInfo.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace keoperationstest;

FakePatchLibrary mediaLibrary() {
    FakePatchLibrary library;
    library.add(makePatch({.identifier = 100,
                           .prototype = "builtin.layer.image",
                           .type = KEPatchType::Layer,
                           .name = "Image",
                           .inputs = {tagged(101, 2, KEValueType::Vec2, "Position"),
                                      tagged(102, 3, KEValueType::Vec2, "Size"),
                                      tagged(103, 9, KEValueType::Image, "Image")}}),
                {{102, KEValue::valueWithFloatVec2({5, 5})}});
    library.add(makePatch({.identifier = 200,
                           .prototype = "builtin.sound",
                           .name = "Sound",
                           .inputs = {tagged(201, 1, KEValueType::Sound)},
                           .outputs = {tagged(202, 2, KEValueType::Sound)}}));
    const auto loopBuilder = [](std::uint64_t identifier, KEValueType type) {
        KEPatchEditorData::Fields fields;
        fields.inputCountMin = 1;
        fields.inputCountMax = 100;
        return makePatch({.identifier = identifier,
                          .prototype = "builtin.loop.builder",
                          .name = "Loop Builder",
                          .inputs = {makePort({.identifier = identifier + 1, .type = type})},
                          .outputs = {tagged(identifier + 2, 2, type)},
                          .editorData = KEPatchEditorData::editorDataWithFields(fields)});
    };
    library.add(loopBuilder(300, KEValueType::Float));
    library.add(loopBuilder(400, KEValueType::Image));
    return library;
}

KEResourceInfoRef info(KEResourceType type, std::string name, KESize size = {}, double scale = 1) {
    static std::uint64_t opaque = 1000;
    return KEResourceInfo::newWithOpaque(++opaque, type, 0, size, scale, 0, std::move(name), std::nullopt,
                                         {});
}

struct ScaleRow {
    const char* name;
    double scale;
    KEFloatVec2 size;
};

TEST(KEInsertionModelResources, AnImageBecomesALayerSizedInPoints) {
    const FakePatchLibrary library = mediaLibrary();
    const KEPatchModelRef patch = currentPatch({});
    const ScaleRow rows[] = {
        {"scale 2", 2, {100, 50}},
        {"scale 1", 1, {200, 100}},
        {"scale 0 is taken as 1", 0, {200, 100}},
        {"a negative scale is taken as 1", -2, {200, 100}},
        {"no number is taken as 1", std::numeric_limits<double>::quiet_NaN(), {200, 100}},
    };
    for (const ScaleRow& row : rows) {
        SCOPED_TRACE(row.name);
        const KEResourceInfoRef photo = info(KEResourceType::Image, "photo.png", {200, 100}, row.scale);
        const KEValueRef value = KEValue::valueWithImage(nullptr, photo->opaque());
        const KEInsertionModelRef start =
            startingModel(patch)->insertionModelWithValues({{7, KEValue::valueWithFloat(1)}});
        const KEInsertionModelRef result = start->addLayerWithResourceInfo(photo, value, {30, 40}, library);
        const KEPatchList added = addedSubpatches(*result, *patch);
        ASSERT_EQ(added.size(), 1u);
        const KEPatchModelRef& layerPatch = added.front();
        EXPECT_EQ(layerPatch->name(), "photo");
        const auto input = [&layerPatch](std::uint64_t tag) {
            return layerPatch->findInputPortWithTag(tag)->identifier();
        };
        const KEInsertionModelRef expected = KEInsertionModel::modelWithPatch(
            patch->modelByAddingPatch(layerPatch, start->focus().get()),
            {{7, KEValue::valueWithFloat(1)},
             {input(9), value},
             {input(3), KEValue::valueWithFloatVec2(row.size)},
             {input(2), KEValue::valueWithFloatVec2({30, 40})}},
            KEEditorFocus::layerPatch(layerPatch->identifier()), std::nullopt,
            std::make_shared<const std::vector<KEResourceInfoRef>>(std::vector<KEResourceInfoRef>{photo}));
        expectSameModel(result, expected);
    }
}

TEST(KEInsertionModelResources, KindsWithoutAPatchLeaveTheModelUnchanged) {
    const FakePatchLibrary library = mediaLibrary();
    const KEInsertionModelRef start = startingModel(currentPatch({}));
    const KEResourceInfoRef sound = info(KEResourceType::Sound, "beep.wav");
    const KEResourceInfoRef model = info(KEResourceType::Model, "chair.usdz");
    const KEResourceInfoRef video = info(KEResourceType::Video, "clip.mov");
    EXPECT_EQ(start->addLayerWithResourceInfo(sound, nullptr, {}, library), start);
    EXPECT_EQ(start->addLayerWithResourceInfo(nullptr, nullptr, {}, library), start);
    EXPECT_EQ(start->addResourceAsConstantPatchWithResourceInfo(model, nullptr, {}, library), start);
    EXPECT_EQ(start->addResourceAsConstantPatchWithResourceInfo(video, nullptr, {}, library), start)
        << "no video patch in the library";
    KELogCapture log;
    EXPECT_EQ(start->addLayerWithResourceInfo(video, nullptr, {}, library), start);
    EXPECT_EQ(log.count("Couldn't find a layer patch with prototype builtin.layer.video"), 1u);
}

TEST(KEInsertionModelResources, ASoundBecomesAConstantPatch) {
    const FakePatchLibrary library = mediaLibrary();
    const KEPatchModelRef patch = currentPatch({});
    const KEResourceInfoRef sound = info(KEResourceType::Sound, "beep.wav");
    const KEValueRef value = KEValue::valueWithSoundData(nullptr, sound->opaque());
    const KEInsertionModelRef result =
        startingModel(patch)->addResourceAsConstantPatchWithResourceInfo(sound, value, {6, 2}, library);
    const KEPatchModelRef constant = addedSubpatches(*result, *patch).front();
    EXPECT_EQ(constant->prototype(), "builtin.sound");
    EXPECT_EQ(constant->name(), "beep");
    EXPECT_EQ(constant->editorData()->position(), (KEPoint{6, 2}));
    expectSameModel(
        result,
        KEInsertionModel::modelWithPatch(
            patch->modelByAddingPatch(constant), {{constant->firstInputPortID(), value}},
            KEEditorFocus::graphPort(constant->firstOutputPortID(), constant->identifier(), false),
            std::nullopt,
            std::make_shared<const std::vector<KEResourceInfoRef>>(std::vector<KEResourceInfoRef>{sound})));
}

TEST(KEInsertionModelResources, ImagesDroppedAsALoop) {
    const FakePatchLibrary library = mediaLibrary();
    const KEPatchModelRef patch = currentPatch({});
    const std::vector<KEResourceInfoRef> images{info(KEResourceType::Image, "a.png"),
                                                info(KEResourceType::Image, "b.png"),
                                                info(KEResourceType::Image, "c.png")};
    const std::vector<KEValueRef> values{KEValue::valueWithImage(nullptr, images[0]->opaque()),
                                         KEValue::valueWithImage(nullptr, images[1]->opaque())};
    const KEInsertionModelRef result =
        startingModel(patch)->addResourcesAsLoop(images, values, {4, 4}, library);
    const KEPatchModelRef loop = addedSubpatches(*result, *patch).front();
    EXPECT_EQ(loop->name(), "Loop Builder");
    EXPECT_EQ(loop->typeVariant(), KEValueType::Image);
    ASSERT_EQ(loop->inputs().size(), 3u);
    EXPECT_EQ(loop->editorData()->position(), (KEPoint{4, 4}));
    // Fewer values than images: the last input keeps its default.
    expectSameModel(
        result,
        KEInsertionModel::modelWithPatch(
            patch->modelByAddingPatch(loop),
            {{loop->inputs()[0]->identifier(), values[0]}, {loop->inputs()[1]->identifier(), values[1]}},
            KEEditorFocus::graphPort(loop->firstOutputPortID(), loop->identifier(), false), std::nullopt,
            std::make_shared<const std::vector<KEResourceInfoRef>>(images)));
}

} // namespace
