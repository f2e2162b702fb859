#include "Engine/evaluator/evaluator.h"

#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/patch_state.h"
#include "Engine/evaluator/portmap.h"
#include "Engine/renderer/engine_to_render.h"

#include "Base/graph_lookups.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <utility>

namespace kelvo::engine {
namespace {

// Seconds of the monotonic clock; only differences of two readings are used.
double monotonicSeconds() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(ticks).count();
}

constexpr double kDeltaTime = 1.0 / 60.0;

} // namespace

// ---- AsyncInbox

void AsyncInbox::post(std::shared_ptr<AsyncPromise> promise, AsyncPromiseState state, boost::any value) {
    const std::lock_guard lock(mutex_);
    posted_.push_back(Posted{std::move(promise), state, std::move(value)});
    hasPosted_.store(true, std::memory_order_release);
}

std::size_t AsyncInbox::deliver() {
    if (!hasPosted_.load(std::memory_order_acquire)) {
        return 0;
    }
    {
        const std::lock_guard lock(mutex_);
        delivering_.swap(posted_);
        hasPosted_.store(false, std::memory_order_relaxed);
    }
    for (Posted& posted : delivering_) {
        posted.promise->resolvePromiseWithState(posted.state, posted.value);
    }
    const std::size_t count = delivering_.size();
    delivering_.clear();
    return count;
}

// Preconditions of the calling discipline: programming errors, never reachable from documents or
// messages.
void Evaluator::assertionFailure(const char* function, const char* condition) {
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file Engine/Engine/evaluator/evaluator\n",
                 condition, function);
    std::abort();
}

// ---- ClientState

void ClientState::addOtherClientState(const ClientState& other) {
    clientButtons.browserBack = clientButtons.browserBack || other.clientButtons.browserBack;
    clientButtons.browserForward = clientButtons.browserForward || other.clientButtons.browserForward;
    clientButtons.deviceBack = clientButtons.deviceBack || other.clientButtons.deviceBack;
    keysDown.insert(keysDown.end(), other.keysDown.begin(), other.keysDown.end());
    touches.insert(touches.end(), other.touches.begin(), other.touches.end());
    trackpadTouches.insert(trackpadTouches.end(), other.trackpadTouches.begin(), other.trackpadTouches.end());
    mouseHovers.insert(mouseHovers.end(), other.mouseHovers.begin(), other.mouseHovers.end());
    if (!mousePosition) {
        mousePosition = other.mousePosition;
    }
    if (!textInput) {
        textInput = other.textInput;
    }
    if (!motion) {
        motion = other.motion;
    }
    if (camera == CameraTypeNone) {
        camera = other.camera;
    }
    if (faces.empty()) {
        faces = other.faces;
    }
}

// ---- Construction

Evaluator::Evaluator(EvaluatorType type, BuiltinRegistry* registry, Composition* composition,
                     EngineConfig* config, IIdGenerator* idGenerator)
    : type_(type), config_(config), registry_(registry), composition_(composition), idGenerator_(idGenerator),
      renderHierarchyBuilder_(std::make_unique<RenderHierarchyBuilder>()),
      asyncInbox_(std::make_shared<AsyncInbox>()) {
    rendererInfoPatches_ = rendererInfoPatches(cachedRootPatch_);
    for (const auto& [portId, value] : composition_->values()) {
        executionState_.setToSingle(portId, value);
    }
    configObserver_ = config_->addObserver(ConfigEvent::Changed, [this](EngineConfig*) {
        lastFrameNumberConfigUpdated_ = frameInfo_.frameNumber;
    });
}

Evaluator::~Evaluator() {
    config_->removeObserver(configObserver_);
}

bool Evaluator::paused() {
    const Unstructured& entry = config_->settings["paused"];
    return entry.type() != Unstructured::Type::UNDEFINED && entry.asInteger() != 0;
}

