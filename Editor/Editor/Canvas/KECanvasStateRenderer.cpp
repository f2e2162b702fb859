#include "Canvas/KECanvasStateRenderer.h"

#include "EngineBridge/KEEngineBridge.h"
#include "Model/KEIdentifier.h"
#include "Model/KEPatchModel.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"
#include "Engine/engine.h"
#include "Engine/renderer/renderer_bridge.h"
#include "Outcome/KELog.h"
#include "Viewforge/engine_bridge.h"
#include "Viewforge/renderer.h"
#include "Wire/message_channel.h"

using kelvo::viewforge::KRRenderer;
using kelvo::viewforge::KRRendererEngineBridge;

namespace {
const KEValuesMap& canvasNoValues() {
    static const KEValuesMap none;
    return none;
}
} // namespace

struct KECanvasStateRenderer::Delegate final : kelvo::viewforge::KRRendererDelegate {
    explicit Delegate(KECanvasStateRenderer& owner) : owner(owner) {}
    void rendererUpdatedInfo(KRRenderer&, const kelvo::viewforge::KRRendererInfo&) override {}
    void rendererDidRenderTime(KRRenderer&, double, std::int64_t frameNumber) override {
        if (owner.frameHandler_) {
            owner.frameHandler_(frameNumber);
        }
    }
    KECanvasStateRenderer& owner;
};

KECanvasStateRenderer::KECanvasStateRenderer(std::uint64_t state, std::shared_ptr<KEEngineBridge> engineBridge)
    : state_(state), documentBridge_(std::move(engineBridge)), delegate_(std::make_unique<Delegate>(*this)) {}

KECanvasStateRenderer::~KECanvasStateRenderer() { tearDown(); }

void KECanvasStateRenderer::start() {
    if (universe_ != 0) {
        return;
    }
    engineBridge_ = documentBridge_.lock();
    if (!engineBridge_) {
        return;
    }
    universe_ = KEIdentifierCreate();
    universeCreated_ = false;
    alive_ = std::make_shared<KECanvasStateRenderer*>(this);
    const std::uint64_t universe = universe_;
    engineBridge_->createUniverse(universe, [weakAlive = std::weak_ptr(alive_), universe] {
        kelvo::dispatch::mainQueue().async([weakAlive, universe] {
            if (const auto alive = weakAlive.lock()) {
                (*alive)->universeCreated(universe);
            }
        });
    });
}

void KECanvasStateRenderer::universeCreated(std::uint64_t universe) {
    // A completion for a universe this screen no longer wants makes nothing.
    if (universe != universe_ || universe_ == 0) {
        return;
    }
    universeCreated_ = true;
    createRenderer();
    // The overrides sent before the renderer existed already reached the universe: the engine queue keeps
    // their order after its creation.
}

void KECanvasStateRenderer::createRenderer() {
    if (renderer_) {
        renderer_->stopRunning();
    }
    if (!createRenderBridge()) {
        return;
    }
    renderer_ = KRRenderer::rendererWithType(kelvo::viewforge::KRRendererTypeCoreAnimation, renderEngineBridge_);
    renderer_->setDelegateQueue(&kelvo::dispatch::mainQueue());
    renderer_->setDelegate(delegate_.get());
    applyScreen();
    if (runsOnItsOwn_) {
        renderer_->startRunning();
    }
}

bool KECanvasStateRenderer::createRenderBridge() {
    if (!KEAssert(!renderEngineBridge_, "Tried to create a renderBridge when one already exists!") || !engineBridge_) {
        return false;
    }
    auto engineChannel = std::make_shared<kelvo::BasicMessageChannel>();
    auto rendererChannel = std::make_shared<kelvo::BasicMessageChannel>();
    engineChannel->connect(rendererChannel);
    rendererChannel->connect(engineChannel);
    bool added = false;
    // The renderer bridge answers on the engine queue: it is looked up and changed there.
    engineBridge_->engineQueue().sync([&] {
        if (kelvo::engine::IRendererBridge* bridge =
                kelvo::engine::getRendererBridgeForUniverse(engineBridge_->engine(), universe_)) {
            bridge->addChannel(engineChannel);
            added = true;
        }
    });
    if (!added) {
        engineChannel->disconnect();
        rendererChannel->disconnect();
        KELog("Canvas: universe " + std::to_string(universe_) + " has no renderer bridge");
        return false;
    }
    engineChannel_ = std::move(engineChannel);
    rendererChannel_ = std::move(rendererChannel);
    renderEngineBridge_ = std::make_shared<KRRendererEngineBridge>(rendererChannel_, &engineBridge_->engineQueue());
    return true;
}

void KECanvasStateRenderer::applyScreen() {
    if (!renderer_) {
        return;
    }
    renderer_->setScreenSize({screen_.width, screen_.height});
    renderer_->setScreenScale(screen_.scale);
    renderer_->setCalloutLayer(hoveredLayer_);
    // The accent colour, 69 148 222.
    renderer_->setCalloutColor({69.0 / 255.0, 148.0 / 255.0, 222.0 / 255.0, 1.0});
}

void KECanvasStateRenderer::update(const KEPatchModelRef& root, const KECanvasScreen& screen,
                                   std::uint64_t hoveredLayer) {
    screen_ = screen;
    hoveredLayer_ = hoveredLayer;
    applyScreen();
    if (!root) {
        return;
    }
    if (!currentRoot_ || !root->isEqualToPatch(*currentRoot_)) {
        currentRoot_ = root;
        stasis_ = root->modelByStasisForState(state_);
        ++stasisComputations_;
        if (!stasis_) {
            KELog("We failed to make the stasis version of this patch: " + root->description());
        }
    }
    if (engineBridge_ && universe_ != 0) {
        engineBridge_->setValueOverridesForPorts(overrideValues(), universe_);
    }
}

const KEValuesMap& KECanvasStateRenderer::overrideValues() const {
    return stasis_ ? stasis_->values() : canvasNoValues();
}

bool KECanvasStateRenderer::renderFrame() {
    if (!renderer_) {
        return false;
    }
    renderer_->renderFrame();
    return true;
}

void KECanvasStateRenderer::tearDown() {
    alive_.reset(); // a creation still on its way now finds nothing
    if (renderer_) {
        renderer_->stopRunning();
        renderer_->setDelegate(nullptr);
    }
    if (renderEngineBridge_) {
        renderEngineBridge_->disconnect();
    }
    // Only a universe the engine made has a renderer bridge to leave.
    if (engineBridge_ && engineChannel_ && universeCreated_) {
        engineBridge_->engineQueue().sync([this] {
            if (kelvo::engine::IRendererBridge* bridge =
                    kelvo::engine::getRendererBridgeForUniverse(engineBridge_->engine(), universe_)) {
                bridge->removeChannel(engineChannel_);
            }
        });
    }
    if (engineBridge_ && universe_ != 0) {
        engineBridge_->deleteUniverse(universe_);
    }
    universe_ = 0;
    universeCreated_ = false;
    renderer_.reset();
    renderEngineBridge_.reset();
    // Each end holds the other: breaking the pair frees both.
    if (rendererChannel_) {
        rendererChannel_->disconnect();
    }
    if (engineChannel_) {
        engineChannel_->disconnect();
    }
    engineChannel_.reset();
    rendererChannel_.reset();
    engineBridge_.reset();
}
