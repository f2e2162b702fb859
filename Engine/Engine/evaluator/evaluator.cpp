#include "Engine/evaluator/evaluator.h"

#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/patch_state.h"
#include "Engine/evaluator/portmap.h"
#include "Engine/renderer/engine_to_render.h"
#include "Engine/renderer/shared_render_hierarchy.h"

#include "Base/graph_lookups.h"
#include "Base/log_sink.h"
#include "Base/value_budget.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <type_traits>
#include <utility>

namespace kelvo::engine {
namespace {

// Seconds of the monotonic clock; only differences of two readings are used.
double evaluatorMonotonicSeconds() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(ticks).count();
}

constexpr double kDeltaTime = 1.0 / 60.0;

// Whether the plan's patch map is the map of `root`'s tree: the plan was built over that very root object
// and tree, which the slots' root (taken with the plan) shares.
bool planMapsTree(const EvaluationPlan& plan, const EvalPatch& slotsRoot, const EvalPatch& root) {
    return plan.patchMap.find(root.identifier) == &root &&
           slotsRoot.subpatches.sharesListWith(root.subpatches) &&
           slotsRoot.inputs.sharesListWith(root.inputs) && slotsRoot.outputs.sharesListWith(root.outputs);
}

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
      sharedRenderHierarchy_(std::make_unique<SharedRenderHierarchy>()),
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
    cachedRootGeneration_ = kNoRootGeneration;
    rendererInfoPatches_ = rendererInfoPatches(cachedRootPatch_);
    previousPatches_ = PatchMap{};
    cachedRootEvalPatch_ = EvalPatch{};
    frameInfo_ = FrameInfo{};
    executionState_ = ExecutionState{};
    renderHierarchy_ = RenderLayerHierarchy{};
    renderHierarchyBuilder_->forget();
    renderReadsCurrent_ = false;
    ++renderHierarchyVersion_;
    sharedRenderHierarchy_->noteChanged(true);
    plan_ = EvaluationPlan{};
    ++planGeneration_;
    graphSameAsLastFrame_ = false;
    atRest_ = false;
    // Every persistent state and evaluated mark goes; the slots are rebuilt with the next plan.
    slots_.clear();
    slotIndex_ = IdIndex{};
    detached_.clear();
    slotsRoot_ = EvalPatch{};
    schedule_.clear();
    slotSteps_.clear();
    scheduleRoot_ = EvalPatch{};
    scheduleRootAddress_ = nullptr;
    clientStates_.clear();
    combinedClientState_ = ClientState{};
    hasRenderHierarchy_ = false;
    capturedResources_.clear();
    budgetLogged_.clear();
    firstResponder_ = FirstResponderInfo{};
    textInputStatus_ = RendererTextInputStatus{};
    executionState_.setValues(stored);
}

// ---- Frame cycle

void Evaluator::beginFrame() {
    frameStartTime_ = evaluatorMonotonicSeconds();
    asyncInbox_->deliver();

    frameInfo_.time += 1.0 / frameRate_;
    frameInfo_.frameNumber += 1;
    frameInfo_.deltaTime = kDeltaTime;
    frameLoopElements_ = 0;

    if (rootSameAsCached()) {
        graphSameAsLastFrame_ = true;
    } else {
        rebuildPlan();
    }

    if (!hasRenderHierarchy_) {
        const EvalPatch& root = composition_->rootEvalPatch();
        renderHierarchy_ = planMapsTree(plan_, slotsRoot_, root)
                               ? renderHierarchyBuilder_->build(*this, root, plan_.patchMap)
                               : renderHierarchyBuilder_->build(*this, root, mapPatches(root));
        renderReadsCurrent_ = false;
        ++renderHierarchyVersion_;
        sharedRenderHierarchy_->noteChanged(true);
        hasRenderHierarchy_ = true;
    }
    executionState_.setGraphSameAsLastFrame(graphSameAsLastFrame_);
    updateCombinedClientState();
}

std::shared_ptr<const SharedRenderTree> Evaluator::sharedRenderHierarchy() {
    return sharedRenderHierarchy_->share(renderHierarchy_);
}

bool Evaluator::rootSameAsCached() const {
    // The root replaced since the copy may still be equal to it; one kept since is the very same record.
    return composition_->rootGeneration() == cachedRootGeneration_ ||
           composition_->rootPatch() == cachedRootPatch_;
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
    renderReadsCurrent_ = false;
    rebuildSlots();
}

void Evaluator::endFrame() {
    atRest_ = walkSteady_ && !executionState_.anySlotDirty() && scheduleQuiet();
    walkSteady_ = false;
    executionState_.swapPrevious();
    bool sameGraph = renderReadsCurrent_;
    if (!rootSameAsCached()) {
        sameGraph = false;
        cachedRootPatch_ = composition_->rootPatch();
        rendererInfoPatches_ = rendererInfoPatches(cachedRootPatch_);
        const EvalPatch& root = composition_->rootEvalPatch();
        cachedRootEvalPatch_ = root;
        if (planMapsTree(plan_, slotsRoot_, root)) {
            previousPatches_ = plan_.patchMap;
            previousPatches_.setRoot(cachedRootEvalPatch_);
        } else {
            previousPatches_ = mapPatches(cachedRootEvalPatch_);
        }
    }
    cachedRootGeneration_ = composition_->rootGeneration();
    // Built whole when the graph changed, else brought up to date from what changed since the last frame.
    renderHierarchyBuilder_->update(*this, cachedRootEvalPatch_, previousPatches_, sameGraph,
                                    renderHierarchy_);
    renderReadsCurrent_ = true;
    // A refill that rewrote no record changed nothing.
    const RenderHierarchyBuilder::Update update = renderHierarchyBuilder_->lastUpdate();
    const std::span<const std::uint32_t> changed = renderHierarchyBuilder_->lastChangedPositions();
    if (update == RenderHierarchyBuilder::Update::Whole ||
        (update == RenderHierarchyBuilder::Update::Refilled && !changed.empty())) {
        ++renderHierarchyVersion_;
        sharedRenderHierarchy_->noteChanged(update == RenderHierarchyBuilder::Update::Whole, changed);
    }
    if (checkRenderHierarchy_ &&
        createRenderHierarchy(*this, cachedRootEvalPatch_, previousPatches_) != renderHierarchy_) {
        ++renderHierarchyMismatches_;
    }
    RendererPatchInfo patchInfo = gatherRendererPatchInfo(*this, rendererInfoPatches_);
    playingSounds_ = std::move(patchInfo.playingSounds);
    haptics_ = std::move(patchInfo.haptics);
    rendererInfo_ = std::move(patchInfo.rendererInfo);
    mediaCaptures_ = std::move(patchInfo.mediaCaptures);
    interactiveLayers_ = std::move(patchInfo.interactiveLayers);
    hoverLayers_ = std::move(patchInfo.hoverLayers);
    wantsFaceTracking_ = patchInfo.wantsFaceTracking;
    executionTime_ = evaluatorMonotonicSeconds() - frameStartTime_;
}

