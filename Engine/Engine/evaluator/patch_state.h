// PatchPrototype::State: the context of one evaluation of one patch in one loop slice.
//
// The evaluator builds a fresh State for each slice it evaluates (and one, outside any slice, for the
// whole-patch needsEvaluate check) and hands it to the prototype. Through it a kind reads its inputs and
// writes its outputs for the current slice, asks which inputs changed, sees the renderers' combined
// input, takes and gives up the keyboard focus, reads the frame clock and the last layer tree, starts
// asynchronous work, and makes resources and fresh ids. A State owns nothing: every field is borrowed
// for the duration of one call and every operation forwards to the evaluator, the resource store or the
// id generator.
//
// Ports are addressed by tag (the first port of the patch with that tag) or directly by EvalPort. Reads
// of a tag no input carries give float 0.0, an empty loop or false; writes to a tag no output carries
// are dropped. Slice reads and writes need a slice in progress: in the whole-patch check the loop index
// reads LoopMaxCount and no slice value may be read.

#pragma once

#include "Engine/evaluator/frame_info.h"
#include "Engine/evaluator/patch_prototype.h"
#include "Wire/renderer_records.h"

#include "Base/type_names.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::engine {

class EngineConfig;
enum class BudgetExcess : std::uint8_t; // value_budget.h
class IIdGenerator;
class IResourceManager;
class Resource;

class PatchPrototype::State {
  public:
    State(Evaluator* evaluator, EngineConfig* config, const EvalPatch& parentPatch, const EvalPatch& patch,
          const RenderLayerHierarchy& renderHierarchy, IResourceManager* resourceManager,
          IIdGenerator* idGenerator, const IPersistent* previousState, IPersistent* nextState)
        : config(config), parentPatch(parentPatch), patch(patch), evaluator(evaluator),
          resourceManager(resourceManager), renderHierarchy(renderHierarchy), idGenerator(idGenerator),
          previousState(previousState), nextState(nextState) {}

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // ---- Port values of the current slice

    // The in-port's value in the current slice, cast to the port's type; float 0.0 without such a port.
    Value read(std::uint64_t tag) const;
    Value read(const EvalPort& port) const;
    // The in-port's whole loop; empty without such a port. The reference stays valid until this
    // evaluation writes a loop or the evaluation ends; copy it to keep it longer.
    const std::vector<Value>& readLoop(std::uint64_t tag) const;
    // Sets the out-port's value in the current slice; dropped without such a port.
    void write(std::uint64_t tag, const Value& value);
    // The same for the out-port of that id among the patch's own outputs, then its direct subpatches'.
    void writeById(std::uint64_t portId, Value value);
    // Replaces the out-port's whole loop at once.
    void writeLoop(std::uint64_t tag, std::vector<Value> loop);
    // Instead of writing a value past the value budget (value_budget.h, which `excess` names): the out-port
    // keeps its previous value in the current slice, and the patch logs it once.
    void keepPreviousOverBudget(std::uint64_t tag, BudgetExcess excess);
    // Logs, once for the patch, that the kind cut what it writes short to stay within the value budget.
    void logCutToBudget(BudgetExcess excess);

    // ---- Changes and edges (dirtiness is per port, over its whole loop)

    bool isDirty(std::uint64_t tag) const;
    bool isDirty(const EvalPort& port) const;
    // The current-slice value is true (false) and the port is dirty.
    bool readRising(std::uint64_t tag) const;
    bool readRising(const EvalPort& port) const;
    bool readFalling(std::uint64_t tag) const;
    bool readFalling(const EvalPort& port) const;
    bool anyInputDirty() const;
    bool portCountDirty() const;
    // The type and subtype of the patch's typed port, its last input; false when it has no inputs.
    bool typedPort(Type& type, std::uint8_t& subtype) const;
    std::uint64_t loopIndex() const;

    // ---- The renderers' combined input

    const std::vector<Touch>& touches() const;
    const std::vector<Touch>& trackpadTouches() const;
    const std::vector<std::string>& keysDown() const;
    const ClientButtons& clientButtons() const;
    const std::optional<RendererMotionInfo>& motion() const;
    const std::optional<Touch>& mousePosition() const;
    const std::vector<Touch>& mouseHovers() const;
    CameraType camera() const; // CameraTypeNone when no renderer names one
    const std::vector<Face>& faces() const;
    const std::optional<RendererTextInput>& textInput() const;

    // ---- Keyboard focus and text input

    bool isFirstResponder() const;
    // False when another claim already won in this frame.
    bool becomeFirstResponder();
    bool resignFirstResponder();
    // True during the frame after the one in which the focus changed.
    bool firstResponderJustChanged() const;
    // Only for the patch holding the focus (whatever its slice): sets the text input status.
    bool updateTextInput(const std::string& text, KeyboardType keyboardType);
    const RendererTextInputStatus& textInputStatus() const;

    // ---- Frame clock and configuration

    FrameInfo info() const;
    std::uint64_t getLastFrameNumberConfigUpdated() const;

    // ---- Asynchronous operations

    // A new pending promise.
    std::shared_ptr<AsyncPromise> beginAsyncOperation() const;
    // Drops that reference and nothing else.
    void finishAsyncOperation(std::shared_ptr<AsyncPromise> promise) const;
    // The handle through which work on another thread resolves `promise`; the result is applied at the
    // start of the evaluator's next frame.
    AsyncResolver resolverFor(std::shared_ptr<AsyncPromise> promise) const;

    // ---- Layers, captures, resources and ids

    // A copy of the first layer of the last render hierarchy with that id (depth first: a node, its
    // sublayers, then its masked layers); none when absent.
    std::optional<RenderLayer> getLayerInfo(std::uint64_t layerId) const;
    std::uint64_t getCapturedResourceID(std::uint64_t patchId, std::uint16_t captureIndex) const;
    std::uint64_t generateID();
    std::shared_ptr<const Resource> findResource(std::uint64_t resourceId) const;
    // Registers the resource under a fresh id and returns the Value that carries it (float 0.0 for a
    // null resource, which registers nothing).
    Value resource(std::shared_ptr<const Resource> resource);

    // Borrowed for the duration of one call.
    EngineConfig* config;
    const EvalPatch& parentPatch; // not used by any operation
    const EvalPatch& patch;       // the evaluated patch
    Evaluator* evaluator;
    IResourceManager* resourceManager;
    const RenderLayerHierarchy& renderHierarchy; // of the last frame
    IIdGenerator* idGenerator;
    const IPersistent* previousState; // left by the slice's last evaluation (or initialState); may be null
    IPersistent* nextState;           // what this evaluation fills; may be null
};

} // namespace kelvo::engine
