#include "Base/patch.h"

#include "Base/unstructured.h"
#include "Base/value.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kelvo::engine {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t Max64 = std::numeric_limits<std::uint64_t>::max();

// TypeInfo's optional fields have no initializers, so it is spelled out whole.
TypeInfo typeInfo(Type type, std::uint8_t subtype = SubtypeNone, std::optional<Value> minimum = std::nullopt,
                  std::optional<Value> maximum = std::nullopt,
                  std::optional<Value> autoSentinel = std::nullopt) {
    return TypeInfo{type, subtype, std::move(minimum), std::move(maximum), std::move(autoSentinel)};
}

Port makePort(std::uint64_t identifier, std::uint64_t tag, std::string name, Value defaultValue,
              TypeInfo typeInfo = {}) {
    return Port{.identifier = identifier,
                .tag = tag,
                .name = std::move(name),
                .typeInfo = std::move(typeInfo),
                .defaultValue = std::move(defaultValue),
                .editorData = {}};
}

// A group with every field set, built from scratch on each call so that no list is shared between calls.
Patch makeGroup() {
    Patch child{.identifier = 20,
                .builtin = 7001,
                .prototype = "shape",
                .name = "Shape",
                .inputs = {makePort(21, 0, "Size", Value(FloatVec2{10, 20}), typeInfo(TypeVec2))},
                .outputs = {makePort(22, 1, "Out", Value(1.0))}};
    Patch other{.identifier = 30, .name = "Other", .inputs = {makePort(31, 0, "In", Value(0.0))}};

    Port input =
        makePort(11, 0, "Amount", Value(0.5), typeInfo(TypeFloat, SubtypeNone, Value(0.0), Value(1.0)));
    input.editorData["hint"] = Unstructured("slider");

    Patch group{.identifier = 10,
                .builtin = 1,
                .prototype = "group",
                .layerHierarchy = ModelLayer{.identifier = 0,
                                             .sublayers = {ModelLayer{.identifier = 20}},
                                             .maskedLayers = {ModelLayer{.identifier = 30}}},
                .name = "Group",
                .inputs = {input},
                .outputs = {makePort(12, 1, "Result", Value(2LL), typeInfo(TypeInt))},
                .connections = {Connection{10, 11, 30, 31}, Connection{20, 22, 30, 31}},
                .subpatches = {child, other}};
    group.editorData["inputCount"] = Unstructured(1LL);
    group.editorData["position"] = Unstructured(Unstructured::Map{{"x", Unstructured(1.0)}});
    return group;
}

// Rebuilds a list with one element changed (the records are immutable, so a change is a new list).
template <class T>
Array<T> withElement(const Array<T>& list, std::size_t index, const std::function<void(T&)>& edit) {
    std::vector<T> elements = list.elements();
    edit(elements[index]);
    return Array<T>(std::move(elements));
}

struct PatchEqualityCase {
    const char* name;
    std::function<void(Patch&)> edit;
    bool equal;
};

