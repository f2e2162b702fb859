#include "Engine/evaluator/patchmap.h"
#include "Engine/evaluator/portmap.h"

#include "test_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::connect;
using testing::makeNode;
using testing::makePatch;
using testing::makePort;
using testing::wire;

std::vector<std::uint64_t> idsInSlotOrder(const PortMap& portMap) {
    std::vector<std::uint64_t> ids;
    for (const EvalPort* port : portMap.ports()) {
        ids.push_back(port->identifier);
    }
    return ids;
}

TEST(PortMap, HoldsEveryPortOfTheTreeInPreOrder) {
    const Patch root =
        makePatch({.id = 1,
                   .inputs = {makePort(11)},
                   .outputs = {makePort(12)},
                   .subpatches = {makePatch({.id = 2, .subpatches = {makeNode(3)}}), makeNode(4)}});
    EvalPatch eval(root);
    const PortMap portMap = createPortMap(eval);
    EXPECT_EQ(idsInSlotOrder(portMap), (std::vector<std::uint64_t>{11, 12, 31, 32, 41, 42}));
    EXPECT_EQ(portMap.find(32), &eval.subpatches[0].subpatches[0].outputs[0]);
    EXPECT_EQ(portMap.slotOf(41), 4u);
    EXPECT_EQ(portMap.find(99), nullptr);
    EXPECT_EQ(portMap.slotOf(99), PortMap::npos);
}

TEST(PortMap, ARepeatedPortIdKeepsTheFirstPort) {
    const Patch root = makePatch({.id = 1, .inputs = {makePort(7)}, .outputs = {makePort(7)}});
    EvalPatch eval(root);
    const PortMap portMap = createPortMap(eval);
    EXPECT_EQ(portMap.size(), 1u);
    EXPECT_EQ(portMap.find(7), &eval.inputs[0]);
}

TEST(PortMap, EachPortHoldsTheSlotOfItsIdAndARebuildRenumbersThem) {
    const Patch root = makePatch({.id = 1,
                                  .inputs = {makePort(7)},
                                  .outputs = {makePort(7)},
                                  .subpatches = {makeNode(2), makeNode(3)}});
    EvalPatch eval(root);
    createPortMap(eval);
    // The repeated id shares the slot of the port added first.
    EXPECT_EQ(eval.inputs[0].slot, 0u);
    EXPECT_EQ(eval.outputs[0].slot, 0u);
    EXPECT_EQ(eval.subpatches[1].inputs[0].slot, 3u);

    // Node 2 left and node 4 came first: a map over the new tree numbers the same port ids afresh, and
    // the old tree's ports keep their numbers.
    const Patch edited = makePatch({.id = 1, .subpatches = {makeNode(4), makeNode(3)}});
    EvalPatch next(edited);
    const PortMap nextMap = createPortMap(next);
    EXPECT_EQ(next.subpatches[1].inputs[0].slot, nextMap.slotOf(31));
    EXPECT_EQ(nextMap.slotOf(31), 2u);
    EXPECT_EQ(eval.subpatches[1].inputs[0].slot, 3u);
}

TEST(PatchMap, HoldsEveryPatchRootFirstAndKeepsTheFirstOfARepeatedId) {
    const Patch root = makePatch(
        {.id = 1,
         .subpatches = {makePatch({.id = 2, .subpatches = {makeNode(3)}}), makeNode(4), makeNode(3)}});
    EvalPatch eval(root);
    const PatchMap patchMap = mapPatches(eval);
    std::vector<std::uint64_t> ids;
    for (const EvalPatch* patch : patchMap.patches()) {
        ids.push_back(patch->identifier);
    }
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(patchMap.treeSize(), 5u) << "the repeat is counted, not held";
    EXPECT_EQ(patchMap.find(3), &eval.subpatches[0].subpatches[0]);
    EXPECT_EQ(patchMap.find(1), &eval);
    EXPECT_EQ(patchMap.find(8), nullptr);
}

// Node 2 outside feeds group 10's input 101; inside, 101 feeds node 11, whose output feeds the group's
// output 102; outside, 102 feeds node 3.
Patch groupGraph() {
    const Patch group = makePatch({.id = 10,
                                   .inputs = {makePort(101)},
                                   .outputs = {makePort(102)},
                                   .subpatches = {makeNode(11)},
                                   .connections = {connect(10, 101, 11, 111), connect(11, 112, 10, 102)}});
    return makePatch({.id = 1,
                      .subpatches = {makeNode(2), group, makeNode(3)},
                      .connections = {connect(2, 22, 10, 101), connect(10, 102, 3, 31)}});
}

