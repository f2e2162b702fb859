// Writing a composition: the root patch tree with its connections and stored values, the root's layer
// hierarchy, and every resource that the written tree uses, as a table entry plus its resource files.

#include "Engine/serializer/yaml_serializer.h"

#include "Engine/serializer/resource_names.h"
#include "Engine/serializer/yaml_nodes.h"
#include "Engine/serializer/yaml_parser.h"

#include "Base/patch.h"
#include "Base/type_names.h"
#include "Base/unstructured.h"
#include "Engine/composition.h"
#include "Engine/resource/resource.h"
#include "Engine/resource/resource_manager.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace kelvo::engine {

namespace {

// The bytes of the graph text of a tree of this size, a little more than patches of the usual kinds take
// (about 300 a port, 200 a patch, 100 a stored value). Reserving them up front spares the copies and the
// page faults of growing the largest buffer of a save; pages reserved but never written cost nothing.
struct TreeSize {
    std::size_t patches = 0;
    std::size_t ports = 0;
    std::size_t connections = 0;

    std::size_t yamlBytes(std::size_t storedValues) const {
        return 1024 + patches * 256 + ports * 384 + connections * 96 + storedValues * 128;
    }
};

// Builds and emits the subpatches one at a time, each in a document of its nesting level that is emptied
// for the next sibling: the nodes of the whole tree are never held at once, which would cost more than the
// text itself.
class SubpatchWriter final : public YamlDeferredValues {
  public:
    SubpatchWriter(const OutgoingByPort& outgoingByPort, const IncomingByPort& incomingByPort,
                   const StoredValues& values)
        : outgoingByPort_(outgoingByPort), incomingByPort_(incomingByPort), values_(values) {}

    std::size_t write(const void* payload, YamlValuePosition position,
                      std::vector<std::uint8_t>& out) override {
        const Patch& patch = *static_cast<const Patch*>(payload);
        if (documents_.size() <= level_) {
            documents_.push_back(std::make_unique<YamlDocument>());
        }
        YamlDocument& document = *documents_[level_];
        document.clear();
        const NodeIndex node =
            patchToNode(document, patch, outgoingByPort_, incomingByPort_, values_, false, true);
        ++level_;
        struct Leave {
            std::size_t& level;
            ~Leave() { --level; }
        } leave{level_};
        return emitYamlValue(document, node, position, out, this);
    }

  private:
    const OutgoingByPort& outgoingByPort_;
    const IncomingByPort& incomingByPort_;
    const StoredValues& values_;
    std::vector<std::unique_ptr<YamlDocument>> documents_;
    std::size_t level_ = 0;
};

void collectAllConnectionsByPortRecursively(const Patch& patch, OutgoingByPort& outgoingByPort,
                                            IncomingByPort& incomingByPort, TreeSize& size) {
    ++size.patches;
    size.ports += patch.inputs.size() + patch.outputs.size();
    size.connections += patch.connections.size();
    for (const Connection& connection : patch.connections) {
        outgoingByPort.add(connection);
        incomingByPort.insert_or_assign(connection.toPort, connection);
    }
    for (const Patch& subpatch : patch.subpatches) {
        collectAllConnectionsByPortRecursively(subpatch, outgoingByPort, incomingByPort, size);
    }
}

// Which resources the written tree uses: through a port's default value, or through a value stored for a
// port of the tree (also where the patch node does not write that value). Unstructured values count only
// for data files, and unstructured default values only on inputs.
class ResourceUsage {
  public:
    ResourceUsage(const Patch& root, const StoredValues& values) {
        walk(root);
        for (const auto& [port, value] : values) {
            if (treePorts_.count(port) == 0) {
                continue;
            }
            if (typeIsResource(value.type())) {
                byValue_.insert(static_cast<unsigned long long>(value));
            } else if (value.type() == TypeUnstructured) {
                dataByValue_.insert(static_cast<unsigned long long>(value));
            }
        }
    }

    bool isUsed(std::uint64_t id, bool isDataFile) const {
        if (byValue_.count(id) != 0) {
            return true;
        }
        return isDataFile && dataByValue_.count(id) != 0;
    }

  private:
    void walk(const Patch& patch) {
        for (const Port& port : patch.inputs) {
            visit(port, true);
        }
        for (const Port& port : patch.outputs) {
            visit(port, false);
        }
        for (const Patch& subpatch : patch.subpatches) {
            walk(subpatch);
        }
    }

