// The system patch preview on a real engine: the tap_button example's composition, shown through the
// component in a host view, is drawn by the preview's own renderer; two previews run two engines; a
// relinquished view takes its chain down, a new one makes a new universe in the same cache folder, and a
// universe that arrives after its chain was taken down is ignored.

#include "Systems/KESystemPatchPreviewComponent.h"

#include "EngineBridge/KEEngineBridge.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "SharedViews/KEBasicComponentHostView.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"
#include "Viewforge/image.h"
#include "Viewforge/renderer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace kelvo::quiltwork;
using Controller = KESystemPatchPreviewComponentController;

// Runs the main queue and the event loop until `done`; a lost answer fails the test instead of hanging it.
bool runUntil(const std::function<bool()>& done) {
    for (int turn = 0; turn < 6000 && !done(); ++turn) {
        kelvo::dispatch::mainQueue().drain();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(1);
    }
    return done();
}

// The subpatch `patch` of an example's composition, with the composition's values, read by an engine of
// its own.
KEPatchAndValuesModelRef exampleModel(const std::string& name, std::uint64_t patch) {
    std::ifstream file(fs::path(KELVO_EXAMPLES_DIR) / name / "graph", std::ios::binary);
    const std::string graph((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const KEEngineBridgeRef reader = KEEngineBridge::create();
    if (!reader) {
        return nullptr;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<KEResult<KELoadedComposition>> answer;
    reader->loadFromSerializedRepresentation(KESerializedMembers{{"graph", std::vector<std::uint8_t>(graph.begin(), graph.end())}},
                                             "com.orvanta.kelvo.composition", [&](KEResult<KELoadedComposition> result) {
                                                 std::lock_guard lock(mutex);
                                                 answer.emplace(std::move(result));
                                                 changed.notify_all();
                                             });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return answer.has_value(); });
    if (!answer->ok()) {
        return nullptr;
    }
    for (const KEPatchModelRef& subpatch : answer->value().patch->subpatches()) {
        if (subpatch->identifier() == patch) {
            return KEPatchAndValuesModel::modelWithPatch(subpatch, answer->value().values);
        }
    }
    return nullptr;
}

// A host whose tree is one preview filling it.
class PreviewHost : public KEBasicComponentHostView {
  public:
    explicit PreviewHost(KEPatchAndValuesModelRef model) : model_(std::move(model)) {}

    std::shared_ptr<const KESystemPatchPreviewComponent> preview;

    Controller* controller() const {
        return preview ? dynamic_cast<Controller*>(preview->controller()) : nullptr;
    }

  protected:
    QWComponentRef buildComponentFromInputs() override {
        QWComponentSize size;
        size.width = QWRelativeDimension::percent(100);
        size.height = QWRelativeDimension::percent(100);
        preview = KESystemPatchPreviewComponent::newWithSelectedPatch(model_, QWColor{0, 1, 0, 1}, size);
        return preview;
    }

  private:
    KEPatchAndValuesModelRef model_;
};

// How many pixels of the renderer's last picture a layer drew on: those that differ from the top-left
// corner, where the example draws nothing.
std::int64_t drawnPixels(const Controller& controller) {
    if (controller.renderer() == nullptr) {
        return 0;
    }
    const std::shared_ptr<const kelvo::viewforge::KRImage> image = controller.renderer()->outputImage();
    std::int64_t drawn = 0;
    if (image && !image->empty()) {
        const std::uint32_t background = image->pixel(0, 0);
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                drawn += image->pixel(x, y) != background ? 1 : 0;
            }
        }
    }
    return drawn;
}

bool isRendering(const Controller* controller) {
    return controller != nullptr && drawnPixels(*controller) > 0;
}

class SystemPatchPreview : public ::testing::Test {
  protected:
    void SetUp() override {
        kelvo::dispatch::bindMainQueueToQt();
        model = exampleModel("tap_button", 10); // the button: a rectangle layer
        ASSERT_TRUE(model);
    }
    std::unique_ptr<PreviewHost> shownHost(int width = 320, int height = 240) {
        auto host = std::make_unique<PreviewHost>(model);
        host->resize(width, height);
        host->show();
        host->forceComponentUpdateIfNeeded();
        return host;
    }
    KEPatchAndValuesModelRef model;
};

