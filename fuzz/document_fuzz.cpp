// The composition reader on a graph text, and the writer after it: whatever reads as a composition must
// write a graph that reads again, and the second writing must equal the first (a document neither grows
// nor changes as it is saved and opened again).
#include "fuzz_support.h"

#include "Base/utf8.h"
#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/resource/resource_manager_impl.h"
#include "Engine/serializer/yaml_serializer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace kelvo;
using namespace kelvo::engine;

namespace {

std::shared_ptr<Composition> read(const std::vector<std::uint8_t>& graph, IResourceManager& parent) {
    YamlSerializer serializer;
    std::shared_ptr<Composition> composition;
    ErrorCode code = ErrorCode::None;
    std::string message;
    if (!serializer.deserialize(DocumentFiles{{"graph", graph}}, &parent, composition, code, message)) {
        return nullptr;
    }
    return composition;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static EngineConfig config;
    static ResourceManager parent(&config);

    const std::shared_ptr<Composition> first = read(std::vector<std::uint8_t>(data, data + size), parent);
    if (first == nullptr) {
        return 0;
    }
    YamlSerializer serializer;
    const SerializeResult written = serializer.serialize(first.get(), SerializerOptions{});
    if (!written.ok()) {
        return 0; // resources whose files are not in a cache folder, or a tree too deep for the format
    }
    const std::vector<std::uint8_t>& graph = written.files.at("graph");
    fuzz::check(isValidUtf8(std::string_view(reinterpret_cast<const char*>(graph.data()), graph.size())),
                "a written graph is not valid UTF-8");
    const std::shared_ptr<Composition> second = read(graph, parent);
    fuzz::check(second != nullptr, "a written graph does not read back");
    const SerializeResult again = serializer.serialize(second.get(), SerializerOptions{});
    fuzz::check(again.ok(), "a graph that was written once cannot be written again");
    fuzz::check(again.files.at("graph") == graph, "a graph changes when it is written a second time");
    return 0;
}