TEST(Patch, EqualityLooksAtEveryField) {
    const PatchEqualityCase cases[] = {
        {"rebuilt unchanged", [](Patch&) {}, true},
        {"identifier", [](Patch& p) { p.identifier = 11; }, false},
        {"builtin", [](Patch& p) { p.builtin = 2; }, false},
        {"prototype", [](Patch& p) { p.prototype = "group2"; }, false},
        {"name", [](Patch& p) { p.name = "group"; }, false},
        {"input tag", [](Patch& p) { p.inputs = withElement<Port>(p.inputs, 0, [](Port& q) { q.tag = 1; }); },
         false},
        {"input identifier",
         [](Patch& p) { p.inputs = withElement<Port>(p.inputs, 0, [](Port& q) { q.identifier = 99; }); },
         false},
        {"input name",
         [](Patch& p) { p.inputs = withElement<Port>(p.inputs, 0, [](Port& q) { q.name = "amount"; }); },
         false},
        {"input default of another kind",
         [](Patch& p) {
             p.inputs = withElement<Port>(p.inputs, 0, [](Port& q) { q.defaultValue = Value(0LL); });
         },
         false},
        {"input type",
         [](Patch& p) {
             p.inputs = withElement<Port>(p.inputs, 0, [](Port& q) { q.typeInfo.type = TypeInt; });
         },
         false},
        {"input maximum",
         [](Patch& p) {
             p.inputs = withElement<Port>(p.inputs, 0, [](Port& q) { q.typeInfo.maximumValue = Value(2.0); });
         },
         false},
        {"input editor data",
         [](Patch& p) {
             p.inputs =
                 withElement<Port>(p.inputs, 0, [](Port& q) { q.editorData["hint"] = Unstructured("knob"); });
         },
         false},
        {"extra output",
         [](Patch& p) {
             std::vector<Port> outputs = p.outputs.elements();
             outputs.push_back(makePort(13, 2, "More", Value(0.0)));
             p.outputs = Array<Port>(std::move(outputs));
         },
         false},
        {"no outputs", [](Patch& p) { p.outputs = Array<Port>(); }, false},
        {"grandchild port default",
         [](Patch& p) {
             p.subpatches = withElement<Patch>(p.subpatches, 0, [](Patch& child) {
                 child.inputs = withElement<Port>(child.inputs, 0, [](Port& q) {
                     q.defaultValue = Value(FloatVec2{10, 21});
                 });
             });
         },
         false},
        {"subpatch order",
         [](Patch& p) {
             p.subpatches = Array<Patch>{p.subpatches[1], p.subpatches[0]};
         },
         false},
        {"sublayer", [](Patch& p) { p.layerHierarchy.sublayers[0].identifier = 30; }, false},
        {"masked layer", [](Patch& p) { p.layerHierarchy.maskedLayers.clear(); }, false},
        {"connection order",
         [](Patch& p) {
             p.connections = Array<Connection>{p.connections[1], p.connections[0]};
         },
         false},
        {"connection from patch",
         [](Patch& p) {
             p.connections =
                 withElement<Connection>(p.connections, 1, [](Connection& c) { c.fromPatch = 21; });
         },
         false},
        {"editor data value", [](Patch& p) { p.editorData["inputCount"] = Unstructured(1.0); }, false},
        {"editor data extra key", [](Patch& p) { p.editorData["outputCount"] = Unstructured(); }, false},
        {"editor data inserted in another order",
         [](Patch& p) {
             Unstructured::Map reordered;
             reordered["position"] = p.editorData["position"];
             reordered["inputCount"] = p.editorData["inputCount"];
             p.editorData = std::move(reordered);
         },
         true},
    };
    const Patch original = makeGroup();
    for (const PatchEqualityCase& c : cases) {
        SCOPED_TRACE(c.name);
        Patch edited = makeGroup();
        c.edit(edited);
        EXPECT_EQ(original == edited, c.equal);
        EXPECT_EQ(edited == original, c.equal);
        EXPECT_EQ(original != edited, !c.equal);
    }
}

TEST(Patch, SharedListsAreEqualWithoutLookingInside) {
    // NaN is unequal to itself, so only the shared-list shortcut can make these equal.
    const Port nanPort = makePort(1, 0, "In", Value(NaN));
    const Patch leaf{.identifier = 2, .inputs = {nanPort}};
    const Patch root{.identifier = 1, .subpatches = {leaf}};

    EXPECT_FALSE(nanPort == nanPort);
    EXPECT_TRUE(leaf == Patch(leaf));
    EXPECT_FALSE(leaf == (Patch{.identifier = 2, .inputs = {nanPort}}));

    // A new root sharing the subpatch list (only its name changed back and forth) stays equal.
    Patch renamed = root;
    renamed.name = "Root";
    EXPECT_FALSE(root == renamed);
    renamed.name = "";
    EXPECT_TRUE(root == renamed);

    // Rebuilding the subpatch list around the very same leaf record still compares the leaf, whose inputs
    // list is shared: equal.
    const Patch rebuiltList{.identifier = 1, .subpatches = {leaf}};
    EXPECT_TRUE(root == rebuiltList);

    // Editor data is a copied map, not a shared list: a NaN in it makes a patch unequal even to its copy.
    Patch nanData{.identifier = 3};
    nanData.editorData["x"] = Unstructured(NaN);
    EXPECT_FALSE(nanData == Patch(nanData));
}