void Evaluator::reset() {
    const std::map<std::uint64_t, Value> stored(composition_->values().begin(), composition_->values().end());
    cachedRootPatch_ = Patch{};
    rendererInfoPatches_ = rendererInfoPatches(cachedRootPatch_);
    previousPatches_ = PatchMap{};
    cachedRootEvalPatch_ = EvalPatch{};
    frameInfo_ = FrameInfo{};
    executionState_ = ExecutionState{};
    renderHierarchy_ = RenderLayerHierarchy{};
    plan_ = EvaluationPlan{};
    ++planGeneration_;
    graphSameAsLastFrame_ = false;
    // Every persistent state and evaluated mark goes; the slots are rebuilt with the next plan.
    slots_.clear();
    slotIndex_ = IdIndex{};
    detached_.clear();
    slotsRoot_ = EvalPatch{};
    schedule_.clear();
    scheduleRoot_ = EvalPatch{};
    scheduleRootAddress_ = nullptr;
    clientStates_.clear();
    combinedClientState_ = ClientState{};
    hasRenderHierarchy_ = false;
    capturedResources_.clear();
    firstResponder_ = FirstResponderInfo{};
    textInputStatus_ = RendererTextInputStatus{};
    executionState_.setValues(stored);
}

// ---- Frame cycle

void Evaluator::beginFrame() {
    frameStartTime_ = monotonicSeconds();
    asyncInbox_->deliver();

    frameInfo_.time += 1.0 / frameRate_;
    frameInfo_.frameNumber += 1;
    frameInfo_.deltaTime = kDeltaTime;

    if (composition_->rootPatch() == cachedRootPatch_) {
        graphSameAsLastFrame_ = true;
    } else {
        rebuildPlan();
    }

    if (!hasRenderHierarchy_) {
        const EvalPatch& root = composition_->rootEvalPatch();
        renderHierarchy_ = renderHierarchyBuilder_->build(*this, root, mapPatches(root));
        hasRenderHierarchy_ = true;
    }
    executionState_.setGraphSameAsLastFrame(graphSameAsLastFrame_);
    updateCombinedClientState();
}

void Evaluator::rebuildPlan() {
    const Patch& root = composition_->rootPatch();
    EvalPatch& evalRoot = composition_->rootEvalPatch();
    plan_ = evaluationPlanForGraph(root, evalRoot);
    ++planGeneration_;
    recordReadsFromForPorts(root, plan_.backwardsEdges, plan_.portMap);
    if (firstResponder_.patchId != 0 && findPatchRecursive(root, firstResponder_.patchId) == nullptr) {
        firstResponder_ = FirstResponderInfo{0, 0, static_cast<std::int64_t>(frameInfo_.frameNumber)};
        textInputStatus_ = RendererTextInputStatus{};
    }
    executionState_.setPortMap(std::move(plan_.portMap));
    plan_.portMap = PortMap{};
    graphSameAsLastFrame_ = false;
    rebuildSlots();
}

void Evaluator::endFrame() {
    executionState_.swapPrevious();
    if (!(composition_->rootPatch() == cachedRootPatch_)) {
        cachedRootPatch_ = composition_->rootPatch();
        rendererInfoPatches_ = rendererInfoPatches(cachedRootPatch_);
        cachedRootEvalPatch_ = composition_->rootEvalPatch();
        previousPatches_ = mapPatches(cachedRootEvalPatch_);
    }
    // The last hierarchy goes first, so that the new one is built in the memory it leaves.
    renderHierarchy_ = RenderLayerHierarchy{};
    renderHierarchy_ = renderHierarchyBuilder_->build(*this, cachedRootEvalPatch_, previousPatches_);
    RendererPatchInfo patchInfo = gatherRendererPatchInfo(*this, rendererInfoPatches_);
    playingSounds_ = std::move(patchInfo.playingSounds);
    haptics_ = std::move(patchInfo.haptics);
    rendererInfo_ = std::move(patchInfo.rendererInfo);
    mediaCaptures_ = std::move(patchInfo.mediaCaptures);
    interactiveLayers_ = std::move(patchInfo.interactiveLayers);
    hoverLayers_ = std::move(patchInfo.hoverLayers);
    wantsFaceTracking_ = patchInfo.wantsFaceTracking;
    executionTime_ = monotonicSeconds() - frameStartTime_;
}

// ---- Slots and schedule

