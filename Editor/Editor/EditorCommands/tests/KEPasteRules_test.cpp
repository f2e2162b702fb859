#include "EditorCommands/KEPasteRules.h"

#include "Model/KEPatchModel.h"
#include "Model/KEPatchPasteInfo.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Base/unstructured.h"
#include "Docstore/KPlatformFileTypes.h"

#include <gtest/gtest.h>

namespace {

using namespace kemodeltest;

// ======== What a paste takes

struct ChoiceCase {
    KEPasteboardOffer offer;
    bool preferSignara;
    KEPasteChoice ordinary;
    KEPasteChoice alternate;
};

TEST(KEPasteRules, ChoiceTable) {
    using C = KEPasteChoice;
    const ChoiceCase cases[] = {
        // Patch data wins the ordinary paste; the alternate paste acts as if it were absent.
        {{.patches = true}, true, C::mergePatches, C::nothing},
        {{.patches = true, .image = true}, true, C::mergePatches, C::imageConstantPatch},
        {{.patches = true, .signara = true, .image = true}, false, C::mergePatches, C::signaraLayers},
        // Design-tool layers and an image: the two pastes always choose differently.
        {{.signara = true, .image = true}, true, C::signaraLayers, C::imageLayer},
        {{.signara = true, .image = true}, false, C::imageLayer, C::signaraLayers},
        // Layers alone: both paste layers, whatever the preference.
        {{.signara = true}, true, C::signaraLayers, C::signaraLayers},
        {{.signara = true}, false, C::signaraLayers, C::signaraLayers},
        // An image alone: a layer, or a constant patch for the alternate paste.
        {{.image = true}, true, C::imageLayer, C::imageConstantPatch},
        {{}, true, C::nothing, C::nothing},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.offer.patches << c.offer.signara << c.offer.image << c.preferSignara);
        EXPECT_EQ(KEChoosePaste(c.offer, false, c.preferSignara), c.ordinary);
        EXPECT_EQ(KEChoosePaste(c.offer, true, c.preferSignara), c.alternate);
    }
}

TEST(KEPasteRules, AcceptedImageTypesPutPDFFirstOrLast) {
    EXPECT_EQ(KEValidPastedDataContentTypes(false),
              (std::vector<std::string>{"public.png", "public.jpeg", "public.tiff", "com.adobe.pdf"}));
    EXPECT_EQ(KEValidPastedDataContentTypes(true),
              (std::vector<std::string>{"com.adobe.pdf", "public.png", "public.jpeg", "public.tiff"}));
    EXPECT_EQ(KEMimeTypeForPastedContentType("public.png"), "image/png");
    EXPECT_EQ(KEMimeTypeForPastedContentType("public.jpeg"), "image/jpeg");
    EXPECT_EQ(KEMimeTypeForPastedContentType("public.tiff"), "image/tiff");
    EXPECT_EQ(KEMimeTypeForPastedContentType("com.adobe.pdf"), "application/pdf");
    EXPECT_FALSE(KEMimeTypeForPastedContentType("com.compuserve.gif"));
}

// ======== Centring and offsets

TEST(KEPasteRules, CenteringRoundsHalvesAwayFromZero) {
    struct Case {
        double targetX;
        double expectedX;
    };
    // Bounds centred on x = 10 (a 20-cell square from 0).
    const KERect bounds{{0, 0}, {20, 20}};
    for (const Case c : {Case{12.5, 3}, Case{7.5, -3}, Case{12.4, 2}, Case{7.6, -2}, Case{10, 0}}) {
        const KEPoint delta = KECenteringOffset(bounds, KEPoint{c.targetX, 10});
        EXPECT_EQ(delta.x, c.expectedX) << c.targetX;
        EXPECT_EQ(delta.y, 0.0);
    }
}

KEPatchModelRef containerWithLayerAndPatches() {
    return makePatch(
        {.identifier = 1,
         .subpatches = {makePatch({.identifier = 2, .editorData = editorDataWith(0, {3.4, 5})}),
                        makePatch({.identifier = 3, .editorData = editorDataWith(0, {10, -7.6})}),
                        makePatch({.identifier = 4,
                                   .type = KEPatchType::Layer,
                                   .editorData = editorDataWith(0, {100, 100})})}});
}