// ---- Slots and schedule

void Evaluator::resolvePrototype(PatchSlot& slot, KindAnswers& answers) {
    if (!answers.valid || answers.builtin != slot.patch->builtin) {
        answers = KindAnswers{};
        answers.valid = true;
        answers.builtin = slot.patch->builtin;
        answers.prototype = registry_->builtin(slot.patch->builtin);
        answers.caresBeyondDirtiness =
            answers.prototype->needsEvaluateCaresAboutAnythingOtherThanPortDirtiness();
        answers.batches = answers.prototype->evaluatesInBatches() && !answers.prototype->loopAware();
    }
    slot.prototype = answers.prototype;
    slot.caresBeyondDirtiness = answers.caresBeyondDirtiness;
    // A batched kind promises the default rules; the keys must all reach the store directly.
    bool keyed = true;
    for (const PortSpan* span : {&slot.inputs, &slot.outputs}) {
        for (std::uint32_t at = 0; at < span->count; ++at) {
            keyed = keyed && (span->keys[at].flags & PortKey::kOutside) == 0;
        }
    }
    slot.batched = keyed && slot.outputs.count <= SliceBatch::kMaxOutputs && answers.batches &&
                   !slot.caresBeyondDirtiness;
    slot.numberRoutine = {};
    if (slot.batched) {
        Type type = TypeFloat;
        std::uint8_t subtype = SubtypeNone;
        if (slot.inputs.count != 0) {
            type = slot.inputs.keys[slot.inputs.count - 1].type;
            subtype = slot.inputs.keys[slot.inputs.count - 1].subtype;
        }
        if (!answers.routineValid || answers.routineType != type || answers.routineSubtype != subtype) {
            answers.routine = slot.prototype->numberRoutine(type, subtype);
            answers.routineValid = true;
            answers.routineType = type;
            answers.routineSubtype = subtype;
        }
        const PatchPrototype::NumberRoutine routine = answers.routine;
        const std::size_t output = slot.outputs.indexForTag(routine.outputTag);
        if (routine.compute != nullptr && output != SIZE_MAX) {
            slot.numberRoutine = routine;
            slot.numberOutputSlot = slot.outputs.keys[output].slot;
        }
    }
}

void Evaluator::rebuildSlots() {
    // Patches are numbered in the order the plan evaluates them, then the others in pre-order; a repeated
    // id keeps the patch met first in pre-order. States and evaluated marks follow their patch ids; those
    // of patches that left the graph are dropped here.
    const EvalPatch& root = composition_->rootEvalPatch();
    const PatchMap& firstSeen = plan_.patchMap; // of `root`: the plan was just built over it
    std::vector<const EvalPatch*> patches;
    patches.reserve(firstSeen.size());
    IdIndex index(firstSeen.size());
    const auto number = [&](const EvalPatch* patch) {
        if (firstSeen.find(patch->identifier) == patch &&
            index.insert(patch->identifier, static_cast<std::uint32_t>(patches.size())) == patches.size()) {
            patches.push_back(patch);
        }
    };
    for (const EvalPatch* patch : plan_.patchesInOrder) {
        number(patch);
    }
    for (const EvalPatch* patch : firstSeen.patches()) {
        number(patch);
    }
    std::vector<PatchSlot> slots(patches.size());
    std::size_t portCount = 0;
    for (std::size_t at = 0; at < patches.size(); ++at) {
        const EvalPatch* patch = patches[at];
        PatchSlot& slot = slots[at];
        slot.id = patch->identifier;
        slot.patch = patch;
        slot.hasPortCounts = patch->hasInputCount || patch->hasOutputCount;
        slot.inputs = PortSpan::of(patch->inputs);
        slot.outputs = PortSpan::of(patch->outputs);
        portCount += slot.inputs.count + slot.outputs.count;
        PatchSlot* old = nullptr;
        if (const std::uint32_t found = slotIndex_.find(patch->identifier); found != IdIndex::npos) {
            old = &slots_[found];
        } else if (const auto detached = detached_.find(patch->identifier); detached != detached_.end()) {
            old = &detached->second;
        }
        if (old != nullptr) {
            slot.states = std::move(old->states);
            slot.nullStates = old->nullStates;
            slot.statesNull = old->statesNull;
            slot.hasStates = old->hasStates;
            slot.evaluated = old->evaluated;
        }
    }
    // Pack the ports' keys; the vector is sized first so the spans' pointers stay valid.
    std::vector<PortKey> keys;
    keys.reserve(portCount);
    const PortMap& map = executionState_.portMap();
    // The port at the slot is nearly always the very port asked about, found without reading it.
    const auto inMap = [&map](std::uint32_t slot, const EvalPort& port) {
        if (slot >= map.size()) {
            return false;
        }
        const EvalPort* held = map.port(slot);
        return held == &port || held->identifier == port.identifier;
    };
    const auto pack = [&](PortSpan& span) {
        span.keys = keys.data() + keys.size();
        for (std::uint32_t at = 0; at < span.count; ++at) {
            const EvalPort& port = span.first[at];
            const EvalPort& source = port.readsFrom != nullptr ? *port.readsFrom : port;
            const TypeInfo& type = port.typeInfo;
            std::uint8_t flags = 0;
            flags |= port.readsFromBackwardsEdge ? PortKey::kBackwards : 0;
            flags |= source.readsFromBackwardsEdge ? PortKey::kSourceBackwards : 0;
            flags |=
                type.type == TypeFloat && (type.minimumValue || type.maximumValue) ? PortKey::kClamps : 0;
            flags |= inMap(port.slot, port) && inMap(source.slot, source) ? 0 : PortKey::kOutside;
            const bool defaultNumber = source.values.size() == 1 && source.values[0].type() == TypeFloat &&
                                       (flags & PortKey::kClamps) == 0;
            flags |= defaultNumber ? PortKey::kDefaultNumber : 0;
            keys.push_back(PortKey{
                .slot = port.slot,
                .sourceSlot = source.slot,
                .flags = flags,
                .type = type.type,
                .subtype = type.subtype,
                .defaultLength = static_cast<std::uint32_t>(source.values.size()),
                .defaultNumber = defaultNumber ? static_cast<double>(source.values[0]) : 0.0,
                .tag = port.tag,
                .id = port.identifier,
                .sourceId = source.identifier,
                .source = &source,
            });
        }
    };
    std::vector<std::uint64_t> tags;
    tags.reserve(portCount);
    KindAnswers answers;
    for (PatchSlot& slot : slots) {
        pack(slot.inputs);
        pack(slot.outputs);
        slot.outputTags = tags.data() + tags.size();
        for (std::uint32_t at = 0; at < slot.outputs.count; ++at) {
            tags.push_back(slot.outputs.first[at].tag);
        }
        resolvePrototype(slot, answers);
    }
    portKeys_ = std::move(keys);
    outputTags_ = std::move(tags);
    slots_ = std::move(slots);
    slotIndex_ = std::move(index);
    detached_.clear();
    slotsRoot_ = root;
    registryGeneration_ = registry_->generation();
    // The steps point at the old slots until the schedule is built again.
    slotSteps_.clear();
}

