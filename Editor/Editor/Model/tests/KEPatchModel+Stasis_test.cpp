#include "Model/KEPatchModel.h"

#include "Model/KEPatchAndValuesModel.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

namespace {

using namespace kemodeltest;

// Combiners A (10, progress input 11) and B (20, progress input 21).
KEPatchModelRef combiner(std::uint64_t identifier, bool withProgress = true) {
    return makePatch({.identifier = identifier,
                      .prototype = "builtin.layer.combiner",
                      .inputs = {makePort({.identifier = identifier + 1, .tag = withProgress ? 1u : 9u})}});
}

KEPatchModelRef holder(std::vector<KECanvasStateModelRef> states, KEPatchList extra = {}) {
    KEPatchEditorData::Fields fields;
    fields.canvasStates = std::move(states);
    KEPatchList subpatches{combiner(10), combiner(20)};
    subpatches.insert(subpatches.end(), extra.begin(), extra.end());
    return makePatch({.identifier = 1,
                      .subpatches = subpatches,
                      .editorData = KEPatchEditorData::editorDataWithFields(fields)});
}

KECanvasStateModelRef state(std::uint64_t identifier, std::uint64_t parent,
                            std::vector<KECanvasStateTransitionAssoc> transitions = {}) {
    return KECanvasStateModel::modelWithName("S", identifier, parent, 0, std::move(transitions));
}

TEST(KEPatchModelStasis, PinsEachCombinerAsTheNearestStateSays) {
    const KEPatchModelRef patch =
        holder({state(1, 0, {{true, 10, 99}}), state(2, 1, {{true, 20, 99}}), state(3, 0),
                state(4, 1, {{false, 10, 99}}), state(5, 77, {{true, 10, 99}})});
    const struct {
        std::uint64_t state;
        double a;
        double b;
    } cases[] = {
        {0, 0.0, 0.0}, {1, 1.0, 0.0}, {2, 1.0, 1.0},
        {3, 0.0, 0.0}, {4, 0.0, 0.0}, // a state that turns A off below one that turns it on
        {5, 0.0, 0.0},                // stored, but hanging outside the tree
    };
    KELogCapture log;
    for (const auto& c : cases) {
        const KEPatchAndValuesModelRef stasis = patch->modelByStasisForState(c.state);
        ASSERT_TRUE(stasis) << c.state;
        EXPECT_EQ(stasis->patch(), patch);
        ASSERT_EQ(stasis->values().size(), 2u);
        EXPECT_EQ(stasis->values().at(11)->floatValue(), c.a) << c.state;
        EXPECT_EQ(stasis->values().at(21)->floatValue(), c.b) << c.state;
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(KEPatchModelStasis, RefusesUnknownStatesAndCombinersWithoutProgress) {
    KELogCapture log;
    EXPECT_EQ(holder({state(1, 0)})->modelByStasisForState(8), nullptr);
    EXPECT_EQ(log.count("Rejecting Stasis because state is not found 8 in ("), 1u);
    const KEPatchModelRef broken = holder({}, {combiner(30, false)});
    EXPECT_EQ(broken->modelByStasisForState(0), nullptr);
    EXPECT_EQ(log.count("Very strange! Combiner without a progress port."), 1u);
    const KEPatchModelRef none = makePatch({.identifier = 1});
    ASSERT_TRUE(none->modelByStasisForState(0));
    EXPECT_TRUE(none->modelByStasisForState(0)->values().empty());
}

TEST(KEPatchModelStasis, ProgressOutputOfASwitch) {
    const auto outputs = [](std::uint64_t first, int count) {
        KEPortList ports;
        for (int i = 0; i < count; ++i) {
            ports.push_back(makePort({.identifier = first + static_cast<std::uint64_t>(i), .tag = 110u + i}));
        }
        return ports;
    };
    const KEPatchModelRef container = makePatch({
        .identifier = 1,
        .subpatches =
            {makePatch({.identifier = 10, .prototype = "lattix.kineticSwitch", .outputs = outputs(11, 3)}),
             makePatch({.identifier = 20, .prototype = "builtin.switch", .outputs = outputs(21, 1)}),
             makePatch(
                 {.identifier = 30, .prototype = "builtin.number", .inputs = {makePort({.identifier = 31})}}),
             makePatch({.identifier = 40,
                        .prototype = "builtin.bouncy",
                        .inputs = {makePort({.identifier = 41})},
                        .outputs = outputs(42, 1)}),
             makePatch({.identifier = 50,
                        .prototype = "builtin.bouncy",
                        .inputs = {makePort({.identifier = 51})},
                        .outputs = outputs(52, 1)})},
        .connections = {connect(21, 20, 31, 30), connect(21, 20, 41, 40), connect(21, 20, 51, 50)},
    });
    EXPECT_EQ(container->findProgressOutputForSwitch(10), (KEProgressOutputResult{10, 12}))
        << "the tag-111 output";
    EXPECT_EQ(container->findProgressOutputForSwitch(20), (KEProgressOutputResult{40, 42}));
    EXPECT_EQ(container->findProgressOutputForSwitch(30), KEProgressOutputResult{});
    EXPECT_EQ(container->findProgressOutputForSwitch(0), KEProgressOutputResult{});
}

} // namespace