TEST(Patch, DefaultsAndCopies) {
    const Patch a;
    const Patch b;
    EXPECT_EQ(a.identifier, 0u);
    EXPECT_EQ(a.builtin, 0u);
    EXPECT_TRUE(a.prototype.empty());
    EXPECT_TRUE(a.name.empty());
    EXPECT_EQ(a.layerHierarchy.identifier, 0u);
    EXPECT_TRUE(a.layerHierarchy.sublayers.empty());
    EXPECT_TRUE(a.layerHierarchy.maskedLayers.empty());
    EXPECT_TRUE(a.inputs.empty() && a.outputs.empty() && a.connections.empty() && a.subpatches.empty());
    EXPECT_TRUE(a.editorData.empty());
    // Each default patch makes its own lists; a copy shares them.
    EXPECT_FALSE(a.inputs.sharesListWith(b.inputs));
    EXPECT_FALSE(a.subpatches.sharesListWith(b.subpatches));
    EXPECT_TRUE(a == b);

    const Patch group = makeGroup();
    const Patch copy = group;
    EXPECT_TRUE(copy.inputs.sharesListWith(group.inputs));
    EXPECT_TRUE(copy.outputs.sharesListWith(group.outputs));
    EXPECT_TRUE(copy.connections.sharesListWith(group.connections));
    EXPECT_TRUE(copy.subpatches.sharesListWith(group.subpatches));
    EXPECT_TRUE(copy == group);
}

struct TypeInfoEqualityCase {
    const char* name;
    TypeInfo a;
    TypeInfo b;
    bool equal;
};