void Evaluator::refreshPrototypes() {
    KindAnswers answers;
    for (PatchSlot& slot : slots_) {
        resolvePrototype(slot, answers);
    }
    registryGeneration_ = registry_->generation();
    // Whether a kind is batched may have changed with it; the steps' skip records follow.
    schedulePlanGeneration_ = UINT64_MAX;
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
    scheduleSources_.clear();
    numberDefaults_.clear();
    appendSteps(nullptr, root, 0);
    stepSkips_.assign(schedule_.size(), StepSkip{});
    slotSteps_.assign(slots_.size(), IdIndex::npos);
    for (std::size_t at = 0; at < schedule_.size(); ++at) {
        const Step& step = schedule_[at];
        if (step.slot != IdIndex::npos && slots_[step.slot].patch == step.patch) {
            slotSteps_[step.slot] = static_cast<std::uint32_t>(at);
        }
        if (step.firstSource != Step::kNoSources && step.sourceCount <= UINT16_MAX) {
            stepSkips_[at].firstSource = step.firstSource;
            stepSkips_[at].sourceCount = static_cast<std::uint16_t>(step.sourceCount);
            refreshSkip(at);
        }
    }
    readyStale_ = true;
    scheduleRoot_ = root;
    scheduleRootAddress_ = &root;
    schedulePlanGeneration_ = planGeneration_;
}

bool Evaluator::scheduleQuiet() const {
    // Each step runs again only when an input of it changes: a ready step, or a patch evaluated before
    // whose kind decides by its inputs' changes alone.
    for (std::size_t at = 0; at < schedule_.size(); ++at) {
        const Step& step = schedule_[at];
        if (at < stepSkips_.size() && stepSkips_[at].ready) {
            continue;
        }
        if (step.slot == IdIndex::npos) {
            return false;
        }
        const PatchSlot& slot = slots_[step.slot];
        if (slot.patch != step.patch || !slot.evaluated) {
            return false;
        }
        // A kind that reads the client's input besides its own inputs gives the same again while neither
        // changes.
        if (slot.caresBeyondDirtiness &&
            (clientStateChanged_ || slot.prototype == nullptr || !slot.prototype->repeatsWithUnchangedInputAndClient())) {
            return false;
        }
    }
    return true;
}

bool Evaluator::stepReady(const Step& step) const {
    if (step.slot == IdIndex::npos || step.firstSource == Step::kNoSources || step.sourceCount > UINT16_MAX) {
        return false;
    }
    const PatchSlot& slot = slots_[step.slot];
    return slot.patch == step.patch && slot.batched && slot.statesNull && slot.evaluated;
}

void Evaluator::refreshSkip(std::size_t at) {
    StepSkip& skip = stepSkips_[at];
    const Step& step = schedule_[at];
    const bool ready = stepReady(step);
    if (ready != skip.ready) {
        readyStale_ = true;
    }
    skip.ready = ready;
    skip.numbers = false;
    skip.binary = PatchPrototype::NumberBinary::None;
    if (!ready) {
        return;
    }
    // evaluateNumbers with nothing left to do but the routine: evaluated, one null state.
    const PatchSlot& slot = slots_[step.slot];
    const PortSpan& inputs = slot.inputs;
    if (slot.numberRoutine.compute == nullptr || inputs.count > StepSkip::kMaxNumberInputs ||
        stateCount(slot) != 1 || !slot.hasStates) {
        return;
    }
    std::uint8_t defaults = 0;
    for (std::uint32_t input = 0; input < inputs.count; ++input) {
        const PortKey& key = inputs.keys[input];
        if ((key.flags & PortKey::kClamps) != 0) {
            return;
        }
        if ((key.flags & PortKey::kDefaultNumber) != 0) {
            defaults |= static_cast<std::uint8_t>(1U << input);
        }
    }
    skip.numbers = true;
    skip.defaultNumbers = defaults;
    skip.outputSlot = slot.numberOutputSlot;
    skip.compute = slot.numberRoutine.compute;
    skip.binary = inputs.count == 2 ? slot.numberRoutine.binary : PatchPrototype::NumberBinary::None;
}

void Evaluator::noteSlotFlags(const PatchSlot& slot) {
    // Detached slots have no step.
    if (slots_.empty() || &slot < slots_.data() || &slot >= slots_.data() + slots_.size()) {
        return;
    }
    const auto index = static_cast<std::size_t>(&slot - slots_.data());
    if (index < slotSteps_.size()) {
        const std::uint32_t step = slotSteps_[index];
        if (step != IdIndex::npos && step < stepSkips_.size()) {
            refreshSkip(step);
        }
    }
}

