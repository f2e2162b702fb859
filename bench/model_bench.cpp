// The editor model's whole-document operations on a root of N patches (two inputs and one output each,
// chained by connections, one value per input): a re-identified copy of the patch tree, the same copy with
// its port values, and the equality of two separately built equal trees (nothing shared, so every node is
// compared). The counters give nanoseconds per patch.

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchModel.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

KEPatchModelRef makeRoot(std::int64_t count) {
    const auto floatType = KETypeInfo::typeInfoWithType(KEValueType::Float);
    KEPatchList subpatches;
    KEConnectionList connections;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint64_t id = 10 + 4 * static_cast<std::uint64_t>(i);
        KEPortList inputs = {
            KEPortModel::modelWithName("A", id + 1, 1, floatType, KEValue::valueWithFloat(0), nullptr),
            KEPortModel::modelWithName("B", id + 2, 2, floatType, KEValue::valueWithFloat(1), nullptr)};
        KEPortList outputs = {KEPortModel::modelWithName("Sum", id + 3, 3, floatType, nullptr, nullptr)};
        subpatches.push_back(KEPatchModel::modelWithIdentifier(
            id, 1, "builtin.add", KEPatchType::Patch, "Add", std::move(inputs), std::move(outputs), {},
            nullptr, {}, KEPatchEditorData::editorDataWithPosition({static_cast<double>(i), 0})));
        if (i > 0) {
            connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(id - 1, id - 4, id + 1, id));
        }
    }
    return KEPatchModel::modelWithIdentifier(
        1, 0, "", KEPatchType::Patch, "root", {}, {}, std::move(subpatches),
        KELayerHierarchyModel::modelWithIdentifier(0, std::nullopt, std::nullopt), std::move(connections),
        KEPatchEditorData::emptyRootEditorData());
}

void perPatch(benchmark::State& state) {
    state.counters["ns_per_patch"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CopyPatchTree(benchmark::State& state) {
    const KEPatchModelRef root = makeRoot(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(root->copyByChangingAllIdentifiersRecursively());
    }
    perPatch(state);
}
BENCHMARK(BM_CopyPatchTree)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CopyPatchTreeWithValues(benchmark::State& state) {
    const KEPatchModelRef root = makeRoot(state.range(0));
    KEValuesMap values;
    for (const KEPatchModelRef& patch : root->subpatches()) {
        for (const KEPortModelRef& port : patch->inputs()) {
            values.emplace(port->identifier(), KEValue::valueWithFloat(2));
        }
    }
    const auto model = KEPatchAndValuesModel::modelWithPatch(root, std::move(values));
    for (auto _ : state) {
        benchmark::DoNotOptimize(model->copyByChangingAllIdentifiersRecursively());
    }
    perPatch(state);
}
BENCHMARK(BM_CopyPatchTreeWithValues)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_EqualTreesBuiltApart(benchmark::State& state) {
    const KEPatchModelRef a = makeRoot(state.range(0));
    const KEPatchModelRef b = makeRoot(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(a->isEqualToPatch(*b));
    }
    perPatch(state);
}
BENCHMARK(BM_EqualTreesBuiltApart)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