TEST(TypeInfo, Equality) {
    const auto minimum = [](Value v) { return typeInfo(TypeFloat, SubtypeNone, std::move(v)); };
    const auto maximum = [](Value v) { return typeInfo(TypeFloat, SubtypeNone, std::nullopt, std::move(v)); };
    const auto sentinel = [](Value v) {
        return typeInfo(TypeFloat, SubtypeNone, std::nullopt, std::nullopt, std::move(v));
    };
    const TypeInfoEqualityCase cases[] = {
        {"defaults", {}, {}, true},
        {"type", typeInfo(TypeFloat), typeInfo(TypeInt), false},
        {"subtype", typeInfo(TypeVec4), typeInfo(TypeVec4, SubtypeColor), false},
        {"equal minimum", minimum(Value(0.0)), minimum(Value(0.0)), true},
        {"minimum -0.0 and 0.0", minimum(Value(-0.0)), minimum(Value(0.0)), true},
        {"minimum of another kind", minimum(Value(0.0)), minimum(Value(0LL)), false},
        {"minimum NaN", minimum(Value(NaN)), minimum(Value(NaN)), false},
        {"maximum present on one side", maximum(Value(1.0)), {}, false},
        {"different maximum", maximum(Value(1.0)), maximum(Value(2.0)), false},
        {"auto sentinel present on one side", sentinel(Value(0.0)), {}, false},
        {"equal auto sentinel", sentinel(Value(-1.0)), sentinel(Value(-1.0)), true},
        {"minimum versus maximum", minimum(Value(1.0)), maximum(Value(1.0)), false},
    };
    for (const TypeInfoEqualityCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

TEST(ModelLayer, EqualityIsDeepAndOrdered) {
    const ModelLayer tree{
        .identifier = 0,
        .sublayers = {ModelLayer{.identifier = 1, .sublayers = {ModelLayer{.identifier = 3}}},
                      ModelLayer{.identifier = 2}},
        .maskedLayers = {ModelLayer{.identifier = 4}}};
    ModelLayer same = tree;
    EXPECT_TRUE(tree == same);

    ModelLayer deepChange = tree;
    deepChange.sublayers[0].sublayers[0].identifier = 5;
    EXPECT_FALSE(tree == deepChange);

    ModelLayer reordered = tree;
    std::swap(reordered.sublayers[0], reordered.sublayers[1]);
    EXPECT_FALSE(tree == reordered);

    ModelLayer moved = tree;
    moved.maskedLayers.clear();
    moved.sublayers.push_back(ModelLayer{.identifier = 4});
    EXPECT_FALSE(tree == moved);
}

struct ConnectionHashCase {
    Connection connection;
    std::size_t hash;
};

TEST(Connection, HashHasFixedValues) {
    // Worked by hand from the formula in unsigned 64-bit arithmetic. All zero: h = 0x9e3779b9, then three
    // rounds of h ^= v + 0x9e3779b9 + (h << 6) + (h >> 2). The rows with 2^64 - 1 wrap at the first step
    // (h = 0x9e3779b8) and in every addition.
    const ConnectionHashCase cases[] = {
        {{0, 0, 0, 0}, 0x28253c84d221a},
        {{1, 2, 3, 4}, 0x28253c81ad382},
        {{2, 1, 3, 4}, 0x28253c8652bbe},
        {{1, 2, 4, 3}, 0x28253c81ad3c2},
        {{Max64, Max64, Max64, Max64}, 0x28253c8410b19},
        {{Max64, 1, 0x8000000000000000, 0x123456789abcdef0}, 0xb236d4ab368eda61},
    };
    for (const ConnectionHashCase& c : cases) {
        SCOPED_TRACE(c.hash);
        EXPECT_EQ(ConnectionHash{}(c.connection), c.hash);
        EXPECT_EQ(std::hash<Connection>{}(c.connection), c.hash);
    }
}

TEST(Connection, SetMembersDifferInAnyIdentifier) {
    std::unordered_set<Connection> set = {
        {1, 2, 3, 4}, {9, 2, 3, 4}, {1, 9, 3, 4}, {1, 2, 9, 4}, {1, 2, 3, 9}};
    EXPECT_EQ(set.size(), 5u);
    EXPECT_FALSE(set.insert(Connection{1, 2, 3, 4}).second);
    EXPECT_EQ(set.count(Connection{1, 2, 3, 5}), 0u);
}

TEST(EvalPatch, CopiesTheTreeForEvaluation) {
    Patch group = makeGroup();
    group.editorData["inputCount"] = Unstructured(); // present with an undefined value still counts
    const EvalPatch eval = toEvalPatch(group);

    EXPECT_EQ(eval.identifier, 10u);
    EXPECT_EQ(eval.builtin, 1u);
    EXPECT_EQ(eval.name, "Group");
    EXPECT_TRUE(eval.layerHierarchy == group.layerHierarchy);
    EXPECT_TRUE(eval.hasInputCount);
    EXPECT_FALSE(eval.hasOutputCount);

    ASSERT_EQ(eval.inputs.size(), 1u);
    const EvalPort& input = eval.inputs[0];
    const Port& port = group.inputs[0];
    EXPECT_EQ(input.identifier, port.identifier);
    EXPECT_EQ(input.tag, port.tag);
    EXPECT_EQ(input.name, port.name);
    EXPECT_TRUE(input.typeInfo == port.typeInfo);
    EXPECT_EQ(input.readsFrom, nullptr);
    EXPECT_FALSE(input.readsFromBackwardsEdge);
    ASSERT_EQ(input.values.size(), 1u);
    EXPECT_EQ(input.values[0], port.defaultValue);
    ASSERT_EQ(eval.outputs.size(), 1u);
    EXPECT_EQ(eval.outputs[0].identifier, 12u);

    // The whole subtree, in order; a patch without children gets an empty list, not a missing one.
    ASSERT_EQ(eval.subpatches.size(), 2u);
    EXPECT_EQ(eval.subpatches[0].identifier, 20u);
    EXPECT_EQ(eval.subpatches[0].builtin, 7001u);
    EXPECT_EQ(eval.subpatches[0].inputs[0].values[0], Value(FloatVec2{10, 20}));
    EXPECT_EQ(eval.subpatches[1].identifier, 30u);
    EXPECT_TRUE(eval.subpatches[1].subpatches.empty());
    EXPECT_TRUE(eval.subpatches[1].outputs.empty());
    EXPECT_FALSE(eval.subpatches[0].hasInputCount);

    Patch counted{.identifier = 5};
    counted.editorData["outputCount"] = Unstructured(0LL);
    const EvalPatch countedEval(counted);
    EXPECT_FALSE(countedEval.hasInputCount);
    EXPECT_TRUE(countedEval.hasOutputCount);
}

TEST(EvalPatch, CopiesShareTheirLists) {
    EvalPatch original = toEvalPatch(makeGroup());
    EvalPatch copy = original;
    EXPECT_TRUE(copy.inputs.sharesListWith(original.inputs));
    EXPECT_TRUE(copy.outputs.sharesListWith(original.outputs));
    EXPECT_TRUE(copy.subpatches.sharesListWith(original.subpatches));

    // A link set through one copy is seen through the other, and points at the very port object.
    copy.subpatches[1].inputs[0].readsFrom = &copy.subpatches[0].outputs[0];
    copy.subpatches[1].inputs[0].readsFromBackwardsEdge = true;
    EXPECT_EQ(original.subpatches[1].inputs[0].readsFrom, &original.subpatches[0].outputs[0]);
    EXPECT_TRUE(original.subpatches[1].inputs[0].readsFromBackwardsEdge);

    // Plain fields are copied, not shared.
    copy.name = "Renamed";
    EXPECT_EQ(original.name, "Group");

    const EvalPatch fresh;
    EXPECT_EQ(fresh.identifier, 0u);
    EXPECT_TRUE(fresh.inputs.empty() && fresh.outputs.empty() && fresh.subpatches.empty());
    EXPECT_TRUE(fresh.name.empty());
    EXPECT_EQ(fresh.layerHierarchy.identifier, 0u);
    EXPECT_TRUE(fresh.layerHierarchy.sublayers.empty());
    EXPECT_FALSE(fresh.subpatches.sharesListWith(EvalPatch().subpatches));
}

TEST(EvalPatch, ACopyOfAPatchKeepsItsListsAfterTheTreeIsGone) {
    EvalPatch child;
    EvalPatch leaf;
    {
        const EvalPatch root = toEvalPatch(makeGroup());
        child = root.subpatches[0];
        leaf = root.subpatches[1];
    }
    // The tree's ports and empty lists live in blocks the copies still hold.
    EXPECT_EQ(child.identifier, 20u);
    ASSERT_EQ(child.inputs.size(), 1u);
    EXPECT_EQ(child.inputs[0].identifier, 21u);
    EXPECT_EQ(child.inputs[0].values[0], Value(FloatVec2{10, 20}));
    ASSERT_EQ(child.outputs.size(), 1u);
    EXPECT_EQ(child.outputs[0].name, "Out");
    EXPECT_TRUE(child.subpatches.empty());
    EXPECT_EQ(leaf.inputs[0].identifier, 31u);
    EXPECT_TRUE(leaf.outputs.empty());
}

TEST(EvalPatch, EveryListOfATreeIsItsOwnEvenWhenEmpty) {
    const EvalPatch tree = toEvalPatch(makeGroup());
    const EvalPatch copy = tree;
    const EvalPatch other = toEvalPatch(makeGroup());
    std::vector<const MutableArray<EvalPort>*> portLists;
    std::vector<const MutableArray<EvalPatch>*> patchLists;
    for (const EvalPatch* patch : {&tree, &tree.subpatches[0], &tree.subpatches[1]}) {
        portLists.push_back(&patch->inputs);
        portLists.push_back(&patch->outputs);
        patchLists.push_back(&patch->subpatches);
    }
    const auto expectOwnLists = [&](const auto& lists, const auto& listOf) {
        for (std::size_t a = 0; a < lists.size(); ++a) {
            for (std::size_t b = 0; b < lists.size(); ++b) {
                EXPECT_EQ(lists[a]->sharesListWith(*lists[b]), a == b) << a << " " << b;
            }
        }
        // A copy of the tree shares each list; a second tree built from an equal record shares none.
        const EvalPatch* copies[] = {&copy, &copy.subpatches[0], &copy.subpatches[1]};
        const EvalPatch* others[] = {&other, &other.subpatches[0], &other.subpatches[1]};
        for (std::size_t at = 0; at < lists.size(); ++at) {
            EXPECT_TRUE(lists[at]->sharesListWith(listOf(*copies[at / (lists.size() / 3)], at)));
            EXPECT_FALSE(lists[at]->sharesListWith(listOf(*others[at / (lists.size() / 3)], at)));
        }
    };
    expectOwnLists(portLists, [](const EvalPatch& patch, std::size_t at) -> const MutableArray<EvalPort>& {
        return at % 2 == 0 ? patch.inputs : patch.outputs;
    });
    expectOwnLists(patchLists, [](const EvalPatch& patch, std::size_t) -> const MutableArray<EvalPatch>& {
        return patch.subpatches;
    });
}

// A port's own loop reads the same through its elements and as a vector, whether it holds its one default
// value in place or a loop of any other length.
TEST(PortLoop, ElementsAndVectorAgreeForEveryLength) {
    const std::vector<std::vector<Value>> loops = {
        {},
        {Value(2.5)},
        {Value(1LL), Value(true)},
        {Value(std::string("a")), Value(FloatVec2{1, 2}), Value(3.0)},
    };
    for (const std::vector<Value>& loop : loops) {
        SCOPED_TRACE(loop.size());
        const PortLoop held = loop.size() == 1 ? PortLoop(loop[0]) : PortLoop(loop);
        ASSERT_EQ(held.size(), loop.size());
        EXPECT_EQ(held.empty(), loop.empty());
        EXPECT_EQ(held.end() - held.begin(), static_cast<std::ptrdiff_t>(loop.size()));
        for (std::size_t at = 0; at < loop.size(); ++at) {
            EXPECT_EQ(held[at], loop[at]);
            EXPECT_EQ(&held[at], held.begin() + at);
        }
        EXPECT_EQ(held.loop(), loop);
        // The vector is kept, and the elements still read the same once it is built.
        EXPECT_EQ(&held.loop(), &held.loop());
        for (std::size_t at = 0; at < loop.size(); ++at) {
            EXPECT_EQ(held[at], loop[at]);
        }
    }
    EXPECT_TRUE(PortLoop().empty());
    EXPECT_TRUE(PortLoop().loop().empty());
}

// An evaluation copy's port holds its default as its own loop; a loop assigned later replaces it.
TEST(PortLoop, PortsHoldTheirDefaultAndTakeAssignedLoops) {
    Port port;
    port.identifier = 4;
    port.defaultValue = Value(FloatVec2{3, 4});
    EvalPort copy(port);
    EXPECT_EQ(copy.values.loop(), std::vector<Value>{port.defaultValue});
    copy.values = std::vector<Value>{Value(1.0), Value(2.0)};
    ASSERT_EQ(copy.values.size(), 2u);
    EXPECT_EQ(copy.values[1], Value(2.0));
    EXPECT_EQ(copy.values.loop(), (std::vector<Value>{Value(1.0), Value(2.0)}));
    const EvalPort again = copy;
    EXPECT_EQ(again.values.loop(), copy.values.loop());
}

TEST(Array, AMutableListCutFromABlockKeepsTheBlockAlive) {
    auto block = std::make_shared<std::vector<int>>(std::vector<int>{1, 2, 3, 4});
    const int marker = 0;
    MutableArray<int> tail(block, block->data() + 2, 2, block->data() + 2);
    const MutableArray<int> none(block, nullptr, 0, &marker);
    block.reset();
    EXPECT_EQ(std::vector<int>(tail.begin(), tail.end()), (std::vector<int>{3, 4}));
    const MutableArray<int> copy = tail;
    tail[0] = 7;
    EXPECT_EQ(copy[0], 7);
    EXPECT_TRUE(copy.sharesListWith(tail));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.begin(), none.end());
    EXPECT_FALSE(none.sharesListWith(tail));
}

TEST(Array, MapAppliesTheFunctionInOrder) {
    const Array<int> numbers{3, 1, 2};
    MutableArray<std::string> texts = map([](int n) { return std::string(n, 'x'); }, numbers);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "xxx");
    EXPECT_EQ(texts[1], "x");
    EXPECT_EQ(texts[2], "xx");
    EXPECT_TRUE(map([](int n) { return n; }, Array<int>()).empty());
}

