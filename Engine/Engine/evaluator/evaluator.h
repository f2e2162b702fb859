// Evaluator: runs the patch graph of the shared composition frame by frame, for one universe, and keeps
// everything that lives from one frame to the next: the frame clock, the evaluation plan, the execution
// state with every port's values, each renderer's last input, the per-patch persistent states, captured
// resources, the keyboard focus, and the render outputs renderers fetch between frames.
//
// A frame is beginFrame, evaluatePatch on the composition's root evaluation copy, endFrame. Each patch is
// evaluated over its loop slices through its prototype; patches whose inputs did not change are skipped.
//
// Layout: per-patch data (prototype, persistent states, whether it was evaluated) sits in a dense array
// whose slots, and the flattened evaluation schedule over them, are assigned when the plan is rebuilt
// (the root patch changed), never looked up by id during a frame. Each slot keeps a packed key per port
// (its store slot and its source's, backwards-edge and clamp flags, type, tag), so a frame reads port
// values straight from the execution state's slot records (execution_state.h) without touching the
// ports. States of patches that left the graph are dropped when the plan is rebuilt; state lists that
// hold only nulls are never read or written. A steady frame of stateless patches allocates nothing.
//
// How a patch kind is written (patch_prototype.h has the whole contract):
//   - Slice by slice, the general form: evaluate(State&) runs once per loop slice and reads inputs with
//     State::read (the slice's element, clamped to the port's bounds), writes outputs with State::write,
//     and a loop-aware kind reads and writes whole loops with readLoop and writeLoop. A kind with memory
//     keeps it in an IPersistent per slice; a kind whose decision to run reads more than port changes
//     overrides needsEvaluate and says so.
//   - In batches, for stateless kinds that keep the default rules: evaluatesInBatches() returns true and
//     evaluateBatch(SliceBatch&) computes every slice at once from typed input columns into typed output
//     columns (slice_batch.h), or declines by returning false. On a steady graph without overrides the
//     evaluator then decides from the keys alone whether the patch must run (no State, no virtual call)
//     and hands it one batch; otherwise, and when the batch is declined, the patch runs slice by slice,
//     which must give bit for bit the same values. The operator, comparison and logic families batch.
//
// Budget: every tree and text a patch writes is held to the value budget (value_budget.h) as it is
// written, in constant time per value. A text past it is cut to the budget; a tree past it, or a value that
// would take an output's trees and texts over all its slices past the node budget, leaves the port's
// previous value in that slice; the loops written as a whole in one frame are cut to what is left of the
// frame's loop budget. A kind that sees from its inputs that what it would build is past the budget
// refuses before building it (PatchPrototype::State::keepPreviousOverBudget), with the same result. Loops
// written as a whole are not looked into element by element (that would cost every loop-aware kind a pass
// over its loop): they hand on values already held to the budget, and the one kind that makes trees for a
// whole loop (Loop Over Array) holds them to it itself. Each patch that goes past a limit logs one line,
// the first time it does.
//
// Single-threaded: everything runs on the engine's queue. The only door for other threads is the
// AsyncInbox, through which asynchronous work posts results; they are applied at the start of a frame.
//
// Sections: types; Evaluator (construction, frame cycle, evaluation, port access, client input, focus,
// captures, persistent states, render outputs, internals).

#pragma once

#include "Engine/evaluator/evaluation_plan.h"
#include "Engine/evaluator/execution_state.h"
#include "Engine/evaluator/frame_info.h"
#include "Engine/evaluator/id_index.h"
#include "Engine/evaluator/patch_prototype.h"
#include "Engine/evaluator/patchmap.h"
#include "Engine/evaluator/slice_batch.h"
#include "Engine/observable.h"
#include "Wire/renderer_records.h"

#include "Base/patch.h"
#include "Base/type_names.h"
#include "Base/value.h"

#include <boost/any.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvo::engine {

class BuiltinRegistry;
enum class BudgetExcess : std::uint8_t; // value_budget.h
class Composition;
class EngineConfig;
class IIdGenerator;
class RenderHierarchyBuilder;
class SharedRenderHierarchy;

// 0 for the default universe's evaluator, 1 for the others; the renderer bridge notifies the composition
// after a step of the default universe only.
enum class EvaluatorType : std::int32_t {
    Default = 0,
    Other = 1,
};

// Bit 0 set: every evaluated or skipped patch writes one line on standard output.
using EvaluationLogLevel = std::int32_t;

struct FirstResponderInfo {
    std::uint64_t patchId = 0; // 0: nobody has the focus
    std::uint64_t loopIndex = 0;
    std::int64_t frameChanged = 0; // frame number of the last change
};

