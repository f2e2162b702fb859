// Recording speed: a 10-second recording at 60 frames a second of the default device (750 x 1334 pixels,
// scaled within the pixel budget to 728 x 1294), encoded as the recorder does (crop and scale, H.264 High
// 4.1). The counter "realtime_x" is the recording's length divided by the time taken: at 1 or more the
// recorder keeps up with the prototype. Measure on two cores with `taskset -c 0,1`.

#include "Recording/KEMovieFile.h"
#include "Recording/KERecordingGeometry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kSourceWidth = 750;
constexpr int kSourceHeight = 1334;
constexpr int kSeconds = 10;

// A second of different pictures of a moving interface: a background gradient, a sliding card and a bar.
std::vector<std::shared_ptr<std::vector<std::uint8_t>>> makePictures() {
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> pictures;
    for (int frame = 0; frame < 60; ++frame) {
        auto pixels =
            std::make_shared<std::vector<std::uint8_t>>(std::size_t(kSourceWidth) * kSourceHeight * 4);
        const int cardY = 200 + static_cast<int>(300.0 * std::sin(frame / 60.0 * 2.0 * M_PI));
        for (int y = 0; y < kSourceHeight; ++y) {
            for (int x = 0; x < kSourceWidth; ++x) {
                std::uint8_t* p = &(*pixels)[(std::size_t(y) * kSourceWidth + x) * 4];
                const bool card = x > 80 && x < 670 && y > cardY && y < cardY + 400;
                const bool bar = y > 1200 && x < frame * 12;
                p[0] = card ? 250 : static_cast<std::uint8_t>(120 + y / 12);
                p[1] = card ? 250 : bar ? 40 : static_cast<std::uint8_t>(90 + x / 8);
                p[2] = card ? 250 : bar ? 220 : 60;
                p[3] = 255;
            }
        }
        pictures.push_back(pixels);
    }
    return pictures;
}

void BM_RecordTenSecondsAt60(benchmark::State& state) {
    const auto pictures = makePictures();
    const KERecordPixelSize size = KERecordOutputSize({375, 667}, 2.0);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kelvo-recording-bench.mov";
    double seconds = 0.0;
    for (auto _ : state) {
        KEMovieSettings settings;
        settings.width = size.width;
        settings.height = size.height;
        settings.threads = static_cast<int>(state.range(0));
        KEResult<std::unique_ptr<KEMovieWriter>> writer = KEMovieWriter::create(file, settings);
        if (!writer) {
            state.SkipWithError(writer.error().message.c_str());
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSeconds * 60; ++i) {
            KEMoviePicture picture;
            picture.owner = pictures[i % 60];
            picture.pixels = pictures[i % 60]->data();
            picture.width = kSourceWidth;
            picture.height = kSourceHeight;
            picture.stride = kSourceWidth * 4;
            picture.frameNumber = i;
            // Every picture is encoded: the benchmark waits where the recorder would drop.
            while (!writer.value()->append(picture)) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        if (writer.value()->finishAndWait()) {
            state.SkipWithError("the movie did not finish");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["realtime_x"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()) / seconds);
    state.counters["width"] = size.width;
    state.counters["height"] = size.height;
    std::filesystem::remove(file);
}
// Encoder threads: 2 (two cores), 0 (the encoder's choice).
BENCHMARK(BM_RecordTenSecondsAt60)->Arg(2)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
