// Layout of a component tree as the editor's long lists make them: 1,000 rows in a vertical stack, each a
// composite with a view around an inset horizontal stack of an icon, a name label, a growing spacer and
// a value label. Every iteration lays the whole tree out at a width of 400 points.
//
// BM_LayOutRows/0 measures no text anew (the texts are measured once; a resize or a rebuild with the same
// labels lays out like this); /1 gives every label a text it has never measured, as the first layout of
// a new screen does. BM_LayOutRowsWithoutText has icons in place of labels: the framework's own cost.
// Counters: rows per second.
//
// The text stack is restricted to DejaVu Sans, so the figures do not depend on the installed fonts.

#include "Quiltwork/composite_component.h"
#include "Quiltwork/image_component.h"
#include "Quiltwork/inset_component.h"
#include "Quiltwork/stack_layout_component.h"
#include "Quiltwork/text_label_component.h"

#include "Letterset/font_files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::quiltwork {
namespace {

constexpr int kRows = 1000;

class Icon : public QWImage {
  public:
    QWSize size() const override { return {16, 16}; }
};

void useFixedFonts() {
    static const bool installed =
        letterset::KTUseOnlyFontFiles({std::string(KELVO_TEST_FONT_DIR) + "/DejaVuSans.ttf"});
    if (!installed) {
        std::abort();
    }
}

QWComponentRef label(std::string text) {
    return QWMTextLabelComponent::newWithTextAttributes({.text = std::move(text),
                                                         .font = QWFont::systemFont(12),
                                                         .lineBreakMode = QWLineBreakMode::TruncatingTail},
                                                        {}, {});
}

// `salt` makes every text new.
QWComponentRef rowTree(bool withText, int salt) {
    const QWImageRef icon = std::make_shared<Icon>();
    const QWStackLayoutStyle rowStyle{.direction = QWStackLayoutDirection::Horizontal,
                                      .spacing = 6,
                                      .alignItems = QWStackLayoutAlignItems::Center};
    std::vector<QWStackLayoutComponentChild> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const std::string suffix = std::to_string(i) + "." + std::to_string(salt);
        const QWComponentRef name =
            withText ? label("Layer " + suffix) : QWImageComponent::newWithImage(icon, {}, {});
        const QWComponentRef value =
            withText ? label(suffix + " pt") : QWImageComponent::newWithImage(icon, {}, {});
        const auto stack = QWStackLayoutComponent::newWithView(
            {}, {}, rowStyle,
            {{.component = QWImageComponent::newWithImage(icon, {}, {})},
             {.component = name, .flexShrink = true},
             {.component = QWComponent::newWithView({}, {}), .flexGrow = true},
             {.component = value}});
        rows.push_back(
            {.component = QWCompositeComponent::newWithView(
                 {QWViewClass("KEView"), {}}, QWInsetComponent::newWithInsets({4, 8, 4, 8}, stack))});
    }
    return QWStackLayoutComponent::newWithView(
        {}, {},
        {.direction = QWStackLayoutDirection::Vertical, .alignItems = QWStackLayoutAlignItems::Stretch},
        std::move(rows));
}

const QWSizeRange kRange = QWSizeRange::make({400, 0}, {400, kQWInfinity});

void BM_LayOutRows(benchmark::State& state) {
    useFixedFonts();
    const bool newTexts = state.range(0) != 0;
    int salt = 0;
    QWComponentRef tree = rowTree(true, salt);
    benchmark::DoNotOptimize(tree->layoutThatFits(kRange, {400, 800}));
    for (auto _ : state) {
        if (newTexts) {
            state.PauseTiming();
            tree = rowTree(true, ++salt);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(tree->layoutThatFits(kRange, {400, 800}));
    }
    state.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(kRows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayOutRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LayOutRowsWithoutText(benchmark::State& state) {
    const QWComponentRef tree = rowTree(false, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree->layoutThatFits(kRange, {400, 800}));
    }
    state.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(kRows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayOutRowsWithoutText)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kelvo::quiltwork