void Evaluator::rebuildSlots() {
    // Patches are numbered in pre-order of the new graph. States and evaluated marks follow their patch
    // ids; those of patches that left the graph are dropped here.
    const EvalPatch& root = composition_->rootEvalPatch();
    const PatchMap patches = mapPatches(root);
    std::vector<PatchSlot> slots(patches.size());
    IdIndex index(patches.size());
    std::size_t portCount = 0;
    for (std::size_t at = 0; at < patches.size(); ++at) {
        const EvalPatch* patch = patches.patches()[at];
        PatchSlot& slot = slots[at];
        slot.id = patch->identifier;
        slot.patch = patch;
        slot.prototype = registry_->builtin(patch->builtin);
        slot.caresBeyondDirtiness = slot.prototype->needsEvaluateCaresAboutAnythingOtherThanPortDirtiness();
        slot.hasPortCounts = patch->hasInputCount || patch->hasOutputCount;
        slot.inputs = PortSpan::of(patch->inputs);
        slot.outputs = PortSpan::of(patch->outputs);
        portCount += slot.inputs.count + slot.outputs.count;
        index.insert(patch->identifier, static_cast<std::uint32_t>(at));
        const std::uint32_t old = slotIndex_.find(patch->identifier);
        if (old != IdIndex::npos) {
            slot.states = std::move(slots_[old].states);
            slot.hasStates = slots_[old].hasStates;
            slot.evaluated = slots_[old].evaluated;
        } else if (const auto found = detached_.find(patch->identifier); found != detached_.end()) {
            slot.states = std::move(found->second.states);
            slot.hasStates = found->second.hasStates;
            slot.evaluated = found->second.evaluated;
        }
    }
    // Pack the ports' ids and tags; the vector is sized first so the spans' pointers stay valid.
    std::vector<PortKey> keys;
    keys.reserve(portCount);
    const auto pack = [&keys](PortSpan& span) {
        span.keys = keys.data() + keys.size();
        for (std::uint32_t at = 0; at < span.count; ++at) {
            const EvalPort& port = span.first[at];
            const EvalPort& source = port.readsFrom != nullptr ? *port.readsFrom : port;
            const TypeInfo& type = port.typeInfo;
            keys.push_back(PortKey{
                .id = port.identifier,
                .tag = port.tag,
                .sourceId = source.identifier,
                .source = &source,
                .slot = port.slot,
                .sourceSlot = source.slot,
                .backwards = port.readsFromBackwardsEdge,
                .sourceBackwards = source.readsFromBackwardsEdge,
                .clamps = type.type == TypeFloat && (type.minimumValue || type.maximumValue),
            });
        }
    };
    for (PatchSlot& slot : slots) {
        pack(slot.inputs);
        pack(slot.outputs);
    }
    portKeys_ = std::move(keys);
    slots_ = std::move(slots);
    slotIndex_ = std::move(index);
    detached_.clear();
    slotsRoot_ = root;
    registryGeneration_ = registry_->generation();
}

void Evaluator::refreshPrototypes() {
    for (PatchSlot& slot : slots_) {
        slot.prototype = registry_->builtin(slot.patch->builtin);
        slot.caresBeyondDirtiness = slot.prototype->needsEvaluateCaresAboutAnythingOtherThanPortDirtiness();
    }
    registryGeneration_ = registry_->generation();
}

bool Evaluator::scheduleMatches(const EvalPatch& patch) const {
    return schedulePlanGeneration_ == planGeneration_ && scheduleRootAddress_ == &patch &&
           patch.identifier == scheduleRoot_.identifier &&
           patch.subpatches.sharesListWith(scheduleRoot_.subpatches) &&
           patch.inputs.sharesListWith(scheduleRoot_.inputs) &&
           patch.outputs.sharesListWith(scheduleRoot_.outputs);
}

void Evaluator::buildSchedule(EvalPatch& root) {
    schedule_.clear();
    appendSteps(nullptr, root, 0);
    scheduleRoot_ = root;
    scheduleRootAddress_ = &root;
    schedulePlanGeneration_ = planGeneration_;
}

