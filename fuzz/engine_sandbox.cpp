#include "engine_sandbox.h"

#include "fuzz_support.h"

#include "Engine/engine.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/renderer/renderer_bridge.h"
#include "Engine/universe.h"
#include "Wire/editor_records.h"
#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kelvo::fuzz {

namespace {

using namespace kelvo::engine;

WireEditorRequest setConfig(std::string key, Unstructured value) {
    WireEditorRequest request;
    request.type = WireEditorRequestType::SetConfig;
    request.setConfig.key = std::move(key);
    request.setConfig.value = std::move(value);
    return request;
}

// Every answer on an end must decode with our reader and pass a strict reader.
template <class Answer> void checkAnswers(BasicMessageChannel& end, std::vector<Answer>* kept) {
    end.setRecieveHandler([kept](const std::vector<std::uint8_t>& bytes) {
        check(isStrictMessagePack(bytes), "the engine sent an answer that is not strict MessagePack");
        Answer answer;
        try {
            kelvo::deserialize(answer, bytes.size(), bytes.data());
        } catch (const DecodeError& error) {
            fail(std::string("the engine sent an answer that does not decode: ") + error.what());
        }
        if (kept != nullptr) {
            kept->push_back(std::move(answer));
        }
    });
}

} // namespace

EngineSandbox::EngineSandbox() {
    std::string pattern = (fs::temp_directory_path() / "kelvo-engine-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("cannot make a scratch folder");
    }
    folder_ = pattern;
    cache_ = folder_ / "cache";
    fs::create_directory(cache_);
    // Relative paths the engine might use land here, where checkConfined sees them.
    previousFolder_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previousFolder_ < 0 || chdir(folder_.c_str()) != 0) {
        fail("cannot enter the scratch folder");
    }

    editorEnd_ = std::make_shared<BasicMessageChannel>();
    engineEditorEnd_ = std::make_shared<BasicMessageChannel>();
    rendererEnd_ = std::make_shared<BasicMessageChannel>();
    engineRendererEnd_ = std::make_shared<BasicMessageChannel>();
    engine_ = createLocalEngine(engineEditorEnd_.get());
    evaluator()->setCheckRenderHierarchy(true);
    engineRendererEnd_->connect(rendererEnd_);
    rendererEnd_->connect(engineRendererEnd_);
    getDefaultRendererBridge(engine_)->addChannel(engineRendererEnd_);
    engineEditorEnd_->connect(editorEnd_);
    editorEnd_->connect(engineEditorEnd_);
    checkAnswers<WireRendererResponse>(*rendererEnd_, nullptr);
    load();
}

EngineSandbox::~EngineSandbox() {
    deleteLocalEngine(engine_);
    for (const auto& end : {editorEnd_, engineEditorEnd_, rendererEnd_, engineRendererEnd_}) {
        end->setRecieveHandler(nullptr);
        end->disconnect();
    }
    // The fuzzer reads its inputs and writes its corpus by the paths it was given.
    if (fchdir(previousFolder_) != 0) {
        fail("cannot go back to the working folder");
    }
    close(previousFolder_);
    std::error_code error;
    fs::remove_all(folder_, error);
}

