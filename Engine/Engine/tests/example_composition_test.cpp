// The example composition examples/math_and_text: read through the YAML serializer into an engine with
// every builtin kind, evaluated for a few frames, and its "#TEST_" ports checked against the values
// its README lists.

#include "Engine/builtin_registration.h"
#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/resource/resource_manager_impl.h"
#include "Engine/serializer/yaml_serializer.h"
#include "patch_harness.h"
#include "temp_folder.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::engine {
namespace {

using testing::identical;

// The first output of every patch whose name starts with "#TEST_", by the rest of the name.
void collectTestPorts(const Patch& patch, std::map<std::string, std::uint64_t>& ports) {
    const std::string prefix = "#TEST_";
    if (patch.name.size() > prefix.size() && patch.name.compare(0, prefix.size(), prefix) == 0 &&
        !patch.outputs.empty()) {
        ports[patch.name.substr(prefix.size())] = patch.outputs[0].identifier;
    }
    for (const Patch& subpatch : patch.subpatches) {
        collectTestPorts(subpatch, ports);
    }
}

// The example's document read into a composition on `store`; null (with a failure) when it cannot be. A
// resource member holds the absolute path of its file, which the store copies into its cache folder.
std::shared_ptr<Composition> readExample(const std::string& name, ResourceManager& store) {
    const std::filesystem::path folder = kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / name;
    std::ifstream file(folder / "graph", std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    DocumentFiles files;
    files["graph"] =
        std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (std::filesystem::is_directory(folder / "resources")) {
        for (const auto& entry : std::filesystem::directory_iterator(folder / "resources")) {
            const std::string path = std::filesystem::absolute(entry.path()).string();
            files["resources/" + entry.path().filename().string()] =
                std::vector<std::uint8_t>(path.begin(), path.end());
        }
    }
    std::shared_ptr<Composition> composition;
    ErrorCode code{};
    std::string message;
    EXPECT_TRUE(YamlSerializer().deserialize(files, &store, composition, code, message)) << message;
    return composition;
}

TEST(ExampleComposition, MathAndTextGivesItsWorkedValues) {
    EngineConfig config;
    ResourceManager store(&config);
    const std::shared_ptr<Composition> composition = readExample("math_and_text", store);
    ASSERT_NE(composition, nullptr);

    BuiltinRegistry registry;
    testing::CountingIds ids{900000};
    registerBuiltinKinds(registry, ids);
    Evaluator evaluator(EvaluatorType::Default, &registry, composition.get(), &config, &ids);

    std::map<std::string, std::uint64_t> ports;
    collectTestPorts(composition->rootPatch(), ports);
    const std::map<std::string, Value> expected = {
        {"add_float", Value(6.5)},
        {"add_text", Value("30.5x")},
        {"int_overflow_wraps", Value(std::numeric_limits<long long>::min())},
        {"int_divide_by_zero", Value(0LL)},
        {"colour_add", Value(FloatVec4{1.25, 0.5, 0.5, 2})},
        {"vec4_other_subtype_writes_nothing", Value(FloatVec4{0, 0, 0, 0})},
        {"progress", Value(0.5)},
        {"transition", Value(5.0)},
        {"transition_int_truncates", Value(7LL)},
        {"sine_30_degrees", Value(0.49999999999999994)},
        {"arctangent_degrees", Value(135.0)},
        {"text_length", Value(7LL)},
        {"trim_text", Value("\xF0\x9F\x98\x80")},
        {"round", Value(-3.0)},
        {"point", Value(FloatVec2{3, -2.5})},
    };
    ASSERT_EQ(ports.size(), expected.size());
    for (int frame = 1; frame <= 3; ++frame) {
        evaluator.beginFrame();
        evaluator.evaluatePatch(EvalPatch{}, composition->rootEvalPatch());
        evaluator.endFrame();
        for (const auto& [name, value] : expected) {
            SCOPED_TRACE(name + " in frame " + std::to_string(frame));
            ASSERT_EQ(ports.count(name), 1u);
            const EvalPort* port = evaluator.executionState().portMap().find(ports.at(name));
            ASSERT_NE(port, nullptr);
            const Loop& loop = evaluator.executionState().getLoop(*port);
            ASSERT_EQ(loop.size(), 1u);
            EXPECT_TRUE(identical(loop.front(), value));
        }
    }
}

// One example evaluated by its own evaluator.
struct ExampleRun {
    explicit ExampleRun(const std::string& name)
        : store(withCache(config, cache)), composition(readExample(name, store)) {
        registerBuiltinKinds(registry, ids);
        if (composition != nullptr) {
            evaluator = std::make_unique<Evaluator>(EvaluatorType::Default, &registry, composition.get(),
                                                    &config, &ids);
        }
    }
    void frame() {
        evaluator->beginFrame();
        evaluator->evaluatePatch(EvalPatch{}, composition->rootEvalPatch());
        evaluator->endFrame();
    }

    // The configuration with the resource cache in `folder`.
    static EngineConfig* withCache(EngineConfig& config, const testing::TempFolder& folder) {
        config.set("resourceCachePath", Unstructured(folder.path()));
        return &config;
    }

    testing::TempFolder cache;
    EngineConfig config;
    ResourceManager store;
    std::shared_ptr<Composition> composition;
    BuiltinRegistry registry;
    testing::CountingIds ids{900000};
    std::unique_ptr<Evaluator> evaluator;
};

// The steady frame's shortcuts (patches decided from their sources' dirty marks, additions run from their
// steps' records, unchanged runs of patches passed over whole) give every port of every example exactly
// what the general path gives: the reference run holds an override on a port outside the graph, which
// sends every patch of every frame down the general path without changing any value.
TEST(ExampleComposition, SteadyFramesGiveWhatTheGeneralPathGives) {
    for (const char* name : {"counter_toggle", "data_list", "grid", "layer_geometry", "math_and_text",
                             "pulse_timer", "scroll_list", "spring", "tap_button"}) {
        SCOPED_TRACE(name);
        ExampleRun fast(name);
        ExampleRun general(name);
        ASSERT_NE(fast.evaluator, nullptr);
        ASSERT_NE(general.evaluator, nullptr);
        constexpr std::uint64_t kOutsideTheGraph = std::numeric_limits<std::uint64_t>::max() - 7;
        ASSERT_EQ(general.evaluator->executionState().portMap().find(kOutsideTheGraph), nullptr);
        general.evaluator->executionState().setOverrideValues({{kOutsideTheGraph, Value(1.0)}});
        for (int frame = 1; frame <= 40; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            fast.frame();
            general.frame();
            const ExecutionState& fastState = fast.evaluator->executionState();
            const ExecutionState& generalState = general.evaluator->executionState();
            ASSERT_EQ(fastState.portMap().size(), generalState.portMap().size());
            for (const EvalPort* port : fastState.portMap().ports()) {
                const EvalPort* other = generalState.portMap().find(port->identifier);
                ASSERT_NE(other, nullptr);
                const Loop& got = fastState.getLoop(*port);
                const Loop& expected = generalState.getLoop(*other);
                ASSERT_EQ(got.size(), expected.size()) << "port " << port->identifier;
                for (std::size_t at = 0; at < got.size(); ++at) {
                    EXPECT_TRUE(identical(got[at], expected[at]))
                        << "port " << port->identifier << "[" << at << "]";
                }
                EXPECT_EQ(fastState.isPortDirty(*port), generalState.isPortDirty(*other))
                    << "port " << port->identifier;
            }
        }
    }
}

// At rest, a frame changes nothing: once the evaluator says so, the next frame leaves every port's value
// as it was and marks none changed. A still example comes to rest; one driven by time never does; a touch
// ends the rest of one that waits for it.
TEST(ExampleComposition, AFrameAtRestChangesNothing) {
    const struct {
        const char* name;
        bool comesToRest;
        bool wokenByATouch; // a touch on the screen ends the rest
    } cases[] = {
        {"math_and_text", true, false},   // values only
        {"data_list", true, false},       // a loop laid out once
        {"tap_button", true, true},       // an interaction waiting for a touch
        {"counter_toggle", false, false}, // counts every frame
        {"layer_geometry", false, false}, // a repeating animation
        {"pulse_timer", false, false},    // a timer
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        ExampleRun run(example.name);
        ASSERT_NE(run.evaluator, nullptr);
        bool rested = false;
        for (int frame = 1; frame <= 40; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const bool atRest = run.evaluator->atRest();
            std::map<std::uint64_t, Loop> before;
            for (const EvalPort* port : run.evaluator->executionState().portMap().ports()) {
                before[port->identifier] = run.evaluator->executionState().getLoop(*port);
            }
            run.frame();
            rested = rested || atRest;
            if (!atRest) {
                continue;
            }
            const ExecutionState& state = run.evaluator->executionState();
            for (const EvalPort* port : state.portMap().ports()) {
                // A port fed back from later in the graph counts as changed in every frame; its value is
                // compared below like every other.
                EXPECT_TRUE(port->readsFromBackwardsEdge || !state.isPortDirty(*port)) << "port " << port->identifier;
                const Loop& now = state.getLoop(*port);
                const Loop& was = before[port->identifier];
                ASSERT_EQ(now.size(), was.size()) << "port " << port->identifier;
                for (std::size_t at = 0; at < now.size(); ++at) {
                    EXPECT_TRUE(identical(now[at], was[at])) << "port " << port->identifier << "[" << at << "]";
                }
            }
            EXPECT_TRUE(run.evaluator->atRest()) << "a frame at rest is followed by another";
        }
        EXPECT_EQ(rested, example.comesToRest);
        if (rested) {
            ClientState touched;
            touched.touches.push_back(Touch{});
            touched.touches.back().location = {10.0, 10.0};
            run.evaluator->setClientState(1, touched);
            run.frame();
            EXPECT_EQ(!run.evaluator->atRest(), example.wokenByATouch);
        }
    }
}

} // namespace
} // namespace kelvo::engine
