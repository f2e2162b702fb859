// viewer-frame-timing: how smoothly the live viewer shows a running prototype on a 375 × 667 point device
// at scale 2 (750 × 1334 pixels).
//
//   viewer-frame-timing [SECONDS]      (default 5; build in Release for figures)
//
// 1. examples/layer_geometry opened in an editor window, which then stays open and idle: the viewer docked
//    beside it runs the document's own engine. The example does not move: its view shows a new frame only
//    while the picture changes, which is the figure to watch here (near none once it has settled).
// 2. 1,000 mixed layers (rectangles, stroked circles and labels, a tenth in half-transparent groups) in a
//    viewer whose renderer talks to an engine end that answers every frame with that scene, so that the
//    figure is the viewer's: stepping, laying out, drawing and showing.
//
// For each: the frames the renderer drew per second, the frames the view showed per second, the longest
// time between two shown frames and the 99th percentile of those times, and how many came later than 20 ms
// after the one before. The first half second is not counted.

#include "bench_faults.h"
#include "mixed_layers.h"

#include "Editor/KEDocumentController.h"
#include "Editor/KEEditorWindow.h"
#include "Viewer/KEDeviceLibrary.h"
#include "Viewer/KEDockedViewerSurface.h"
#include "Viewer/KEViewerView.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"
#include "Preferences/preferences.h"
#include "Viewforge/engine_bridge.h"
#include "Viewforge/renderer.h"
#include "Wire/message_channel.h"
#include "Wire/wire_wire.h"

#include "tree_paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using kelvo::viewforge::KRRenderer;
using kelvo::viewforge::KRRendererEngineBridge;

namespace {

constexpr qint64 kWarmUpMs = 500;
constexpr double kLateMs = 20.0;

// Times every paint of a view.
class PaintClock final : public QObject {
  public:
    explicit PaintClock(QElapsedTimer& clock) : clock_(clock) {}
    std::vector<double> paints; // milliseconds

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            paints.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
        }
        return false;
    }

  private:
    QElapsedTimer& clock_;
};

void runFor(int milliseconds) {
    QTimer::singleShot(milliseconds, qApp, [] { QApplication::exit(0); });
    QApplication::exec();
}

bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// Runs the event loop for the measured time and prints one line for the view and its renderer.
void measure(const char* name, KEViewerView& view, const KRRenderer& renderer, int seconds) {
    QElapsedTimer clock;
    clock.start();
    PaintClock paints(clock);
    view.installEventFilter(&paints);
    runFor(static_cast<int>(kWarmUpMs));
    const std::int64_t firstFrame = renderer.nextFrameNumber();
    const double start = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    runFor(seconds * 1000);
    const double end = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const std::int64_t frames = renderer.nextFrameNumber() - firstFrame;
    view.removeEventFilter(&paints);

    std::vector<double> shown;
    std::copy_if(paints.paints.begin(), paints.paints.end(), std::back_inserter(shown),
                 [&](double at) { return at >= start; });
    std::vector<double> gaps;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        gaps.push_back(shown[i] - shown[i - 1]);
    }
    std::sort(gaps.begin(), gaps.end());
    const double worst = gaps.empty() ? 0.0 : gaps.back();
    const double p99 = gaps.empty() ? 0.0 : gaps[gaps.size() * 99 / 100];
    const auto late = std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap > kLateMs; });
    const double elapsed = (end - start) / 1000.0;
    std::printf(
        "%s: renderer %.1f frames/s, view %.1f frames/s shown, worst gap %.1f ms, 99th percentile %.1f ms, "
        "%td of %zu gaps over 20 ms\n",
        name, static_cast<double>(frames) / elapsed, static_cast<double>(shown.size()) / elapsed, worst, p99, late,
        gaps.size());
}

// An engine end that answers every frame with the same scene, its first layer a point further along on
// every other frame, so that each frame is drawn (the renderer draws no frame that repeats the last).
class SceneEngine {
  public:
    explicit SceneEngine(std::shared_ptr<const kelvo::engine::RenderLayerHierarchy> scene)
        : scene_(std::move(scene)), engineEnd_(std::make_shared<kelvo::BasicMessageChannel>()),
          rendererEnd(std::make_shared<kelvo::BasicMessageChannel>()) {
        engineEnd_->connect(rendererEnd);
        rendererEnd->connect(engineEnd_);
        engineEnd_->setRecieveHandler([this](const std::vector<std::uint8_t>& bytes) { answer(bytes); });
    }
    ~SceneEngine() {
        engineEnd_->setRecieveHandler(nullptr);
        engineEnd_->disconnect();
        rendererEnd->disconnect();
    }