template <class T> std::string text(const T& record) {
    std::ostringstream stream;
    stream << record;
    return stream.str();
}

TEST(RecordText, SmallRecords) {
    EXPECT_EQ(text(Connection{1, 2, 3, 4}), "[connection:2->4]");
    EXPECT_EQ(text(Connection{Max64, Max64, 0, 0}), "[connection:18446744073709551615->0]");
    EXPECT_EQ(text(typeInfo(TypeVec4, SubtypeColor, Value(0.0))), "[type: vec4]");
    EXPECT_EQ(text(typeInfo(TypeUnstructured)), "[type: unstructured]");
    EXPECT_EQ(text(makePort(7, 2, "In", Value(1.5))),
              "[In:7 tag: 2 typeInfo: [type: float] defaultValue: 1.5]");
    EXPECT_EQ(text(makePort(8, 0, "Count", Value(-3LL), typeInfo(TypeInt))),
              "[Count:8 tag: 0 typeInfo: [type: int] defaultValue: -3]");
}

TEST(RecordText, LayerTreeIsIndentedByDepthWithoutMaskedLayers) {
    const ModelLayer tree{
        .identifier = 5,
        .sublayers = {ModelLayer{.identifier = 6, .sublayers = {ModelLayer{.identifier = 8}}},
                      ModelLayer{.identifier = 7, .maskedLayers = {ModelLayer{.identifier = 9}}}},
        .maskedLayers = {ModelLayer{.identifier = 10}}};
    EXPECT_EQ(text(tree), "5\n-6\n--8\n-7\n");
}

