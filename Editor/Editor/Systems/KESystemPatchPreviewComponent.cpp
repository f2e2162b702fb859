#include "Systems/KESystemPatchPreviewComponent.h"

#include "EngineBridge/KEEngineBridge.h"
#include "Model/KEIdentifier.h"
#include "Model/KELayerHierarchyModel.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Resources/KEResourceManager.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"
#include "Engine/engine.h"
#include "Engine/renderer/renderer_bridge.h"
#include "Outcome/KELog.h"
#include "Paneware/KEView.h"
#include "Quiltwork/component_scope.h"
#include "Quiltwork/qt_values.h"
#include "Viewforge/engine_bridge.h"
#include "Viewforge/image.h"
#include "Viewforge/renderer.h"
#include "Wire/message_channel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include <condition_variable>
#include <filesystem>
#include <mutex>

using namespace kelvo::quiltwork;
using kelvo::viewforge::KRImage;
using kelvo::viewforge::KRRenderer;
using kelvo::viewforge::KRRendererEngineBridge;

// The renderer's picture over the component's view: the transparent-background colour wherever no layer
// draws, the last frame scaled to the view's size, repainted at every frame. It keeps the size of the
// widget it lies in.
class KESystemPatchPreviewOutputView final : public QWidget, public kelvo::viewforge::KRRendererDelegate {
  public:
    explicit KESystemPatchPreviewOutputView(KRRenderer& renderer) : renderer_(renderer) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setTransparentBackgroundColor(const QWColor& colour) {
        background_ = QWQtColor(colour);
        renderer_.setTransparentBackgroundColor({colour.red, colour.green, colour.blue, colour.alpha});
        update();
    }

    // Follows the size of `parent` from now on.
    void placeIn(QWidget* parent) {
        setParent(parent);
        if (parent != nullptr) {
            setGeometry(parent->rect());
            parent->installEventFilter(this);
            show();
        }
    }

    void rendererUpdatedInfo(KRRenderer&, const kelvo::viewforge::KRRendererInfo&) override {}
    // A frame that repeats the picture shown paints nothing.
    void rendererDidRenderTime(KRRenderer& renderer, double, std::int64_t) override {
        if (renderer.outputPictureNumber() != shownPicture_) {
            update();
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), background_);
        const kelvo::viewforge::KRRendererPicture picture = renderer_.outputPicture();
        shownPicture_ = picture.number;
        const std::shared_ptr<const KRImage>& image = picture.image;
        if (image && !image->empty()) {
            const QImage frame(image->data(), image->width(), image->height(), image->stride(),
                               QImage::Format_ARGB32_Premultiplied);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(rect()), frame);
        }
    }

  private:
    KRRenderer& renderer_;
    QColor background_ = Qt::transparent;
    std::uint64_t shownPicture_ = UINT64_MAX; // none painted yet
};

namespace {

constexpr const char* kPreviewDeviceName = "patch-preview";
constexpr double kPreviewScale = 2.0;

// The platform's dark grey: one third white.
constexpr QWColor kDarkGray{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1.0};

const QWViewClass& previewViewClass() {
    static const QWViewClass viewClass("KEView", [] { return new KEView; });
    return viewClass;
}

KESize sizeOf(QWSize size) {
    return KESize{size.width, size.height};
}

} // namespace

// ======== Component

KESystemPatchPreviewComponent::KESystemPatchPreviewComponent(QWComponentViewConfiguration view,
                                                             QWComponentSize size, KEPatchAndValuesModelRef model,
                                                             QWColor backgroundColor)
    : QWComponent(std::move(view), size), model_(std::move(model)), backgroundColor_(backgroundColor) {}

std::shared_ptr<const KESystemPatchPreviewComponent>
KESystemPatchPreviewComponent::newWithSelectedPatch(KEPatchAndValuesModelRef model, QWColor backgroundColor,
                                                    QWComponentSize size) {
    QWComponentScope scope(typeid(KESystemPatchPreviewComponent));
    return std::make_shared<const KESystemPatchPreviewComponent>(
        QWComponentViewConfiguration{previewViewClass(), {{QWViewAttribute("setBackgroundColor:"), kDarkGray}}},
        size, std::move(model), backgroundColor);
}

QWComponentLayout KESystemPatchPreviewComponent::computeLayoutThatFits(const QWSizeRange& constrainedSize) const {
    QWComponentLayout layout = QWComponent::computeLayoutThatFits(constrainedSize);
    if (auto* controller = dynamic_cast<KESystemPatchPreviewComponentController*>(this->controller())) {
        controller->updateDeviceAndRendererWithSize(layout.size());
    }
    return layout;
}

std::shared_ptr<QWComponentController> KESystemPatchPreviewComponent::newController() const {
    return std::make_shared<KESystemPatchPreviewComponentController>();
}

// ======== Controller

KESystemPatchPreviewComponentController::KESystemPatchPreviewComponentController() = default;