// One renderer's input, and the merge of all of them that patches read.
struct ClientState {
    ClientButtons clientButtons;
    std::vector<std::string> keysDown;
    std::vector<Touch> touches;
    std::vector<Touch> trackpadTouches;
    std::optional<Touch> mousePosition;
    std::vector<Touch> mouseHovers;
    std::optional<RendererMotionInfo> motion;
    CameraType camera = CameraTypeNone;
    std::vector<Face> faces;
    std::optional<RendererTextInput> textInput;

    // Buttons are or-ed, lists appended, single values and the camera taken only when this one has none,
    // faces taken only when this one has none.
    void addOtherClientState(const ClientState& other);

    bool operator==(const ClientState&) const = default;
};

// Results posted from any thread, applied to their promises on the engine thread. The evaluator owns one
// and delivers at the start of every frame, so a patch sees a result in the frame after it arrived and
// never while it runs.
class AsyncInbox {
  public:
    // Any thread.
    void post(std::shared_ptr<AsyncPromise> promise, AsyncPromiseState state, boost::any value);
    // Engine thread: resolves the posted promises in posting order; returns how many.
    std::size_t deliver();
    // Nothing posted waits for the next frame.
    bool empty() const { return !hasPosted_.load(); }

  private:
    struct Posted {
        std::shared_ptr<AsyncPromise> promise;
        AsyncPromiseState state = 0;
        boost::any value;
    };
    std::atomic<bool> hasPosted_{false};
    std::mutex mutex_;
    std::vector<Posted> posted_;     // guarded by mutex_
    std::vector<Posted> delivering_; // engine thread only
};

class Evaluator {
  public:
    using States = std::vector<std::unique_ptr<IPersistent>>;

    // Seeds the execution state with the composition's stored values and observes the configuration (the
    // observer is removed again by the destructor). All five outlive the evaluator.
    Evaluator(EvaluatorType type, BuiltinRegistry* registry, Composition* composition, EngineConfig* config,
              IIdGenerator* idGenerator);
    ~Evaluator();
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    EvaluatorType type() const { return type_; }
    // The "paused" setting: set and not 0. Reading it inserts an undefined entry when there is none.
    bool paused();
    // The last frame changed nothing and the next one cannot either unless something from outside does (the
    // graph, a stored or overridden value, the client's input, a delivery): the graph was the same as the
    // frame before, every step is a stateless patch that runs only on a changed input, and no port changed.
    // A renderer may then stop asking for frames until something changes; a time-driven, stateful or
    // input-reading patch keeps it false.
    bool atRest() const { return atRest_; }
    std::uint64_t getLastFrameNumberConfigUpdated() const { return lastFrameNumberConfigUpdated_; }
    // Discards the evaluation state: the next frame is frame 1 again, every patch is evaluated and starts
    // from its initial state, and the execution state holds only the composition's stored values.
    void reset();
    void setLogLevel(EvaluationLogLevel level) { logLevel_ = level; }

    // ---- Frame cycle

    // Advances the clock, rebuilds the plan when the root patch changed, merges the renderers' input and
    // applies the results of asynchronous work that arrived since the last frame.
    void beginFrame();
    // Makes this frame's values the previous ones and rebuilds the render outputs.
    void endFrame();
    FrameInfo info() const { return frameInfo_; }
    double frameRate() const { return frameRate_; }
    void frameRate(double rate) { frameRate_ = rate; }

    // ---- Evaluation

    // Evaluates the patch's subtree (children in plan order), then the patch.
    void evaluatePatch(const EvalPatch& parent, EvalPatch& patch);
    // Evaluates one patch over its loop slices.
    void evaluate(const EvalPatch& parent, EvalPatch& patch);
    void logPatchEvaluation(const EvalPatch& patch);

    ExecutionState& executionState() { return executionState_; }
    const ExecutionState& executionState() const { return executionState_; }

    // ---- Port access: the current slice (only while a slice is evaluated)

    // Longest loop among the patch's inputs, at least 1, at most LoopMaxCount.
    std::size_t loopCountForPatch(const EvalPatch& patch) const;
    std::size_t loopIndex() const { return loopIndex_; }
    Value currentSliceRead(const EvalPort& port) const;
    // Collected per port and written to the execution state when the patch's evaluation ends.
    void currentSliceWrite(const EvalPort& port, Value value);
    // The whole loop the port reads; valid until a loop is written.
    const Loop& loopForInPort(const EvalPort& port) const;
    // Replaces the port's loop in the execution state at once.
    void writeLoop(const EvalPort& port, Loop loop);

    // ---- Port access with an explicit index