void Evaluator::appendSteps(const EvalPatch* parent, EvalPatch& patch, std::size_t depth) {
    const std::uint32_t slot = slotIndex_.find(patch.identifier);
    // Records are nested at most kPatchMaxDepth deep; deeper trees are refused where they are read.
    const auto solution =
        depth <= kPatchMaxDepth ? plan_.solutions.find(patch.identifier) : plan_.solutions.end();
    if (solution != plan_.solutions.end()) {
        if (slot != IdIndex::npos && slots_[slot].patch == &patch) {
            // A group of the plan's own graph: its children's positions are known.
            for (const std::uint32_t child : solution->second.childIndices) {
                if (child < patch.subpatches.size()) {
                    appendSteps(&patch, patch.subpatches[child], depth + 1);
                }
            }
        } else {
            // Some other tree: find each child of the order by id; ids without a direct child are skipped.
            for (const std::uint64_t id : solution->second.order) {
                for (EvalPatch& child : patch.subpatches) {
                    if (child.identifier == id) {
                        appendSteps(&patch, child, depth + 1);
                        break;
                    }
                }
            }
        }
    }
    schedule_.push_back(Step{parent, &patch, slot});
}

// ---- Evaluation

void Evaluator::evaluatePatch(const EvalPatch& parent, EvalPatch& patch) {
    if (registryGeneration_ != registry_->generation()) {
        refreshPrototypes();
    }
    if (!scheduleMatches(patch)) {
        buildSchedule(patch);
    }
    for (const Step& step : schedule_) {
        const EvalPatch& stepParent = step.parent != nullptr ? *step.parent : parent;
        if (step.slot != IdIndex::npos && slots_[step.slot].patch == step.patch) {
            evaluateSlot(stepParent, *step.patch, slots_[step.slot]);
        } else {
            evaluate(stepParent, *step.patch);
        }
    }
}

Evaluator::PatchSlot& Evaluator::slotFor(std::uint64_t patchId) {
    const std::uint32_t at = slotIndex_.find(patchId);
    if (at != IdIndex::npos) {
        return slots_[at];
    }
    PatchSlot& slot = detached_[patchId];
    slot.id = patchId;
    return slot;
}

PatchPrototype* Evaluator::prototypeFor(const PatchSlot& slot, const EvalPatch& patch) const {
    if (slot.patch == &patch && slot.prototype != nullptr) {
        return slot.prototype;
    }
    return registry_->builtin(patch.builtin);
}

void Evaluator::evaluate(const EvalPatch& parent, EvalPatch& patch) {
    evaluateSlot(parent, patch, slotFor(patch.identifier));
}