TEST(PortLinks, InputsReadDirectlyAcrossGroupBoundaries) {
    const Patch root = groupGraph();
    EvalPatch eval(root);
    PortMap portMap = createPortMap(eval);
    recordReadsFromForPorts(root, {}, portMap);

    EXPECT_EQ(portMap.find(111)->readsFrom, portMap.find(22));
    EXPECT_EQ(portMap.find(31)->readsFrom, portMap.find(112));
    EXPECT_EQ(portMap.find(101)->readsFrom, portMap.find(22));
    // Outputs are not shortened.
    EXPECT_EQ(portMap.find(102)->readsFrom, portMap.find(112));
    EXPECT_EQ(portMap.find(21)->readsFrom, nullptr);
    EXPECT_FALSE(portMap.find(31)->readsFromBackwardsEdge);
}

TEST(PortLinks, AWalkDoesNotPassAPortLinkedThroughABackwardsEdge) {
    // Node 4 reads group 20's output 202, which reads group 10's output 102 (group 10 lies inside 20),
    // which reads node 11's output through a backwards edge.
    const Patch inner = makePatch({.id = 10,
                                   .outputs = {makePort(102)},
                                   .subpatches = {makeNode(11)},
                                   .connections = {connect(11, 112, 10, 102)}});
    const Patch outer = makePatch({.id = 20,
                                   .outputs = {makePort(202)},
                                   .subpatches = {inner},
                                   .connections = {connect(10, 102, 20, 202)}});
    const Patch root =
        makePatch({.id = 1, .subpatches = {outer, makeNode(4)}, .connections = {connect(20, 202, 4, 41)}});
    EvalPatch eval(root);
    PortMap portMap = createPortMap(eval);
    recordReadsFromForPorts(root, {connect(11, 112, 10, 102)}, portMap);

    EXPECT_EQ(portMap.find(41)->readsFrom, portMap.find(102));
    EXPECT_FALSE(portMap.find(41)->readsFromBackwardsEdge);
    EXPECT_TRUE(portMap.find(102)->readsFromBackwardsEdge);

    // Without the backwards edge the walk runs through to the producing port.
    EvalPatch fresh(root);
    PortMap freshMap = createPortMap(fresh);
    recordReadsFromForPorts(root, {}, freshMap);
    EXPECT_EQ(freshMap.find(41)->readsFrom, freshMap.find(112));
}

TEST(PortLinks, TheFirstLinkOfTheWalkIsTakenEvenWhenItIsABackwardsEdge) {
    const Patch root = groupGraph();
    EvalPatch eval(root);
    PortMap portMap = createPortMap(eval);
    recordReadsFromForPorts(root, {connect(11, 112, 10, 102)}, portMap);
    EXPECT_EQ(portMap.find(31)->readsFrom, portMap.find(112));
    EXPECT_FALSE(portMap.find(31)->readsFromBackwardsEdge);
}

TEST(PortLinks, LinkingTwiceGivesTheSameLinks) {
    const Patch root = groupGraph();
    EvalPatch eval(root);
    PortMap portMap = createPortMap(eval);
    recordReadsFromForPorts(root, {}, portMap);
    recordReadsFromForPorts(root, {}, portMap);
    EXPECT_EQ(portMap.find(111)->readsFrom, portMap.find(22));
    EXPECT_EQ(portMap.find(31)->readsFrom, portMap.find(112));
}

TEST(PortLinks, ConnectionsWithEndsOutsideTheMapAreSkipped) {
    const Patch root = makePatch({.id = 1,
                                  .subpatches = {makeNode(2), makeNode(3)},
                                  .connections = {connect(9, 999, 3, 31), connect(2, 22, 9, 998), wire(2, 3),
                                                  connect(9, 997, 3, 31)}});
    EvalPatch eval(root);
    PortMap portMap = createPortMap(eval);
    recordReadsFromForPorts(root, {}, portMap);
    EXPECT_EQ(portMap.find(31)->readsFrom, portMap.find(22));

    // A graph whose inputs are not in the map (it was built from another tree) is skipped as well.
    const Patch other = makePatch({.id = 1, .subpatches = {makeNode(5)}, .connections = {wire(2, 5)}});
    recordReadsFromForPorts(other, {}, portMap);
    EXPECT_EQ(portMap.find(31)->readsFrom, portMap.find(22));
}

