// The editing operations that walk a whole document: the upgrade check that runs on every document once the
// patch library has loaded, on a root of N placed library patches (two inputs and one output each, chained
// by connections) that are all up to date, and the same root when every patch is out of date (its library
// version has a third input); then the placement of N new patches in a graph of N laid-out nodes. The
// counters give nanoseconds per patch. Log lines go to a sink that drops them.

#include "Operations/KEInsertionModel.h"
#include "GraphCore/KEPatchLayoutCoordinator.h"
#include "Operations/KEPatchUpgrade.h"

#include "Model/KEEditorFocus.h"
#include "Model/KEPatchModel.h"

#include "Outcome/KELog.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

const KETypeInfoRef& floatType() {
    static const KETypeInfoRef type = KETypeInfo::typeInfoWithType(KEValueType::Float);
    return type;
}

KEPatchModelRef adder(std::uint64_t id, bool withThirdInput, KEPoint position) {
    KEPortList inputs = {
        KEPortModel::modelWithName("A", id + 1, 1, floatType(), KEValue::valueWithFloat(0), nullptr),
        KEPortModel::modelWithName("B", id + 2, 2, floatType(), KEValue::valueWithFloat(1), nullptr)};
    if (withThirdInput) {
        inputs.push_back(
            KEPortModel::modelWithName("C", id + 4, 4, floatType(), KEValue::valueWithFloat(0), nullptr));
    }
    KEPortList outputs = {KEPortModel::modelWithName("Sum", id + 3, 3, floatType(), nullptr, nullptr)};
    return KEPatchModel::modelWithIdentifier(id, 1, "builtin.add", KEPatchType::Patch, "Add",
                                             std::move(inputs), std::move(outputs), {}, nullptr, {},
                                             KEPatchEditorData::editorDataWithPosition(position));
}

KEPatchModelRef makeRoot(std::int64_t count) {
    KEPatchList subpatches;
    KEConnectionList connections;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint64_t id = 10 + 8 * static_cast<std::uint64_t>(i);
        subpatches.push_back(
            adder(id, false, {static_cast<double>(i % 100) * 20, static_cast<double>(i / 100) * 4}));
        if (i > 0) {
            connections.push_back(KEConnectionModel::modelWithFromPortIdentifier(id - 5, id - 8, id + 1, id));
        }
    }
    return KEPatchModel::modelWithIdentifier(1, 0, "", KEPatchType::Patch, "root", {}, {},
                                             std::move(subpatches), nullptr, std::move(connections),
                                             KEPatchEditorData::emptyRootEditorData());
}

KEPatchLibraryVariants libraryWith(bool withThirdInput) {
    return {{"builtin.add", {KEPatchAndValuesModel::modelWithPatch(adder(900000, withThirdInput, {}), {})}}};
}

void perPatch(benchmark::State& state) {
    state.counters["ns_per_patch"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct QuietLog {
    QuietLog() : previous(KESetLogSink([](std::string_view) {})) {}
    ~QuietLog() { KESetLogSink(previous); }
    KELogSink previous;
};

// The whole upgrade check, with every placed patch up to date or every one out of date.
void BM_Upgrade(benchmark::State& state, bool outOfDate) {
    const QuietLog quiet;
    const KEPatchModelRef root = makeRoot(state.range(0));
    const KEPatchLibraryVariants library = libraryWith(outOfDate);
    for (auto _ : state) {
        benchmark::DoNotOptimize(KEPatchUpgrade::upgradePatchesWithLibraryPrototypes(root, library, nullptr));
    }
    perPatch(state);
}
BENCHMARK_CAPTURE(BM_Upgrade, upToDate, false)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Upgrade, everyPatch, true)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Nodes of 140 by 56 points on a 7 by 14 grid, one per placed patch of the root.
class GridNodes final : public KEPatchNodeLayout, public KEPatchLayoutCoordinator {
  public:
    explicit GridNodes(const KEPatchModel& root) {
        for (const KEPatchModelRef& patch : root.subpatches()) {
            const KEPoint cell = patch->editorData()->position();
            frames_.push_back({{cell.x * 7, cell.y * 14}, {140, 56}});
        }
    }
    KERect anyPatchRectIntersectingRect(const KERect& rect, bool) const override {
        for (const KERect& f : frames_) {
            if (rect.origin.x < f.origin.x + f.size.width && f.origin.x < rect.origin.x + rect.size.width &&
                rect.origin.y < f.origin.y + f.size.height && f.origin.y < rect.origin.y + rect.size.height) {
                return f;
            }
        }
        return {};
    }
    std::shared_ptr<const KEPatchNodeLayout> currentLayout() const override {
        return std::shared_ptr<const KEPatchNodeLayout>(std::shared_ptr<const KEPatchNodeLayout>{}, this);
    }
    KEPoint convertFromContentPoint(KEPoint p) const override { return {p.x * 7, p.y * 14}; }
    KEPoint convertToContentPoint(KEPoint p) const override { return {p.x / 7, p.y / 14}; }
    KESize sizeForPatchModel(const KEPatchModel&) const override { return {140, 56}; }
    KESize graphGrid() const override { return {7, 14}; }

  private:
    std::vector<KERect> frames_;
};

void BM_PlaceNewPatches(benchmark::State& state) {
    const KEPatchModelRef root = makeRoot(state.range(0));
    const GridNodes coordinator(*root);
    KEPatchModelRef withNew = root;
    KEIdentifierList added;
    for (std::int64_t i = 0; i < 10; ++i) {
        const std::uint64_t id = 50000000 + 8 * static_cast<std::uint64_t>(i);
        withNew = withNew->modelByAddingPatch(adder(id, false, {}));
        added.push_back(id);
    }
    const KEInsertionModelRef model =
        KEInsertionModel::modelWithPatch(withNew, {}, KEEditorFocus::graph(), added, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(model->positionPatchesUsingStartingInsertionPoint({0, 0}, coordinator));
    }
    perPatch(state);
}
BENCHMARK(BM_PlaceNewPatches)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
