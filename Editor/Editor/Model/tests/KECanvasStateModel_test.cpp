#include "Model/KECanvasStateModel.h"

#include "Model/KEJSON.h"
#include "Model/KELocalization.h"

#include <gtest/gtest.h>

namespace {

using kelvo::engine::Unstructured;

TEST(KECanvasStateModel, StartState) {
    const auto start = KECanvasStateModel::startStateModel();
    EXPECT_EQ(start->name(), "Start");
    EXPECT_EQ(start->identifier(), 0u);
    EXPECT_EQ(start->cause(), 0u);
    EXPECT_EQ(start->parentStateIdentifier(), 0u);
    EXPECT_TRUE(start->transitions().empty());
    const Unstructured stored = start->dictionaryRepresentation();
    EXPECT_FALSE(stored.mapPtr()->contains("transitions"));
    EXPECT_EQ(KECanvasStateModel::initWithDictionaryRepresentation(stored), nullptr)
        << "identifier 0 is refused";
}

TEST(KECanvasStateModel, DictionaryFormRoundTrips) {
    const auto state =
        KECanvasStateModel::modelWithName("Open", 0x8000000000000001ULL, 3, 4, {{true, 5, 6}, {false, 7, 8}});
    const Unstructured stored = state->dictionaryRepresentation();
    EXPECT_EQ(KEJSONDescription(stored),
              "{\"cause\": 4, \"identifier\": 9223372036854775809, \"name\": \"Open\", "
              "\"parentStateIdentifier\": 3, "
              "\"transitions\": [{\"patch\": 5, \"port\": 6, \"progress\": 1}, {\"patch\": 7, \"port\": 8, "
              "\"progress\": 0}]}");
    EXPECT_TRUE(
        KECanvasStateModel::initWithDictionaryRepresentation(stored)->isEqualToCanvasStateModel(*state));

    // Absent keys read as their defaults; transition entries that are no dictionary are left out.
    const auto sparse = KECanvasStateModel::initWithDictionaryRepresentation(Unstructured(
        KEDictionary{{"identifier", Unstructured(9LL)},
                     {"transitions",
                      Unstructured(Unstructured::Array{Unstructured(1LL), Unstructured(KEDictionary{})})}}));
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->name(), "");
    EXPECT_EQ(sparse->parentStateIdentifier(), 0u);
    ASSERT_EQ(sparse->transitions().size(), 1u);
    EXPECT_EQ(sparse->transitions()[0], (KECanvasStateTransitionAssoc{false, 0, 0}));
}

TEST(KECanvasStateModel, Mutations) {
    const auto state = KECanvasStateModel::modelWithName("A", 1, 0, 0, {{true, 5, 6}});
    EXPECT_EQ(state->modelWithoutDeletedTransitions({9}), state);
    EXPECT_TRUE(state->modelWithoutDeletedTransitions({5})->transitions().empty());
    EXPECT_EQ(state->modelByAddingTransition({false, 7, 8})->transitions().size(), 2u);
    EXPECT_EQ(state->modelWithName("B")->name(), "B");
    EXPECT_EQ(state->modelWithParent(3)->parentStateIdentifier(), 3u);
    EXPECT_FALSE(state->modelWithName("B")->isEqualToCanvasStateModel(*state));
    EXPECT_TRUE(
        state->isEqualToCanvasStateModel(*KECanvasStateModel::modelWithName("A", 1, 0, 0, {{true, 5, 6}})));
}

} // namespace
