// KindGraph: runs builtin kinds in a real evaluator for the comparison, logic and delay tests. Patches are
// placed from prototype records (the graph gives them and their ports ids), inputs and outputs are
// addressed by position, and an output that nothing wrote reads as its record's default, so a test that
// must see "writes nothing" gives it a default no evaluation produces (untouchedOutput).

#pragma once

#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/id_generator.h"
#include "Engine/resource/resource_manager.h"

#include "Base/patch.h"
#include "Base/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine::kindtests {

class Ids final : public IIdGenerator {
  public:
    std::uint64_t generateId() override { return ++last; }
    std::uint64_t last = 700000;
};

class NoResources final : public IResourceManager {
  public:
    void addResource(std::uint64_t, std::shared_ptr<const Resource>) override {}
    std::shared_ptr<const Resource> findResource(std::uint64_t) const override { return nullptr; }
};

inline Value untouchedOutput() {
    return Value("untouched");
}

// The record with untagged inputs of these types, each at its type's default.
inline Patch withInputTypes(Patch record, const std::vector<TypeInfo>& types) {
    std::vector<Port> inputs;
    for (const TypeInfo& type : types) {
        Port port;
        port.typeInfo = type;
        port.defaultValue = Value::defaultValue(type.type);
        inputs.push_back(port);
    }
    record.inputs = Array<Port>(std::move(inputs));
    return record;
}

inline Patch withUntouchedOutputs(Patch record) {
    std::vector<Port> outputs(record.outputs.begin(), record.outputs.end());
    for (Port& port : outputs) {
        port.defaultValue = untouchedOutput();
    }
    record.outputs = Array<Port>(std::move(outputs));
    return record;
}

// Same kind and contents, floats compared so that NaN equals NaN and -0 differs from +0.
inline ::testing::AssertionResult identical(const Value& actual, const Value& expected) {
    const auto same = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
    };
    bool equal = actual.type() == expected.type();
    if (equal) {
        if (actual.type() == TypeFloat) {
            equal = same(static_cast<double>(actual), static_cast<double>(expected));
        } else {
            equal = actual == expected;
        }
    }
    if (equal) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got " << static_cast<std::string>(actual) << " (type " << int(actual.type()) << "), expected "
           << static_cast<std::string>(expected) << " (type " << int(expected.type()) << ")";
}

class KindGraph {
  public:
    KindGraph() : composition_(std::make_unique<NoResources>()) {}

    void registerKind(Builtin builtin, std::unique_ptr<PatchPrototype> kind) {
        registry_.registerBuiltin(builtin, std::move(kind));
    }

    // Places a patch of `builtin` made from the record; the first placed patch is patch 0.
    void place(Builtin builtin, Patch record) {
        const std::uint64_t id = 10 + placed_.size();
        record.identifier = id;
        record.builtin = builtin;
        std::vector<std::uint64_t> inputIds;
        std::vector<std::uint64_t> outputIds;
        std::vector<Port> inputs(record.inputs.begin(), record.inputs.end());
        for (std::size_t at = 0; at < inputs.size(); ++at) {
            inputs[at].identifier = id * 1000 + at + 1;
            inputIds.push_back(inputs[at].identifier);
        }
        std::vector<Port> outputs(record.outputs.begin(), record.outputs.end());
        for (std::size_t at = 0; at < outputs.size(); ++at) {
            outputs[at].identifier = id * 1000 + 500 + at + 1;
            outputIds.push_back(outputs[at].identifier);
        }
        record.inputs = Array<Port>(std::move(inputs));
        record.outputs = Array<Port>(std::move(outputs));
        records_.push_back(std::move(record));
        placed_.push_back({std::move(inputIds), std::move(outputIds)});
    }

    void set(std::size_t input, Value value, std::size_t patch = 0) {
        start();
        evaluator_->executionState().setLoop(placed_[patch].first[input], Loop{std::move(value)});
    }

    void frame() {
        start();
        evaluator_->beginFrame();
        evaluator_->evaluatePatch(EvalPatch{}, composition_.rootEvalPatch());
        evaluator_->endFrame();
    }

    Value output(std::size_t output = 0, std::size_t patch = 0) {
        start();
        const EvalPort* port = evaluator_->executionState().portMap().find(placed_[patch].second[output]);
        EXPECT_NE(port, nullptr);
        if (port == nullptr) {
            return Value("no such port");
        }
        const Loop& loop = evaluator_->executionState().getLoop(*port);
        return loop.empty() ? Value("empty loop") : loop[0];
    }

  private:
    void start() {
        if (evaluator_ != nullptr) {
            return;
        }
        Patch root;
        root.identifier = 1;
        root.subpatches = Array<Patch>(records_);
        root.connections = Array<Connection>();
        composition_.setRootPatch(root);
        evaluator_ =
            std::make_unique<Evaluator>(EvaluatorType::Default, &registry_, &composition_, &config_, &ids_);
    }

    EngineConfig config_;
    Ids ids_;
    Composition composition_;
    BuiltinRegistry registry_;
    std::vector<Patch> records_;
    std::vector<std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>> placed_;
    std::unique_ptr<Evaluator> evaluator_;
};

} // namespace kelvo::engine::kindtests
