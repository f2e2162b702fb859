// The system patch preview on a real engine: the tap_button example's composition, shown through the
// component in a host view, is drawn by the preview's own renderer; two previews run two engines; a
// relinquished view takes its chain down, a new one makes a new universe in the same cache folder, and a
// universe that arrives after its chain was taken down is ignored.

#include "Systems/KESystemPatchPreviewComponent.h"

#include "Systems/tests/KESystemPreviewTestSupport.h"

#include "EngineBridge/KEEngineBridge.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Model/KEResourceInfo.h"
#include "Resources/KEResourceManager.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/qt_main_queue.h"
#include "Viewforge/image.h"
#include "Viewforge/renderer.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <functional>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace kelvo::quiltwork;
using Controller = KESystemPatchPreviewComponentController;
using kesystempreviewtest::PreviewHost;

// Runs the main queue and the event loop until `done`; a lost answer fails the test instead of hanging it.
bool runUntil(const std::function<bool()>& done) {
    for (int turn = 0; turn < 6000 && !done(); ++turn) {
        kelvo::dispatch::mainQueue().drain();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(1);
    }
    return done();
}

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
        model = kesystempreviewtest::examplePatch(
            kelvo::testing::sourcePath(KELVO_EXAMPLES_DIR) / "tap_button", 10); // a rectangle
        ASSERT_TRUE(model);
    }
    std::unique_ptr<PreviewHost> shownHost(int width = 320, int height = 240) {
        auto host = std::make_unique<PreviewHost>(model, QWColor{0, 1, 0, 1});
        host->resize(width, height);
        host->show();
        host->forceComponentUpdateIfNeeded();
        if (Controller* controller = host->controller()) {
            caches_.push_back(controller->cacheDirectoryURL());
        }
        return host;
    }
    void TearDown() override {
        for (const std::string& cache : caches_) {
            std::error_code ignored;
            fs::remove_all(cache, ignored);
        }
    }
    KEPatchAndValuesModelRef model;

  private:
    std::vector<std::string> caches_;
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
    // The shown patch comes with an image resource, which each feed uploads through the cache folder.
    QTemporaryDir files;
    const std::string image = files.filePath(QStringLiteral("dot.png")).toStdString();
    QImage dot(4, 3, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(QString::fromStdString(image), "PNG"));
    const std::uint64_t opaque = 4242;
    model = KEPatchAndValuesModel::modelWithPatch(
        model->patch(), model->values(),
        std::make_shared<const std::vector<KEResourceInfoRef>>(std::vector<KEResourceInfoRef>{KEResourceInfo::newWithOpaque(
            opaque, KEResourceType::Image, 3, {4, 3}, 1, 0, "dot.png", std::nullopt, {{KEResourceURLType::File, image}})}));
    const auto host = shownHost();
    Controller* controller = host->controller();
    ASSERT_TRUE(runUntil([&] { return isRendering(controller); }));
    const std::string cache = controller->cacheDirectoryURL();
    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_TRUE(fs::is_regular_file(fs::path(cache) / "dot.png"));
    // The engine answered the upload: the manager registers the resource (on its own queue).
    const auto registered = [&] {
        return controller->resourceManager()->debugDescription().find("dot.png") != std::string::npos;
    };
    EXPECT_TRUE(runUntil(registered));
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
    // An update without an engine feeds nothing and does not wait for an upload that cannot answer.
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
    EXPECT_TRUE(runUntil(registered));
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
