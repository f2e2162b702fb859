// Test helpers for the engine host: an in-process editor link (a connected pair of channel ends whose
// editor end decodes every answer), builders of editor requests, a doubling test kind and a frame step.

#pragma once

#include "Engine/composition.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/evaluator/patch_prototype.h"
#include "Engine/evaluator/patch_state.h"
#include "Engine/universe.h"

#include "Base/patch.h"
#include "Base/value.h"
#include "Wire/editor_records.h"
#include "Wire/message_channel.h"
#include "Wire/wire_wire.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace kelvo::engine::testing {

// The editor's side of a link to an engine. `engineEnd` is what the engine listens on.
class EditorLink {
  public:
    EditorLink()
        : engineEnd(std::make_shared<BasicMessageChannel>()),
          editorEnd(std::make_shared<BasicMessageChannel>()) {
        engineEnd->connect(editorEnd);
        editorEnd->connect(engineEnd);
        editorEnd->setRecieveHandler([this](const std::vector<std::uint8_t>& bytes) {
            WireTransactionResponse answer;
            kelvo::deserialize(answer, bytes.size(), bytes.data());
            answerBytes.push_back(bytes);
            answers.push_back(answer);
            if (onAnswer) {
                onAnswer(answers.back());
            }
        });
    }
    // Both ends hold each other; disconnecting breaks the cycle, as the host does before deleting.
    ~EditorLink() {
        editorEnd->disconnect();
        engineEnd->disconnect();
    }
    EditorLink(const EditorLink&) = delete;
    EditorLink& operator=(const EditorLink&) = delete;

    void send(const WireTransactionRequest& transaction) {
        std::size_t length = 0;
        std::uint8_t* bytes = nullptr;
        kelvo::serialize(transaction, length, bytes);
        const std::vector<std::uint8_t> message(bytes, bytes + length);
        std::free(bytes);
        editorEnd->send(message);
    }

    void send(std::uint64_t transactionId, std::vector<WireEditorRequest> requests) {
        send(WireTransactionRequest{transactionId, std::move(requests)});
    }

    std::shared_ptr<BasicMessageChannel> engineEnd;
    std::shared_ptr<BasicMessageChannel> editorEnd;
    std::vector<WireTransactionResponse> answers;
    std::vector<std::vector<std::uint8_t>> answerBytes; // each answer as it came
    // Called inside the delivery of each answer, after it was recorded.
    std::function<void(const WireTransactionResponse&)> onAnswer;
};

inline WireEditorRequest request(std::uint64_t id, WireEditorRequestType type) {
    WireEditorRequest editorRequest;
    editorRequest.id = id;
    editorRequest.type = type;
    return editorRequest;
}

inline WireEditorRequest setValueRequest(std::uint64_t id, std::uint64_t portId, Value value) {
    WireEditorRequest editorRequest = request(id, WireEditorRequestType::SetValue);
    editorRequest.setValue.portId = portId;
    editorRequest.setValue.value = std::move(value);
    return editorRequest;
}

inline WireEditorRequest observeRequest(std::uint64_t id, std::set<std::uint64_t> visible,
                                        std::set<std::uint64_t> fullLoop = {}, std::uint64_t loopIndex = 0) {
    WireEditorRequest editorRequest = request(id, WireEditorRequestType::ObserveExecution);
    editorRequest.observeExecution.visiblePorts = std::move(visible);
    editorRequest.observeExecution.fullLoopPorts = std::move(fullLoop);
    editorRequest.observeExecution.loopIndex = loopIndex;
    return editorRequest;
}

inline WireEditorRequest updatePatchRequest(std::uint64_t id, Patch root, bool carry = false) {
    WireEditorRequest editorRequest = request(id, WireEditorRequestType::UpdatePatch);
    editorRequest.updatePatch.patch = std::move(root);
    editorRequest.updatePatch.copyDeletedConnectionValues = carry;
    return editorRequest;
}

// Builtin 60000: writes twice its input (tag 1) to its output (tag 2).
inline constexpr Builtin kDoublerBuiltin = 60000;

class DoublerKind final : public PatchPrototype {
  public:
    void evaluate(State& state) override { state.write(2, Value(2.0 * static_cast<double>(state.read(1)))); }
    Patch prototypePatch() override {
        Patch record;
        record.name = "Doubler";
        return record;
    }
};

// A doubler patch: input id * 10 + 1 (tag 1), output id * 10 + 2 (tag 2).
inline Patch makeDoubler(std::uint64_t id) {
    Patch patch;
    patch.identifier = id;
    patch.builtin = kDoublerBuiltin;
    Port input;
    input.identifier = id * 10 + 1;
    input.tag = 1;
    Port output;
    output.identifier = id * 10 + 2;
    output.tag = 2;
    patch.inputs = Array<Port>(std::vector<Port>{input});
    patch.outputs = Array<Port>(std::vector<Port>{output});
    return patch;
}

inline Patch makeRoot(std::uint64_t id, std::vector<Patch> subpatches,
                      std::vector<Connection> connections = {}) {
    Patch root;
    root.identifier = id;
    root.subpatches = Array<Patch>(std::move(subpatches));
    root.connections = Array<Connection>(std::move(connections));
    return root;
}

// One frame of the universe as its primary renderer's Step runs it; a frame of the default universe ends
// with the composition's did-execute event.
inline void stepFrame(Universe& universe, Composition& composition) {
    Evaluator& evaluator = *universe.evaluator();
    evaluator.beginFrame();
    evaluator.evaluatePatch(EvalPatch{}, composition.rootEvalPatch());
    evaluator.endFrame();
    if (universe.type() == UniverseType::Default) {
        composition.notifyDidExecute();
    }
}

} // namespace kelvo::engine::testing