KESystemPatchPreviewComponentController::~KESystemPatchPreviewComponentController() {
    if (editorEngineBridge_) {
        componentWillRelinquishView();
    }
    // The manager works on the queue: it goes first, then the queue finishes what it was given.
    resourceManager_.reset();
    resourceQueue_.reset();
}

std::shared_ptr<const KESystemPatchPreviewComponent> KESystemPatchPreviewComponentController::previewComponent() const {
    return std::dynamic_pointer_cast<const KESystemPatchPreviewComponent>(component());
}

QWSize KESystemPatchPreviewComponentController::mountedViewSize() const {
    const QWidget* mounted = view();
    return mounted != nullptr && component() ? QWSize{double(mounted->width()), double(mounted->height())}
                                             : QWSize{};
}

const std::string& KESystemPatchPreviewComponentController::cacheDirectoryURL() {
    if (!cacheDirectoryURL_) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
        std::error_code ignored; // a folder that cannot be made shows as failed copies of the resources
        std::filesystem::create_directories(folder, ignored);
        cacheDirectoryURL_ = folder.string();
    }
    return *cacheDirectoryURL_;
}

void KESystemPatchPreviewComponentController::setCacheDirectoryURL(std::string url) {
    cacheDirectoryURL_ = std::move(url);
}

QWidget* KESystemPatchPreviewComponentController::outputView() const {
    return outputView_.data();
}

void KESystemPatchPreviewComponentController::stopRunning() {
    if (renderer_) {
        renderer_->stopRunning();
    }
}

KEPatchModelRef KESystemPatchPreviewComponentController::withRoot(const KEPatchModelRef& patch) {
    if (!patch) {
        return nullptr;
    }
    static const std::uint64_t rootIdentifier = KEIdentifierCreate();
    const KELayerHierarchyModelRef layer =
        KELayerHierarchyModel::modelWithIdentifier(patch->identifier(), KELayerHierarchyList{}, KELayerHierarchyList{});
    const KELayerHierarchyModelRef layers =
        KELayerHierarchyModel::modelWithIdentifier(0, KELayerHierarchyList{layer}, KELayerHierarchyList{});
    return KEPatchModel::modelWithIdentifier(rootIdentifier, 0, std::string(), KEPatchType::Patch, "Root", {}, {},
                                             {patch}, layers, {},
                                             KEPatchEditorData::editorDataWithFields(KEPatchEditorData::Fields{}));
}

// ======== Set-up

void KESystemPatchPreviewComponentController::componentDidAcquireView() {
    QWComponentController::componentDidAcquireView();
    createDevice();
    createUniverse();
}

void KESystemPatchPreviewComponentController::createDevice() {
    device_ = KEDeviceInfo::genericDeviceWithName(kPreviewDeviceName, kPreviewScale, sizeOf(mountedViewSize()));
}

void KESystemPatchPreviewComponentController::createUniverse() {
    editorEngineBridge_ = KEEngineBridge::create();
    if (!editorEngineBridge_) {
        KELog("System patch preview: no engine could be made");
        return;
    }
    const std::string& cache = cacheDirectoryURL();
    editorEngineBridge_->setResourceCachePath(cache);

    // A manager of the last set-up may still have work on its queue: it goes before its queue.
    resourceManager_.reset();
    resourceQueue_ = std::make_unique<kelvo::dispatch::SerialQueue>("com.lattix.resource-queue");
    resourceManager_ = KEResourceManager::create(*resourceQueue_, nullptr);
    resourceManager_->setEngineBridge(editorEngineBridge_);
    resourceManager_->setCacheDirectoryURL(cache);

    if (universeIdentifier_ == 0) {
        universeIdentifier_ = KEIdentifierCreate();
    }
    setUp_ = std::make_shared<KESystemPatchPreviewComponentController*>(this);
    editorEngineBridge_->createUniverse(universeIdentifier_, [weakSetUp = std::weak_ptr(setUp_)] {
        kelvo::dispatch::mainQueue().async([weakSetUp] {
            if (const auto setUp = weakSetUp.lock()) {
                (*setUp)->createRenderer();
            }
        });
    });
}

// ======== Renderer

void KESystemPatchPreviewComponentController::createRenderer() {
    if (renderer_) {
        renderer_->stopRunning();
    }
    createRenderBridge();
    if (!renderEngineBridge_) {
        return;
    }
    renderer_ = KRRenderer::rendererWithType(kelvo::viewforge::KRRendererTypeCoreAnimation, renderEngineBridge_);
    auto* output = new KESystemPatchPreviewOutputView(*renderer_);
    outputView_ = output;
    output->placeIn(view());
    renderer_->setDelegateQueue(&kelvo::dispatch::mainQueue());
    renderer_->setDelegate(output);
    if (const auto preview = previewComponent()) {
        output->setTransparentBackgroundColor(preview->backgroundColor());
    }
    if (device_) {
        renderer_->setScreenSize({device_->screenSize().width, device_->screenSize().height});
        renderer_->setScreenScale(device_->screenScale());
    }
    renderer_->startRunning();
}