    void visit(const Port& port, bool isInput) {
        treePorts_.insert(port.identifier);
        const Type type = port.defaultValue.type();
        if (typeIsResource(type)) {
            byValue_.insert(static_cast<unsigned long long>(port.defaultValue));
        } else if (isInput && type == TypeUnstructured) {
            dataByValue_.insert(static_cast<unsigned long long>(port.defaultValue));
        }
    }

    std::unordered_set<std::uint64_t> treePorts_;
    std::unordered_set<std::uint64_t> byValue_;
    std::unordered_set<std::uint64_t> dataByValue_;
};

struct ResourceFileSlot {
    ResourceFileType type;
    const char* suffix;
};
constexpr ResourceFileSlot kFileSlots[] = {
    {ResourceFileType::File, ""},
    {ResourceFileType::Bookmark, ".bookmark"},
    {ResourceFileType::Preview, ".preview.png"},
};

// The extension for a resource without a name: its cached file's, else the one of its format.
std::string extensionForUnnamed(const Resource& resource, const ResourceFile& file) {
    const std::size_t dot = file.cacheFileName.rfind('.');
    if (dot != std::string::npos) {
        std::string extension = file.cacheFileName.substr(dot + 1);
        if (resourceNameProblem("x." + extension).empty()) {
            return extension;
        }
    }
    if (auto image = resource.asImage()) {
        return extensionForImageFormat(image->format());
    }
    if (auto video = resource.asVideo()) {
        return extensionForMediaContainer(video->container());
    }
    if (auto sound = resource.asSound()) {
        return extensionForMediaContainer(sound->container());
    }
    if (resource.isDataFile()) {
        return "json";
    }
    return {};
}

struct WriteFailure {
    std::string message;
};

std::vector<std::uint8_t> writerBytesOf(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

class ResourceTableWriter {
  public:
    ResourceTableWriter(YamlDocument& document, DocumentFiles& files, const IResourceManager& store)
        : document_(document), files_(files), store_(store) {}

    // Appends the entry of one used resource to `table` and adds its files.
    void write(NodeIndex table, std::uint64_t id, const std::shared_ptr<const Resource>& resource) {
        const ResourceFile main = resource->resourceFileOfType(ResourceFileType::File);
        // Without its own file a resource has nothing to store, and a reader could not open its entry.
        if (main.type == ResourceFileType::None) {
            return;
        }
        std::vector<std::pair<ResourceFile, const char*>> present;
        for (const ResourceFileSlot& slot : kFileSlots) {
            ResourceFile file =
                slot.type == ResourceFileType::File ? main : resource->resourceFileOfType(slot.type);
            if (file.type != ResourceFileType::None) {
                present.emplace_back(std::move(file), slot.suffix);
            }
        }
        const std::string shownName = textForMessage(resource->name());
        for (const auto& [file, suffix] : present) {
            if (!isPlainCacheFileName(file.cacheFileName)) {
                throw WriteFailure{"Resource \"" + shownName + "\" has a file name (\"" +
                                   textForMessage(file.cacheFileName) +
                                   "\") that cannot be used in the resource cache folder."};
            }
        }
        if (!store_.hasValidCacheDirectory()) {
            throw WriteFailure{"Resource \"" + shownName +
                               "\" cannot be saved: the engine has no resource cache folder."};
        }
        if (!store_.ensureResourceInCache(resource)) {
            throw WriteFailure{
                "Resource \"" + shownName +
                "\" cannot be saved: its files could not be written into the resource cache folder."};
        }
        for (const auto& [file, suffix] : present) {
            const std::string cached = store_.cachedFilePathForFile(file);
            std::error_code error;
            if (cached.empty() || !std::filesystem::is_regular_file(cached, error)) {
                throw WriteFailure{"Resource \"" + shownName + "\" cannot be saved: its file \"" +
                                   textForMessage(file.cacheFileName) +
                                   "\" is not in the resource cache folder."};
            }
        }

        const std::string name = namer_.nameFor(resource->name(), id, extensionForUnnamed(*resource, main));
        NodeIndex entry = document_.addMap();
        document_.set(entry, "name", document_.addScalar(name));
        document_.set(entry, "id", unsignedToNode(document_, id));
        document_.set(entry, "type", document_.addScalar(typeToString(resource->type())));
        if (auto image = resource->asImage()) {
            document_.set(entry, "format", document_.addScalar(extensionForImageFormat(image->format())));
            NodeIndex size = document_.addSequence();
            document_.append(size, doubleToNode(document_, image->width()));
            document_.append(size, doubleToNode(document_, image->height()));
            document_.set(entry, "size", size);
            document_.set(entry, "scale", doubleToNode(document_, image->scale()));
        } else if (auto video = resource->asVideo()) {
            NodeIndex size = document_.addSequence();
            document_.append(size, unsignedToNode(document_, video->width()));
            document_.append(size, unsignedToNode(document_, video->height()));
            document_.set(entry, "size", size);
            document_.set(entry, "container",
                          document_.addScalar(extensionForMediaContainer(video->container())));
            document_.set(entry, "duration", doubleToNode(document_, video->duration()));
        } else if (auto sound = resource->asSound()) {
            document_.set(entry, "container",
                          document_.addScalar(extensionForMediaContainer(sound->container())));
            document_.set(entry, "duration", doubleToNode(document_, sound->duration()));
        } else if (auto dataFile = resource->asDataFile()) {
            document_.set(entry, "size", unsignedToNode(document_, dataFile->size()));
        }
        for (const auto& [file, suffix] : present) {
            files_["resources/" + name + suffix] = writerBytesOf(file.cacheFileName);
        }
        document_.append(table, entry);
    }

  private:
    YamlDocument& document_;
    DocumentFiles& files_;
    const IResourceManager& store_;
    ResourceNamer namer_;
};

SerializeResult failure(ErrorCode code, std::string message) {
    SerializeResult result;
    result.code = code;
    result.message = std::move(message);
    return result;
}

} // namespace

// A port's tree below the deepest patches: three levels a patch, the tree, and the few between.
static_assert(3 * kPatchMaxDepth + kUnstructuredMaxDepth + 32 <= kYamlMaxWrittenDepth);

SerializeResult YamlSerializer::serialize(const Composition* composition, SerializerOptions options) {
    if (composition == nullptr) {
        return failure(ErrorCode::UnreadableGraph, "There is no composition to save.");
    }
    const Patch& root = composition->rootPatch();
    OutgoingByPort outgoingByPort;
    IncomingByPort incomingByPort;
    TreeSize size;
    collectAllConnectionsByPortRecursively(root, outgoingByPort, incomingByPort, size);
    outgoingByPort.assignWriters(root);
    const ValueStore::Range stored = composition->values();
    const StoredValues values(stored.begin(), stored.end());

    SerializeResult result;
    YamlDocument document;
    NodeIndex top = document.addMap();
    document.set(top, "_version", unsignedToNode(document, currentFileFormatVersion));
    document.set(top, "_compatibilityVersion", unsignedToNode(document, oldestVersionThatCanOpenThisFile));
    document.set(
        top, "root",
        patchToNode(document, root, outgoingByPort, incomingByPort, values, options.skipOutsideValues, true));
    document.set(top, "layer_hierarchy", layerHierarchyToNode(document, root.layerHierarchy));

    if (const IResourceManager* store = composition->resourceManager();
        store && !store->resources().empty()) {
        const ResourceUsage usage(root, values);
        NodeIndex table = document.addSequence();
        ResourceTableWriter writer(document, result.files, *store);
        try {
            for (const auto& [id, resource] : store->resources()) {
                if (resource && usage.isUsed(id, resource->isDataFile())) {
                    writer.write(table, id, resource);
                }
            }
        } catch (const WriteFailure& failed) {
            return failure(ErrorCode::MissingResource, failed.message);
        }
        if (YamlNode(&document, table).size() > 0) {
            document.set(top, "resources", table);
        }
    }
    document.setRoot(top);

    SubpatchWriter subpatches(outgoingByPort, incomingByPort, values);
    YamlText emitted = emitYaml(document, &subpatches, size.yamlBytes(stored.size()));
    // The reader refuses deeper documents, so writing one would lose the composition. Beyond yaml-cpp's
    // depth only the fast road reads it, which leaves some forms (a key of over a thousand bytes) to
    // yaml-cpp.
    YamlDocument reread;
    if (emitted.depth > kYamlMaxWrittenDepth ||
        (emitted.depth > kYamlMaxDepth && !loadYamlFast(emitted.text(), reread))) {
        return failure(ErrorCode::UnreadableGraph, "The composition is nested too deeply to be saved.");
    }
    result.files["graph"] = std::move(emitted.bytes);
    return result;
}

} // namespace kelvo::engine
