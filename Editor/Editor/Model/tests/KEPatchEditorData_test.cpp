#include "Model/KEPatchEditorData.h"

#include "Model/KEJSON.h"
#include "Outcome/KELog.h"

#include <gtest/gtest.h>

namespace {

using kelvo::engine::Unstructured;
using Fields = KEPatchEditorData::Fields;
using Ids = KEPatchEditorData::IdentifierSet;

constexpr std::uint64_t kLarge = 0x8000000000000005ULL; // 2^63 + 5

Unstructured ids(std::initializer_list<unsigned long long> identifiers) {
    Unstructured::Array array;
    for (unsigned long long identifier : identifiers) {
        array.emplace_back(identifier);
    }
    return Unstructured(std::move(array));
}

Unstructured map(KEDictionary entries) {
    return Unstructured(std::move(entries));
}

KEPatchEditorDataRef data(Fields fields) {
    return KEPatchEditorData::editorDataWithFields(std::move(fields));
}

TEST(KEPatchEditorData, DictionaryFormWritesOnlyWhatDiffersFromTheDefaults) {
    const auto library = std::make_shared<const Unstructured>(map({{"system", Unstructured("Base")}}));
    const struct {
        const char* name;
        Fields fields;
        KEDictionary expected;
        bool readsBackEqual; // emptiness and negative counts do not survive the stored form
    } cases[] = {
        {"defaults", {}, {}, true},
        {"position with a zero",
         {.position = {0, 3}},
         {{"position", Unstructured(Unstructured::Array{Unstructured(0.0), Unstructured(3.0)})}},
         true},
        {"hidden", {.hidden = true}, {{"hidden", Unstructured(1LL)}}, true},
        {"delete with", {.deleteWith = Ids{4}}, {{"deleteWith", ids({4})}}, true},
        {"empty delete with", {.deleteWith = Ids{}}, {}, false},
        {"large layer",
         {.layerId = kLarge},
         {{"layerID", Unstructured(static_cast<unsigned long long>(kLarge))}},
         true},
        {"input minimum", {.inputCountMin = 2}, {{"inputCount", map({{"min", Unstructured(2LL)}})}}, true},
        {"input maximum", {.inputCountMax = 4}, {{"inputCount", map({{"max", Unstructured(4LL)}})}}, true},
        {"output minimum", {.outputCountMin = 3}, {{"outputCount", map({{"min", Unstructured(3LL)}})}}, true},
        {"negative counts", {.inputCountMin = -1, .outputCountMax = -2}, {}, false},
        {"unlinked prototype",
         {.unlinkedPrototype = "builtin.add"},
         {{"unlinkedPrototype", Unstructured("builtin.add")}},
         true},
        {"empty unlinked prototype", {.unlinkedPrototype = ""}, {}, false},
        {"library info", {.libraryInfo = library}, {{"libraryInfo", *library}}, true},
        {"expanded groups", {.expandedLayerGroups = Ids{8, 9}}, {{"expandedLayerGroups", ids({8, 9})}}, true},
        {"expanded categories",
         {.expandedLayerPortCategories = KEPatchEditorData::PortCategoriesByLayer{{kLarge, {"Style"}}}},
         {{"expandedLayerPortCategories",
           map({{"9223372036854775813", Unstructured(Unstructured::Array{Unstructured("Style")})}})}},
         true},
        {"selected device", {.selectedDevice = "phone"}, {{"selectedDevice", Unstructured("phone")}}, true},
        {"empty selected device", {.selectedDevice = ""}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KEPatchEditorDataRef editorData = data(c.fields);
        const Unstructured written = editorData->dictionaryRepresentation();
        EXPECT_EQ(written, map(c.expected)) << KEJSONDescription(written);
        const KEPatchEditorDataRef read = KEPatchEditorData::initWithDictionaryRepresentation(written);
        EXPECT_EQ(read->dictionaryRepresentation(), written);
        EXPECT_EQ(read->isEqualToEditorData(*editorData), c.readsBackEqual);
    }
}

TEST(KEPatchEditorData, EmptyRootEditorData) {
    const KEPatchEditorDataRef root = KEPatchEditorData::emptyRootEditorData();
    EXPECT_EQ(root->dictionaryRepresentation(), map({}));
    EXPECT_EQ(root->position(), (KEPoint{0, 0}));
    EXPECT_FALSE(root->deleteWith());
    EXPECT_FALSE(root->expandedLayerGroups());
    EXPECT_FALSE(root->expandedLayerPortCategories());
    EXPECT_FALSE(root->canvasStates());
    EXPECT_EQ(root->libraryInfo(), nullptr);
    EXPECT_TRUE(
        KEPatchEditorData::initWithDictionaryRepresentation(Unstructured())->isEqualToEditorData(*root));
}

TEST(KEPatchEditorData, StoredFormReadsWithTypeChecks) {
    const struct {
        const char* name;
        KEDictionary stored;
        Fields expected;
        std::size_t loggedLines;
    } cases[] = {
        {"input count that is a number", {{"inputCount", Unstructured(3LL)}}, {}, 1},
        {"input count holding a text",
         {{"inputCount", map({{"min", Unstructured("2")}, {"max", Unstructured(5LL)}})}},
         {.inputCountMax = 5},
         1},
        {"position kept unrounded",
         {{"position", Unstructured(Unstructured::Array{Unstructured(1.5), Unstructured(2LL)})}},
         {.position = {1.5, 2}},
         0},
        {"position of the wrong kind", {{"position", Unstructured("1,2")}}, {}, 1},
        {"delete with holding a text",
         {{"deleteWith", Unstructured(Unstructured::Array{Unstructured(1LL), Unstructured("2")})}},
         {},
         1},
        {"empty delete with", {{"deleteWith", Unstructured(Unstructured::Array{})}}, {}, 0},
        {"layer of the wrong kind", {{"layerID", Unstructured("12")}}, {}, 1},
        {"layer stored negative",
         {{"layerID", Unstructured(static_cast<long long>(kLarge))}},
         {.layerId = kLarge},
         0},
        {"library info that is no map", {{"libraryInfo", Unstructured("about")}}, {}, 1},
        {"hidden of the wrong kind", {{"hidden", Unstructured(Unstructured::Map{})}}, {}, 1},
        {"device of the wrong kind", {{"selectedDevice", Unstructured(1LL)}}, {}, 1},
        {"category key that is no number",
         {{"expandedLayerPortCategories",
           map({{"x", Unstructured(Unstructured::Array{})},
                {"7", Unstructured(Unstructured::Array{Unstructured("A")})}})}},
         {.expandedLayerPortCategories = KEPatchEditorData::PortCategoriesByLayer{{7, {"A"}}}},
         1},
        {"canvas states with a stray entry",
         {{"canvasStates",
           Unstructured(Unstructured::Array{
               Unstructured(4LL), map({{"identifier", Unstructured(9ULL)}, {"name", Unstructured("S")}}),
               map({{"name", Unstructured("no identifier")}})})}},
         {.canvasStates = std::vector{KECanvasStateModel::modelWithName("S", 9, 0, 0, {})}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KELogCapture log;
        const auto read = KEPatchEditorData::initWithDictionaryRepresentation(map(c.stored));
        EXPECT_EQ(read->position(), c.expected.position);
        EXPECT_EQ(read->inputCountMin(), c.expected.inputCountMin);
        EXPECT_EQ(read->inputCountMax(), c.expected.inputCountMax);
        EXPECT_EQ(read->deleteWith(), c.expected.deleteWith);
        EXPECT_EQ(read->layerId(), c.expected.layerId);
        EXPECT_EQ(read->hidden(), c.expected.hidden);
        EXPECT_EQ(read->selectedDevice(), c.expected.selectedDevice);
        EXPECT_EQ(read->libraryInfo(), nullptr);
        EXPECT_EQ(read->expandedLayerPortCategories(), c.expected.expandedLayerPortCategories);
        EXPECT_EQ(read->canvasStates().has_value(), c.expected.canvasStates.has_value());
        if (read->canvasStates() && c.expected.canvasStates) {
            ASSERT_EQ(read->canvasStates()->size(), c.expected.canvasStates->size());
            for (std::size_t i = 0; i < read->canvasStates()->size(); ++i) {
                EXPECT_TRUE(
                    KECanvasStateModel::isEqual((*read->canvasStates())[i], (*c.expected.canvasStates)[i]));
            }
        }
        EXPECT_EQ(log.lines().size(), c.loggedLines);
    }
}

// A document written by another version may hold keys this one does not know, in the root's editor data
// above all: they are kept as read, through the changed copies, and written back beside the known ones.
TEST(KEPatchEditorData, KeysItDoesNotKnowAreKeptAsRead) {
    const Unstructured future = map(
        {{"zoom", Unstructured(1.5)}, {"panels", Unstructured(Unstructured::Array{Unstructured("Layers")})}});
    const KEDictionary stored{{"selectedDevice", Unstructured("phone")},
                              {"hidden", Unstructured(1LL)},
                              {"inspector", future},
                              {"renderQuality", Unstructured(2LL)}};
    KELogCapture log;
    const KEPatchEditorDataRef read = KEPatchEditorData::initWithDictionaryRepresentation(map(stored));
    EXPECT_TRUE(log.lines().empty());
    ASSERT_TRUE(read->otherEntries());
    EXPECT_EQ(*read->otherEntries(), map({{"inspector", future}, {"renderQuality", Unstructured(2LL)}}));
    EXPECT_EQ(read->dictionaryRepresentation(), map(stored));

    // Changed copies keep them; a changed known field is written as it now stands.
    const KEPatchEditorDataRef moved = read->withSelectedDevice("tablet")->withPosition({4, 2});
    KEDictionary expected = stored;
    expected["selectedDevice"] = Unstructured("tablet");
    expected["position"] = Unstructured(Unstructured::Array{Unstructured(4.0), Unstructured(2.0)});
    EXPECT_EQ(moved->dictionaryRepresentation(), map(expected));
    EXPECT_TRUE(
        KEPatchEditorData::initWithDictionaryRepresentation(map(expected))->isEqualToEditorData(*moved));

    // They take part in equality; none is not an empty map of them.
    const KEPatchEditorDataRef without = KEPatchEditorData::initWithDictionaryRepresentation(
        map({{"selectedDevice", Unstructured("phone")}, {"hidden", Unstructured(1LL)}}));
    EXPECT_EQ(without->otherEntries(), nullptr);
    EXPECT_FALSE(without->isEqualToEditorData(*read));
    // A known key the fields leave at its default is not written from them.
    const KEPatchEditorDataRef shown =
        data({.otherEntries = std::make_shared<const Unstructured>(
                  map({{"hidden", Unstructured(1LL)}, {"x", Unstructured(0LL)}}))});
    EXPECT_EQ(shown->dictionaryRepresentation(), map({{"x", Unstructured(0LL)}}));
}

TEST(KEPatchEditorData, ChangedCopiesRoundNonIntegralPositionsDownOnce) {
    KELogCapture log;
    const KEPatchEditorDataRef unrounded = KEPatchEditorData::editorDataWithPosition({1.5, 2});
    EXPECT_EQ(unrounded->position(), (KEPoint{1.5, 2}));
    EXPECT_EQ(log.lines().size(), 0u);

    const KEPatchEditorDataRef copy = unrounded->withLayerId(4);
    EXPECT_EQ(copy->position(), (KEPoint{1, 2}));
    EXPECT_EQ(copy->layerId(), 4u);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Non-integral position passed to editorDataWithPosition: {1.5, 2}"}));
    EXPECT_EQ(data({.position = {-0.5, 3}})->position(), (KEPoint{-1, 3}));
}

TEST(KEPatchEditorData, EqualityTellsNoneFromEmptyAndIgnoresPositionOnRequest) {
    const auto state = [](std::string name) {
        return KECanvasStateModel::modelWithName(std::move(name), 5, 0, 0, {});
    };
    const struct {
        const char* name;
        KEPatchEditorDataRef a;
        KEPatchEditorDataRef b;
        bool equal;
        bool equalExceptPosition;
    } cases[] = {
        {"positions", data({.position = {1, 2}}), data({.position = {1, 3}}), false, true},
        {"canvas state names", data({.canvasStates = std::vector{state("A")}}),
         data({.canvasStates = std::vector{state("B")}}), false, false},
        {"canvas states in different objects", data({.canvasStates = std::vector{state("A")}}),
         data({.canvasStates = std::vector{state("A")}}), true, true},
        {"empty set and none", data({.deleteWith = Ids{}}), data({}), false, false},
        {"empty expanded groups become none", data({.expandedLayerGroups = Ids{}}), data({}), true, true},
        {"library info by value", data({.libraryInfo = std::make_shared<const Unstructured>(map({}))}),
         data({.libraryInfo = std::make_shared<const Unstructured>(map({}))}), true, true},
        {"selected device", data({.selectedDevice = "a"}), data({.selectedDevice = "b"}), false, false},
        {"counts", data({.outputCountMax = 1}), data({}), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a->isEqualToEditorData(*c.b), c.equal);
        EXPECT_EQ(c.a->isEqualToEditorDataExceptPosition(*c.b), c.equalExceptPosition);
    }
}

TEST(KEPatchEditorData, IdentifierMapAndOtherCopies) {
    const auto state = KECanvasStateModel::modelWithName("S", 5, 0, 6, {{true, 7, 8}});
    const KEPatchEditorDataRef original =
        data({.deleteWith = Ids{1, 2},
              .layerId = 3,
              .expandedLayerGroups = Ids{4},
              .expandedLayerPortCategories = KEPatchEditorData::PortCategoriesByLayer{{3, {"A"}}},
              .canvasStates = std::vector{state}});
    const auto mapped = original->modelByApplyingIdentifierMap([](std::uint64_t x) { return x * 10; });
    EXPECT_EQ(mapped->deleteWith(), (Ids{10, 20}));
    EXPECT_EQ(mapped->layerId(), 30u);
    EXPECT_EQ(mapped->expandedLayerGroups(), Ids{40});
    EXPECT_EQ(mapped->expandedLayerPortCategories(), original->expandedLayerPortCategories());
    EXPECT_EQ((*mapped->canvasStates())[0], state);
    EXPECT_EQ(data({})->modelByApplyingIdentifierMap([](std::uint64_t) { return 99; })->layerId(), 0u);

    EXPECT_EQ(data({})->byExpandingLayerPatch(6)->expandedLayerGroups(), Ids{6});
    EXPECT_EQ(original->byExpandingLayerPatch(6)->expandedLayerGroups(), (Ids{4, 6}));
    const auto renamed = original->modelByRenamingCanvasState(5, "Renamed");
    EXPECT_EQ(renamed->canvasStateWithIdentifier(5)->name(), "Renamed");
    EXPECT_EQ(renamed->canvasStateWithIdentifier(6), nullptr);
    EXPECT_EQ(original->withSelectedDevice("d")->selectedDevice(), "d");
    EXPECT_EQ(original->withUnlinkedPrototype("p")->unlinkedPrototype(), "p");
    EXPECT_EQ(original->withDeleteWith(std::nullopt)->deleteWith(), std::nullopt);
    EXPECT_EQ(original->withPosition({4, 5})->position(), (KEPoint{4, 5}));
    EXPECT_EQ(original->withPosition({4, 5})->layerId(), 3u);
}

} // namespace
