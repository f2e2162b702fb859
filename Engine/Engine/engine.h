// Engine: one live patch-graph engine, created once per open document by its host (the editor, or a
// headless runner) and reached through the seven entry points below. After creation everything travels as
// byte messages: editor transactions over the channel given at creation, renderer requests over channels
// that renderers attach to a universe's renderer bridge.
//
// The Engine record is the only owner of the engine's parts: configuration, id generator, composition
// (with its resource store), builtin registry, universes, serializer factory and editor bridge. It builds
// them in a fixed order, each wired to those it needs, and connects the editor bridge to its channel only
// once everything is built, so no message reaches a half-built engine. The other parts borrow through
// plain pointers and never free anything. Deleting the engine destroys every part it made, each user
// before what it uses, and detaches the bridges from their channels first.
//
// The host sees the record only as an opaque handle. No locks: every entry point and every channel
// delivery runs on the host's one serial queue for this engine.

#pragma once

#include <cstdint>
#include <memory>

namespace kelvo {
class IMessageChannel;
}

namespace kelvo::engine {

class BuiltinRegistry;
class Composition;
class EngineConfig;
class IEditorBridge;
class IIdGenerator;
class IRendererBridge;
class ISerializerFactory;
class Universe;
class UniverseCoordinator;

class Engine {
  public:
    Engine();
    // Destroys whatever is still held, users before what they use.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Builds every part, in order. Once, on a new record.
    void init();
    // The universe under the id, or null.
    Universe* universeForID(std::uint64_t id) const;
    void createUniverse(std::uint64_t id);
    void deleteUniverse(std::uint64_t id);
    // Empties the builtin registry, then destroys the universes, the registry, the editor bridge, the
    // composition and the serializer factory; the record keeps only its configuration and id generator and
    // may afterwards only be destroyed.
    void cleanup();

    EngineConfig* config() const { return config_.get(); }
    IIdGenerator* idGenerator() const { return idGenerator_.get(); }
    Composition* composition() const { return composition_.get(); }
    IEditorBridge* editorBridge() const { return editorBridge_.get(); }
    BuiltinRegistry* registry() const { return registry_.get(); }
    UniverseCoordinator* coordinator() const { return coordinator_.get(); }
    ISerializerFactory* serializerFactory() const { return serializerFactory_.get(); }

  private:
    std::unique_ptr<EngineConfig> config_;
    std::unique_ptr<IIdGenerator> idGenerator_;
    std::unique_ptr<Composition> composition_;
    std::unique_ptr<IEditorBridge> editorBridge_;
    std::unique_ptr<BuiltinRegistry> registry_;
    std::unique_ptr<UniverseCoordinator> coordinator_;
    std::unique_ptr<ISerializerFactory> serializerFactory_;
};

// ---- Entry points. `engine` is the handle createLocalEngine returned; none of them checks it.

// A complete engine whose editor bridge listens on `channel` (not owned; it must outlive the engine).
// Null for a null channel.
void* createLocalEngine(IMessageChannel* channel);
IEditorBridge* getEditorBridge(void* engine);
// The renderer bridge of universe 0.
IRendererBridge* getDefaultRendererBridge(void* engine);
// Null, creating nothing, for an id without a universe.
IRendererBridge* getRendererBridgeForUniverse(void* engine, std::uint64_t universeId);
// Nothing when the id has a universe already.
void createUniverse(void* engine, std::uint64_t universeId);
// Prints a line and changes nothing for an id without a universe, and for 0.
void deleteUniverse(void* engine, std::uint64_t universeId);
// Destroys the engine and everything it made. A null handle is ignored.
void deleteLocalEngine(void* engine);

} // namespace kelvo::engine
