#include "PatchLibrary/KEPatchExportPreparation.h"

#include "Model/tests/KEModelTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace kemodeltest;

KEPortModelRef tagged(std::uint64_t identifier, std::string name, std::uint64_t tag) {
    return KEPortModel::modelWithName(std::move(name), identifier, tag, nullptr, nullptr, nullptr);
}

TEST(KEPatchExportPreparation, TagNames) {
    EXPECT_EQ(KELayerPortTagName(0), "None");
    EXPECT_EQ(KELayerPortTagName(2), "Position");
    EXPECT_EQ(KELayerPortTagName(18), "Stroke Color");
    EXPECT_EQ(KELayerPortTagName(19), "");
    EXPECT_EQ(KELayerPortTagName(26), "Fill Style");
    EXPECT_EQ(KELayerPortTagName(27), "");
}

TEST(KEPatchExportPreparation, DuplicateTagDetails) {
    EXPECT_EQ(KEDuplicatePortTagDetail({tagged(1, "A", 2), tagged(2, "B", 2)}),
              "\"B\" and \"A\" both have a port tag of 2 (Position)");
    EXPECT_EQ(KEDuplicatePortTagDetail({tagged(1, "A", 19), tagged(2, "B", 19)}),
              "\"B\" and \"A\" both have a port tag of 19");
    EXPECT_EQ(KEDuplicatePortTagDetail({tagged(1, "A", 40), tagged(2, "B", 3), tagged(3, "C", 40)}),
              "\"C\" and \"A\" both have a port tag of 40");
    EXPECT_EQ(KEDuplicatePortTagDetail({tagged(1, "A", 1), tagged(2, "B", 2)}), std::nullopt);
}

TEST(KEPatchExportPreparation, APatchWithoutPrototypeGetsTheDefaultAndEveryPortATag) {
    const KEPatchModelRef patch = makePatch({.identifier = 9,
                                             .name = std::string("My Patch"),
                                             .inputs = {tagged(1, "A", 0), tagged(2, "B", 0)},
                                             .outputs = {tagged(3, "C", 0)}});
    const KEResult<KEPatchModelRef> prepared = KEPreparePatchForExport(patch, "local.me.MyPatch");
    ASSERT_TRUE(prepared.ok()) << prepared.error().message;
    EXPECT_EQ(prepared.value()->prototype(), "local.me.MyPatch");
    std::set<std::uint64_t> tags;
    for (const KEPortModelRef& port : prepared.value()->inputs()) {
        EXPECT_NE(port->tag(), 0u);
        tags.insert(port->tag());
    }
    EXPECT_EQ(tags.size(), 2u);
    EXPECT_NE(prepared.value()->outputs().front()->tag(), 0u);
}

TEST(KEPatchExportPreparation, AnOwnPrototypeStays) {
    const KEPatchModelRef patch =
        makePatch({.identifier = 9, .prototype = "kit.knob", .name = std::string("Knob"), .inputs = {tagged(1, "A", 5)}});
    const KEResult<KEPatchModelRef> prepared = KEPreparePatchForExport(patch, "local.me.Knob");
    ASSERT_TRUE(prepared.ok());
    EXPECT_EQ(prepared.value()->prototype(), "kit.knob");
}

TEST(KEPatchExportPreparation, DuplicateTagsFail) {
    struct Row {
        KEPortList inputs;
        KEPortList outputs;
        std::string message;
    };
    const Row rows[] = {
        {{tagged(1, "A", 2), tagged(2, "B", 2)}, {},
         "Patch P has duplicate input port tags. \"B\" and \"A\" both have a port tag of 2 (Position). Port tags "
         "should be unique as they are used to identify ports during upgrade."},
        {{}, {tagged(3, "X", 19), tagged(4, "Y", 19)},
         "Patch P has duplicate output port tags. \"Y\" and \"X\" both have a port tag of 19. Port tags should be "
         "unique as they are used to identify ports during upgrade."},
    };
    for (const Row& row : rows) {
        const KEPatchModelRef patch = makePatch(
            {.identifier = 9, .prototype = "a.p", .name = std::string("P"), .inputs = row.inputs, .outputs = row.outputs});
        const KEResult<KEPatchModelRef> prepared = KEPreparePatchForExport(patch, "local.me.P");
        ASSERT_FALSE(prepared.ok());
        EXPECT_EQ(prepared.error().domain, KEPatchExporterErrorDomain);
        EXPECT_EQ(prepared.error().code, 1);
        EXPECT_EQ(prepared.error().message, row.message);
    }
}

} // namespace