TEST(PortLinks, ALoopOfLinksWithoutABackwardsEdgeEnds) {
    // Inputs linked to each other in a circle: no plan marks it, so only the bound ends the walk.
    const Patch root =
        makePatch({.id = 1,
                   .subpatches = {makeNode(2), makeNode(3), makeNode(4)},
                   .connections = {connect(3, 31, 2, 21), connect(4, 41, 3, 31), connect(2, 21, 4, 41)}});
    EvalPatch eval(root);
    PortMap portMap = createPortMap(eval);
    recordReadsFromForPorts(root, {}, portMap);
    // The walk of 21 runs round the circle until the bound: 21 keeps its direct link and counts as
    // reading through a backwards edge, which then ends the walks of 31 and 41.
    EXPECT_EQ(portMap.find(21)->readsFrom, portMap.find(31));
    EXPECT_TRUE(portMap.find(21)->readsFromBackwardsEdge);
    EXPECT_EQ(portMap.find(31)->readsFrom, portMap.find(21));
    EXPECT_EQ(portMap.find(41)->readsFrom, portMap.find(21));
}

TEST(PortLinks, ASelfLinkedPortEndsTheWalk) {
    // 21 reads itself (closed by a backwards edge); 31 reads 21 and stays on it.
    const Patch root = makePatch({.id = 1,
                                  .subpatches = {makeNode(2), makeNode(3)},
                                  .connections = {connect(2, 21, 2, 21), connect(2, 21, 3, 31)}});
    EvalPatch eval(root);
    PortMap portMap = createPortMap(eval);
    recordReadsFromForPorts(root, {connect(2, 21, 2, 21)}, portMap);
    EXPECT_EQ(portMap.find(31)->readsFrom, portMap.find(21));
    EXPECT_EQ(portMap.find(21)->readsFrom, portMap.find(21));
}

// ---- Shortening in linear time, compared with the walk of every input one by one

// The plain walk: for each input in pre-order, follow the links from scratch.
void shortenOneByOne(const Patch& graph, PortMap& portMap) {
    const std::size_t maxSteps = portMap.size() + 1;
    std::vector<const Patch*> stack{&graph};
    while (!stack.empty()) {
        const Patch* patch = stack.back();
        stack.pop_back();
        for (std::size_t i = patch->subpatches.size(); i > 0; --i) {
            stack.push_back(&patch->subpatches[i - 1]);
        }
        for (const Port& input : patch->inputs) {
            EvalPort* in = portMap.find(input.identifier);
            if (in == nullptr) {
                continue;
            }
            if (in->readsFrom == nullptr) {
                in->readsFromBackwardsEdge = false;
                continue;
            }
            EvalPort* current = in->readsFrom;
            EvalPort* target = nullptr;
            for (std::size_t step = 0; step < maxSteps; ++step) {
                EvalPort* next = current->readsFrom;
                if (next == nullptr) {
                    target = current;
                    break;
                }
                if (next->readsFrom == next || next->readsFromBackwardsEdge) {
                    target = next;
                    break;
                }
                current = next;
            }
            if (target == nullptr) {
                in->readsFromBackwardsEdge = true;
                continue;
            }
            in->readsFromBackwardsEdge = in->readsFromBackwardsEdge || current->readsFromBackwardsEdge;
            in->readsFrom = target;
        }
    }
}

// Every port's link (as a slot, npos for none) and flag.
std::vector<std::pair<std::uint32_t, bool>> linksOf(const PortMap& portMap) {
    std::vector<std::pair<std::uint32_t, bool>> links;
    for (const EvalPort* port : portMap.ports()) {
        const std::uint32_t slot =
            port->readsFrom == nullptr ? PortMap::npos : portMap.slotOf(port->readsFrom->identifier);
        links.emplace_back(slot, port->readsFromBackwardsEdge);
    }
    return links;
}

// Gives both maps' ports the same links and flags, chosen by `pick` per slot.
template <class Pick> void setLinks(PortMap& a, PortMap& b, Pick&& pick) {
    for (std::uint32_t slot = 0; slot < a.size(); ++slot) {
        const auto [target, flag] = pick(slot);
        a.port(slot)->readsFrom = target == PortMap::npos ? nullptr : a.port(target);
        b.port(slot)->readsFrom = target == PortMap::npos ? nullptr : b.port(target);
        a.port(slot)->readsFromBackwardsEdge = flag;
        b.port(slot)->readsFromBackwardsEdge = flag;
    }
}

// A root whose inputs 1..count form a chain (input k reads input k - 1, input 1 reads the root's output
// 0), listed first-to-last or last-to-first.
Patch inputChain(std::uint64_t count, bool lastToFirst) {
    std::vector<Port> inputs;
    std::vector<Connection> connections{connect(1, 0, 1, 1)};
    for (std::uint64_t id = 1; id <= count; ++id) {
        inputs.push_back(makePort(id));
        if (id > 1) {
            connections.push_back(connect(1, id - 1, 1, id));
        }
    }
    if (lastToFirst) {
        std::reverse(inputs.begin(), inputs.end());
    }
    return makePatch(
        {.id = 1, .inputs = std::move(inputs), .outputs = {makePort(0)}, .connections = connections});
}