    Value valueForInPort(const EvalPort& port, std::size_t index) const;
    Value valueForOutPort(const EvalPort& port, std::size_t index) const;
    // For code that runs outside the evaluation only.
    Value valueForInPortSlow(const Port& port, std::size_t index) const;
    Value valueForOutPortSlow(const Port& port, std::size_t index) const;
    // The input of that id among the patch's and its direct subpatches' inputs; false when none.
    std::optional<Value> valueForInPort(const EvalPatch& patch, std::uint64_t portId,
                                        std::size_t index) const;

    bool isPortDirty(const EvalPort& port) const;
    // The patch's input (output) count changed since the previous frame and its editor data says it may.
    bool isPortCountDirty(const EvalPatch& patch) const;

    // ---- Client input: stored per renderer, merged at the next beginFrame

    void setClientState(std::uint64_t clientId, ClientState state);
    void clearClientState(std::uint64_t clientId);
    void updateCombinedClientState();
    const ClientState& getClientState() const { return combinedClientState_; }

    // ---- Keyboard focus and text input

    // False when a patch already took the focus in this frame (resigning, patch id 0, always succeeds).
    bool setFirstResponder(std::uint64_t patchId, std::size_t loopIndex);
    const FirstResponderInfo& getFirstResponder() const { return firstResponder_; }
    void setTextInput(const RendererTextInputStatus& status) { textInputStatus_ = status; }
    const RendererTextInputStatus& getTextInput() const { return textInputStatus_; }

    // ---- Captured resources

    void addCapturedResource(std::uint64_t patchId, std::uint16_t captureIndex, std::uint64_t resourceId);
    // 0 when none.
    std::uint64_t capturedResource(std::uint64_t patchId, std::uint16_t captureIndex) const;

    // ---- Persistent states, one per loop slice

    // Null when the patch has none.
    States* statesForPatch(std::uint64_t patchId);
    IPersistent* stateForPatchSlow(std::uint64_t patchId, std::size_t loopIndex) const;
    void setStatesForPatch(States states, std::uint64_t patchId);

    // ---- Asynchronous results

    // The inbox through which work on other threads resolves promises (see AsyncResolver).
    const std::shared_ptr<AsyncInbox>& asyncInbox() const { return asyncInbox_; }

    // ---- Render outputs of the last frame

    const RenderLayerHierarchy& getRenderHierarchy() const { return renderHierarchy_; }
    // The builder of that hierarchy, to ask how its last update went.
    const RenderHierarchyBuilder& renderHierarchyBuilder() const { return *renderHierarchyBuilder_; }
    // The evaluation copy and patch map that endFrame builds the hierarchy over (the graph of the last
    // frame), for comparing it with a whole build.
    const EvalPatch& renderedRoot() const { return cachedRootEvalPatch_; }
    const PatchMap& renderedPatches() const { return previousPatches_; }
    // Grows whenever the hierarchy may have changed: one that answers the same as when last read is the
    // same tree.
    std::uint64_t renderHierarchyVersion() const { return renderHierarchyVersion_; }
    // The hierarchy as an immutable tree for renderers in this process, the same one until it changes,
    // with what changed since the one before; bringing it up to date copies what changed (see
    // SharedRenderHierarchy). Engine queue only.
    std::shared_ptr<const SharedRenderTree> sharedRenderHierarchy();
    // What hands it out, to ask how its last share went.
    const SharedRenderHierarchy& renderHierarchySharing() const { return *sharedRenderHierarchy_; }
    // For the fuzz targets: every endFrame also builds the hierarchy whole, at the same point, and counts
    // the frames in which the two differ.
    void setCheckRenderHierarchy(bool check) { checkRenderHierarchy_ = check; }
    std::uint64_t renderHierarchyMismatches() const { return renderHierarchyMismatches_; }
    const std::vector<SoundSettings>& getPlayingSounds() const { return playingSounds_; }
    const std::vector<HapticSettings>& getHaptics() const { return haptics_; }
    const std::vector<CaptureSettings>& getMediaCaptures() const { return mediaCaptures_; }
    bool wantsFaceTracking() const { return wantsFaceTracking_; }
    const RendererBrowserInfo& getRendererInfo() const { return rendererInfo_; }
    const std::set<std::uint64_t>& getInteractiveLayers() const { return interactiveLayers_; }
    const std::set<std::uint64_t>& getHoverLayers() const { return hoverLayers_; }
    std::vector<std::uint64_t> getExecutionOrder() const { return plan_.executionOrder; }
    ConnectionSet getBackwardsEdges() const { return plan_.backwardsEdges; }
    // The same without a copy, valid until the plan changes; planGeneration() tells when it does.
    const std::vector<std::uint64_t>& executionOrder() const { return plan_.executionOrder; }
    const ConnectionSet& backwardsEdges() const { return plan_.backwardsEdges; }
    std::uint64_t planGeneration() const { return planGeneration_; }
    double getExecutionTime() const { return executionTime_; }
    void setFrameRenderTime(double seconds) { frameRenderTime_ = seconds; }
    double getFrameRenderTime() const { return frameRenderTime_; }