TEST(KEPasteRules, DuplicateOffsetMovesPatchesNotLayers) {
    const KEPatchModelRef moved = KEOffsetPasteContainer(*containerWithLayerAndPatches(), kKEDuplicateOffset);
    ASSERT_EQ(moved->subpatches().size(), 3U);
    EXPECT_EQ(moved->subpatches()[0]->position().x, 23);
    EXPECT_EQ(moved->subpatches()[0]->position().y, 25);
    EXPECT_EQ(moved->subpatches()[1]->position().x, 30);
    EXPECT_EQ(moved->subpatches()[1]->position().y, 12);
    EXPECT_EQ(moved->subpatches()[2]->position().x, 100);
    EXPECT_EQ(moved->subpatches()[2]->position().y, 100);
}

TEST(KEPasteRules, CenteringPutsTheBoundsMiddleOnTheTarget) {
    const KEPatchModelRef container = containerWithLayerAndPatches();
    const KERect before = KEPatchModel::boundsOfPatches(container->subpatches());
    const KEPatchModelRef centred = KECenterPasteContainer(*container, KEPoint{200, 300});
    const KERect after = KEPatchModel::boundsOfPatches(centred->subpatches());
    EXPECT_NEAR(after.origin.x + after.size.width / 2, 200, 1.0);
    EXPECT_NEAR(after.origin.y + after.size.height / 2, 300, 1.0);
    EXPECT_EQ(after.size.width, before.size.width);
    EXPECT_EQ(centred->subpatches()[2]->position().x, 100); // the layer stays
}

// ======== Fresh identifiers

// Patch 10 (input 11) fed by outside patch 20 (output 21); copied with a value naming layer 30 (copied) and
// a value naming patch 99 (not copied).
KEPatchPasteInfo pasteInfo() {
    const KEPatchModelRef container =
        makePatch({.identifier = 1,
                   .subpatches = {makePatch({.identifier = 10,
                                             .inputs = {makePort({.identifier = 11})},
                                             .editorData = editorDataWith(0, {0, 0})}),
                                  makePatch({.identifier = 30,
                                             .type = KEPatchType::Layer,
                                             .inputs = {makePort({.identifier = 31})}})},
                   .connections = {connect(21, 20, 11, 10)}});
    KEValuesMap values{
        {11,
         KEValue::valueWithUnstructured(kelvo::engine::Unstructured(static_cast<unsigned long long>(30)))},
        {31,
         KEValue::valueWithUnstructured(kelvo::engine::Unstructured(static_cast<unsigned long long>(99)))}};
    return KEPatchPasteInfo::pasteInfoWithPatchModel(container, std::move(values), nullptr);
}

KEPatchModelRef currentPatchHolding(std::uint64_t patch) {
    return makePatch(
        {.identifier = 500,
         .subpatches = {makePatch({.identifier = patch, .outputs = {makePort({.identifier = 21})}})}});
}

TEST(KEPasteRules, PreparedPatchesTakeFreshIdentifiersAndKeepEnteringConnectionsWhereTheSourceIs) {
    const KEPatchPasteInfo info = pasteInfo();
    const KEPatchModelRef container = info.patchAndValues()->patch();
    const KEIdentifierMap map = container->changedIdentifierMap();
    const KEPatchAndValuesModelRef prepared =
        KEPreparePatchAndValuesForInsertion(info, map, currentPatchHolding(20).get());
    ASSERT_TRUE(prepared);
    const KEPatchModelRef& patch = prepared->patch();
    ASSERT_EQ(patch->subpatches().size(), 2U);
    EXPECT_EQ(patch->subpatches()[0]->identifier(), map(10));
    EXPECT_NE(map(10), 10U);
    // The connection from the patch left behind comes back, from its own identifiers.
    ASSERT_EQ(patch->connections().size(), 1U);
    EXPECT_EQ(patch->connections()[0], connect(21, 20, map(11), map(10)));
    // The value naming the copied layer follows it; the one naming an uncopied patch stays.
    EXPECT_EQ(prepared->values().at(map(11))->identifierValue(), map(30));
    EXPECT_EQ(prepared->values().at(map(31))->identifierValue(), 99U);
    EXPECT_FALSE(prepared->resources());
}