void Evaluator::settleBatchedStates(PatchSlot& slot, std::size_t count) {
    const bool changed = !slot.evaluated || !slot.hasStates || stateCount(slot) != count;
    slot.evaluated = true;
    if (stateCount(slot) != count) {
        // The slot's states are all null: they are counted, not made.
        slot.states.clear();
        slot.nullStates = static_cast<std::uint32_t>(count);
    }
    slot.hasStates = true;
    if (changed) {
        noteSlotFlags(slot);
    }
}

void Evaluator::rebuildReadyRuns() {
    const std::size_t count = stepSkips_.size();
    readyUntil_.resize(count);
    auto until = static_cast<std::uint32_t>(count);
    for (std::size_t at = count; at-- != 0;) {
        if (!stepSkips_[at].ready) {
            until = static_cast<std::uint32_t>(at);
        }
        readyUntil_[at] = until;
    }
    readyStale_ = false;
}

void Evaluator::appendSteps(const EvalPatch* parent, EvalPatch& patch, std::size_t depth) {
    // Slots are numbered in the order the plan evaluates, the order of the steps of the plan's own tree:
    // a patch without children nearly always has the slot numbered like the step it is about to get. A
    // slot that holds the patch is the one its id finds, so a lookup is needed only when the guess fails.
    const std::size_t next = schedule_.size();
    const std::uint32_t slot = next < slots_.size() && slots_[next].patch == &patch
                                   ? static_cast<std::uint32_t>(next)
                                   : slotIndex_.find(patch.identifier);
    // Records are nested at most kPatchMaxDepth deep; deeper trees are refused where they are read. A
    // patch without children has no child to append, whatever the plan holds for its id.
    const auto solution = depth <= kPatchMaxDepth && !patch.subpatches.empty()
                              ? plan_.solutions.find(patch.identifier)
                              : plan_.solutions.end();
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
    Step step{parent, &patch, slot};
    if (slot != IdIndex::npos && slots_[slot].patch == &patch) {
        const PortSpan& inputs = slots_[slot].inputs;
        const auto throughBackwardsEdge = [](const PortKey& key) {
            return (key.flags & (PortKey::kBackwards | PortKey::kSourceBackwards)) != 0;
        };
        if (inputs.keys != nullptr &&
            std::none_of(inputs.keys, inputs.keys + inputs.count, throughBackwardsEdge)) {
            step.firstSource = static_cast<std::uint32_t>(scheduleSources_.size());
            step.sourceCount = inputs.count;
            for (std::uint32_t at = 0; at < inputs.count; ++at) {
                scheduleSources_.push_back(inputs.keys[at].sourceSlot);
                numberDefaults_.push_back(inputs.keys[at].defaultNumber);
            }
        }
    }
    schedule_.push_back(step);
}

// ---- Evaluation

inline bool Evaluator::evaluateStepNumbers(ExecutionState::NumberWriter& writer, const StepSkip& skip,
                                           const std::uint32_t* const sources, const double* const defaults) {
    if (skip.binary != PatchPrototype::NumberBinary::None) {
        double a = 0.0;
        double b = 0.0;
        if (!stepNumber(writer, skip, sources, defaults, 0, a) ||
            !stepNumber(writer, skip, sources, defaults, 1, b)) {
            return false;
        }
        writer.setNumberAt(skip.outputSlot, PatchPrototype::binaryNumbers(skip.binary, a, b));
        return true;
    }
    return evaluateStepRoutine(writer, skip, sources, defaults);
}

// Kept out of line: in the walk its locals would take the registers of the binary form.
[[gnu::noinline]] bool Evaluator::evaluateStepRoutine(ExecutionState::NumberWriter& writer,
                                                      const StepSkip& skip,
                                                      const std::uint32_t* const sources,
                                                      const double* const defaults) {
    double values[StepSkip::kMaxNumberInputs];
    const double* numbers[StepSkip::kMaxNumberInputs];
    for (std::uint32_t at = 0; at < skip.sourceCount; ++at) {
        if (!stepNumber(writer, skip, sources, defaults, at, values[at])) {
            return false;
        }
        numbers[at] = &values[at];
    }
    writer.setNumberAt(skip.outputSlot, skip.compute(numbers, skip.sourceCount));
    return true;
}

std::size_t Evaluator::settleReadySteps(std::size_t at, const std::size_t end) {
    ExecutionState::NumberWriter writer(executionState_);
    const StepSkip* const skips = stepSkips_.data();
    const std::uint32_t* const sources = scheduleSources_.data();
    const double* const defaults = numberDefaults_.data();
    // The walk changes no ready flag, so the run of ready steps from `at` is known before it starts.
    const std::size_t runEnd = std::min<std::size_t>(end, readyUntil_[at]);
    while (at < runEnd) {
        if (!writer.anySlotDirty()) {
            // No source of any step of the run is dirty, and a step that does not run makes nothing
            // dirty: the whole run stays as it is.
            return readyUntil_[at];
        }
        // A batched slot with null states, evaluated before, with plain sources changed exactly when one
        // of its sources is dirty; a clean patch is passed over without reading its step or its slot.
        const StepSkip& skip = skips[at];
        const std::uint32_t* const first = sources + skip.firstSource;
        bool dirty = false;
        if (skip.sourceCount == 2) {
            // The common case of two inputs, unrolled.
            // Both read, without a branch between them.
            dirty = (int{writer.dirtyAt(first[0])} | int{writer.dirtyAt(first[1])}) != 0;
        } else {
            for (std::uint32_t input = 0; input < skip.sourceCount && !dirty; ++input) {
                dirty = writer.dirtyAt(first[input]);
            }
        }
        if (dirty &&
            (!skip.numbers || !evaluateStepNumbers(writer, skip, first, defaults + skip.firstSource))) {
            break;
        }
        ++at;
    }
    return at;
}