TEST(SystemPatchPreviewRoot, WrapsThePatchAsTheOnlySubpatchAndLayer) {
    EXPECT_EQ(Controller::withRoot(nullptr), nullptr);
    const KEPatchModelRef shown = KEPatchModel::modelWithIdentifier(
        77, 0, "com.example.button", KEPatchType::Patch, "Button", {}, {}, {}, nullptr, {},
        KEPatchEditorData::editorDataWithFields({}));
    const KEPatchModelRef root = Controller::withRoot(shown);
    ASSERT_TRUE(root);
    EXPECT_NE(root->identifier(), 0u);
    EXPECT_EQ(root->builtin(), 0u);
    EXPECT_EQ(root->prototype(), "");
    EXPECT_EQ(root->type(), KEPatchType::Patch);
    EXPECT_EQ(root->name(), "Root");
    EXPECT_TRUE(root->inputs().empty());
    EXPECT_TRUE(root->outputs().empty());
    EXPECT_TRUE(root->connections().empty());
    ASSERT_EQ(root->subpatches().size(), 1u);
    EXPECT_EQ(root->subpatches()[0], shown);
    ASSERT_TRUE(root->layerHierarchy());
    EXPECT_EQ(root->layerHierarchy()->identifier(), 0u);
    EXPECT_TRUE(root->layerHierarchy()->maskedLayers().empty());
    ASSERT_EQ(root->layerHierarchy()->sublayers().size(), 1u);
    const KELayerHierarchyModelRef& layer = root->layerHierarchy()->sublayers()[0];
    EXPECT_EQ(layer->identifier(), 77u);
    EXPECT_TRUE(layer->sublayers().empty());
    EXPECT_TRUE(layer->maskedLayers().empty());
    EXPECT_TRUE(KEPatchEditorData::isEqual(root->editorData(), KEPatchEditorData::editorDataWithFields({})));

    // Every wrapper of the process shares the root's identifier.
    const KEPatchModelRef other = Controller::withRoot(shown->copyByChangingAllIdentifiersRecursively());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->identifier(), root->identifier());
    EXPECT_NE(other->subpatches()[0]->identifier(), 77u);
}

TEST_F(SystemPatchPreview, AnExampleRunsInItsOwnEngineAndIsDrawn) {
    const auto host = shownHost();
    Controller* controller = host->controller();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->editorEngineBridge());
    EXPECT_NE(controller->universeIdentifier(), 0u);
    ASSERT_TRUE(runUntil([&] { return isRendering(controller); }));
    ASSERT_NE(controller->outputView(), nullptr);
    EXPECT_EQ(controller->outputView()->parentWidget(), controller->view());
    EXPECT_EQ(controller->outputView()->size(), controller->view()->size());

    // The device: a generic one at the view's size, scale 2; the renderer draws at the same.
    const KEDeviceInfoRef& device = controller->device();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->key(), "generic.device.patch-preview");
    EXPECT_EQ(device->displayName(), "patch-preview");
    EXPECT_EQ(device->screenScale(), 2.0);
    EXPECT_EQ(device->screenSize().width, 320.0);
    EXPECT_EQ(device->screenSize().height, 240.0);
    EXPECT_EQ(controller->renderer()->screenSize().width, 320.0);
    EXPECT_EQ(controller->renderer()->screenScale(), 2.0);
    // The example's button: a 200 by 100 point rectangle in the middle, drawn at scale 2.
    EXPECT_EQ(drawnPixels(*controller), 400 * 200);
}

TEST_F(SystemPatchPreview, ResizingGivesTheDeviceAndRendererTheNewSize) {
    const auto host = shownHost();
    Controller* controller = host->controller();
    ASSERT_TRUE(runUntil([&] { return isRendering(controller); }));
    struct Row {
        int width;
        int height;
    };
    for (const Row row : {Row{500, 300}, Row{200, 400}, Row{640, 480}}) {
        host->resize(row.width, row.height);
        // The new size reaches the device with the host's next layout pass.
        ASSERT_TRUE(runUntil([&] { return controller->device()->screenSize().width == row.width; }));
        const KEDeviceInfoRef& device = controller->device();
        EXPECT_EQ(device->screenSize().width, row.width);
        EXPECT_EQ(device->screenSize().height, row.height);
        EXPECT_EQ(device->key(), "generic.device.patch-preview");
        EXPECT_EQ(device->screenScale(), 2.0);
        EXPECT_EQ(controller->renderer()->screenSize().width, row.width);
        EXPECT_EQ(controller->renderer()->screenSize().height, row.height);
        EXPECT_EQ(controller->renderer()->screenScale(), 2.0);
        ASSERT_TRUE(runUntil([&] {
            const auto image = controller->renderer()->outputImage();
            return image && image->width() == row.width * 2 && image->height() == row.height * 2;
        })) << row.width << "x" << row.height;
    }
}