void Evaluator::evaluateSlot(const EvalPatch& parent, EvalPatch& patch, PatchSlot& slot) {
    PatchPrototype* const prototype = prototypeFor(slot, patch);
    IResourceManager* const resources = composition_->resourceManager();
    if (slot.patch == &patch) {
        currentInputs_ = slot.inputs;
        currentOutputs_ = slot.outputs;
        currentHasPortCounts_ = slot.hasPortCounts;
    } else {
        currentInputs_ = PortSpan::of(patch.inputs);
        currentOutputs_ = PortSpan::of(patch.outputs);
        currentHasPortCounts_ = true;
    }
    currentPatch_ = &patch;

    // Whole-patch check, made once when the decision reads nothing but port dirtiness.
    bool decided = false;
    const bool caresBeyondDirtiness =
        prototype == slot.prototype ? slot.caresBeyondDirtiness
                                    : prototype->needsEvaluateCaresAboutAnythingOtherThanPortDirtiness();
    if (!caresBeyondDirtiness) {
        std::unique_ptr<IPersistent> initial;
        const IPersistent* previous = nullptr;
        if (!slot.states.empty()) {
            previous = slot.states[0].get();
        } else {
            initial = prototype->initialState();
            previous = initial.get();
        }
        const std::unique_ptr<IPersistent> next = previous != nullptr ? previous->next() : nullptr;
        const PatchPrototype::State state(this, config_, parent, patch, renderHierarchy_, resources,
                                          idGenerator_, previous, next.get());
        if (!prototype->needsEvaluate(state) && slot.evaluated) {
            endEvaluation();
            if ((logLevel_ & 1) != 0) {
                logPatchEvaluation(patch);
            }
            return;
        }
        decided = true;
    }

    takeInputLoops();
    std::uint64_t count = prototype->loopAware() ? 1 : prototype->loopCount(this, patch, renderHierarchy_);
    // Slice reads need an index below LoopMaxCount, so no kind may ask for more slices.
    count = std::min<std::uint64_t>(count, LoopMaxCount);

    // The states are replaced slot by slot in place: slice i only ever reads and writes slot i.
    States& states = slot.states;
    const std::size_t oldCount = states.size();
    if (count > oldCount) {
        states.resize(count);
    }

    const std::size_t outputCount = currentOutputs_.count;
    if (sliceOutputs_.size() < outputCount) {
        sliceOutputs_.resize(outputCount);
    }
    for (std::size_t at = 0; at < outputCount; ++at) {
        sliceOutputs_[at].portId = currentOutputs_.idAt(at);
        sliceOutputs_[at].slot =
            currentOutputs_.keys != nullptr ? currentOutputs_.keys[at].slot : currentOutputs_.first[at].slot;
        sliceOutputs_[at].used = false;
    }
    for (std::size_t at = outputCount; at < sliceOutputsUsed_; ++at) {
        sliceOutputs_[at].used = false;
    }
    sliceOutputsUsed_ = outputCount;
    loopCount_ = count;

    // A patch never evaluated before runs every slice of this frame, not only the first: its other slices
    // would otherwise show the outputs' defaults until the kind's own check asked for them.
    const bool firstEvaluation = !slot.evaluated;
    for (loopIndex_ = 0; loopIndex_ < count; ++loopIndex_) {
        const std::size_t slice = loopIndex_;
        std::unique_ptr<IPersistent> previous =
            slice < oldCount ? std::move(states[slice]) : prototype->initialState();
        std::unique_ptr<IPersistent> next = previous != nullptr ? previous->next() : nullptr;
        PatchPrototype::State state(this, config_, parent, patch, renderHierarchy_, resources, idGenerator_,
                                    previous.get(), next.get());
        if (decided || firstEvaluation || prototype->needsEvaluate(state)) {
            prototype->evaluate(state);
            slot.evaluated = true;
            states[slice] = std::move(next);
        } else {
            if (count > 1) {
                // Keep the output loops complete: a skipped slice shows last frame's value.
                for (std::size_t at = 0; at < outputCount; ++at) {
                    const EvalPort& port = currentOutputs_.first[at];
                    sliceOutputFor(port).values[slice] = executionState_.getPrevious(port, slice);
                }
            }
            states[slice] = std::move(previous);
        }
    }

    for (std::size_t at = 0; at < sliceOutputsUsed_; ++at) {
        SliceOutput& output = sliceOutputs_[at];
        if (output.used) {
            executionState_.setLoopAt(output.slot, output.portId, output.values);
        }
    }
    if (states.size() != count) {
        states.resize(count);
    }
    slot.hasStates = true;
    loopCount_ = 0;
    loopIndex_ = LoopMaxCount;
    endEvaluation();
    if ((logLevel_ & 1) != 0) {
        logPatchEvaluation(patch);
    }
}

void Evaluator::endEvaluation() {
    currentPatch_ = nullptr;
    currentHasPortCounts_ = true;
    currentInputs_ = PortSpan{};
    currentOutputs_ = PortSpan{};
    inputLoopsValid_ = false;
}

Evaluator::PortSpan Evaluator::PortSpan::of(const MutableArray<EvalPort>& ports) {
    const std::size_t count = ports.size();
    return PortSpan{count != 0 ? &ports[0] : nullptr, nullptr, static_cast<std::uint32_t>(count)};
}

void Evaluator::takeInputLoops() {
    const std::size_t count = currentInputs_.count;
    inputLoops_.resize(count);
    for (std::size_t at = 0; at < count; ++at) {
        inputLoops_[at] = &currentInputLoop(at);
    }
    inputLoopsValid_ = true;
}

bool Evaluator::currentInputDirty(std::size_t at) const {
    if (currentInputs_.keys == nullptr) {
        return executionState_.isPortDirty(currentInputs_.first[at]);
    }
    // ExecutionState::isPortDirty, with the facts of the port and its source taken from the key.
    const PortKey& key = currentInputs_.keys[at];
    if (key.backwards) {
        return true;
    }
    if (executionState_.graphSameAsLastFrame() && !key.sourceBackwards) {
        return executionState_.storedDirtyAt(key.sourceSlot, key.sourceId);
    }
    return executionState_.isPortDirty(currentInputs_.first[at]);
}

