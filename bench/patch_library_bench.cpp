// The patch library's hot paths: loading the engine's builtins through a private engine, loading a folder
// of 100 library documents (half packages, half zip archives) through the loader's bounded pool of
// private engines, and the picker's ranked search over 1,000 registered patches, once per keystroke of a
// typed word.

#include "PatchLibrary/KEPatchLibrary.h"
#include "PatchLibrary/KEPatchLoader.h"
#include "PatchLibrary/tests/KEPatchLibraryDocuments.h"

#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Model/KEPortModel.h"
#include "Model/KETypeInfo.h"

#include "Dispatch/main_queue.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kelvo::engine::Unstructured;

void drainMainQueueUntil(const std::function<bool()>& done) {
    while (!done()) {
        kelvo::dispatch::mainQueue().drain();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

KEPatchLibrarySourceRef builtinSource() {
    static const KEPatchLibrarySourceRef source =
        KEPatchLibrarySource::sourceWithName("Lattix", std::nullopt, KEPatchLibrarySourceType::Builtin);
    return source;
}

std::vector<KEPatchAndValuesModelRef> loadBuiltins() {
    const auto loader = KEPatchLoader::loaderWithBuiltinSource(builtinSource(), {}, false);
    std::vector<KEPatchAndValuesModelRef> builtins;
    bool done = false;
    loader->loadBuiltinsWithCompletion([&](KEPatchLoadBatch batch) {
        builtins = std::move(batch.patchesBySource[builtinSource()]);
        done = true;
    });
    drainMainQueueUntil([&] { return done; });
    return builtins;
}

void BM_LoadBuiltins(benchmark::State& state) {
    std::size_t count = 0;
    for (auto _ : state) {
        count = loadBuiltins().size();
    }
    state.counters["patches"] = static_cast<double>(count);
}
BENCHMARK(BM_LoadBuiltins)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A folder of `count` documents, made once.
fs::path documentFolder(int count) {
    static const fs::path folder = [count] {
        const fs::path path =
            fs::temp_directory_path() / ("patch-library-bench-" + std::to_string(::getpid()));
        for (int i = 0; i < count; ++i) {
            const std::string name = "Component" + std::to_string(i);
            if (!kelibrarytest::writeLibraryDocument(
                    path / (name + (i % 2 ? ".lattix" : ".kelvo")),
                    kelibrarytest::libraryGraph(1000 + static_cast<std::uint64_t>(i), name))) {
                std::abort();
            }
        }
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("patch-library-bench-" + std::to_string(::getpid())),
                           ignored);
        });
        return path;
    }();
    return folder;
}

void BM_LoadFolderOfDocuments(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const KEPatchLibrarySourceRef source = KEPatchLibrarySource::sourceWithName(
        "Bench", documentFolder(count), KEPatchLibrarySourceType::Additional);
    std::size_t loaded = 0;
    for (auto _ : state) {
        const auto loader = KEPatchLoader::loaderWithBuiltinSource(nullptr, {source}, false);
        bool done = false;
        loaded = 0;
        loader->loadOtherSourcesWithCompletion(
            [&](KEPatchLoadBatch batch) {
                for (const auto& [from, patches] : batch.patchesBySource) {
                    loaded += patches.size();
                }
            },
            [&] { done = true; });
        drainMainQueueUntil([&] { return done; });
    }
    if (loaded != static_cast<std::size_t>(count)) {
        state.SkipWithError("not every document loaded");
    }
    state.counters["documents"] = static_cast<double>(loaded);
}
BENCHMARK(BM_LoadFolderOfDocuments)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// A registry of the builtins (with their copies) filled up to `total` with synthetic library patches that
// carry aliases, tags and port names, so that every scoring rule has work to do.
KEPatchLibrary& libraryOf(std::size_t total) {
    static KEPatchLibrary library;
    if (!library.libraryPatches().empty()) {
        return library;
    }
    const KEPatchDescriptions descriptions = KEPatchYAMLDescriptionLoader::shippedDescriptions();
    library.startRegisterLibraryPatchGroup();
    for (const KEPatchAndValuesModelRef& builtin : loadBuiltins()) {
        library.registerLibraryPatch(builtin, nullptr, &descriptions, builtinSource());
    }
    const KEPatchLibrarySourceRef local =
        KEPatchLibrarySource::sourceWithName("Local", std::nullopt, KEPatchLibrarySourceType::Local);
    const char* words[] = {"Button", "Slider", "Card",  "Toggle", "Header",
                           "Sheet",  "Tab",    "Badge", "Chip",   "Menu"};
    for (std::uint64_t i = 0; library.libraryPatches().size() < total; ++i) {
        const std::string name =
            std::string(words[i % 10]) + " " + words[(i / 10) % 10] + " " + std::to_string(i);
        KEPatchEditorData::Fields editorData;
        editorData.libraryInfo = std::make_shared<const Unstructured>(Unstructured::Map{
            {"aliases",
             Unstructured(Unstructured::Array{Unstructured(std::string(words[(i + 3) % 10]) + " view")})},
            {"tags", Unstructured(Unstructured::Array{Unstructured(i % 7 == 0 ? "important" : "ui")})}});
        const KEPortList inputs = {KEPortModel::modelWithName(
            "Progress", 500000 + 2 * i, 0, KETypeInfo::typeInfoWithType(KEValueType::Float, 0), nullptr,
            nullptr)};
        const KEPortList outputs = {KEPortModel::modelWithName(
            "Value", 500001 + 2 * i, 0, KETypeInfo::typeInfoWithType(KEValueType::Float, 0), nullptr,
            nullptr)};
        const KEPatchModelRef patch = KEPatchModel::modelWithIdentifier(
            100000 + i, 0, "local.bench." + std::to_string(i), KEPatchType::Patch, name, inputs, outputs, {},
            nullptr, {}, KEPatchEditorData::editorDataWithFields(editorData));
        library.registerLibraryPatch(KEPatchAndValuesModel::modelWithPatch(patch, {}), nullptr, &descriptions,
                                     local);
    }
    library.endRegisterLibraryPatchGroup();
    return library;
}

// One search per keystroke of "transition", then of "toggle", round robin.
void BM_SearchPerKeystroke(benchmark::State& state) {
    KEPatchLibrary& library = libraryOf(static_cast<std::size_t>(state.range(0)));
    std::vector<std::string> keystrokes;
    for (const std::string word : {"transition", "toggle", "co"}) {
        for (std::size_t length = 1; length <= word.size(); ++length) {
            keystrokes.push_back(word.substr(0, length));
        }
    }
    std::size_t next = 0;
    std::size_t results = 0;
    for (auto _ : state) {
        const std::vector<KEPatchLibraryInfoRef> found =
            library.patchInfosForSearch(keystrokes[next], KEPatchType::Patch, KEValueType::Float, 0, "");
        results += found.size();
        benchmark::DoNotOptimize(found.data());
        next = (next + 1) % keystrokes.size();
    }
    state.counters["entries"] = static_cast<double>(library.libraryPatchInfos().size());
    state.counters["results/search"] = static_cast<double>(results) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SearchPerKeystroke)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