TEST(RecordText, Patches) {
    EXPECT_EQ(text(Patch{.identifier = 3, .name = "P"}), "[patch:3 name: P builtin: 0]");

    // Ports continue the header line and leave it unclosed; children and connections follow, one per line.
    const Patch child{.identifier = 2, .builtin = 7004, .name = "Fill"};
    const Patch root{.identifier = 1,
                     .builtin = 12,
                     .layerHierarchy = ModelLayer{.sublayers = {ModelLayer{.identifier = 2}}},
                     .name = "Root",
                     .inputs = {makePort(10, 0, "A", Value(0.0))},
                     .outputs = {makePort(11, 1, "B", Value(true), typeInfo(TypeBoolean))},
                     .connections = {Connection{1, 10, 2, 20}, Connection{2, 21, 1, 11}},
                     .subpatches = {child}};
    EXPECT_EQ(text(root), "[patch:1 name: Root builtin: 12"
                          "  [A:10 tag: 0 typeInfo: [type: float] defaultValue: 0]\n"
                          "  [B:11 tag: 1 typeInfo: [type: boolean] defaultValue: 1]\n"
                          "[patch:2 name: Fill builtin: 7004]\n"
                          "[connection:10->20]\n"
                          "[connection:21->11]\n");
}

// A chain of patches kPatchMaxDepth deep whose root's layer tree is as deep; nothing shared between calls.
Patch makeDeepChain() {
    Patch patch{.identifier = kPatchMaxDepth};
    ModelLayer layer{.identifier = kPatchMaxDepth};
    for (std::uint64_t id = kPatchMaxDepth - 1; id > 0; --id) {
        patch = Patch{.identifier = id, .subpatches = {patch}};
        layer = ModelLayer{.identifier = id, .sublayers = {layer}};
    }
    patch.layerHierarchy = std::move(layer);
    return patch;
}

TEST(Patch, OperationsHandleTheDeepestAllowedNesting) {
    const Patch patch = makeDeepChain();
    EXPECT_TRUE(patch == makeDeepChain());

    const EvalPatch eval = toEvalPatch(patch);
    const EvalPatch* deepest = &eval;
    std::size_t depth = 1;
    while (!deepest->subpatches.empty()) {
        deepest = &deepest->subpatches[0];
        ++depth;
    }
    EXPECT_EQ(depth, kPatchMaxDepth);
    EXPECT_EQ(deepest->identifier, kPatchMaxDepth);
    EXPECT_FALSE(text(patch).empty());
    EXPECT_FALSE(text(patch.layerHierarchy).empty());
}

} // namespace
} // namespace kelvo::engine