  private:
    friend class SliceBatch;

    // What the frame needs of one port of a slot's patch and of the port it reads, packed so that finding
    // a port by tag, deciding dirtiness, reading inputs and writing outputs touch one small array instead
    // of the ports themselves. Taken when the plan is rebuilt, after the ports were linked.
    struct PortKey {
        static constexpr std::uint8_t kBackwards = 1;       // the port's readsFromBackwardsEdge
        static constexpr std::uint8_t kSourceBackwards = 2; // the source's readsFromBackwardsEdge
        static constexpr std::uint8_t kClamps = 4;          // castValueToType can change what the port reads
        static constexpr std::uint8_t kOutside = 8; // the source has no slot of its own in the port map
        // The source's own loop is one number that needs no clamping, kept in `defaultNumber`.
        static constexpr std::uint8_t kDefaultNumber = 16;

        std::uint32_t slot = EvalPort::kNoSlot;       // the port's slot hint
        std::uint32_t sourceSlot = EvalPort::kNoSlot; // the source's slot hint
        std::uint8_t flags = 0;
        Type type = TypeFloat; // the port's type and subtype
        std::uint8_t subtype = SubtypeNone;
        std::uint32_t defaultLength = 0; // of the source's own loop, read while nothing is stored
        double defaultNumber = 0.0;
        std::uint64_t tag = 0;
        std::uint64_t id = 0;
        std::uint64_t sourceId = 0;       // of `source`
        const EvalPort* source = nullptr; // the port whose values it reads: readsFrom, else itself
    };
    // The ports of one list of a patch as a plain array: the lists never change size, so the array can
    // be taken once per graph instead of being reached through the shared list in every frame.
    struct PortSpan {
        const EvalPort* first = nullptr;
        const PortKey* keys = nullptr; // null when the span was taken on the fly
        std::uint32_t count = 0;

        static PortSpan of(const MutableArray<EvalPort>& ports);
        // The position of the first port with the tag, or SIZE_MAX.
        std::size_t indexForTag(std::uint64_t tag) const {
            for (std::uint32_t at = 0; at < count; ++at) {
                if ((keys != nullptr ? keys[at].tag : first[at].tag) == tag) {
                    return at;
                }
            }
            return SIZE_MAX;
        }
        // The first port with the tag, or null.
        const EvalPort* forTag(std::uint64_t tag) const {
            const std::size_t at = indexForTag(tag);
            return at != SIZE_MAX ? &first[at] : nullptr;
        }
        std::uint64_t idAt(std::size_t at) const {
            return keys != nullptr ? keys[at].id : first[at].identifier;
        }
        // The position of `port` in the array, or SIZE_MAX when it is not one of its elements.
        std::size_t indexOf(const EvalPort& port) const {
            // std::less orders any two pointers; only those into this array can fall inside it.
            const std::less<const EvalPort*> before;
            if (count == 0 || before(&port, first) || !before(&port, first + count)) {
                return SIZE_MAX;
            }
            return static_cast<std::size_t>(&port - first);
        }
    };
    // What the evaluator keeps per patch, in a dense slot. What a steady frame reads to skip the patch
    // comes first, in one cache line.
    struct PatchSlot {
        const EvalPatch* patch = nullptr; // null for a patch outside the plan's graph
        bool evaluated = false;           // evaluated at least once since construction or reset
        // The kind evaluates in batches, keeping the default rules, and every key of the patch has a slot:
        // the steady frame decides and evaluates it without a State.
        bool batched = false;
        bool statesNull = true; // every element of `states` is null
        bool hasStates = false; // `states` was made by an evaluation or handed in
        // While `states` is empty, the list is this many nulls, not made yet: a batched evaluation leaves
        // only nulls, which are made when the list is handed out or the general path runs (stateCount).
        std::uint32_t nullStates = 0;
        PortSpan inputs; // of `patch`
        // The kind's routine for a single slice of numbers, with the slot of the output it writes.
        PatchPrototype::NumberRoutine numberRoutine;
        std::uint32_t numberOutputSlot = EvalPort::kNoSlot;
        States states;                       // one per slice of the last evaluation
        PatchPrototype* prototype = nullptr; // resolved for `patch`, refreshed with the registry
        PortSpan outputs;
        const std::uint64_t* outputTags = nullptr; // the outputs' tags, packed for batches
        std::uint64_t id = 0;
        // The prototype's needsEvaluateCaresAboutAnythingOtherThanPortDirtiness, asked when resolved.
        bool caresBeyondDirtiness = true;
        bool hasPortCounts = false; // the patch's hasInputCount or hasOutputCount
    };
    // One patch of the flattened post-order walk of the evaluated root.
    struct Step {
        static constexpr std::uint32_t kNoSources = UINT32_MAX;