TEST_F(SystemPatchPreview, TwoPreviewsRunTwoEnginesUnderOneRootIdentifier) {
    const auto first = shownHost();
    const auto second = shownHost();
    Controller* a = first->controller();
    Controller* b = second->controller();
    ASSERT_TRUE(a && b);
    ASSERT_NE(a, b);
    EXPECT_NE(a->editorEngineBridge(), b->editorEngineBridge());
    EXPECT_NE(a->editorEngineBridge()->engine(), b->editorEngineBridge()->engine());
    EXPECT_NE(a->cacheDirectoryURL(), b->cacheDirectoryURL());
    ASSERT_TRUE(runUntil([&] { return isRendering(a) && isRendering(b); }));
    EXPECT_EQ(Controller::withRoot(first->preview->model()->patch())->identifier(),
              Controller::withRoot(second->preview->model()->patch())->identifier());
}

TEST_F(SystemPatchPreview, ANewViewMakesANewUniverseInTheSameCacheFolder) {
    const auto host = shownHost();
    Controller* controller = host->controller();
    ASSERT_TRUE(runUntil([&] { return isRendering(controller); }));
    const std::string cache = controller->cacheDirectoryURL();
    EXPECT_TRUE(fs::is_directory(cache));
    const std::uint64_t universe = controller->universeIdentifier();
    const KEEngineBridgeRef engine = controller->editorEngineBridge();
    const std::shared_ptr<KEResourceManager> manager = controller->resourceManager();

    controller->componentWillRelinquishView();
    EXPECT_FALSE(controller->editorEngineBridge());
    EXPECT_EQ(controller->universeIdentifier(), 0u);
    EXPECT_EQ(controller->renderer(), nullptr);
    EXPECT_EQ(controller->outputView(), nullptr);
    EXPECT_TRUE(controller->device());
    EXPECT_EQ(controller->resourceManager(), manager);
    // An update without an engine feeds nothing and does not wait.
    controller->didUpdateComponent();
    controller->updateDeviceAndRendererWithSize({100, 50});
    EXPECT_EQ(controller->device()->screenSize().width, 100.0);

    controller->componentDidAcquireView();
    controller->didUpdateComponent();
    EXPECT_TRUE(controller->editorEngineBridge());
    EXPECT_NE(controller->editorEngineBridge(), engine);
    EXPECT_NE(controller->universeIdentifier(), 0u);
    EXPECT_NE(controller->universeIdentifier(), universe);
    EXPECT_NE(controller->resourceManager(), manager);
    EXPECT_EQ(controller->cacheDirectoryURL(), cache);
    ASSERT_TRUE(runUntil([&] { return isRendering(controller); }));
}

TEST_F(SystemPatchPreview, AUniverseThatArrivesAfterTearDownIsIgnored) {
    const auto host = shownHost();
    Controller* controller = host->controller();
    ASSERT_TRUE(runUntil([&] { return isRendering(controller); }));
    controller->componentWillRelinquishView();

    // A set-up taken down before its universe was announced: the announcement finds nothing to do.
    controller->componentDidAcquireView();
    const std::weak_ptr<KEEngineBridge> engine = controller->editorEngineBridge();
    controller->componentWillRelinquishView();
    // The bridge goes once its queues have run the universe's creation and its callback.
    ASSERT_TRUE(runUntil([&] { return engine.expired(); }));
    kelvo::dispatch::mainQueue().drain();
    QApplication::processEvents();
    EXPECT_EQ(controller->renderer(), nullptr);
    EXPECT_EQ(controller->outputView(), nullptr);
    EXPECT_EQ(controller->universeIdentifier(), 0u);
}

TEST_F(SystemPatchPreview, ClosingTheHostTakesTheChainDown) {
    auto host = shownHost();
    Controller* controller = host->controller();
    ASSERT_TRUE(runUntil([&] { return isRendering(controller); }));
    const std::weak_ptr<KEEngineBridge> engine = controller->editorEngineBridge();
    host.reset();
    EXPECT_TRUE(runUntil([&] { return engine.expired(); }));
}

} // namespace