  private:
    void answer(const std::vector<std::uint8_t>& bytes) {
        kelvo::engine::WireRendererRequest request;
        kelvo::deserialize(request, bytes.size(), bytes.data());
        kelvo::engine::WireRendererResponse response;
        response.id = request.id;
        response.type = request.type;
        response.isPrimary = true;
        if (request.type == kelvo::engine::WireRendererRequestType::Step) {
            ++frame_;
        } else if (request.type == kelvo::engine::WireRendererRequestType::GetLayers) {
            response.getLayers.frame = frame_;
            response.getLayers.hierarchy = *scene_;
            if (!response.getLayers.hierarchy.sublayers.empty()) {
                response.getLayers.hierarchy.sublayers.front().layer.position.x += static_cast<double>(frame_ % 2);
            }
        }
        std::size_t length = 0;
        std::uint8_t* encoded = nullptr;
        kelvo::serialize(response, length, encoded);
        engineEnd_->send(std::vector<std::uint8_t>(encoded, encoded + length));
        std::free(encoded);
    }

    std::shared_ptr<const kelvo::engine::RenderLayerHierarchy> scene_;
    std::shared_ptr<kelvo::BasicMessageChannel> engineEnd_;
    std::int64_t frame_ = 0;

  public:
    std::shared_ptr<kelvo::BasicMessageChannel> rendererEnd;
};

class Redraw final : public kelvo::viewforge::KRRendererDelegate {
  public:
    explicit Redraw(KEViewerView& view) : view_(view) {}
    void rendererUpdatedInfo(KRRenderer&, const kelvo::viewforge::KRRendererInfo&) override {}
    void rendererDidRenderTime(KRRenderer& renderer, double, std::int64_t) override {
        view_.rendererDidRender(renderer.outputPictureNumber());
    }

  private:
    KEViewerView& view_;
};

int timeExample(int seconds) {
    KEDocument::Options options;
    options.initialDevice = KEDeviceLibrary::sharedLibrary().defaultDevice();
    options.devices = KEDeviceLibrary::sharedLibrary().deviceList();
    KEDocumentController controller(options);
    bool loaded = false;
    KEResult<KEEditorWindow*> opened =
        controller.openDocument(kelvo::testing::sourceTree() / "examples" / "layer_geometry",
                                [&](KEEditorWindow*, KEResult<void> result) { loaded = result.ok(); });
    if (!opened || !waitFor([&] { return loaded; }, 20000)) {
        std::fprintf(stderr, "viewer-frame-timing: examples/layer_geometry did not open\n");
        return 1;
    }
    KEEditorWindow& window = *opened.value();
    KEDockedViewerSurface* surface = nullptr;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        surface = surface != nullptr ? surface : dynamic_cast<KEDockedViewerSurface*>(child);
    }
    if (surface == nullptr || surface->viewerController() == nullptr) {
        return 1;
    }
    KEViewerView& view = *surface->viewerController()->view();
    view.finishAnimations();
    measure("examples/layer_geometry, editor open and idle", view, *surface->viewerController()->renderer(),
            seconds);
    window.closeWithoutAsking();
    window.document()->close();
    return 0;
}

int timeMixedLayers(int seconds) {
    SceneEngine engine(kelvo::viewforge::bench::mixed());
    auto bridge = std::make_shared<KRRendererEngineBridge>(engine.rendererEnd, nullptr);
    std::unique_ptr<KRRenderer> renderer = KRRenderer::rendererWithType("CoreAnimation", bridge);
    KEViewerView view;
    view.resize(420, 760);
    view.setDevice(KEDeviceLibrary::sharedLibrary().defaultDevice());
    view.setImageSource([&renderer] { return renderer->outputPicture(); });
    view.show();
    view.finishAnimations();
    Redraw redraw(view);
    renderer->setDelegateQueue(&kelvo::dispatch::mainQueue());
    renderer->setDelegate(&redraw);
    renderer->setScreenSize({kelvo::viewforge::bench::kScreenWidth, kelvo::viewforge::bench::kScreenHeight});
    renderer->setScreenScale(kelvo::viewforge::bench::kScale);
    renderer->startRunning();
    measure("1,000 mixed layers", view, *renderer, seconds);
    renderer->stopRunning();
    renderer->setDelegate(nullptr);
    QApplication::processEvents();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    kelvo::dispatch::bindMainQueueToQt();
    QTemporaryDir preferences;
    kelvo::preferences::KEPreferences::useStoreFile(
        preferences.filePath(QStringLiteral("preferences.ini")).toStdString());
    int seconds = 5;
    if (argc > 1) {
        const std::string_view text(argv[1]);
        if (std::from_chars(text.data(), text.data() + text.size(), seconds).ec != std::errc() ||
            seconds < 1) {
            std::fprintf(stderr, "usage: viewer-frame-timing [SECONDS]\n");
            return 2;
        }
    }
    kelvo::bench::watchFaults();
    const int example = timeExample(seconds);
    const int mixed = timeMixedLayers(seconds);
    const int faults = kelvo::bench::faultStatus();
    return example != 0 ? example : mixed != 0 ? mixed : faults;
}