        const EvalPatch* parent = nullptr; // null for the root: the caller's parent
        EvalPatch* patch = nullptr;
        std::uint32_t slot = 0;
        // Where the slots of the ports its inputs read lie in `scheduleSources_`, when the patch has a slot
        // and none of its inputs reads through a backwards edge: then a steady frame decides whether the
        // patch changed from those slots' dirty marks alone. Otherwise kNoSources.
        std::uint32_t firstSource = kNoSources;
        std::uint32_t sourceCount = 0;
    };
    // What the walk of a steady frame reads of a step, packed apart from the steps so that an unchanged
    // frame reads one small array: `ready` holds while the step's patch has its slot, keeps the default
    // rules (batched), holds only null states, was evaluated before and reads its inputs from the
    // `sourceCount` slots at `firstSource` of scheduleSources_; the patch then changed this frame exactly
    // when one of those slots is dirty. Kept up to date as the slot's flags change (noteSlotFlags).
    //
    // `numbers` holds besides while the patch is ready, has a number routine, none of its inputs clamps,
    // it has at most kMaxNumberInputs inputs and its states are one null: a changed patch whose inputs all
    // hold one number then runs from this record alone (the inputs' own default numbers, for bit i of
    // `defaultNumbers`, at `firstSource` of numberDefaults_), as evaluateNumbers would.
    struct StepSkip {
        static constexpr std::size_t kMaxNumberInputs = 8;

        std::uint32_t firstSource = 0;
        std::uint16_t sourceCount = 0;
        bool ready = false;
        bool numbers = false;
        std::uint32_t outputSlot = EvalPort::kNoSlot; // of the number routine
        std::uint8_t defaultNumbers = 0;
        // The routine's binary form when it has one and the step has exactly two inputs.
        PatchPrototype::NumberBinary binary = PatchPrototype::NumberBinary::None;
        double (*compute)(const double* const* inputs, std::size_t count) = nullptr;
    };
    // The values written to one port over the slices of the current evaluation.
    struct SliceOutput {
        std::uint64_t portId = 0;
        std::uint32_t slot = EvalPort::kNoSlot; // slot hint of portId
        Loop values;
        bool used = false;
        std::uint64_t weight = 0; // budgetWeight of the values written, added up
    };
    // The working columns of one input or output position of a batch, reused from patch to patch.
    struct BatchColumn {
        std::vector<double> doubles;
        std::vector<long long> integers;
        std::unique_ptr<bool[]> booleans;
        std::size_t booleanCapacity = 0;
        std::vector<std::uint64_t> words;
    };