void KESystemPatchPreviewComponentController::createRenderBridge() {
    if (!KEAssert(!renderEngineBridge_, "Tried to create a renderBridge when one already exists!") ||
        !editorEngineBridge_) {
        return;
    }
    auto engineChannel = std::make_shared<kelvo::BasicMessageChannel>();
    auto rendererChannel = std::make_shared<kelvo::BasicMessageChannel>();
    engineChannel->connect(rendererChannel);
    rendererChannel->connect(engineChannel);
    // The universe's renderer bridge also answers the renderer on the engine queue: it is changed there.
    bool added = false;
    editorEngineBridge_->engineQueue().sync([&] {
        kelvo::engine::IRendererBridge* bridge =
            kelvo::engine::getRendererBridgeForUniverse(editorEngineBridge_->engine(), universeIdentifier_);
        if (bridge != nullptr) {
            bridge->addChannel(engineChannel);
            added = true;
        }
    });
    if (!added) {
        KELog("System patch preview: universe " + std::to_string(universeIdentifier_) + " has no renderer bridge");
        return;
    }
    localEngineChannel_ = std::move(engineChannel);
    localRendererChannel_ = std::move(rendererChannel);
    renderEngineBridge_ =
        std::make_shared<KRRendererEngineBridge>(localRendererChannel_, &editorEngineBridge_->engineQueue());
}

// ======== Feeding and resizing

void KESystemPatchPreviewComponentController::didUpdateComponent() {
    QWComponentController::didUpdateComponent();
    const auto preview = previewComponent();
    // Without an engine no upload could ever answer: nothing is fed until the next set-up.
    if (!preview || !editorEngineBridge_ || !resourceManager_) {
        return;
    }
    const KEPatchAndValuesModelRef& model = preview->model();
    if (model) {
        // The engine gets every resource before the values and the patch that refer to them.
        std::vector<KEResourceInfoRef> resources;
        if (model->resources()) {
            resources = *model->resources();
        }
        struct Signal {
            std::mutex mutex;
            std::condition_variable done;
            bool signalled = false;
        };
        auto signal = std::make_shared<Signal>();
        resourceManager_->uploadResourcesToEngine(std::move(resources), [signal](KEResourceUploadBatch) {
            std::lock_guard lock(signal->mutex);
            signal->signalled = true;
            signal->done.notify_all();
        });
        {
            std::unique_lock lock(signal->mutex);
            signal->done.wait(lock, [&] { return signal->signalled; });
        }
        editorEngineBridge_->setValuesForPorts(model->values());
        if (const KEPatchModelRef root = withRoot(model->patch())) {
            editorEngineBridge_->updatePatch(*root, false);
        }
    }
    if (outputView_) {
        outputView_->setTransparentBackgroundColor(preview->backgroundColor());
    }
    updateDeviceAndRendererWithSize(mountedViewSize());
}

void KESystemPatchPreviewComponentController::updateDeviceAndRendererWithSize(QWSize size) {
    if (!device_) {
        return;
    }
    device_ = device_->withResizedViewer(sizeOf(size));
    if (editorEngineBridge_) {
        editorEngineBridge_->setDeviceInfo(*device_);
    }
    if (renderer_) {
        renderer_->setScreenSize({device_->screenSize().width, device_->screenSize().height});
        renderer_->setScreenScale(device_->screenScale());
    }
}

// ======== Tear-down

void KESystemPatchPreviewComponentController::componentWillRelinquishView() {
    QWComponentController::componentWillRelinquishView();
    if (renderer_) {
        renderer_->stopRunning();
        renderer_->setDelegate(nullptr);
    }
    delete outputView_.data();
    disposeEngine();
}

void KESystemPatchPreviewComponentController::disposeEngine() {
    setUp_.reset(); // a universe callback still on its way now finds nothing
    if (renderEngineBridge_) {
        renderEngineBridge_->disconnect();
    }
    if (editorEngineBridge_ && localEngineChannel_) {
        editorEngineBridge_->engineQueue().sync([this] {
            if (kelvo::engine::IRendererBridge* bridge =
                    kelvo::engine::getRendererBridgeForUniverse(editorEngineBridge_->engine(), universeIdentifier_)) {
                bridge->removeChannel(localEngineChannel_);
            }
        });
    }
    if (editorEngineBridge_ && universeIdentifier_ != 0) {
        editorEngineBridge_->deleteUniverse(universeIdentifier_);
    }
    universeIdentifier_ = 0;
    // The renderer and its bridge use the engine queue: they go before the engine bridge that owns it.
    renderer_.reset();
    renderEngineBridge_.reset();
    // Each end holds the other: disconnecting breaks the pair.
    if (localRendererChannel_) {
        localRendererChannel_->disconnect();
        localEngineChannel_->disconnect();
    }
    localEngineChannel_.reset();
    localRendererChannel_.reset();
    editorEngineBridge_.reset();
}
