// Writes what the engine sends to other tools, for the interoperability checks beside this file:
//   graph            a document whose names, editor data keys, texts and numbers are the ones YAML readers
//                    are most apt to retype (expected.json lists them)
//   *.msgpack        editor and renderer answers of a live engine that was sent text that is not UTF-8
// Usage: write_samples OUT_FOLDER
#include "fuzz_support.h"

#include "Base/patch.h"
#include "Engine/composition.h"
#include "Engine/engine.h"
#include "Engine/engine_config.h"
#include "Engine/renderer/renderer_bridge.h"
#include "Engine/resource/resource_manager_impl.h"
#include "Engine/serializer/yaml_serializer.h"
#include "Wire/editor_records.h"
#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kelvo;
using namespace kelvo::engine;

namespace {

// Texts that a YAML 1.1 or 1.2 reader resolves to something else when they stand plain.
const std::vector<std::string> kTexts = {"yes",
                                         "no",
                                         "on",
                                         "off",
                                         "y",
                                         "n",
                                         "True",
                                         "FALSE",
                                         "Null",
                                         "~",
                                         "",
                                         "010",
                                         "0x10",
                                         "0o17",
                                         "0b101",
                                         "1_000",
                                         "+1",
                                         "-0",
                                         "0",
                                         "00",
                                         "1.50",
                                         ".5",
                                         "-.5",
                                         "1e5",
                                         "1.0e+20",
                                         ".nan",
                                         ".inf",
                                         "-.INF",
                                         "2001-12-14",
                                         "2001-12-14t21:59:43.10-05:00",
                                         "9223372036854775808",
                                         "12:30:45",
                                         "190:20:30",
                                         "<<",
                                         "=",
                                         "plain text",
                                         "- dash",
                                         "key: value",
                                         "#hash",
                                         "tab\there",
                                         "line\nbreak",
                                         "\xC2\x85 next line",
                                         "\xC2\xA0nbsp",
                                         "\xE2\x80\xA8 separator",
                                         "caf\xC3\xA9",
                                         "quote \" and \\ backslash",
                                         "trailing "};

const std::vector<double> kFloats = {0.5,  1.5,           -2.25,  1e20,
                                     1e-7, 123456789.125, 5e-324, 1.7976931348623157e308};

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Port port(std::uint64_t id, Value value) {
    Port result;
    result.identifier = id;
    result.typeInfo.type = value.type();
    result.defaultValue = std::move(value);
    return result;
}

void writeDocument(const fs::path& out) {
    EngineConfig config;
    Composition composition(std::make_unique<ResourceManager>(&config));
    Patch root;
    root.identifier = 1;
    root.name = "yes";
    Unstructured::Map editorData;
    std::vector<Patch> children;
    for (std::size_t i = 0; i < kTexts.size(); ++i) {
        editorData[kTexts[i]] = Unstructured(kTexts[i]);
        Patch child;
        child.identifier = 100 + i;
        child.name = kTexts[i];
        child.inputs = Array<Port>({port(1000 + i, Value(kTexts[i]))});
        children.push_back(std::move(child));
    }
    for (std::size_t i = 0; i < kFloats.size(); ++i) {
        editorData["float " + std::to_string(i)] = Unstructured(kFloats[i]);
        Patch child;
        child.identifier = 500 + i;
        child.name = "float " + std::to_string(i);
        child.inputs = Array<Port>({port(2000 + i, Value(kFloats[i]))});
        children.push_back(std::move(child));
    }
    root.editorData = std::move(editorData);
    root.subpatches = Array<Patch>(std::move(children));
    composition.setRootPatch(root);

    YamlSerializer serializer;
    const SerializeResult saved = serializer.serialize(&composition, SerializerOptions{});
    if (!saved.ok()) {
        std::fprintf(stderr, "write_samples: could not save: %s\n", saved.message.c_str());
        std::exit(1);
    }
    writeFile(out / "graph", saved.files.at("graph"));
    const nlohmann::json expected = {{"texts", kTexts}, {"floats", kFloats}};
    std::ofstream(out / "expected.json") << expected.dump() << "\n";
}

// A live engine sent names and texts in Latin-1; every answer it gives goes to a file of its own.
void writeAnswers(const fs::path& out) {
    auto editorEnd = std::make_shared<BasicMessageChannel>();
    auto engineEditorEnd = std::make_shared<BasicMessageChannel>();
    auto rendererEnd = std::make_shared<BasicMessageChannel>();
    auto engineRendererEnd = std::make_shared<BasicMessageChannel>();
    void* engine = engine::createLocalEngine(engineEditorEnd.get());
    engineEditorEnd->connect(editorEnd);
    editorEnd->connect(engineEditorEnd);
    engineRendererEnd->connect(rendererEnd);
    rendererEnd->connect(engineRendererEnd);
    getDefaultRendererBridge(engine)->addChannel(engineRendererEnd);
    int answers = 0;
    auto keep = [&](const std::vector<std::uint8_t>& bytes) {
        writeFile(out / ("answer-" + std::to_string(++answers) + ".msgpack"), bytes);
    };
    editorEnd->setRecieveHandler(keep);
    rendererEnd->setRecieveHandler(keep);

    const std::string latin1 = "caf\xE9 \xFF";
    WireTransactionRequest transaction;
    WireEditorRequest update;
    update.id = 1;
    update.type = WireEditorRequestType::UpdatePatch;
    update.updatePatch.patch.identifier = 1;
    update.updatePatch.patch.name = latin1;
    Patch text;
    text.identifier = 2;
    text.name = latin1;
    text.inputs = Array<Port>({port(20, Value(latin1))});
    update.updatePatch.patch.subpatches = Array<Patch>({text});
    transaction.requests.push_back(update);
    WireEditorRequest set;
    set.id = 2;
    set.type = WireEditorRequestType::SetValue;
    set.setValue.portId = 20;
    set.setValue.value = Value(latin1);
    transaction.requests.push_back(set);
    WireEditorRequest sub;
    sub.id = 3;
    sub.type = WireEditorRequestType::GetSubGraph;
    sub.getSubGraph.patchIds = {1, 2};
    transaction.requests.push_back(sub);
    WireEditorRequest save;
    save.id = 4;
    save.type = WireEditorRequestType::Serialize;
    transaction.requests.push_back(save);
    WireEditorRequest builtins;
    builtins.id = 5;
    builtins.type = WireEditorRequestType::GetBuiltins;
    transaction.requests.push_back(builtins);
    editorEnd->send(fuzz::encoded(transaction));

    for (WireRendererRequestType type : {WireRendererRequestType::Step, WireRendererRequestType::GetLayers,
                                         WireRendererRequestType::GetConfig}) {
        WireRendererRequest request;
        request.id = static_cast<std::uint64_t>(type);
        request.type = type;
        rendererEnd->send(fuzz::encoded(request));
    }
    deleteLocalEngine(engine);
    for (const auto& end : {editorEnd, engineEditorEnd, rendererEnd, engineRendererEnd}) {
        end->setRecieveHandler(nullptr);
        end->disconnect();
    }
    if (answers == 0) {
        std::fprintf(stderr, "write_samples: the engine gave no answer\n");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_samples OUT_FOLDER\n");
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    for (const auto& entry : fs::directory_iterator(out)) {
        fs::remove_all(entry.path());
    }
    writeDocument(out);
    writeAnswers(out);
    return 0;
}