const Loop& Evaluator::currentInputLoop(std::size_t at) const {
    if (currentInputs_.keys == nullptr || executionState_.hasOverrideValues()) {
        return executionState_.getLoop(currentInputs_.first[at]);
    }
    // ExecutionState::getLoop without overrides, from the key.
    const PortKey& key = currentInputs_.keys[at];
    const Loop* stored = executionState_.storedLoopAt(key.sourceSlot, key.sourceId);
    return stored != nullptr ? *stored : key.source->values;
}

bool Evaluator::anyInputDirty(const EvalPatch& patch) const {
    if (&patch == currentPatch_) {
        for (std::size_t at = 0; at < currentInputs_.count; ++at) {
            if (currentInputDirty(at)) {
                return true;
            }
        }
        return false;
    }
    for (const EvalPort& port : patch.inputs) {
        if (executionState_.isPortDirty(port)) {
            return true;
        }
    }
    return false;
}

Evaluator::SliceOutput& Evaluator::sliceOutputFor(const EvalPort& port) {
    SliceOutput* output = nullptr;
    if (currentPatch_ != nullptr) {
        const std::size_t at = currentOutputs_.indexOf(port);
        if (at != SIZE_MAX) {
            output = &sliceOutputs_[at];
        }
    }
    if (output == nullptr) {
        // A port written by id (an output of a direct subpatch), or an own output reached through another
        // copy of the port: collected by id after the patch's own outputs.
        for (std::size_t at = 0; at < sliceOutputsUsed_; ++at) {
            if (sliceOutputs_[at].portId == port.identifier) {
                output = &sliceOutputs_[at];
                break;
            }
        }
    }
    if (output == nullptr) {
        if (sliceOutputsUsed_ == sliceOutputs_.size()) {
            sliceOutputs_.emplace_back();
        }
        output = &sliceOutputs_[sliceOutputsUsed_++];
        output->portId = port.identifier;
        output->slot = port.slot;
        output->used = false;
    }
    return prepared(*output);
}

void Evaluator::logPatchEvaluation(const EvalPatch& patch) {
    if ((logLevel_ & 1) == 0) {
        return;
    }
    std::ostringstream line;
    line << "(";
    bool first = true;
    for (const EvalPort& port : patch.outputs) {
        if (!first) {
            line << ", ";
        }
        first = false;
        line << port.identifier << "[" << port.name << "]<-";
        const Loop& loop = executionState_.getLoop(port);
        if (loop.empty()) {
            line << "{}";
        } else {
            line << loop.front();
        }
    }
    line << ")\t" << patch.name << "\t(";
    first = true;
    for (const EvalPort& port : patch.inputs) {
        if (!first) {
            line << ", ";
        }
        first = false;
        line << port.identifier << "[" << port.name << "]: " << executionState_.get(port, 0);
    }
    line << ")\n";
    std::cout << line.str() << std::flush;
}

// ---- Port access

std::size_t Evaluator::loopCountForPatch(const EvalPatch& patch) const {
    std::size_t count = 1;
    if (&patch == currentPatch_ && inputLoopsValid_) {
        for (const Loop* loop : inputLoops_) {
            count = std::max(count, loop->size());
        }
    } else {
        for (const EvalPort& port : patch.inputs) {
            count = std::max(count, executionState_.getLoop(port).size());
        }
    }
    return std::min(count, LoopMaxCount);
}

void Evaluator::currentSliceWrite(const EvalPort& port, Value value) {
    if (!(loopIndex_ < LoopMaxCount)) {
        assertionFailure("currentSliceWrite", "loopIndex_ < LoopMaxCount");
    }
    sliceOutputFor(port).values[loopIndex_] = std::move(value);
}

void Evaluator::writeLoop(const EvalPort& port, Loop loop) {
    executionState_.setLoop(port, std::move(loop));
    // An input may read the port just written (through a backwards edge).
    if (inputLoopsValid_) {
        takeInputLoops();
    }
}

Value Evaluator::valueForInPort(const EvalPort& port, std::size_t index) const {
    return executionState_.get(port, index);
}

Value Evaluator::valueForOutPort(const EvalPort& port, std::size_t index) const {
    return executionState_.get(port, index);
}

