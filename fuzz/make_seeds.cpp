// Writes the seed inputs of the message targets from the engine's own records, so that the fuzzer starts
// from well-formed messages of every kind: make_seeds CORPUS_FOLDER EXAMPLES_FOLDER. Writes
// CORPUS_FOLDER/{wire,editor_bridge,renderer_bridge}/<name>. The ids match the graph of every builtin
// that the bridge targets load (the root is 1, its patches and then their ports follow).
#include "fuzz_support.h"

#include "Wire/editor_records.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace kelvo;
using namespace kelvo::engine;

namespace {

fs::path gCorpus;

void write(const std::string& target, const std::string& name, const std::vector<std::uint8_t>& bytes,
           int prefix = -1) {
    fs::create_directories(gCorpus / target);
    std::ofstream out(gCorpus / target / name, std::ios::binary | std::ios::trunc);
    if (prefix >= 0) {
        out.put(static_cast<char>(prefix));
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

WireEditorRequest editorRequest(WireEditorRequestType type) {
    WireEditorRequest request;
    request.id = static_cast<std::uint64_t>(type) + 100;
    request.type = type;
    return request;
}

WireTransactionRequest transactionOf(std::vector<WireEditorRequest> requests) {
    WireTransactionRequest transaction;
    transaction.id = 7;
    transaction.requests = std::move(requests);
    return transaction;
}

std::vector<std::pair<std::string, WireTransactionRequest>> transactions(const fs::path& examples) {
    using Type = WireEditorRequestType;
    std::vector<std::pair<std::string, WireTransactionRequest>> all;

    WireEditorRequest set = editorRequest(Type::SetValue);
    set.setValue.portId = 300;
    set.setValue.value = Value(2.5);
    WireEditorRequest setText = editorRequest(Type::SetValue);
    setText.setValue.portId = 301;
    setText.setValue.value = Value(std::string("caf\xC3\xA9"));
    all.emplace_back("set-values", transactionOf({set, setText}));

    WireEditorRequest many = editorRequest(Type::SetValues);
    many.setValues.values = {{302, Value(1LL)}, {303, Value(true)}, {304, Value(FloatVec2{1.0, 2.0})}};
    WireEditorRequest clear = editorRequest(Type::ClearValue);
    clear.clearValue.portId = 302;
    WireEditorRequest overrides = editorRequest(Type::SetOverrideValues);
    overrides.setOverrideValues.values = {{305, Value(0.5)}};
    all.emplace_back("set-many-values", transactionOf({many, clear, overrides}));

    WireEditorRequest config = editorRequest(Type::SetConfig);
    config.setConfig.key = "paused";
    config.setConfig.value = Unstructured(1LL);
    all.emplace_back("config", transactionOf({config, editorRequest(Type::GetBuiltins)}));

    WireEditorRequest resource = editorRequest(Type::UpdateResource);
    resource.updateResource.name = "Photo.png";
    resource.updateResource.id = 9001;
    resource.updateResource.image.width = 4;
    resource.updateResource.image.height = 4;
    resource.updateResource.image.file.cacheFileName = "photo.png";
    WireEditorRequest second = resource;
    second.updateResource.id = 9002;
    WireEditorRequest getResource = editorRequest(Type::GetResource);
    getResource.getResource.id = 9001;
    getResource.getResource.includeData = true;
    all.emplace_back("resources", transactionOf({resource, second, getResource}));

    WireEditorRequest sub = editorRequest(Type::GetSubGraph);
    all.emplace_back("save-and-sub-graph", transactionOf({editorRequest(Type::Serialize), sub}));

    WireEditorRequest observe = editorRequest(Type::ObserveExecution);
    all.emplace_back("observe", transactionOf({observe}));

    WireEditorRequest update = editorRequest(Type::UpdatePatch);
    update.updatePatch.patch.identifier = 1;
    Patch child;
    child.identifier = 2;
    child.builtin = 1;
    update.updatePatch.patch.subpatches = Array<Patch>({child});
    all.emplace_back("update-patch", transactionOf({update}));

    for (const auto& entry : fs::directory_iterator(examples)) {
        if (!fs::exists(entry.path() / "graph")) {
            continue;
        }
        WireEditorRequest open = editorRequest(Type::Deserialize);
        open.deserialize.files["graph"] = readFile(entry.path() / "graph");
        all.emplace_back("open-" + entry.path().filename().string(), transactionOf({open}));
        WireEditorRequest library = editorRequest(Type::UpdateLibraryPatch);
        library.updateLibraryPatch.key = entry.path().filename().string();
        library.updateLibraryPatch.files["graph"] = readFile(entry.path() / "graph");
        all.emplace_back("library-" + entry.path().filename().string(), transactionOf({library}));
    }
    return all;
}

std::vector<std::pair<std::string, WireRendererRequest>> rendererRequests() {
    using Type = WireRendererRequestType;
    std::vector<std::pair<std::string, WireRendererRequest>> all;
    auto request = [](Type type) {
        WireRendererRequest r;
        r.id = static_cast<std::uint64_t>(type);
        r.type = type;
        return r;
    };
    all.emplace_back("step", request(Type::Step));
    all.emplace_back("get-layers", request(Type::GetLayers));
    all.emplace_back("get-sounds", request(Type::GetSounds));
    all.emplace_back("get-media-captures", request(Type::GetMediaCaptures));
    all.emplace_back("get-config", request(Type::GetConfig));
    all.emplace_back("force-primary", request(Type::ForcePrimary));
    WireRendererRequest resource = request(Type::GetResource);
    resource.getResource.resourceId = 9001;
    resource.getResource.includeData = true;
    resource.getResource.length = 100;
    all.emplace_back("get-resource", resource);
    WireRendererRequest put = request(Type::PutResource);
    put.putResource.resourceId = 77;
    put.putResource.recorderId = 3;
    put.putResource.image.file.cacheFileName = "capture.png";
    put.putResource.image.file.data = {0x89, 'P', 'N', 'G'};
    all.emplace_back("put-resource", put);
    WireRendererRequest input = request(Type::UpdateInput);
    Touch touch;
    touch.location = FloatVec2{10.0, 20.0};
    touch.layerId = 5;
    input.updateInput.touches = {touch};
    input.updateInput.keysDown = {"a", "Shift"};
    all.emplace_back("update-input", input);
    return all;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds CORPUS_FOLDER EXAMPLES_FOLDER\n");
        return 2;
    }
    gCorpus = argv[1];
    const fs::path examples = argv[2];

    for (const auto& [name, transaction] : transactions(examples)) {
        write("wire", "transaction-" + name, fuzz::encoded(transaction), 0);
        write("editor_bridge", name, fuzz::encoded(transaction));
        WireTransactionResponse answer;
        answer.id = transaction.id;
        for (const WireEditorRequest& request : transaction.requests) {
            WireEditorResponse response;
            response.id = request.id;
            response.type = request.type;
            answer.responses.push_back(response);
        }
        write("wire", "answer-" + name, fuzz::encoded(answer), 1);
    }
    // A document opened, then one of its layers moved and recoloured frame by frame: the frames after the
    // first refill the layer's record in the kept render hierarchy rather than building it whole. The ids
    // are layer_geometry's (its generator numbers them).
    {
        using Type = WireEditorRequestType;
        std::vector<std::uint8_t> moves;
        const auto append = [&](const WireTransactionRequest& transaction) {
            const std::vector<std::uint8_t> bytes = fuzz::encoded(transaction);
            if (!moves.empty()) {
                moves.insert(moves.end(), fuzz::kMessageSeparator.begin(), fuzz::kMessageSeparator.end());
            }
            moves.insert(moves.end(), bytes.begin(), bytes.end());
        };
        WireEditorRequest open = editorRequest(Type::Deserialize);
        open.deserialize.files["graph"] = readFile(examples / "layer_geometry" / "graph");
        append(transactionOf({open}));
        for (const double x : {5.0, 9.0, 9.0, 40.0}) {
            WireEditorRequest move = editorRequest(Type::SetValue);
            move.setValue.portId = 1102; // the centred layer's Position
            move.setValue.value = Value(FloatVec3{x, 6.0, 0.0});
            append(transactionOf({move}));
        }
        WireEditorRequest colour = editorRequest(Type::SetValue);
        colour.setValue.portId = 1006; // the background's Color
        colour.setValue.value = Value(FloatVec4{0.2, 0.4, 0.6, 1.0});
        append(transactionOf({colour}));
        write("editor_bridge", "open-layer_geometry-then-move-a-layer", moves);
    }
    std::vector<std::uint8_t> sequence;
    for (const auto& [name, request] : rendererRequests()) {
        const std::vector<std::uint8_t> bytes = fuzz::encoded(request);
        write("wire", "renderer-" + name, bytes, 2);
        write("renderer_bridge", name, bytes);
        WireRendererResponse response;
        response.id = request.id;
        response.type = request.type;
        write("wire", "renderer-answer-" + name, fuzz::encoded(response), 3);
        if (!sequence.empty()) {
            sequence.insert(sequence.end(), fuzz::kMessageSeparator.begin(), fuzz::kMessageSeparator.end());
        }
        sequence.insert(sequence.end(), bytes.begin(), bytes.end());
    }
    write("renderer_bridge", "every-request", sequence);
    return 0;
}