    std::uint64_t frameChangedNumber() const;
    void rebuildPlan();
    // The composition's root is (equal to) cachedRootPatch_.
    bool rootSameAsCached() const;
    void rebuildSlots();
    void refreshPrototypes();
    // What resolvePrototype asks of a kind, kept for the next slot of the same builtin: the answers depend
    // on the kind alone (the number routine on the kind and the typed input), and a kind's patches tend
    // to follow one another.
    struct KindAnswers {
        bool valid = false;
        Builtin builtin = 0;
        PatchPrototype* prototype = nullptr;
        bool caresBeyondDirtiness = true;
        bool batches = false; // evaluatesInBatches() and not loopAware()
        bool routineValid = false;
        Type routineType = TypeFloat;
        std::uint8_t routineSubtype = SubtypeNone;
        PatchPrototype::NumberRoutine routine;
    };
    void resolvePrototype(PatchSlot& slot, KindAnswers& answers);
    // The number of states of the slot, made or not.
    static std::size_t stateCount(const PatchSlot& slot) {
        return slot.states.empty() ? slot.nullStates : slot.states.size();
    }
    // Makes the nulls the slot's list stands for.
    static void makeNullStates(PatchSlot& slot) {
        if (slot.nullStates != 0) {
            slot.states.resize(slot.nullStates);
            slot.nullStates = 0;
        }
    }
    bool scheduleMatches(const EvalPatch& patch) const;
    bool stepReady(const Step& step) const;
    // The skip record of the step from its slot's flags (ready and numbers).
    void refreshSkip(std::size_t at);
    // After the slot's evaluated, statesNull or hasStates flag or its state count may have changed:
    // refreshes its step's StepSkip.
    void noteSlotFlags(const PatchSlot& slot);
    // After a batched evaluation over `count` slices: the slot was evaluated, with `count` null states.
    void settleBatchedStates(PatchSlot& slot, std::size_t count);
    // readyUntil_ from the skip records.
    void rebuildReadyRuns();
    // No step of the schedule runs unless one of its inputs changes.
    bool scheduleQuiet() const;
    // The fast form of evaluateNumbers for a changed step whose skip record has `numbers`; false, having
    // written nothing, when an input does not hold one number. `sources` and `defaults` are
    // scheduleSources_ and numberDefaults_ at the step's first source.
    static bool evaluateStepNumbers(ExecutionState::NumberWriter& writer, const StepSkip& skip,
                                    const std::uint32_t* sources, const double* defaults);
    // The same through the kind's routine, for a step without a binary form.
    static bool evaluateStepRoutine(ExecutionState::NumberWriter& writer, const StepSkip& skip,
                                    const std::uint32_t* sources, const double* defaults);
    // The number input `at` of the step reads into `number`: its source's number, or its own default
    // number when the source holds nothing and the record allows it; false otherwise.
    static bool stepNumber(const ExecutionState::NumberWriter& writer, const StepSkip& skip,
                           const std::uint32_t* sources, const double* defaults, std::uint32_t at,
                           double& number) {
        const PortBuffer& stored = writer.bufferAt(sources[at]);
        if (stored.held == Held::Scalar && stored.kind == ScalarKind::Float) {
            number = stored.number;
            return true;
        }
        if (stored.held == Held::None && (skip.defaultNumbers & (1U << at)) != 0) {
            number = defaults[at];
            return true;
        }
        return false;
    }
    // On a steady frame, with readyUntil_ current and nothing logged: settles the ready steps from `at` on
    // that are clean or run from their records, and returns the first step not settled (a step that is
    // not ready, or one the general path must evaluate), or `end`.
    std::size_t settleReadySteps(std::size_t at, std::size_t end);
    void buildSchedule(EvalPatch& root);
    void appendSteps(const EvalPatch* parent, EvalPatch& patch, std::size_t depth);
    PatchSlot& slotFor(std::uint64_t patchId);
    PatchPrototype* prototypeFor(const PatchSlot& slot, const EvalPatch& patch) const;
    void evaluateSlot(const EvalPatch& parent, EvalPatch& patch, PatchSlot& slot);
    // The steady-frame path of a batched kind: false when the kind declined the batch.
    bool evaluateBatched(PatchSlot& slot);
    // The same through the kind's number routine when every input holds one unclamped number; false
    // when one does not.
    bool evaluateNumbers(PatchSlot& slot);
    // The collected values of the port, sized to the slice count.
    SliceOutput& sliceOutputFor(const EvalPort& port);
    SliceOutput& prepared(SliceOutput& output);
    void endEvaluation();
    [[noreturn]] static void assertionFailure(const char* function, const char* condition);

    // The evaluation context's port lookups and slice writes, served from the current patch's arrays.
    friend class PatchPrototype::State;
    const EvalPort* inputForTag(const EvalPatch& patch, std::uint64_t tag) const;
    const EvalPort* outputForTag(const EvalPatch& patch, std::uint64_t tag) const;
    bool anyInputDirty(const EvalPatch& patch) const;
    // The type and subtype of the patch's last input, through its key while it is evaluated; false when
    // the patch has no inputs.
    bool typedPort(const EvalPatch& patch, Type& type, std::uint8_t& subtype) const;
    // The current patch's input at that position, through its key when the span has keys.
    bool currentInputDirty(std::size_t at) const;
    // The length of the loop the current patch's input at that position reads.
    std::size_t currentInputLength(std::size_t at) const;
    // The current slice's value of the current patch's input at that position, clamped to its type.
    Value currentInputValue(std::size_t at) const;
    void writeSlice(const EvalPort& port, const Value& value);
    // Holds `value`, just written to the port's slice, to the value budget (see the top of this file);
    // `outputWeight` adds up what the port's slices weigh in this evaluation, and `before` is the value of
    // the slice before (null for the first), whose payload a value sharing it does not weigh again.
    void holdToBudget(const EvalPort& port, std::size_t slice, Value& value, std::uint64_t& outputWeight,
                      const Value* before);
    // Leaves the port's previous value in the current slice instead of a value past the budget.
    void keepPreviousOverBudget(const EvalPatch& patch, std::uint64_t tag, BudgetExcess excess);
    // Logs that the current patch went past the budget, and with what result; once per patch.
    void logBudget(BudgetExcess excess, const char* result);
    Value readTag(const EvalPatch& patch, std::uint64_t tag) const;
    void writeTag(const EvalPatch& patch, std::uint64_t tag, const Value& value);

