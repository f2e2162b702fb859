// The editor model's whole-document operations on a root of N patches (two inputs and one output each,
// chained by connections, one value per input): a re-identified copy of the patch tree, the same copy with
// its port values, and the equality of two separately built equal trees (nothing shared, so every node is
// compared). Then what runs after every edit: validation of the document, an update of one patch merged
// into the root, the layer rows and port bindings of N layers (each input fed by a chain of two
// combiners), and the clipboard round trip of N patches. The counters give nanoseconds per patch.

#include "Model/KECanvasStateTreeNode.h"
#include "Model/KELayerRowModel.h"
#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortBindingsState.h"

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

void BM_ValidateDocument(benchmark::State& state) {
    const auto model = KEPatchAndValuesModel::modelWithPatch(makeRoot(state.range(0)), {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(model->validatedModelWithErrors());
    }
    perPatch(state);
}
BENCHMARK(BM_ValidateDocument)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_UpdateOnePatch(benchmark::State& state) {
    const KEPatchModelRef root = makeRoot(state.range(0));
    const KEPatchModelRef moved =
        root->subpatches()[root->subpatches().size() / 2]->modelWithPosition({5, 5});
    for (auto _ : state) {
        benchmark::DoNotOptimize(root->modelWithUpdate(moved));
    }
    perPatch(state);
}
BENCHMARK(BM_UpdateOnePatch)->Arg(10000)->Unit(benchmark::kMillisecond);

// N layers whose first input is fed by a chain of two combiners, the upper one named by a canvas state.
KEPatchModelRef makeLayerRoot(std::int64_t count) {
    const auto floatType = KETypeInfo::typeInfoWithType(KEValueType::Float);
    const auto port = [&floatType](std::uint64_t identifier, std::uint64_t tag) {
        return KEPortModel::modelWithName("", identifier, tag, floatType, nullptr, nullptr);
    };
    const auto combiner = [&port](std::uint64_t id) {
        return KEPatchModel::modelWithIdentifier(
            id, 0, "builtin.layer.combiner", KEPatchType::Patch, "",
            {port(id + 1, 1), port(id + 2, 2), port(id + 3, 3), port(id + 4, 4)}, {port(id + 5, 100)}, {},
            nullptr, {}, nullptr);
    };
    KEPatchList subpatches;
    KEConnectionList connections;
    KELayerHierarchyList layers;
    std::vector<KECanvasStateTransitionAssoc> transitions;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint64_t id = 100 + 100 * static_cast<std::uint64_t>(i);
        subpatches.push_back(KEPatchModel::modelWithIdentifier(
            id, 7004, "builtin.layer.fill", KEPatchType::Layer, "Fill",
            {port(id + 1, 1), port(id + 2, 7), port(id + 3, 6)}, {}, {}, nullptr, {}, nullptr));
        subpatches.push_back(combiner(id + 10));
        subpatches.push_back(combiner(id + 20));
        connections.push_back(
            KEConnectionModel::modelWithFromPortIdentifier(id + 15, id + 10, id + 22, id + 20));
        connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(id + 25, id + 20, id + 3, id));
        layers.push_back(
            KELayerHierarchyModel::modelWithIdentifier(id, KELayerHierarchyList{}, KELayerHierarchyList{}));
        transitions.push_back(KECanvasStateTransitionAssoc::assocWithCombiner(id + 20, true, id + 3));
    }
    KEPatchEditorData::Fields fields;
    fields.canvasStates =
        std::vector{KECanvasStateModel::modelWithName("Open", 1, 0, 0, std::move(transitions))};
    return KEPatchModel::modelWithIdentifier(
        1, 0, "", KEPatchType::Patch, "root", {}, {}, std::move(subpatches),
        KELayerHierarchyModel::modelWithIdentifier(0, std::move(layers), KELayerHierarchyList{}),
        std::move(connections), KEPatchEditorData::editorDataWithFields(fields));
}

void BM_LayerRowsAndBindings(benchmark::State& state) {
    const KEPatchModelRef root = makeLayerRoot(state.range(0));
    const KECanvasStateTreeNodeRef tree = KECanvasStateTreeNode::buildTreeFromStates(
        {KECanvasStateModel::startStateModel(), (*root->editorData()->canvasStates())[0]});
    KEPortBindingsStateRef previous;
    for (auto _ : state) {
        const KELayerRowList rows = KELayerRowModel::rowModelsFromLayerHierarchy(
            root->layerHierarchy(), KEPatchModel::patchModelArrayToDictionary(root->subpatches()));
        previous = KEPortBindingsState::updatedStateWithCurrentPatch(*root, tree, rows, true, previous);
        benchmark::DoNotOptimize(previous);
    }
    perPatch(state);
}
BENCHMARK(BM_LayerRowsAndBindings)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ClipboardRoundTrip(benchmark::State& state) {
    const KEPatchModelRef root = makeRoot(state.range(0));
    for (auto _ : state) {
        const std::vector<std::uint8_t> bytes = root->serializedForPasteboard();
        benchmark::DoNotOptimize(KEPatchModel::modelFromPasteboardData(bytes.data(), bytes.size()));
    }
    perPatch(state);
}
BENCHMARK(BM_ClipboardRoundTrip)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
