#include "Engine/evaluator/builtin_registry.h"

#include "Engine/id_generator.h"
#include "test_doubles.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::CountingIds;

// Reports its destruction; offers one record per given identifier.
class TrackedKind final : public PatchPrototype {
  public:
    TrackedKind(int* destroyed, std::vector<std::string> identifiers = {""})
        : destroyed_(destroyed), identifiers_(std::move(identifiers)) {}
    ~TrackedKind() override { ++*destroyed_; }
    void evaluate(State&) override {}
    std::vector<Patch> prototypePatches() override {
        std::vector<Patch> records;
        for (const std::string& identifier : identifiers_) {
            Patch patch;
            patch.identifier = 7;
            patch.prototype = identifier;
            patch.name = "kind";
            records.push_back(patch);
        }
        return records;
    }

  private:
    int* destroyed_;
    std::vector<std::string> identifiers_;
};

TEST(BuiltinIds, IdentifiersOfTheTable) {
    struct Row {
        Builtin builtin;
        const char* identifier;
    };
    const Row rows[] = {
        {1000, "builtin.math.add"},
        {1009, "builtin.range"},
        {2002, "builtin.logic.not"},
        {3005, "builtin.compare.equalApprox"},
        {4001, "builtin.splitter"},
        {4018, "builtin.layer.combiner"},
        {4019, "builtin.layer.combiner"},
        {5006, "builtin.browser.chrome"},
        {6001, "builtin.shape.rect"},
        {6100, "builtin.shape.transform"},
        {7009, "private.layer.blur"},
        {7106, "builtin.faceDetection"},
        {7107, "builtin.layer.textInput.info"},
        {7501, "builtin.layer.hover"},
        {9005, "builtin.structure.dictionary.withPortNames"},
        {10010, "builtin.loop.selectReorder"},
        {11000, "builtin.network.request"},
        {0, ""},
        {9000, ""},
        {10002, ""},
        {10003, ""},
        {12000, ""},
        {32768, ""},
        {65535, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(temporaryUpgradeBuiltinToPrototype(row.builtin), row.identifier) << row.builtin;
    }
}

TEST(BuiltinIds, RegistrationOrderCoversEveryKindOnce) {
    const std::span<const Builtin> order = builtinRegistrationOrder();
    ASSERT_EQ(order.size(), 121u);
    EXPECT_EQ(order.front(), BuiltinMathAdd);
    EXPECT_EQ(order[60], BuiltinSplitter);
    EXPECT_EQ(order.back(), BuiltinLoopSelectReorder);
    std::set<Builtin> seen;
    std::set<std::string> identifiers;
    for (const Builtin builtin : order) {
        EXPECT_TRUE(seen.insert(builtin).second) << builtin;
        const std::string identifier = temporaryUpgradeBuiltinToPrototype(builtin);
        EXPECT_FALSE(identifier.empty()) << builtin;
        identifiers.insert(identifier);
    }
    // Only the two combiners share an identifier.
    EXPECT_EQ(identifiers.size(), 120u);
    for (const Builtin unregistered :
         {BuiltinShapeRect, BuiltinShapeTransform, BuiltinFaceDetection, BuiltinNetworkRequest}) {
        EXPECT_EQ(seen.count(unregistered), 0u);
    }
}

TEST(BuiltinRegistry, UnregisteredIdsAreServedByTheNullKind) {
    BuiltinRegistry registry;
    for (const Builtin builtin : {Builtin{6001}, Builtin{7106}, Builtin{11000}, Builtin{0}}) {
        EXPECT_EQ(registry.builtin(builtin), &prototypeNull);
    }
}

TEST(BuiltinRegistry, RegisteringAgainReplacesAndDestroysTheOldKind) {
    int destroyedFirst = 0;
    int destroyedSecond = 0;
    BuiltinRegistry registry;
    registry.registerBuiltin(BuiltinMathAdd, std::make_unique<TrackedKind>(&destroyedFirst));
    PatchPrototype* first = registry.builtin(BuiltinMathAdd);
    const std::uint64_t generation = registry.generation();
    registry.registerBuiltin(BuiltinMathAdd, std::make_unique<TrackedKind>(&destroyedSecond));
    EXPECT_EQ(destroyedFirst, 1);
    EXPECT_NE(registry.builtin(BuiltinMathAdd), first);
    EXPECT_NE(registry.generation(), generation);
    EXPECT_EQ(registry.builtins().size(), 1u);
}

TEST(BuiltinRegistry, RecordsGetFreshIdsTheirBuiltinAndAnIdentifier) {
    int destroyed = 0;
    CountingIds ids{100};
    BuiltinRegistry registry;
    TrackedKind layers(&destroyed, {"", "builtin.layer.image"});
    registry.registerBuiltinPrototypes(BuiltinLayerLayer, ids, layers.prototypePatches());
    registry.registerBuiltinPrototypes(BuiltinLayerLayer, ids, layers.prototypePatches());

    const std::vector<Patch>& records = registry.prototypePatches();
    ASSERT_EQ(records.size(), 4u);
    const std::uint64_t expectedIds[] = {101, 102, 103, 104};
    const char* expectedIdentifiers[] = {"builtin.layer.layer", "builtin.layer.image", "builtin.layer.layer",
                                         "builtin.layer.image"};
    for (std::size_t at = 0; at < records.size(); ++at) {
        EXPECT_EQ(records[at].identifier, expectedIds[at]);
        EXPECT_EQ(records[at].builtin, BuiltinLayerLayer);
        EXPECT_EQ(records[at].prototype, expectedIdentifiers[at]);
        EXPECT_EQ(records[at].name, "kind");
    }
}

TEST(BuiltinRegistry, BuiltinsAreListedInAscendingOrder) {
    int destroyed = 0;
    BuiltinRegistry registry;
    for (const Builtin builtin : {Builtin{5000}, Builtin{1000}, Builtin{3000}}) {
        registry.registerBuiltin(builtin, std::make_unique<TrackedKind>(&destroyed));
    }
    std::vector<Builtin> listed;
    for (const auto& [builtin, prototype] : registry.builtins()) {
        listed.push_back(builtin);
    }
    EXPECT_EQ(listed, (std::vector<Builtin>{1000, 3000, 5000}));
}

TEST(BuiltinRegistry, UnregisterAllDestroysKindsAndForgetsRecords) {
    int destroyed = 0;
    CountingIds ids{100};
    BuiltinRegistry registry;
    registry.registerBuiltin(BuiltinMathAdd, std::make_unique<TrackedKind>(&destroyed));
    registry.registerBuiltin(BuiltinMathSub, std::make_unique<TrackedKind>(&destroyed));
    registry.registerBuiltinPrototypes(BuiltinMathAdd, ids, {Patch{}});
    registry.unregisterAllBuiltins();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(registry.builtin(BuiltinMathAdd), &prototypeNull);
    EXPECT_TRUE(registry.prototypePatches().empty());
    EXPECT_TRUE(registry.builtins().empty());
}

} // namespace
} // namespace kelvo::engine