Value Evaluator::valueForInPortSlow(const Port& port, std::size_t index) const {
    if (!(loopIndex_ == LoopMaxCount)) {
        assertionFailure("valueForInPortSlow", "loopIndex_ == LoopMaxCount");
    }
    return indexLoopCasting(executionState_.getSlow(port), port.typeInfo, index);
}

Value Evaluator::valueForOutPortSlow(const Port& port, std::size_t index) const {
    return valueForInPortSlow(port, index);
}

std::optional<Value> Evaluator::valueForInPort(const EvalPatch& patch, std::uint64_t portId,
                                               std::size_t index) const {
    if (const EvalPort* port = findInputPort(patch, portId)) {
        return executionState_.get(*port, index);
    }
    return Value(false);
}

bool Evaluator::isPortDirty(const EvalPort& port) const {
    return executionState_.isPortDirty(port);
}

bool Evaluator::isPortCountDirty(const EvalPatch& patch) const {
    if (&patch == currentPatch_ && !currentHasPortCounts_) {
        return false;
    }
    if (!patch.hasInputCount && !patch.hasOutputCount) {
        return false;
    }
    const EvalPatch* previous = previousPatches_.find(patch.identifier);
    if (previous == nullptr) {
        return false;
    }
    if (patch.hasInputCount && patch.inputs.size() != previous->inputs.size()) {
        return true;
    }
    return patch.hasOutputCount && patch.outputs.size() != previous->outputs.size();
}

// ---- Client input

void Evaluator::setClientState(std::uint64_t clientId, ClientState state) {
    clientStates_.insert_or_assign(clientId, std::move(state));
}

void Evaluator::clearClientState(std::uint64_t clientId) {
    clientStates_.erase(clientId);
}

void Evaluator::updateCombinedClientState() {
    combinedClientState_ = ClientState{};
    for (const auto& [clientId, state] : clientStates_) {
        combinedClientState_.addOtherClientState(state);
    }
}

// ---- Keyboard focus

bool Evaluator::setFirstResponder(std::uint64_t patchId, std::size_t loopIndex) {
    const auto frame = static_cast<std::int64_t>(frameInfo_.frameNumber);
    if (patchId != 0 && firstResponder_.patchId != 0 && firstResponder_.frameChanged >= frame) {
        return false;
    }
    firstResponder_ = FirstResponderInfo{patchId, loopIndex, frame};
    textInputStatus_ = RendererTextInputStatus{patchId, 0, "", 0};
    return true;
}

// ---- Captured resources

void Evaluator::addCapturedResource(std::uint64_t patchId, std::uint16_t captureIndex,
                                    std::uint64_t resourceId) {
    capturedResources_[patchId].insert_or_assign(captureIndex, resourceId);
}

std::uint64_t Evaluator::capturedResource(std::uint64_t patchId, std::uint16_t captureIndex) const {
    const auto patch = capturedResources_.find(patchId);
    if (patch == capturedResources_.end()) {
        return 0;
    }
    const auto found = patch->second.find(captureIndex);
    return found == patch->second.end() ? 0 : found->second;
}

// ---- Persistent states

Evaluator::States* Evaluator::statesForPatch(std::uint64_t patchId) {
    // Every patch of the graph has a slot, but only one whose slices ran (or that was given states) has
    // a list.
    const std::uint32_t at = slotIndex_.find(patchId);
    if (at != IdIndex::npos) {
        return slots_[at].hasStates ? &slots_[at].states : nullptr;
    }
    const auto found = detached_.find(patchId);
    return found != detached_.end() && found->second.hasStates ? &found->second.states : nullptr;
}

IPersistent* Evaluator::stateForPatchSlow(std::uint64_t patchId, std::size_t loopIndex) const {
    const States* states = nullptr;
    const std::uint32_t at = slotIndex_.find(patchId);
    if (at != IdIndex::npos) {
        states = &slots_[at].states;
    } else if (const auto found = detached_.find(patchId); found != detached_.end()) {
        states = &found->second.states;
    }
    if (states == nullptr || loopIndex >= states->size()) {
        return nullptr;
    }
    return (*states)[loopIndex].get();
}

void Evaluator::setStatesForPatch(States states, std::uint64_t patchId) {
    PatchSlot& slot = slotFor(patchId);
    slot.states = std::move(states);
    slot.hasStates = true;
}

} // namespace kelvo::engine