    // The batch context's columns.
    BatchColumn& batchColumn(std::vector<BatchColumn>& columns, std::size_t at);
    template <class V> SliceColumn<V> batchInput(std::size_t index);
    void* batchOutputColumn(std::size_t at, ScalarKind kind);

    EvaluatorType type_;
    EngineConfig* config_;
    std::uint64_t lastFrameNumberConfigUpdated_ = 0;
    ObserverHandle configObserver_ = -1;
    BuiltinRegistry* registry_;
    Composition* composition_;
    ExecutionState executionState_;
    EvaluationLogLevel logLevel_ = 0;
    FrameInfo frameInfo_;
    double frameRate_ = 60.0;
    IIdGenerator* idGenerator_;

    RenderLayerHierarchy renderHierarchy_;
    // Keeps the working tables of the hierarchy build, and what its last update read, from frame to frame.
    std::unique_ptr<RenderHierarchyBuilder> renderHierarchyBuilder_;
    // renderHierarchy_ came from the builder's last update, over the graph cache and port map as they are.
    bool renderReadsCurrent_ = false;
    std::uint64_t renderHierarchyVersion_ = 0;
    std::unique_ptr<SharedRenderHierarchy> sharedRenderHierarchy_;
    bool checkRenderHierarchy_ = false;
    std::uint64_t renderHierarchyMismatches_ = 0;
    std::vector<SoundSettings> playingSounds_;
    std::vector<HapticSettings> haptics_;
    std::vector<CaptureSettings> mediaCaptures_;
    RendererBrowserInfo rendererInfo_;
    std::set<std::uint64_t> interactiveLayers_;
    std::set<std::uint64_t> hoverLayers_;
    FirstResponderInfo firstResponder_;
    RendererTextInputStatus textInputStatus_;
    bool wantsFaceTracking_ = false;

    EvaluationPlan plan_;
    bool graphSameAsLastFrame_ = false;
    Patch cachedRootPatch_;
    // The composition's root generation that cachedRootPatch_ was taken at; kNoRootGeneration when it
    // was not taken from the root (construction, reset), so that the next frame compares the records.
    static constexpr std::uint64_t kNoRootGeneration = UINT64_MAX;
    std::uint64_t cachedRootGeneration_ = kNoRootGeneration;
    // The patches of cachedRootPatch_ that the renderer patch information reads; into its lists.
    std::vector<const Patch*> rendererInfoPatches_;
    PatchMap previousPatches_; // points into cachedRootEvalPatch_
    EvalPatch cachedRootEvalPatch_;
    bool hasRenderHierarchy_ = false;
    double frameStartTime_ = 0.0;
    double executionTime_ = 0.0;
    double frameRenderTime_ = 0.0;

    // The current evaluation (from the whole-patch check to the commit): its patch and ports, outputs
    // collected per port (the first entries are the patch's own outputs by position; ports written by
    // id follow), slice count and slice.
    const EvalPatch* currentPatch_ = nullptr;
    bool currentHasPortCounts_ = true;
    PortSpan currentInputs_;
    PortSpan currentOutputs_;
    std::vector<SliceOutput> sliceOutputs_;
    std::size_t sliceOutputsUsed_ = 0;
    std::size_t loopCount_ = 0;
    std::size_t loopIndex_ = LoopMaxCount;
    // The current batch: its patch, slice count and columns by input and output position.
    const PatchSlot* batchSlot_ = nullptr;
    std::size_t batchCount_ = 0;
    std::vector<BatchColumn> batchInputs_;
    std::vector<BatchColumn> batchOutputs_;
    std::vector<const double*> batchNumbers_; // per input: a single unclamped number, or null

    // Persistent states and evaluated flags: one slot per patch of the plan's graph, found by id through
    // slotIndex_; patches outside it in detached_.
    std::vector<PatchSlot> slots_;
    IdIndex slotIndex_;
    std::unordered_map<std::uint64_t, PatchSlot> detached_;
    std::vector<PortKey> portKeys_;         // the slots' PortSpans point into it
    std::vector<std::uint64_t> outputTags_; // the slots' outputTags point into it
    EvalPatch slotsRoot_; // the tree the slots point into; its shared lists keep the patches alive
    std::uint64_t registryGeneration_ = 0;

