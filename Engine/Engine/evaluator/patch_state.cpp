#include "Engine/evaluator/patch_state.h"

#include "Engine/evaluator/evaluator.h"
#include "Engine/id_generator.h"
#include "Engine/resource/resource.h"
#include "Engine/resource/resource_manager.h"

#include "Base/graph_lookups.h"
#include "Base/value_budget.h"

#include <utility>

namespace kelvo::engine {

// ---- Port values of the current slice

Value PatchPrototype::State::read(std::uint64_t tag) const {
    return evaluator->readTag(patch, tag);
}

Value PatchPrototype::State::read(const EvalPort& port) const {
    return evaluator->currentSliceRead(port);
}

const std::vector<Value>& PatchPrototype::State::readLoop(std::uint64_t tag) const {
    const EvalPort* port = evaluator->inputForTag(patch, tag);
    return port != nullptr ? evaluator->loopForInPort(*port) : nullLoop();
}

void PatchPrototype::State::write(std::uint64_t tag, const Value& value) {
    evaluator->writeTag(patch, tag, value);
}

void PatchPrototype::State::writeById(std::uint64_t portId, Value value) {
    if (const EvalPort* port = findOutputPort(patch, portId)) {
        evaluator->currentSliceWrite(*port, std::move(value));
    }
}

void PatchPrototype::State::writeLoop(std::uint64_t tag, std::vector<Value> loop) {
    if (const EvalPort* port = evaluator->outputForTag(patch, tag)) {
        evaluator->writeLoop(*port, std::move(loop));
    }
}

void PatchPrototype::State::keepPreviousOverBudget(std::uint64_t tag, BudgetExcess excess) {
    evaluator->keepPreviousOverBudget(patch, tag, excess);
}

void PatchPrototype::State::logCutToBudget(BudgetExcess excess) {
    evaluator->logBudget(excess, "what the patch wrote was cut short");
}

// ---- Changes and edges

bool PatchPrototype::State::isDirty(std::uint64_t tag) const {
    const EvalPort* port = evaluator->inputForTag(patch, tag);
    return port != nullptr && evaluator->isPortDirty(*port);
}

bool PatchPrototype::State::isDirty(const EvalPort& port) const {
    return evaluator->isPortDirty(port);
}

bool PatchPrototype::State::readRising(std::uint64_t tag) const {
    const EvalPort* port = evaluator->inputForTag(patch, tag);
    return port != nullptr && readRising(*port);
}

bool PatchPrototype::State::readRising(const EvalPort& port) const {
    return static_cast<bool>(evaluator->currentSliceRead(port)) && evaluator->isPortDirty(port);
}

bool PatchPrototype::State::readFalling(std::uint64_t tag) const {
    const EvalPort* port = evaluator->inputForTag(patch, tag);
    return port != nullptr && readFalling(*port);
}

bool PatchPrototype::State::readFalling(const EvalPort& port) const {
    return !static_cast<bool>(evaluator->currentSliceRead(port)) && evaluator->isPortDirty(port);
}

bool PatchPrototype::State::anyInputDirty() const {
    return evaluator->anyInputDirty(patch);
}

bool PatchPrototype::State::typedPort(Type& type, std::uint8_t& subtype) const {
    if (evaluator != nullptr) {
        return evaluator->typedPort(patch, type, subtype);
    }
    const std::size_t count = patch.inputs.size();
    if (count == 0) {
        return false;
    }
    type = patch.inputs[count - 1].typeInfo.type;
    subtype = patch.inputs[count - 1].typeInfo.subtype;
    return true;
}

bool PatchPrototype::State::portCountDirty() const {
    return evaluator->isPortCountDirty(patch);
}

std::uint64_t PatchPrototype::State::loopIndex() const {
    return evaluator->loopIndex();
}

// ---- The renderers' combined input

const std::vector<Touch>& PatchPrototype::State::touches() const {
    return evaluator->getClientState().touches;
}

const std::vector<Touch>& PatchPrototype::State::trackpadTouches() const {
    return evaluator->getClientState().trackpadTouches;
}

const std::vector<std::string>& PatchPrototype::State::keysDown() const {
    return evaluator->getClientState().keysDown;
}

const ClientButtons& PatchPrototype::State::clientButtons() const {
    return evaluator->getClientState().clientButtons;
}

const std::optional<RendererMotionInfo>& PatchPrototype::State::motion() const {
    return evaluator->getClientState().motion;
}

const std::optional<Touch>& PatchPrototype::State::mousePosition() const {
    return evaluator->getClientState().mousePosition;
}

const std::vector<Touch>& PatchPrototype::State::mouseHovers() const {
    return evaluator->getClientState().mouseHovers;
}

CameraType PatchPrototype::State::camera() const {
    return evaluator->getClientState().camera;
}

const std::vector<Face>& PatchPrototype::State::faces() const {
    return evaluator->getClientState().faces;
}

const std::optional<RendererTextInput>& PatchPrototype::State::textInput() const {
    return evaluator->getClientState().textInput;
}

// ---- Keyboard focus and text input

bool PatchPrototype::State::isFirstResponder() const {
    const FirstResponderInfo& focus = evaluator->getFirstResponder();
    return focus.patchId == patch.identifier && focus.loopIndex == evaluator->loopIndex();
}

bool PatchPrototype::State::becomeFirstResponder() {
    return evaluator->setFirstResponder(patch.identifier, evaluator->loopIndex());
}

bool PatchPrototype::State::resignFirstResponder() {
    evaluator->setFirstResponder(0, 0);
    return true;
}

bool PatchPrototype::State::firstResponderJustChanged() const {
    const std::int64_t frame = static_cast<std::int64_t>(evaluator->info().frameNumber);
    return evaluator->getFirstResponder().frameChanged + 1 == frame;
}

bool PatchPrototype::State::updateTextInput(const std::string& text, KeyboardType keyboardType) {
    if (evaluator->getFirstResponder().patchId != patch.identifier) {
        return false;
    }
    evaluator->setTextInput(RendererTextInputStatus{patch.identifier, 0, text, keyboardType});
    return true;
}

const RendererTextInputStatus& PatchPrototype::State::textInputStatus() const {
    return evaluator->getTextInput();
}

// ---- Frame clock and configuration

FrameInfo PatchPrototype::State::info() const {
    return evaluator->info();
}

std::uint64_t PatchPrototype::State::getLastFrameNumberConfigUpdated() const {
    return evaluator->getLastFrameNumberConfigUpdated();
}

// ---- Asynchronous operations

std::shared_ptr<AsyncPromise> PatchPrototype::State::beginAsyncOperation() const {
    return std::make_shared<AsyncPromise>();
}

void PatchPrototype::State::finishAsyncOperation(std::shared_ptr<AsyncPromise> promise) const {
    promise.reset();
}

AsyncResolver PatchPrototype::State::resolverFor(std::shared_ptr<AsyncPromise> promise) const {
    return AsyncResolver(evaluator->asyncInbox(), std::move(promise));
}

// ---- Layers, captures, resources and ids

std::optional<RenderLayer> PatchPrototype::State::getLayerInfo(std::uint64_t layerId) const {
    // Depth first without recursion (trees from documents can be deep): a node, then its sublayers'
    // subtrees, then its masked layers' subtrees.
    std::vector<const RenderLayerHierarchy*> pending{&renderHierarchy};
    while (!pending.empty()) {
        const RenderLayerHierarchy* node = pending.back();
        pending.pop_back();
        if (node->layer.id == layerId) {
            return node->layer;
        }
        for (auto it = node->maskedLayers.rbegin(); it != node->maskedLayers.rend(); ++it) {
            pending.push_back(&*it);
        }
        for (auto it = node->sublayers.rbegin(); it != node->sublayers.rend(); ++it) {
            pending.push_back(&*it);
        }
    }
    return std::nullopt;
}

std::uint64_t PatchPrototype::State::getCapturedResourceID(std::uint64_t patchId,
                                                           std::uint16_t captureIndex) const {
    return evaluator->capturedResource(patchId, captureIndex);
}

std::uint64_t PatchPrototype::State::generateID() {
    return idGenerator->generateId();
}

std::shared_ptr<const Resource> PatchPrototype::State::findResource(std::uint64_t resourceId) const {
    return resourceManager->findResource(resourceId);
}

Value PatchPrototype::State::resource(std::shared_ptr<const Resource> resource) {
    if (resource == nullptr) {
        return Value();
    }
    // The store refuses id 0; a generator may (very rarely) produce it, so draw again.
    std::uint64_t id = idGenerator->generateId();
    for (int attempt = 0; id == 0 && attempt < 8; ++attempt) {
        id = idGenerator->generateId();
    }
    if (id == 0) {
        return Value();
    }
    resourceManager->addResource(id, resource);
    if (resource->isImage()) {
        return Value::Image(id);
    }
    if (resource->isVideo()) {
        return Value::Video(id);
    }
    if (resource->isModel()) {
        return Value::Model(id);
    }
    if (resource->isDataFile()) {
        if (const auto dataFile = resource->asDataFile()) {
            return Value(dataFile->parsed());
        }
    }
    return Value();
}

} // namespace kelvo::engine
