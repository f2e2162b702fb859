// Laying out long texts with the text stack that measures (the Text Size patch) and draws (text layers):
// a text of N characters with no break opportunity, wrapped in a narrow box, and the same length of
// words for comparison. The counter gives seconds per character; it must stay flat as N grows.

#include "Letterset/font_files.h"
#include "Letterset/text_builder.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using kelvo::letterset::KTTextBuilder;

// The fonts of the Letterset tests, whatever the machine has installed.
void useFixedFonts() {
    static const bool installed =
        kelvo::letterset::KTUseOnlyFontFiles({std::string(KELVO_TEST_FONT_DIR) + "/DejaVuSans.ttf"});
    if (!installed) {
        std::abort();
    }
}

std::string unbroken(std::size_t length) {
    std::string text;
    text.reserve(length);
    for (std::size_t at = 0; at < length; ++at) {
        text += static_cast<char>('a' + at % 26);
    }
    return text;
}

std::string words(std::size_t length) {
    std::string text = unbroken(length);
    for (std::size_t at = 7; at < length; at += 8) {
        text[at] = ' ';
    }
    return text;
}

// Measures `text` in a 300-point box, as a new text every iteration (a builder keeps an unchanged layout).
void measure(benchmark::State& state, const std::string& text) {
    useFixedFonts();
    const std::shared_ptr<KTTextBuilder> builder = KTTextBuilder::create();
    builder->setFontSize(17.0);
    bool flip = false;
    for (auto _ : state) {
        builder->setText(flip ? text : text + " ");
        flip = !flip;
        benchmark::DoNotOptimize(builder->boundingRectWithSize({300.0, 0.0}));
    }
    state.counters["seconds_per_character"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(text.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MeasureUnbroken(benchmark::State& state) {
    measure(state, unbroken(static_cast<std::size_t>(state.range(0))));
}

void BM_MeasureWords(benchmark::State& state) {
    measure(state, words(static_cast<std::size_t>(state.range(0))));
}

// Lays out and draws `text` into a small image, as a text layer does.
void BM_DrawUnbroken(benchmark::State& state) {
    useFixedFonts();
    const std::string text = unbroken(static_cast<std::size_t>(state.range(0)));
    const std::shared_ptr<KTTextBuilder> builder = KTTextBuilder::create();
    builder->setFontSize(17.0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 300);
    cairo_t* context = cairo_create(surface);
    bool flip = false;
    for (auto _ : state) {
        builder->setText(flip ? text : text + " ");
        flip = !flip;
        builder->drawInContext(context, {300.0, 0.0});
    }
    cairo_destroy(context);
    cairo_surface_destroy(surface);
    state.counters["seconds_per_character"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(text.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_MeasureUnbroken)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_MeasureWords)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DrawUnbroken)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