void Evaluator::evaluatePatch(const EvalPatch& parent, EvalPatch& patch) {
    if (registryGeneration_ != registry_->generation()) {
        refreshPrototypes();
    }
    if (!scheduleMatches(patch)) {
        buildSchedule(patch);
    }
    // On a steady graph without overrides the keys of a batched kind decide, read and write alone. A batched
    // patch never evaluated runs whatever its inputs did, so without overrides its keys serve on the first
    // frame of a plan too.
    const bool noOverrides = !executionState_.hasOverrideValues();
    const bool steady = executionState_.graphSameAsLastFrame() && noOverrides;
    walkSteady_ = steady && &patch == scheduleRootAddress_;
    // Evaluations change the skip records' flags but never the lists themselves.
    const std::size_t stepCount = schedule_.size();
    const StepSkip* const skips = stepSkips_.data();
    const std::uint32_t* const sources = scheduleSources_.data();
    const bool logging = (logLevel_ & 1) != 0;
    // ExecutionState::dirtyAt, read through locals: the epoch and the array stay put during the walk.
    const std::uint64_t epoch = executionState_.epoch();
    const std::uint64_t* const dirtyEpochs = executionState_.dirtyEpochs();
    if (steady && readyStale_) {
        rebuildReadyRuns();
    }
    for (std::size_t at = 0; at < stepCount; ++at) {
        if (steady && skips[at].ready) {
            if (!readyStale_ && !logging) {
                const std::size_t next = settleReadySteps(at, stepCount);
                if (next != at) {
                    at = next - 1;
                    continue;
                }
            }
            // What settleReadySteps decides, one step at a time.
            const StepSkip& skip = skips[at];
            bool dirty = false;
            const std::uint32_t* source = sources + skip.firstSource;
            for (const std::uint32_t* end = source + skip.sourceCount; !dirty && source != end; ++source) {
                dirty = dirtyEpochs[*source] == epoch;
            }
            bool numbersDone = false;
            if (dirty && skip.numbers) {
                ExecutionState::NumberWriter writer(executionState_);
                numbersDone = evaluateStepNumbers(writer, skip, sources + skip.firstSource,
                                                  numberDefaults_.data() + skip.firstSource);
            }
            if (numbersDone) {
                if (logging) {
                    logPatchEvaluation(*schedule_[at].patch);
                }
                continue;
            }
            const Step& step = schedule_[at];
            if (dirty) {
                PatchSlot& slot = slots_[step.slot];
                if (!evaluateNumbers(slot) && !evaluateBatched(slot)) {
                    evaluateSlot(step.parent != nullptr ? *step.parent : parent, *step.patch, slot);
                    continue;
                }
            }
            if ((logLevel_ & 1) != 0) {
                logPatchEvaluation(*step.patch);
            }
            continue;
        }
        const Step& step = schedule_[at];
        if (step.slot == IdIndex::npos || slots_[step.slot].patch != step.patch) {
            evaluate(step.parent != nullptr ? *step.parent : parent, *step.patch);
            continue;
        }
        PatchSlot& slot = slots_[step.slot];
        if ((steady || (noOverrides && !slot.evaluated)) && slot.batched && slot.statesNull) {
            // ExecutionState::isPortDirty on a steady graph; the first changed input decides.
            bool dirty = !slot.evaluated;
            if (step.firstSource != Step::kNoSources) {
                const std::uint32_t* source = scheduleSources_.data() + step.firstSource;
                for (const std::uint32_t* end = source + step.sourceCount; !dirty && source != end;
                     ++source) {
                    dirty = executionState_.dirtyAt(*source);
                }
            } else {
                const PortKey* key = slot.inputs.keys;
                for (const PortKey* end = key + slot.inputs.count; !dirty && key != end; ++key) {
                    if ((key->flags & (PortKey::kBackwards | PortKey::kSourceBackwards)) == 0) {
                        dirty = executionState_.dirtyAt(key->sourceSlot);
                    } else {
                        dirty = (key->flags & PortKey::kBackwards) != 0 ||
                                executionState_.isPortDirty(slot.inputs.first[key - slot.inputs.keys]);
                    }
                }
            }
            if (!dirty || evaluateNumbers(slot) || evaluateBatched(slot)) {
                if ((logLevel_ & 1) != 0) {
                    logPatchEvaluation(*step.patch);
                }
                continue;
            }
        }
        evaluateSlot(step.parent != nullptr ? *step.parent : parent, *step.patch, slot);
    }
}

bool Evaluator::evaluateNumbers(PatchSlot& slot) {
    if (slot.numberRoutine.compute == nullptr) {
        return false;
    }
    const PortSpan& inputs = slot.inputs;
    if (batchNumbers_.size() < inputs.count) {
        batchNumbers_.resize(inputs.count);
    }
    for (std::uint32_t at = 0; at < inputs.count; ++at) {
        const PortKey& key = inputs.keys[at];
        const PortBuffer* stored = executionState_.currentAt(key.sourceSlot);
        if (stored == nullptr && (key.flags & PortKey::kDefaultNumber) != 0) {
            batchNumbers_[at] = &key.defaultNumber;
            continue;
        }
        if (stored == nullptr || stored->held != Held::Scalar || stored->kind != ScalarKind::Float ||
            (key.flags & PortKey::kClamps) != 0) {
            return false;
        }
        batchNumbers_[at] = &stored->number;
    }
    // Every input holds one number: one slice.
    executionState_.setNumberAt(slot.numberOutputSlot,
                                slot.numberRoutine.compute(batchNumbers_.data(), inputs.count));
    settleBatchedStates(slot, 1);
    return true;
}

