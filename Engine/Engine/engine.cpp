#include "Engine/engine.h"

#include "Engine/bridge/editor_bridge_impl.h"
#include "Engine/builtin_registration.h"
#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/id_generator.h"
#include "Engine/renderer/renderer_bridge.h"
#include "Engine/resource/resource_manager_impl.h"
#include "Engine/serializer/yaml_serializer.h"
#include "Engine/universe.h"

namespace kelvo::engine {

namespace {

Engine* engineOf(void* handle) {
    return static_cast<Engine*>(handle);
}

} // namespace

Engine::Engine() = default;

Engine::~Engine() {
    cleanup();
}

void Engine::init() {
    config_ = std::make_unique<EngineConfig>();
    idGenerator_ = std::make_unique<UuidIdGenerator>();
    composition_ = std::make_unique<Composition>(std::make_unique<ResourceManager>(config_.get()));
    registry_ = std::make_unique<BuiltinRegistry>();
    registerBuiltinKinds(*registry_, *idGenerator_);
    coordinator_ = std::make_unique<UniverseCoordinator>(registry_.get(), composition_.get(), config_.get(),
                                                         idGenerator_.get());
    serializerFactory_ = std::make_unique<YamlSerializerFactory>();
    editorBridge_ =
        std::make_unique<EditorBridgeImpl>(config_.get(), composition_.get(), registry_.get(),
                                           coordinator_.get(), idGenerator_.get(), serializerFactory_.get());
}

Universe* Engine::universeForID(std::uint64_t id) const {
    return coordinator_->universeForID(id);
}

void Engine::createUniverse(std::uint64_t id) {
    coordinator_->createUniverse(id);
}

void Engine::deleteUniverse(std::uint64_t id) {
    coordinator_->deleteUniverse(id);
}

void Engine::cleanup() {
    if (registry_ != nullptr) {
        registry_->unregisterAllBuiltins();
    }
    // The editor bridge first: it stops listening on its channel and observing the composition. Then the
    // universes (each renderer bridge detaching its channels, each evaluator its configuration observer),
    // before the registry, composition and store they use.
    editorBridge_.reset();
    coordinator_.reset();
    registry_.reset();
    composition_.reset();
    serializerFactory_.reset();
}

// ---- Entry points

void* createLocalEngine(IMessageChannel* channel) {
    if (channel == nullptr) {
        return nullptr;
    }
    auto engine = std::make_unique<Engine>();
    engine->init();
    engine->editorBridge()->setChannel(channel);
    return engine.release();
}

IEditorBridge* getEditorBridge(void* engine) {
    return engineOf(engine)->editorBridge();
}

IRendererBridge* getDefaultRendererBridge(void* engine) {
    return getRendererBridgeForUniverse(engine, UniverseCoordinator::DefaultUniverseID());
}

IRendererBridge* getRendererBridgeForUniverse(void* engine, std::uint64_t universeId) {
    const Universe* universe = engineOf(engine)->universeForID(universeId);
    return universe == nullptr ? nullptr : universe->rendererBridge();
}

void createUniverse(void* engine, std::uint64_t universeId) {
    engineOf(engine)->createUniverse(universeId);
}

void deleteUniverse(void* engine, std::uint64_t universeId) {
    engineOf(engine)->deleteUniverse(universeId);
}

void deleteLocalEngine(void* engine) {
    delete engineOf(engine);
}

} // namespace kelvo::engine
