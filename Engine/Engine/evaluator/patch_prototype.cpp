#include "Engine/evaluator/patch_prototype.h"

#include "Engine/editor_data.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/evaluator/patch_state.h"

#include <utility>

namespace kelvo::engine {

IPersistent::~IPersistent() = default;

PatchPrototype::~PatchPrototype() = default;

bool PatchPrototype::needsEvaluate(const State& state) {
    return state.anyInputDirty() || state.portCountDirty();
}

bool PatchPrototype::needsEvaluateCaresAboutAnythingOtherThanPortDirtiness() const {
    return false;
}

bool PatchPrototype::loopAware() {
    return false;
}

std::uint64_t PatchPrototype::loopCount(const Evaluator* evaluator, const EvalPatch& patch,
                                        const RenderLayerHierarchy&) {
    return evaluator->loopCountForPatch(patch);
}

bool PatchPrototype::evaluatesInBatches() const {
    return false;
}

bool PatchPrototype::evaluateBatch(SliceBatch&) {
    return false;
}

PatchPrototype::NumberRoutine PatchPrototype::numberRoutine(Type, std::uint8_t) const {
    return {};
}

std::vector<Patch> PatchPrototype::prototypePatches() {
    std::vector<Patch> patches;
    patches.push_back(prototypePatch());
    return patches;
}

Patch PatchPrototype::prototypePatch() {
    return Patch{};
}

std::unique_ptr<IPersistent> PatchPrototype::initialState() {
    return nullptr;
}

namespace {

Patch operatorPrototype(std::size_t inputCount, const std::string& name, std::uint64_t outputTag,
                        const Value& outputDefault, Type inputType, std::uint8_t inputSubtype,
                        Type outputType, const std::vector<std::string>& aliases,
                        const std::vector<std::string>& hotkeys, const std::vector<std::string>& tags) {
    Patch patch;
    patch.name = name;

    Port input;
    input.typeInfo.type = inputType;
    input.typeInfo.subtype = inputSubtype;
    // The subtype is not consulted: a colour input defaults like a plain vec4.
    input.defaultValue = Value::defaultValue(inputType);
    patch.inputs = Array<Port>(std::vector<Port>(inputCount, input));

    Port output;
    output.tag = outputTag;
    output.typeInfo.type = outputType;
    output.defaultValue = outputDefault;
    patch.outputs = Array<Port>({output});

    PatchEditorData editorData;
    editorData.libraryInfo = {aliases, hotkeys, tags};
    if (inputCount == 2) {
        editorData.inputCount = {2, 32};
    }
    patch.editorData = static_cast<Unstructured::Map>(editorData);
    return patch;
}

} // namespace

Patch PatchPrototype::binary_prototype(const std::string& name, std::uint64_t outputTag,
                                       const Value& outputDefault, Type inputType, std::uint8_t inputSubtype,
                                       Type outputType, const std::vector<std::string>& aliases,
                                       const std::vector<std::string>& hotkeys,
                                       const std::vector<std::string>& tags) {
    return operatorPrototype(2, name, outputTag, outputDefault, inputType, inputSubtype, outputType, aliases,
                             hotkeys, tags);
}

Patch PatchPrototype::unary_prototype(const std::string& name, std::uint64_t outputTag,
                                      const Value& outputDefault, Type inputType, std::uint8_t inputSubtype,
                                      Type outputType, const std::vector<std::string>& aliases,
                                      const std::vector<std::string>& hotkeys,
                                      const std::vector<std::string>& tags) {
    return operatorPrototype(1, name, outputTag, outputDefault, inputType, inputSubtype, outputType, aliases,
                             hotkeys, tags);
}

// ---- PatchPrototypeNull

constinit PatchPrototypeNull prototypeNull;

bool PatchPrototypeNull::needsEvaluate(const State&) {
    return false;
}

void PatchPrototypeNull::evaluate(State&) {}

Patch PatchPrototypeNull::prototypePatch() {
    return Patch{};
}

// ---- Asynchronous operations

void AsyncPromise::resolvePromiseWithState(const AsyncPromiseState& state, const boost::any& value) {
    state_ = state;
    value_ = value;
}

void AsyncResolver::resolve(AsyncPromiseState state, boost::any value) const {
    if (inbox_ && promise_) {
        inbox_->post(promise_, state, std::move(value));
    }
}

std::unique_ptr<IPersistent> AsyncState::next() const {
    return std::make_unique<AsyncState>();
}

std::unique_ptr<IPersistent> AsyncPatchPrototype::initialState() {
    return std::make_unique<AsyncState>();
}

std::shared_ptr<AsyncPromise> AsyncPatchPrototype::beginAsyncOperation(State& state) {
    return state.beginAsyncOperation();
}

void AsyncPatchPrototype::finishAsyncOperation(State& state, std::shared_ptr<AsyncPromise> promise) {
    state.finishAsyncOperation(std::move(promise));
}

std::shared_ptr<AsyncPromise> AsyncPatchPrototype::getPromise(const State& state) {
    const auto* previous = dynamic_cast<const AsyncState*>(state.previousState);
    return previous ? previous->promise : nullptr;
}

bool AsyncPatchPrototype::promiseResolved(const State& state) {
    const auto* previous = dynamic_cast<const AsyncState*>(state.previousState);
    return previous && previous->promise && previous->promise->state() != 0;
}

void AsyncPatchPrototype::updateStateWithPromise(State& state, std::shared_ptr<AsyncPromise> promise) {
    if (auto* next = dynamic_cast<AsyncState*>(state.nextState)) {
        next->promise = std::move(promise);
    }
}

AsyncResolver AsyncPatchPrototype::resolverFor(const State& state, std::shared_ptr<AsyncPromise> promise) {
    return state.resolverFor(std::move(promise));
}

} // namespace kelvo::engine
