#include "Engine/graph/builders.h"

#include "test_graph.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvo::engine {
namespace {

using testing::connect;
using testing::makeNode;
using testing::makePatch;
using testing::makePort;
using testing::wire;

std::vector<std::uint64_t> subpatchIds(const PatchBuilder& builder) {
    std::vector<std::uint64_t> ids;
    for (const Patch& patch : builder.subpatches) {
        ids.push_back(patch.identifier);
    }
    return ids;
}

Patch sample() {
    ModelLayer layers;
    layers.sublayers.push_back(ModelLayer{.identifier = 3});
    Patch patch = makePatch({.id = 1,
                             .inputs = {makePort(11)},
                             .outputs = {makePort(12)},
                             .subpatches = {makeNode(2), makeNode(3), makeNode(4)},
                             .connections = {wire(2, 3), wire(3, 4), wire(2, 4)},
                             .layers = layers});
    patch.name = "group";
    patch.prototype = "builtin.group";
    patch.builtin = 7;
    patch.editorData = {{"inputCount", Unstructured(Unstructured::Map{})}};
    return patch;
}

TEST(PatchBuilder, RebuildsAnEqualPatchLayerTreeIncluded) {
    const Patch patch = sample();
    PatchBuilder builder(patch);
    EXPECT_EQ(builder.layerHierarchy, patch.layerHierarchy);
    EXPECT_EQ(builder.build(), patch);
}

TEST(PatchBuilder, BuildMovesTheFieldsAndCopiesTheLists) {
    PatchBuilder builder(sample());
    const Patch built = builder.build();
    EXPECT_EQ(built.name, "group");
    EXPECT_EQ(builder.identifier, 0u);
    EXPECT_EQ(builder.builtin, 0);
    EXPECT_TRUE(builder.name.empty());
    EXPECT_TRUE(builder.prototype.empty());
    EXPECT_TRUE(builder.editorData.empty());
    EXPECT_EQ(builder.layerHierarchy, ModelLayer{});
    EXPECT_EQ(builder.subpatches.size(), 3u);
    EXPECT_EQ(builder.connections.size(), 3u);
}

TEST(PatchBuilder, ADefaultBuilderBuildsADefaultPatch) {
    EXPECT_EQ(PatchBuilder{}.build(), Patch{});
}

TEST(PatchBuilder, DeleteSubpatchRemovesItsConnectionsFirst) {
    PatchBuilder builder(sample());
    builder.deleteSubpatch(3);
    EXPECT_EQ(subpatchIds(builder), (std::vector<std::uint64_t>{2, 4}));
    EXPECT_EQ(builder.connections, (std::vector<Connection>{wire(2, 4)}));

    // An identifier known only to connections still loses them.
    PatchBuilder onlyConnections(sample());
    onlyConnections.subpatches.erase(onlyConnections.subpatches.begin());
    onlyConnections.deleteSubpatch(2);
    EXPECT_EQ(onlyConnections.connections, (std::vector<Connection>{wire(3, 4)}));
    EXPECT_EQ(subpatchIds(onlyConnections), (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(onlyConnections.layerHierarchy, sample().layerHierarchy);
}

TEST(PatchBuilder, UpdateSubpatchMovesAKnownSubpatchLast) {
    PatchBuilder builder(sample());
    Patch renamed = makeNode(2);
    renamed.name = "renamed";
    builder.updateSubpatch(renamed);
    EXPECT_EQ(subpatchIds(builder), (std::vector<std::uint64_t>{3, 4, 2}));
    EXPECT_EQ(builder.subpatches.back().name, "renamed");

    PatchBuilder unchanged(sample());
    unchanged.updateSubpatch(makeNode(9));
    EXPECT_EQ(unchanged.build(), sample());
}

TEST(PatchBuilder, DeleteConnectionRemovesTheFirstMatchOnly) {
    PatchBuilder builder(sample());
    builder.connections.push_back(connect(7, 22, 8, 31)); // same ports, other patches
    builder.deleteConnection(22, 31);
    EXPECT_EQ(builder.connections, (std::vector<Connection>{wire(3, 4), wire(2, 4), connect(7, 22, 8, 31)}));
    builder.deleteConnection(99, 98);
    EXPECT_EQ(builder.connections.size(), 3u);
}

TEST(ModelLayerBuilder, BuildMovesTheLists) {
    ModelLayerBuilder builder{
        .identifier = 5, .sublayers = {ModelLayer{.identifier = 6}}, .maskedLayers = {}};
    const ModelLayer layer = builder.build();
    EXPECT_EQ(layer.identifier, 5u);
    ASSERT_EQ(layer.sublayers.size(), 1u);
    EXPECT_EQ(layer.sublayers[0].identifier, 6u);
    EXPECT_TRUE(builder.sublayers.empty());
}

TEST(TypeInfoBuilder, BuildsTheTypeAlone) {
    const TypeInfo typeInfo = TypeInfoBuilder{.type = TypeVec4}.build();
    EXPECT_EQ(typeInfo.type, TypeVec4);
    EXPECT_EQ(typeInfo.subtype, 0);
    EXPECT_FALSE(typeInfo.minimumValue || typeInfo.maximumValue || typeInfo.autoSentinelValue);
}

TEST(PortBuilder, WithoutAGivenDefaultTheTypesDefaultOfSubtypeZeroIsUsed) {
    PortBuilder builder;
    builder.identifier = 4;
    builder.typeInfo.type = TypeVec4;
    builder.typeInfo.subtype = SubtypeColor;
    const Port port = builder.build();
    EXPECT_EQ(port.defaultValue, Value(FloatVec4{0, 0, 0, 0}));
    EXPECT_EQ(port.typeInfo.subtype, SubtypeColor);
    EXPECT_EQ(port.identifier, 4u);
}

TEST(PortBuilder, MergeThenBuildGivesBackThePort) {
    TypeInfo bounded;
    bounded.minimumValue = Value(0.0);
    bounded.autoSentinelValue = Value(-1.0);
    Port port = makePort(8, Value(2.5), bounded);
    port.tag = 3;
    port.name = "Amount";
    port.editorData = {{"hidden", Unstructured(1LL)}};

    PortBuilder builder;
    builder.name = "earlier";
    builder.typeInfo.type = TypeString;
    EXPECT_EQ(builder.merge(port).build(), port);
    EXPECT_TRUE(builder.defaultValueGiven);
}

TEST(ConnectionBuilder, BuildsTheFourIdentifiers) {
    EXPECT_EQ((ConnectionBuilder{1, 2, 3, 4}.build()), connect(1, 2, 3, 4));
}

} // namespace
} // namespace kelvo::engine