TEST(PortLinks, AChainReadsItsSourceWhateverTheListingOrder) {
    for (const bool lastToFirst : {false, true}) {
        const Patch root = inputChain(2000, lastToFirst);
        EvalPatch eval(root);
        PortMap portMap = createPortMap(eval);
        recordReadsFromForPorts(root, {}, portMap);
        for (std::uint64_t id = 1; id <= 2000; ++id) {
            ASSERT_EQ(portMap.find(id)->readsFrom, portMap.find(0))
                << id << (lastToFirst ? " last first" : "");
            ASSERT_FALSE(portMap.find(id)->readsFromBackwardsEdge) << id;
        }
    }
}

// A random tree of groups whose ports (some ids repeated) link at random, with backwards edges, self links
// and loops: the shortened links equal those of the one-by-one walk.
TEST(PortLinks, ShorteningMatchesTheOneByOneWalkOnRandomGraphs) {
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        const int patches = 1 + static_cast<int>(random() % 6);
        const std::uint64_t idPool = 4 + random() % 40;
        std::uint64_t nextPatch = 2;
        auto somePorts = [&] {
            std::vector<Port> ports;
            const int count = static_cast<int>(random() % 4);
            for (int i = 0; i < count; ++i) {
                ports.push_back(makePort(random() % idPool));
            }
            return ports;
        };
        std::vector<Patch> children;
        for (int i = 0; i < patches; ++i) {
            std::vector<Patch> inner;
            if (random() % 3 == 0) {
                inner.push_back(
                    makePatch({.id = nextPatch++, .inputs = somePorts(), .outputs = somePorts()}));
            }
            children.push_back(makePatch({.id = nextPatch++,
                                          .inputs = somePorts(),
                                          .outputs = somePorts(),
                                          .subpatches = std::move(inner)}));
        }
        if (random() % 2 == 0) {
            std::reverse(children.begin(), children.end());
        }
        const Patch root =
            makePatch({.id = 1, .inputs = somePorts(), .outputs = somePorts(), .subpatches = children});
        EvalPatch expectedTree(root);
        EvalPatch actualTree(root);
        PortMap expected = createPortMap(expectedTree);
        PortMap actual = createPortMap(actualTree);
        if (expected.empty()) {
            continue;
        }
        const unsigned linkedPercent = 40 + random() % 60;
        const unsigned flaggedPercent = random() % 4 == 0 ? 0 : random() % 30;
        setLinks(expected, actual, [&](std::uint32_t) {
            const bool linked = random() % 100 < linkedPercent;
            const std::uint32_t target =
                linked ? static_cast<std::uint32_t>(random() % expected.size()) : PortMap::npos;
            return std::pair<std::uint32_t, bool>(target, random() % 100 < flaggedPercent);
        });
        shortenOneByOne(root, expected);
        traverseAncestors(root, actual);
        ASSERT_EQ(linksOf(actual), linksOf(expected)) << "round " << round;
    }
}

// Long chains with a few backwards edges, self links and a loop, listed in both orders.
TEST(PortLinks, ShorteningMatchesTheOneByOneWalkOnChains) {
    for (const bool lastToFirst : {false, true}) {
        const Patch root = inputChain(600, lastToFirst);
        EvalPatch expectedTree(root);
        EvalPatch actualTree(root);
        PortMap expected = createPortMap(expectedTree);
        PortMap actual = createPortMap(actualTree);
        for (const std::uint32_t twist : {0u, 1u, 2u, 3u}) {
            setLinks(expected, actual, [&](std::uint32_t slot) {
                const EvalPort* port = expected.port(slot);
                const std::uint64_t id = port->identifier;
                std::uint32_t target = id == 0 ? PortMap::npos : expected.slotOf(id - 1);
                const bool flagged = twist == 1 && id % 97 == 0;
                if (twist == 2 && id == 300) {
                    target = slot; // a self link halfway
                }
                if (twist == 3 && id == 0) {
                    target = expected.slotOf(450); // the source reads back into the chain: a loop
                }
                return std::pair<std::uint32_t, bool>(target, flagged);
            });
            shortenOneByOne(root, expected);
            traverseAncestors(root, actual);
            ASSERT_EQ(linksOf(actual), linksOf(expected))
                << "twist " << twist << (lastToFirst ? " last first" : "");
        }
    }
}

} // namespace
} // namespace kelvo::engine