void EngineSandbox::load() {
    std::vector<WireTransactionResponse> answers;
    checkAnswers<WireTransactionResponse>(*editorEnd_, &answers);

    WireTransactionRequest settings;
    settings.requests.push_back(setConfig("resourceCachePath", Unstructured(cache_.string())));
    settings.requests.push_back(setConfig(
        "deviceInfo",
        Unstructured(Unstructured::Map{
            {"screenSize", Unstructured(Unstructured::Array{Unstructured(375.0), Unstructured(667.0)})},
            {"screenScale", Unstructured(2.0)}})));
    WireEditorRequest builtins;
    builtins.type = WireEditorRequestType::GetBuiltins;
    settings.requests.push_back(builtins);
    editorEnd_->send(encoded(settings));
    check(answers.size() == 1 && answers[0].responses.size() == 3, "the engine did not answer its setup");
    const std::vector<Patch> prototypes = answers[0].responses[2].getBuiltins.patches;

    // One patch of every kind, numbered in order, each one's first output feeding the next one's first input.
    Patch root;
    std::uint64_t next = 1;
    root.identifier = next++;
    std::vector<Patch> children;
    std::vector<Connection> connections;
    for (Patch child : prototypes) {
        child.identifier = next++;
        children.push_back(std::move(child));
    }
    for (Patch& child : children) {
        std::vector<Port> inputs(child.inputs.begin(), child.inputs.end());
        std::vector<Port> outputs(child.outputs.begin(), child.outputs.end());
        for (Port& port : inputs) {
            port.identifier = next++;
        }
        for (Port& port : outputs) {
            port.identifier = next++;
        }
        child.inputs = Array<Port>(std::move(inputs));
        child.outputs = Array<Port>(std::move(outputs));
    }
    for (std::size_t i = 0; i + 1 < children.size(); ++i) {
        const Patch& from = children[i];
        const Patch& to = children[i + 1];
        if (!from.outputs.empty() && !to.inputs.empty()) {
            connections.push_back(Connection{from.identifier, from.outputs[0].identifier, to.identifier,
                                             to.inputs[0].identifier});
        }
    }
    // The layer patches in the layer tree, every other one inside the one before it and every third one
    // masking it, so that the frames build and keep a render hierarchy.
    std::vector<ModelLayer>& top = root.layerHierarchy.sublayers;
    std::size_t placed = 0;
    for (const Patch& child : children) {
        if (child.builtin < BuiltinLayerLayer || child.builtin > BuiltinLayerTextInput) {
            continue;
        }
        ModelLayer layer{child.identifier, {}, {}};
        if (top.empty() || placed % 2 == 0) {
            top.push_back(std::move(layer));
        } else if (placed % 3 == 0) {
            top.back().maskedLayers.push_back(std::move(layer));
        } else {
            top.back().sublayers.push_back(std::move(layer));
        }
        ++placed;
    }
    root.subpatches = Array<Patch>(std::move(children));
    root.connections = Array<Connection>(std::move(connections));
    idCount_ = next - 1;

    WireTransactionRequest update;
    WireEditorRequest request;
    request.type = WireEditorRequestType::UpdatePatch;
    request.updatePatch.patch = std::move(root);
    update.requests.push_back(std::move(request));
    answers.clear();
    editorEnd_->send(encoded(update));
    check(answers.size() == 1, "the engine did not answer the graph of every builtin");
    checkAnswers<WireTransactionResponse>(*editorEnd_, nullptr);
}

Evaluator* EngineSandbox::evaluator() const {
    return static_cast<Engine*>(engine_)->universeForID(0)->evaluator();
}

void EngineSandbox::checkRenderHierarchy() const {
    check(evaluator()->renderHierarchyMismatches() == 0,
          "a frame's kept render hierarchy differs from the one built whole");
}

void EngineSandbox::sendEditor(const std::vector<std::uint8_t>& bytes) {
    editorEnd_->send(bytes);
    checkRenderHierarchy();
}

void EngineSandbox::sendRenderer(const std::vector<std::uint8_t>& bytes) {
    rendererEnd_->send(bytes);
    checkRenderHierarchy();
}

void EngineSandbox::stepFrame() {
    WireRendererRequest request;
    request.type = WireRendererRequestType::Step;
    sendRenderer(encoded(request));
    request.type = WireRendererRequestType::GetLayers;
    sendRenderer(encoded(request));
}

void EngineSandbox::checkConfined() const {
    for (const auto& entry : fs::directory_iterator(folder_)) {
        check(entry.path() == cache_, "the engine wrote outside its cache folder: " + entry.path().string());
    }
    for (const auto& entry : fs::recursive_directory_iterator(cache_)) {
        check(!entry.is_symlink(), "the engine made a symbolic link in its cache folder");
    }
}

} // namespace kelvo::fuzz