bool Evaluator::evaluateBatched(PatchSlot& slot) {
    // The default loopCount (the longest input loop, 1 to LoopMaxCount), and where single numbers lie.
    const PortSpan& inputs = slot.inputs;
    if (batchNumbers_.size() < inputs.count) {
        batchNumbers_.resize(inputs.count);
    }
    std::size_t count = 1;
    for (std::uint32_t at = 0; at < inputs.count; ++at) {
        const PortKey& key = inputs.keys[at];
        const PortBuffer* stored = executionState_.currentAt(key.sourceSlot);
        count = std::max<std::size_t>(count, stored != nullptr ? stored->length : key.defaultLength);
        const bool number = stored != nullptr && stored->held == Held::Scalar &&
                            stored->kind == ScalarKind::Float && (key.flags & PortKey::kClamps) == 0;
        const bool ownNumber = stored == nullptr && (key.flags & PortKey::kDefaultNumber) != 0;
        batchNumbers_[at] = number ? &stored->number : ownNumber ? &key.defaultNumber : nullptr;
    }
    count = std::min(count, LoopMaxCount);
    Type type = TypeFloat;
    std::uint8_t subtype = SubtypeNone;
    if (inputs.count != 0) {
        type = inputs.keys[inputs.count - 1].type;
        subtype = inputs.keys[inputs.count - 1].subtype;
    }
    batchSlot_ = &slot;
    batchCount_ = count;
    SliceBatch batch(*this, count, inputs.count, type, subtype, batchNumbers_.data(), slot.outputTags,
                     slot.outputs.count);
    const bool done = slot.prototype->evaluateBatch(batch);
    batchSlot_ = nullptr;
    if (!done) {
        return false;
    }
    for (std::uint32_t used = batch.used_; used != 0; used &= used - 1) {
        const auto at = static_cast<std::size_t>(std::countr_zero(used));
        const std::uint32_t target = slot.outputs.keys[at].slot;
        BatchColumn& column = at < batchOutputs_.size() ? batchOutputs_[at] : batchColumn(batchOutputs_, at);
        switch (batch.kinds_[at]) {
        case SliceBatch::Kind::Number:
            if (count == 1) {
                executionState_.setNumberAt(target, batch.single_.numbers[at]);
            } else {
                executionState_.setFloatsAt(target, column.doubles.data(), count);
            }
            break;
        case SliceBatch::Kind::Integer: {
            // The words of an integer are its two's complement bits.
            const long long* integers = count == 1 ? &batch.single_.integers[at] : column.integers.data();
            column.words.assign(integers, integers + count);
            executionState_.setWordsAt(target, ScalarKind::Int, column.words.data(), count);
            break;
        }
        case SliceBatch::Kind::Truth: {
            const bool* truths = count == 1 ? &batch.single_.truths[at] : column.booleans.get();
            column.words.assign(truths, truths + count);
            executionState_.setWordsAt(target, ScalarKind::Bool, column.words.data(), count);
            break;
        }
        }
    }
    settleBatchedStates(slot, count);
    return true;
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
    makeNullStates(slot);
    States& states = slot.states;
    // States that hold only nulls are neither read nor written: a stateless kind never touches them.
    const bool statesNull = slot.statesNull;

    // Whole-patch check, made once when the decision reads nothing but port dirtiness.
    bool decided = false;
    const bool caresBeyondDirtiness =
        prototype == slot.prototype ? slot.caresBeyondDirtiness
                                    : prototype->needsEvaluateCaresAboutAnythingOtherThanPortDirtiness();
    if (!caresBeyondDirtiness) {
        std::unique_ptr<IPersistent> initial;
        const IPersistent* previous = nullptr;
        if (!states.empty()) {
            previous = statesNull ? nullptr : states[0].get();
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

    std::uint64_t count = prototype->loopAware() ? 1 : prototype->loopCount(this, patch, renderHierarchy_);
    // Slice reads need an index below LoopMaxCount, so no kind may ask for more slices.
    count = std::min<std::uint64_t>(count, LoopMaxCount);

    // The states are replaced slot by slot in place: slice i only ever reads and writes slot i.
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
        sliceOutputs_[at].weight = 0;
    }
    for (std::size_t at = outputCount; at < sliceOutputsUsed_; ++at) {
        sliceOutputs_[at].used = false;
        sliceOutputs_[at].weight = 0;
    }
    sliceOutputsUsed_ = outputCount;
    loopCount_ = count;

    // A patch never evaluated before runs every slice of this frame, not only the first: its other slices
    // would otherwise show the outputs' defaults until the kind's own check asked for them.
    const bool firstEvaluation = !slot.evaluated;
    bool allNull = true;
    for (loopIndex_ = 0; loopIndex_ < count; ++loopIndex_) {
        const std::size_t slice = loopIndex_;
        std::unique_ptr<IPersistent> previous;
        if (slice >= oldCount) {
            previous = prototype->initialState();
        } else if (!statesNull) {
            previous = std::move(states[slice]);
        }
        std::unique_ptr<IPersistent> next = previous != nullptr ? previous->next() : nullptr;
        PatchPrototype::State state(this, config_, parent, patch, renderHierarchy_, resources, idGenerator_,
                                    previous.get(), next.get());
        std::unique_ptr<IPersistent>* kept = nullptr;
        if (decided || firstEvaluation || prototype->needsEvaluate(state)) {
            prototype->evaluate(state);
            slot.evaluated = true;
            kept = &next;
        } else {
            if (count > 1) {
                // Keep the output loops complete: a skipped slice shows last frame's value.
                for (std::size_t at = 0; at < outputCount; ++at) {
                    const EvalPort& port = currentOutputs_.first[at];
                    sliceOutputFor(port).values[slice] = executionState_.getPrevious(port, slice);
                }
            }
            kept = &previous;
        }
        if (*kept != nullptr || !statesNull || slice >= oldCount) {
            allNull = allNull && *kept == nullptr;
            states[slice] = std::move(*kept);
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
    // Slices not written above kept the nulls they held.
    const bool flagsChanged = slot.statesNull != allNull || firstEvaluation != !slot.evaluated ||
                              !slot.hasStates || count != oldCount;
    slot.statesNull = allNull;
    slot.hasStates = true;
    if (flagsChanged) {
        noteSlotFlags(slot);
    }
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
}

Evaluator::PortSpan Evaluator::PortSpan::of(const MutableArray<EvalPort>& ports) {
    const std::size_t count = ports.size();
    return PortSpan{count != 0 ? &ports[0] : nullptr, nullptr, static_cast<std::uint32_t>(count)};
}

bool Evaluator::currentInputDirty(std::size_t at) const {
    if (currentInputs_.keys == nullptr) {
        return executionState_.isPortDirty(currentInputs_.first[at]);
    }
    // ExecutionState::isPortDirty, with the facts of the port and its source taken from the key.
    const PortKey& key = currentInputs_.keys[at];
    if ((key.flags & PortKey::kBackwards) != 0) {
        return true;
    }
    if (executionState_.graphSameAsLastFrame() && (key.flags & PortKey::kSourceBackwards) == 0) {
        return executionState_.storedDirtyAt(key.sourceSlot, key.sourceId);
    }
    return executionState_.isPortDirty(currentInputs_.first[at]);
}

std::size_t Evaluator::currentInputLength(std::size_t at) const {
    if (currentInputs_.keys == nullptr || executionState_.hasOverrideValues() ||
        (currentInputs_.keys[at].flags & PortKey::kOutside) != 0) {
        return executionState_.getLoop(currentInputs_.first[at]).size();
    }
    const PortKey& key = currentInputs_.keys[at];
    const PortBuffer* stored = executionState_.currentAt(key.sourceSlot);
    return stored != nullptr ? stored->length : key.source->values.size();
}

Value Evaluator::currentInputValue(std::size_t at) const {
    const EvalPort& port = currentInputs_.first[at];
    if (currentInputs_.keys == nullptr || executionState_.hasOverrideValues() ||
        (currentInputs_.keys[at].flags & PortKey::kOutside) != 0) {
        return indexLoopCasting(executionState_.getLoop(port), port.typeInfo, loopIndex_);
    }
    // ExecutionState::get without overrides, from the key, with no view of the loop built.
    const PortKey& key = currentInputs_.keys[at];
    const PortBuffer* stored = executionState_.currentAt(key.sourceSlot);
    if (stored == nullptr) {
        return indexLoopCasting(key.source->values.begin(), key.source->values.size(), port.typeInfo,
                                loopIndex_);
    }
    const std::size_t size = stored->length;
    if (size == 0) {
        return castValueToType(nullValue(), port.typeInfo);
    }
    Value value =
        executionState_.valueAt(key.sourceSlot, *stored, loopIndex_ < size ? loopIndex_ : loopIndex_ % size);
    if ((key.flags & PortKey::kClamps) == 0) {
        return value;
    }
    return castValueToType(std::move(value), port.typeInfo);
}

bool Evaluator::typedPort(const EvalPatch& patch, Type& type, std::uint8_t& subtype) const {
    if (&patch == currentPatch_ && currentInputs_.keys != nullptr) {
        if (currentInputs_.count == 0) {
            return false;
        }
        type = currentInputs_.keys[currentInputs_.count - 1].type;
        subtype = currentInputs_.keys[currentInputs_.count - 1].subtype;
        return true;
    }
    const std::size_t count = patch.inputs.size();
    if (count == 0) {
        return false;
    }
    type = patch.inputs[count - 1].typeInfo.type;
    subtype = patch.inputs[count - 1].typeInfo.subtype;
    return true;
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
        output->weight = 0;
    }
    return prepared(*output);
}

// ---- Batches

Evaluator::BatchColumn& Evaluator::batchColumn(std::vector<BatchColumn>& columns, std::size_t at) {
    if (columns.size() <= at) {
        columns.resize(at + 1);
    }
    return columns[at];
}

namespace {

// One element of a column of V, by Value's lenient conversion.
template <class V> V convertValue(const Value& value) {
    return static_cast<V>(value);
}

template <class V> V* columnData(std::vector<V>& data, std::size_t count) {
    if (data.size() < count) {
        data.resize(count);
    }
    return data.data();
}

} // namespace

template <class V> SliceColumn<V> Evaluator::batchInput(std::size_t index) {
    const std::size_t count = batchCount_;
    const PortKey& key = batchSlot_->inputs.keys[index];
    const EvalPort& port = batchSlot_->inputs.first[index];
    const PortBuffer* stored = executionState_.currentAt(key.sourceSlot);
    BatchColumn& column = batchColumn(batchInputs_, index);
    const bool clamps = (key.flags & PortKey::kClamps) != 0;

    // The elements as stored, with no conversion: numbers read as numbers, integers as integers (their
    // two's complement words alias as long long).
    if (!clamps && stored != nullptr) {
        if constexpr (std::is_same_v<V, double>) {
            if (stored->kind == ScalarKind::Float) {
                if (stored->held == Held::Scalar) {
                    return {&stored->number, true};
                }
                if (stored->held == Held::Packed && stored->length >= count) {
                    return {executionState_.packedFloatsAt(key.sourceSlot, *stored), count == 1};
                }
            }
        } else if constexpr (std::is_same_v<V, long long>) {
            if (stored->kind == ScalarKind::Int) {
                if (stored->held == Held::Scalar) {
                    return {reinterpret_cast<const long long*>(&stored->word), true};
                }
                if (stored->held == Held::Packed && stored->length >= count) {
                    return {reinterpret_cast<const long long*>(
                                executionState_.packedWordsAt(key.sourceSlot, *stored)),
                            count == 1};
                }
            }
        }
    }

    V* data = nullptr;
    if constexpr (std::is_same_v<V, bool>) {
        if (column.booleanCapacity < count) {
            column.booleans = std::make_unique<bool[]>(count);
            column.booleanCapacity = count;
        }
        data = column.booleans.get();
    } else if constexpr (std::is_same_v<V, double>) {
        data = columnData(column.doubles, count);
    } else {
        data = columnData(column.integers, count);
    }

    const std::size_t size = stored != nullptr ? stored->length : key.source->values.size();
    if (size == 0) {
        data[0] = convertValue<V>(castValueToType(nullValue(), port.typeInfo));
        return {data, true};
    }
    const std::size_t taken = std::min(size, count);
    if (stored != nullptr && !clamps && (stored->held == Held::Scalar || stored->held == Held::Packed) &&
        (stored->kind == ScalarKind::Float || stored->kind == ScalarKind::Int)) {
        // Numbers and integers convert without a Value.
        const bool isFloat = stored->kind == ScalarKind::Float;
        if (stored->held == Held::Scalar) {
            data[0] = isFloat ? convertValue<V>(Value(stored->number))
                              : convertValue<V>(Value(static_cast<long long>(stored->word)));
            return {data, true};
        }
        if (isFloat) {
            const double* numbers = executionState_.packedFloatsAt(key.sourceSlot, *stored);
            for (std::size_t at = 0; at < taken; ++at) {
                data[at] = convertValue<V>(Value(numbers[at]));
            }
        } else {
            const std::uint64_t* words = executionState_.packedWordsAt(key.sourceSlot, *stored);
            for (std::size_t at = 0; at < taken; ++at) {
                if constexpr (std::is_same_v<V, double>) {
                    data[at] = static_cast<double>(static_cast<long long>(words[at]));
                } else {
                    data[at] = convertValue<V>(Value(static_cast<long long>(words[at])));
                }
            }
        }
    } else {
        for (std::size_t at = 0; at < taken; ++at) {
            const Value value = stored != nullptr ? executionState_.valueAt(key.sourceSlot, *stored, at)
                                                  : key.source->values[at];
            data[at] = convertValue<V>(clamps ? castValueToType(value, port.typeInfo) : value);
        }
    }
    if (size == 1) {
        return {data, true};
    }
    // Shorter loops wrap around.
    for (std::size_t at = taken; at < count; ++at) {
        data[at] = data[at % size];
    }
    return {data, false};
}

void* Evaluator::batchOutputColumn(std::size_t at, ScalarKind kind) {
    BatchColumn& column = batchColumn(batchOutputs_, at);
    const std::size_t count = batchCount_;
    switch (kind) {
    case ScalarKind::Float:
        return columnData(column.doubles, count);
    case ScalarKind::Int:
        return columnData(column.integers, count);
    default:
        if (column.booleanCapacity < count) {
            column.booleans = std::make_unique<bool[]>(count);
            column.booleanCapacity = count;
        }
        return column.booleans.get();
    }
}

void* SliceBatch::column_(std::size_t at, Kind kind) {
    const ScalarKind scalar = kind == Kind::Number    ? ScalarKind::Float
                              : kind == Kind::Integer ? ScalarKind::Int
                                                      : ScalarKind::Bool;
    return evaluator_.batchOutputColumn(at, scalar);
}

SliceColumn<double> SliceBatch::doublesConverted(std::size_t index) {
    return evaluator_.batchInput<double>(index);
}

SliceColumn<long long> SliceBatch::integers(std::size_t index) {
    return evaluator_.batchInput<long long>(index);
}

SliceColumn<bool> SliceBatch::booleans(std::size_t index) {
    return evaluator_.batchInput<bool>(index);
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
    line << ")";
    logLine(line.str());
}

// ---- Port access

std::size_t Evaluator::loopCountForPatch(const EvalPatch& patch) const {
    std::size_t count = 1;
    if (&patch == currentPatch_) {
        for (std::size_t at = 0; at < currentInputs_.count; ++at) {
            count = std::max(count, currentInputLength(at));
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
    SliceOutput& output = sliceOutputFor(port);
    Value& stored = output.values[loopIndex_];
    stored = std::move(value);
    if (stored.holdsSizedPayload()) [[unlikely]] {
        holdToBudget(port, loopIndex_, stored, output.weight,
                     loopIndex_ != 0 ? &output.values[loopIndex_ - 1] : nullptr);
    }
}

void Evaluator::holdToBudget(const EvalPort& port, std::size_t slice, Value& value,
                             std::uint64_t& outputWeight, const Value* before) {
    BudgetExcess excess = budgetExcess(value);
    if (excess == BudgetExcess::TextLength) {
        value = Value(std::string(cutTextToLength(*value.asText(), kValueMaxTextLength)));
        logBudget(excess, "the text was cut to that length");
        excess = BudgetExcess::None;
    }
    if (excess == BudgetExcess::None) {
        // A tree or text handed on to every slice is held once, however many slices show it.
        if (before != nullptr && sharePayload(*before, value)) {
            return;
        }
        outputWeight += budgetWeight(value);
        if (outputWeight <= kValueMaxTreeNodes) {
            return;
        }
        excess = BudgetExcess::OutputNodes;
    }
    // The previous value was held to the budget when it was written (or is the port's own default).
    value = executionState_.getPrevious(port, slice);
    if (budgetExcess(value) != BudgetExcess::None) {
        value = Value(Unstructured());
    }
    logBudget(excess, "the output keeps its previous value");
}

void Evaluator::keepPreviousOverBudget(const EvalPatch& patch, std::uint64_t tag, BudgetExcess excess) {
    if (const EvalPort* port = outputForTag(patch, tag)) {
        writeSlice(*port, executionState_.getPrevious(*port, loopIndex_));
    }
    logBudget(excess, "the output keeps its previous value");
}

void Evaluator::logBudget(BudgetExcess excess, const char* result) {
    const std::uint64_t patchId = currentPatch_ != nullptr ? currentPatch_->identifier : 0;
    if (!budgetLogged_.insert(patchId).second) {
        return;
    }
    const std::string name = currentPatch_ != nullptr ? currentPatch_->name : std::string();
    logLine("Patch " + std::to_string(patchId) + (name.empty() ? "" : " (" + name + ")") +
            " went past the value budget (" + describeBudgetExcess(excess) + "); " + result);
}

void Evaluator::writeLoop(const EvalPort& port, Loop loop) {
    const std::size_t left = kFrameMaxLoopElements - frameLoopElements_;
    if (loop.size() > left) [[unlikely]] {
        loop.resize(left);
        logBudget(BudgetExcess::LoopElements, "the loop was cut to what was left");
    }
    frameLoopElements_ += loop.size();
    executionState_.setLoop(port, std::move(loop));
}

const Loop& Evaluator::loopForInPort(const EvalPort& port) const {
    return executionState_.getLoop(port);
}

Value Evaluator::currentSliceRead(const EvalPort& port) const {
    if (!(loopIndex_ < LoopMaxCount)) [[unlikely]] {
        assertionFailure("currentSliceRead", "loopIndex_ < LoopMaxCount");
    }
    const std::size_t at = currentPatch_ != nullptr ? currentInputs_.indexOf(port) : SIZE_MAX;
    if (at != SIZE_MAX) {
        return currentInputValue(at);
    }
    // Read in place: the loop is never copied for a read.
    return indexLoopCasting(executionState_.getLoop(port), port.typeInfo, loopIndex_);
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
    ClientState combined;
    for (const auto& [clientId, state] : clientStates_) {
        combined.addOtherClientState(state);
    }
    clientStateChanged_ = !(combined == combinedClientState_);
    combinedClientState_ = std::move(combined);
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
        if (!slots_[at].hasStates) {
            return nullptr;
        }
        // The caller may change the list: the step leaves the skip record's number path (the general one
        // gives the same values) until the slot's flags or state count change again.
        if (at < slotSteps_.size() && slotSteps_[at] < stepSkips_.size()) {
            stepSkips_[slotSteps_[at]].numbers = false;
        }
        makeNullStates(slots_[at]);
        return &slots_[at].states;
    }
    const auto found = detached_.find(patchId);
    if (found == detached_.end() || !found->second.hasStates) {
        return nullptr;
    }
    makeNullStates(found->second);
    return &found->second.states;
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
    slot.nullStates = 0;
    slot.statesNull = std::all_of(slot.states.begin(), slot.states.end(),
                                  [](const std::unique_ptr<IPersistent>& state) { return state == nullptr; });
    slot.hasStates = true;
    noteSlotFlags(slot);
}

} // namespace kelvo::engine