TEST(KEPasteRules, EnteringConnectionIsDroppedWhereItsSourceIsGone) {
    const KEPatchPasteInfo info = pasteInfo();
    const KEIdentifierMap map = info.patchAndValues()->patch()->changedIdentifierMap();
    const KEPatchAndValuesModelRef prepared =
        KEPreparePatchAndValuesForInsertion(info, map, currentPatchHolding(77).get());
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(prepared->patch()->connections().empty());
}

TEST(KEPasteRules, TwoPastesOfOneInfoShareNoIdentifier) {
    const KEPatchPasteInfo info = pasteInfo();
    const KEPatchModelRef container = info.patchAndValues()->patch();
    const auto first = KEPreparePatchAndValuesForInsertion(info, container->changedIdentifierMap(), nullptr);
    const auto second = KEPreparePatchAndValuesForInsertion(info, container->changedIdentifierMap(), nullptr);
    KEIdentifierList a;
    KEIdentifierList b;
    first->patch()->collectIdentifiersRecursively(a);
    second->patch()->collectIdentifiersRecursively(b);
    for (const std::uint64_t identifier : a) {
        EXPECT_EQ(std::count(b.begin(), b.end(), identifier), 0);
    }
}

TEST(KEPasteRules, NoContainerGivesNothing) {
    const KEPatchPasteInfo empty = KEPatchPasteInfo::pasteInfoWithPatchModel(nullptr, {}, nullptr);
    EXPECT_FALSE(KEPreparePatchAndValuesForInsertion(
        empty, [](std::uint64_t id) { return id + 1; }, nullptr));
}

TEST(KEPasteRules, ContainerOfACopy) {
    const KEPatchModelRef container = KEMakePasteContainer({makePatch({.identifier = 7})}, {}, nullptr);
    EXPECT_NE(container->identifier(), 0U);
    EXPECT_EQ(container->name(), "paste");
    EXPECT_EQ(container->type(), KEPatchType::Patch);
    EXPECT_TRUE(container->prototype().empty());
    EXPECT_TRUE(container->inputs().empty());
    EXPECT_FALSE(container->editorData());
    ASSERT_EQ(container->subpatches().size(), 1U);
}

// ======== Origin scale and media kinds

TEST(KEPasteRules, OriginScaleTable) {
    struct Case {
        const char* type;
        double deviceScale;
        bool remembered;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"public.png", 2, true, 2.0}, // bitmaps take the device's scale, whatever is remembered
        {"public.jpeg", 3, false, 3.0},
        {"public.tiff", 1, true, 1.0},
        {"com.adobe.pdf", 1, true, 1.0}, // a 1x device never asks
        {"com.adobe.pdf", 2, true, 1.5}, // the remembered scale
        {"com.adobe.pdf", 2, false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KEOriginScaleWithoutAsking(c.type, c.deviceScale, c.remembered, 1.5), c.expected)
            << c.type << " " << c.deviceScale;
    }
}

TEST(KEPasteRules, MediaPickerKinds) {
    EXPECT_EQ(KEMediaPickerExtensions(1), KPlatformFileTypes::imageTypes());
    EXPECT_EQ(KEMediaPickerExtensions(3), KPlatformFileTypes::videoTypes());
    EXPECT_EQ(KEMediaPickerExtensions(4), KPlatformFileTypes::audioTypes());
    EXPECT_EQ(KEMediaPickerExtensions(5), KPlatformFileTypes::dataTypes());
    for (const std::uint64_t invalid : {0, 2, 6, 1000}) {
        EXPECT_FALSE(KEMediaPickerExtensions(invalid)) << invalid;
    }
}

} // namespace
