// A fixture for the tests of the splitter-evaluated kinds: a registry holding one SplitterPatch under
// 4001, a composition and a real Evaluator, and makers of patches from prototype records.

#pragma once

#include "Engine/builtins/splitter.h"
#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/id_generator.h"
#include "Engine/resource/resource_manager.h"
#include "test_doubles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine::testing {

// A placed copy of a record: the patch id, its builtin 4001, and ids for its ports (input first).
inline Patch place(const Patch& record, std::uint64_t id, std::uint64_t inputId, std::uint64_t outputId) {
    Patch patch = record;
    patch.identifier = id;
    patch.builtin = BuiltinSplitter;
    std::vector<Port> inputs = patch.inputs.elements();
    std::vector<Port> outputs = patch.outputs.elements();
    if (!inputs.empty()) {
        inputs[0].identifier = inputId;
    }
    if (!outputs.empty()) {
        outputs[0].identifier = outputId;
    }
    patch.inputs = Array<Port>(std::move(inputs));
    patch.outputs = Array<Port>(std::move(outputs));
    return patch;
}

// The editor data map {"libraryInfo": {"hotkeys": [...], "tags": [...]}}, leaving out empty lists.
inline Unstructured::Map libraryInfoMap(const std::vector<const char*>& hotkeys,
                                        const std::vector<const char*>& tags) {
    const auto strings = [](const std::vector<const char*>& texts) {
        Unstructured::Array array;
        for (const char* text : texts) {
            array.emplace_back(text);
        }
        return Unstructured(std::move(array));
    };
    Unstructured::Map info;
    if (!hotkeys.empty()) {
        info["hotkeys"] = strings(hotkeys);
    }
    if (!tags.empty()) {
        info["tags"] = strings(tags);
    }
    return {{"libraryInfo", Unstructured(std::move(info))}};
}

// What one splitter-evaluated kind's records must hold besides the common frame.
struct ExpectedFrame {
    const char* prototype;
    const char* name;
    Unstructured::Map inputEditorData;
    Unstructured::Map outputEditorData;
    Unstructured::Map editorData;
};

// Checks a kind's 16 records: the pair order, the common frame and the kind's particulars.
inline void expectFrameRecords(const std::vector<Patch>& records, const ExpectedFrame& expected) {
    ASSERT_EQ(records.size(), kPrototypePairOrder.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Patch& record = records[i];
        const TypePair pair = kPrototypePairOrder[i];
        SCOPED_TRACE(std::to_string(pair.type) + "/" + std::to_string(pair.subtype));
        EXPECT_EQ(record.identifier, 0u);
        EXPECT_EQ(record.builtin, 0);
        EXPECT_EQ(record.prototype, expected.prototype);
        EXPECT_EQ(record.name, expected.name);
        EXPECT_EQ(record.layerHierarchy, ModelLayer{});
        EXPECT_TRUE(record.connections.empty());
        EXPECT_TRUE(record.subpatches.empty());
        EXPECT_EQ(record.editorData, expected.editorData);
        ASSERT_EQ(record.inputs.size(), 1u);
        ASSERT_EQ(record.outputs.size(), 1u);
        const Port& input = record.inputs[0];
        const Port& output = record.outputs[0];
        EXPECT_EQ(input.identifier, 0u);
        EXPECT_EQ(output.identifier, 0u);
        EXPECT_EQ(input.tag, 1u);
        EXPECT_EQ(output.tag, 2u);
        EXPECT_EQ(input.name, "");
        EXPECT_EQ(output.name, "");
        EXPECT_EQ(input.typeInfo, (TypeInfo{pair.type, pair.subtype}));
        EXPECT_EQ(output.typeInfo, input.typeInfo);
        EXPECT_EQ(input.defaultValue, Value::defaultValue(pair.type, pair.subtype));
        EXPECT_EQ(output.defaultValue, input.defaultValue);
        EXPECT_EQ(input.editorData, expected.inputEditorData);
        EXPECT_EQ(output.editorData, expected.outputEditorData);
    }
}

inline Patch group(std::uint64_t id, std::vector<Port> inputs, std::vector<Port> outputs,
                   std::vector<Patch> subpatches, std::vector<Connection> connections) {
    Patch patch;
    patch.identifier = id;
    patch.inputs = Array<Port>(std::move(inputs));
    patch.outputs = Array<Port>(std::move(outputs));
    patch.subpatches = Array<Patch>(std::move(subpatches));
    patch.connections = Array<Connection>(std::move(connections));
    return patch;
}

class SplitterGraph : public ::testing::Test {
  protected:
    SplitterGraph() : composition(std::make_unique<NoResources>()) {
        registry.registerBuiltin(BuiltinSplitter, std::make_unique<SplitterPatch>());
    }

    // Stored values seed the inputs before the first frame.
    void start(const Patch& root, const std::vector<std::pair<std::uint64_t, Value>>& stored = {}) {
        for (const auto& [portId, value] : stored) {
            composition.setValue(portId, value);
        }
        composition.setRootPatch(root);
        evaluator =
            std::make_unique<Evaluator>(EvaluatorType::Default, &registry, &composition, &config, &ids);
    }

    void frame() {
        evaluator->beginFrame();
        evaluator->evaluatePatch(EvalPatch{}, composition.rootEvalPatch());
        evaluator->endFrame();
    }

    // The loop an out-port holds (or an in-port reads).
    const Loop& loopOf(std::uint64_t portId) const {
        const EvalPort* port = evaluator->executionState().portMap().find(portId);
        EXPECT_NE(port, nullptr) << portId;
        return port != nullptr ? evaluator->executionState().getLoop(*port) : nullLoop();
    }
    void setInput(std::uint64_t portId, Loop loop) {
        evaluator->executionState().setLoop(portId, std::move(loop));
    }

    EngineConfig config;
    CountingIds ids{90000};
    Composition composition;
    BuiltinRegistry registry;
    std::unique_ptr<Evaluator> evaluator;
};

} // namespace kelvo::engine::testing
