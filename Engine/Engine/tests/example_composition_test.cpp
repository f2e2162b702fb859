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

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>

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

TEST(ExampleComposition, MathAndTextGivesItsWorkedValues) {
    std::ifstream file(std::string(KELVO_EXAMPLES_DIR) + "/math_and_text/graph", std::ios::binary);
    ASSERT_TRUE(file.good());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    DocumentFiles files;
    files["graph"] = std::vector<std::uint8_t>(text.begin(), text.end());

    EngineConfig config;
    ResourceManager store(&config);
    std::shared_ptr<Composition> composition;
    ErrorCode code{};
    std::string message;
    ASSERT_TRUE(YamlSerializer().deserialize(files, &store, composition, code, message)) << message;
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

} // namespace
} // namespace kelvo::engine