    // The flattened walk of scheduleRoot_, valid while the plan and the root's lists are the same.
    std::vector<Step> schedule_;
    std::vector<std::uint32_t> scheduleSources_;
    std::vector<StepSkip> stepSkips_;    // one per step
    std::vector<double> numberDefaults_; // parallel to scheduleSources_: the input's own default number
    // By step: the first step at or after it that is not ready. A steady frame in which no port is dirty
    // when it reaches a ready step passes over the whole run, since no patch of it can change.
    std::vector<std::uint32_t> readyUntil_;
    bool readyStale_ = true;               // a ready flag changed since readyUntil_ was built
    bool walkSteady_ = false;              // the last walk of the root's schedule ran on a steady graph
    bool clientStateChanged_ = true;       // the combined client state differs from the frame before's
    bool atRest_ = false;                  // see atRest()
    std::vector<std::uint32_t> slotSteps_; // by slot: its step in schedule_, or IdIndex::npos
    EvalPatch scheduleRoot_;
    const EvalPatch* scheduleRootAddress_ = nullptr;
    std::uint64_t planGeneration_ = 0;
    std::uint64_t schedulePlanGeneration_ = UINT64_MAX;

    std::map<std::uint64_t, ClientState> clientStates_;
    ClientState combinedClientState_;
    std::map<std::uint64_t, std::map<std::uint16_t, std::uint64_t>> capturedResources_;

    std::shared_ptr<AsyncInbox> asyncInbox_;

    std::size_t frameLoopElements_ = 0;    // written as whole loops in this frame
    std::set<std::uint64_t> budgetLogged_; // patches that logged going past the budget
};

// ---- Inline fast paths: the evaluation context reads and writes through these once per slice.

inline const EvalPort* Evaluator::inputForTag(const EvalPatch& patch, std::uint64_t tag) const {
    return &patch == currentPatch_ ? currentInputs_.forTag(tag) : PortSpan::of(patch.inputs).forTag(tag);
}

inline const EvalPort* Evaluator::outputForTag(const EvalPatch& patch, std::uint64_t tag) const {
    return &patch == currentPatch_ ? currentOutputs_.forTag(tag) : PortSpan::of(patch.outputs).forTag(tag);
}

inline Evaluator::SliceOutput& Evaluator::prepared(SliceOutput& output) {
    if (loopCount_ == 1 && output.values.size() == 1) {
        // A single slice overwrites the only element: nothing to clear.
        output.used = true;
        return output;
    }
    if (!output.used) {
        // Reused from patch to patch: clearing keeps the buffer.
        output.values.clear();
        output.used = true;
    }
    if (output.values.size() != loopCount_) {
        output.values.resize(loopCount_);
    }
    return output;
}

inline void Evaluator::writeSlice(const EvalPort& port, const Value& value) {
    if (!(loopIndex_ < LoopMaxCount)) [[unlikely]] {
        assertionFailure("currentSliceWrite", "loopIndex_ < LoopMaxCount");
    }
    const std::size_t at = currentOutputs_.indexOf(port);
    SliceOutput& output = at != SIZE_MAX ? prepared(sliceOutputs_[at]) : sliceOutputFor(port);
    Value& stored = output.values[loopIndex_];
    stored = value;
    if (stored.holdsSizedPayload()) [[unlikely]] {
        holdToBudget(port, loopIndex_, stored, output.weight,
                     loopIndex_ != 0 ? &output.values[loopIndex_ - 1] : nullptr);
    }
}

inline Value Evaluator::readTag(const EvalPatch& patch, std::uint64_t tag) const {
    if (&patch == currentPatch_) {
        const std::size_t at = currentInputs_.indexForTag(tag);
        if (at == SIZE_MAX) {
            return Value();
        }
        if (!(loopIndex_ < LoopMaxCount)) [[unlikely]] {
            assertionFailure("currentSliceRead", "loopIndex_ < LoopMaxCount");
        }
        return currentInputValue(at);
    }
    const EvalPort* port = inputForTag(patch, tag);
    return port != nullptr ? currentSliceRead(*port) : Value();
}

inline void Evaluator::writeTag(const EvalPatch& patch, std::uint64_t tag, const Value& value) {
    if (&patch != currentPatch_) {
        if (const EvalPort* port = outputForTag(patch, tag)) {
            writeSlice(*port, value);
        }
        return;
    }
    const std::size_t at = currentOutputs_.indexForTag(tag);
    if (at == SIZE_MAX) {
        return;
    }
    if (!(loopIndex_ < LoopMaxCount)) [[unlikely]] {
        assertionFailure("currentSliceWrite", "loopIndex_ < LoopMaxCount");
    }
    SliceOutput& output = prepared(sliceOutputs_[at]);
    Value& stored = output.values[loopIndex_];
    stored = value;
    if (stored.holdsSizedPayload()) [[unlikely]] {
        holdToBudget(currentOutputs_.first[at], loopIndex_, stored, output.weight,
                     loopIndex_ != 0 ? &output.values[loopIndex_ - 1] : nullptr);
    }
}

} // namespace kelvo::engine
