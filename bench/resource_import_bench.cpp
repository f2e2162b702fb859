// Importing media into a document: a 20 MB PNG (read, copied into the cache folder, decoded into a bitmap)
// and a one-minute video (probed, a preview frame decoded from its middle and encoded, copied), each resolved
// from a file into a resource info and value by the resource manager. The media are made at start-up.

#include "Resources/KEResourceManager.h"

#include "KEResourceTestMedia.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct Media {
    fs::path folder;
    std::string image;
    std::string video;

    Media() {
        folder = fs::temp_directory_path() / ("kelvo-import-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder / "cache");
        image = (folder / "photo.png").string();
        video = (folder / "minute.mp4").string();
        kelvo::testing::writeFile(image, kelvo::testing::makeNoisePNGData(2600, 2600));
        kelvo::testing::writeVideo(video, 640, 360, 60.0, 25);
    }
    ~Media() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Media& media() {
    static Media made;
    return made;
}

void importFile(benchmark::State& state, const std::string& path) {
    kelvo::dispatch::SerialQueue queue("com.orvanta.Kelvo.ModelSync");
    const auto manager = KEResourceManager::create(queue, nullptr);
    const std::string cache = (media().folder / "cache").string();
    manager->setCacheDirectoryURL(cache);
    for (auto _ : state) {
        std::optional<KEResolvedResources> result;
        manager->resolveProspectiveResources({KEProspectiveResource::resourceWithURL(path, false)},
                                             [&result](KEResolvedResources resolved) { result = std::move(resolved); });
        while (!result) {
            kelvo::dispatch::mainQueue().drain();
            std::this_thread::yield();
        }
        if (result->infos.size() != 1) {
            state.SkipWithError("the import failed");
            break;
        }
        state.PauseTiming();
        for (const auto& entry : fs::directory_iterator(cache)) {
            fs::remove(entry.path());
        }
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}

void BM_ImportImage20MB(benchmark::State& state) {
    importFile(state, media().image);
}
BENCHMARK(BM_ImportImage20MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportVideoOneMinute(benchmark::State& state) {
    importFile(state, media().video);
}
BENCHMARK(BM_ImportVideoOneMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
