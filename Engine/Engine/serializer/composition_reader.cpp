// Reading document files into a new composition: the version gate, the root patch tree, the legacy
// upgrades of the root's device setting, and the resource table with the copies of the resource files into
// the engine's cache folder.
//
// The path texts of the resource members are outside input too: a document must not make the engine copy
// (and so hand back) a file of its own choosing. A path is read only when it names the member itself,
// "<folder>/resources/<name>", in one folder shared by every member of the document, reached below that
// folder without a symbolic link, and is a regular file. The folder is the document container's choice.

#include "Engine/serializer/yaml_serializer.h"

#include "Engine/serializer/resource_names.h"
#include "Engine/serializer/yaml_nodes.h"
#include "Engine/serializer/yaml_parser.h"

#include "Base/type_names.h"
#include "Base/utf8.h"
#include "Engine/composition.h"
#include "Engine/graph/builders.h"
#include "Engine/resource/resource.h"
#include "Engine/resource/resource_manager.h"
#include "Wire/document_limits.h"

#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::engine {

namespace {

// Larger graph texts are refused before they are parsed: reading holds a few times the text in memory, and
// the editor refuses the same size before it sends a graph (a larger one would not fit its message).
constexpr std::size_t kLargestGraphText = kelvo::wire::kMaxGraphBytes;

// Legacy upgrades of the root's "selectedDevice".
constexpr std::uint32_t kLastVersionWithDeviceColorSuffix = 108;
constexpr std::uint32_t kLastVersionWithNexus5Device = 111;
constexpr std::uint32_t kVersionOfFilesWithoutCompatibility = 100;

// A failed read of one resource entry: code 301 with this message.
struct ResourceFailure {
    std::string message;
};

// The texts one after another. Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on some chains
// of operator+ that start with a literal.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) {
        text.append(part);
    }
    return text;
}

std::string quotedName(std::string_view name) {
    return "\"" + textForMessage(name) + "\"";
}

std::uint32_t readVersion(YamlNode node, const char* key) {
    auto number = nodeToUnsigned(node);
    if (!number || *number > std::numeric_limits<std::uint32_t>::max()) {
        throw YamlReadError(std::string("\"") + key + "\" is not a version number");
    }
    return static_cast<std::uint32_t>(*number);
}

void upgradeSelectedDevice(Unstructured::Map& editorData, std::uint32_t version) {
    auto found = editorData.find("selectedDevice");
    if (found == editorData.end()) {
        return;
    }
    if (version <= kLastVersionWithDeviceColorSuffix) {
        std::string device = found->second.asString();
        std::size_t cut = device.find("-White");
        if (cut == std::string::npos) {
            cut = device.find("-Black");
        }
        if (cut != std::string::npos) {
            device.resize(cut);
        }
        found->second = Unstructured(std::move(device));
    }
    if (version <= kLastVersionWithNexus5Device && found->second.asString() == "Nexus5-2x") {
        found->second = Unstructured(std::string("MotoG"));
    }
}

// An open folder, closed on scope exit.
class FolderHandle {
  public:
    explicit FolderHandle(int descriptor) : descriptor_(descriptor) {}
    ~FolderHandle() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int get() const { return descriptor_; }
    void reset(int descriptor) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = descriptor;
    }

  private:
    int descriptor_;
};

// Whether the stored files of one document may be read from the paths it gives (see the top of the file).
class StoredFileGuard {
  public:
    // Why the file at `path`, given for the document member `member` ("resources/..."), may not be read;
    // empty when it may. A path that names nothing (yet) is left to the copy, which reports it.
    std::string problem(const std::string& path, const std::string& member) {
        if (path.find('\0') != std::string::npos) {
            return "its path holds a NUL";
        }
        if (path.empty() || path.front() != '/') {
            return "its path is not absolute";
        }
        const std::string suffix = joined({"/", member});
        if (path.size() < suffix.size() ||
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
            return joined({"its path does not name the document's \"", member, "\""});
        }
        const std::string folder = path.substr(0, path.size() - suffix.size());
        if (!folder_) {
            folder_ = folder;
        } else if (*folder_ != folder) {
            return "it lies in another folder than the document's other files";
        }
        return linkProblem(folder.empty() ? std::string("/") : folder, member);
    }

  private:
    // What a file that is not a regular one is, said as what is wrong with it.
    static std::string kindProblem(mode_t mode) {
        if (S_ISREG(mode)) {
            return {};
        }
        if (S_ISFIFO(mode)) {
            return "it is a named pipe, not a regular file";
        }
        if (S_ISSOCK(mode)) {
            return "it is a socket, not a regular file";
        }
        if (S_ISCHR(mode) || S_ISBLK(mode)) {
            return "it is a device, not a regular file";
        }
        if (S_ISDIR(mode)) {
            return "it is a folder, not a regular file";
        }
        return "it is not a regular file";
    }

    // Walks the member's components below the folder without following a link.
    static std::string linkProblem(const std::string& folder, const std::string& member) {
        FolderHandle current(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (current.get() < 0) {
            return {};
        }
        std::size_t start = 0;
        while (true) {
            const std::size_t slash = member.find('/', start);
            const std::string component =
                member.substr(start, slash == std::string::npos ? slash : slash - start);
            struct stat status {};
            if (::fstatat(current.get(), component.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                return {};
            }
            if (S_ISLNK(status.st_mode)) {
                return joined({"\"", textForMessage(component), "\" is a symbolic link"});
            }
            if (slash == std::string::npos) {
                return kindProblem(status.st_mode);
            }
            const int next =
                ::openat(current.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                return joined({"\"", textForMessage(component), "\" is not a folder that can be opened"});
            }
            current.reset(next);
            start = slash + 1;
        }
    }

    std::optional<std::string> folder_;
};

class ResourceTableReader {
  public:
    ResourceTableReader(const DocumentFiles& files, IResourceManager& parent, IResourceManager& child)
        : files_(files), parent_(parent), child_(child) {}

    void read(YamlNode entry) {
        const std::string name(nodeToText(entry["name"]).value_or(std::string_view()));
        if (name.empty()) {
            return;
        }
        if (std::string problem = resourceNameProblem(name); !problem.empty()) {
            throw ResourceFailure{"Declared resource " + quotedName(name) + " cannot be stored: its name " +
                                  problem + "."};
        }
        name_ = name;
        Type type = TypeImage;
        YamlNode typeNode = entry["type"];
        if (typeNode.isDefined()) {
            if (!typeNode.isScalar()) {
                throw YamlReadError("the type of resource " + quotedName(name) + " is not a text");
            }
            auto known = stringToType(std::string(typeNode.scalar()));
            if (!known) {
                throw ResourceFailure{"Declared resource " + quotedName(name) + " is of unknown type " +
                                      textForMessage(typeNode.scalar())};
            }
            type = *known;
        }
        const std::string path = "resources/" + name;
        if (files_.count(path) == 0) {
            throw ResourceFailure{"Declared resource " + quotedName(name) + " but couldn't find it! :("};
        }
        auto id = nodeToUnsigned(entry["id"]);
        if (!id) {
            throw YamlReadError("resource " + quotedName(name) + " has no valid id");
        }
        // Id 0 means no resource throughout the engine; the store cannot hold it.
        if (*id == 0) {
            throw ResourceFailure{"Declared resource " + quotedName(name) + " has the id 0."};
        }
        std::shared_ptr<const Resource> resource = readByType(*id, type, entry, path);
        child_.addResource(*id, std::move(resource));
    }

  private:
    std::shared_ptr<const Resource> readByType(std::uint64_t id, Type type, YamlNode entry,
                                               const std::string& path) {
        switch (type) {
        case TypeImage: {
            const double width = requiredDouble(entry["size"].at(0), "size");
            const double height = requiredDouble(entry["size"].at(1), "size");
            const double scale = entry["scale"].isDefined() ? requiredDouble(entry["scale"], "scale") : 0.0;
            ResourceFile file = readResourceFile(id, ResourceFileType::File, path);
            ResourceFile bookmark = readResourceFile(id, ResourceFileType::Bookmark, path + ".bookmark");
            const std::string extension = optionalText(entry["format"]);
            const ImageFormat format = imageFormatForExtension(extension);
            // The empty text stands for an image whose format the engine did not know when it was saved.
            if (format == ImageFormatNone && !extension.empty()) {
                throw ResourceFailure{"Image resource " + quotedName(name_) + " has unknown format."};
            }
            return std::make_shared<const Resource>(
                std::make_shared<const ImageResource>(std::move(file), format, width, height, scale,
                                                      std::move(bookmark)),
                name_);
        }
        case TypeVideo: {
            const std::uint64_t width = requiredUnsigned(entry["size"].at(0), "size");
            const std::uint64_t height = requiredUnsigned(entry["size"].at(1), "size");
            ResourceFile file = readResourceFile(id, ResourceFileType::File, path);
            ResourceFile bookmark = readResourceFile(id, ResourceFileType::Bookmark, path + ".bookmark");
            ResourceFile preview = readResourceFile(id, ResourceFileType::Preview, path + ".preview.png");
            const MediaContainer container = readContainer(entry, "Video resource ");
            const double duration = requiredDouble(entry["duration"], "duration");
            return std::make_shared<const Resource>(
                std::make_shared<const VideoResource>(std::move(file), std::move(preview), container,
                                                      duration, width, height, std::move(bookmark)),
                name_);
        }
        case TypeSound: {
            ResourceFile file = readResourceFile(id, ResourceFileType::File, path);
            ResourceFile bookmark = readResourceFile(id, ResourceFileType::Bookmark, path + ".bookmark");
            const MediaContainer container = readContainer(entry, "Sound resource ");
            const double duration = requiredDouble(entry["duration"], "duration");
            return std::make_shared<const Resource>(
                std::make_shared<const SoundResource>(std::move(file), container, duration,
                                                      std::move(bookmark)),
                name_);
        }
        case TypeModel: {
            ResourceFile file = readResourceFile(id, ResourceFileType::File, path);
            return std::make_shared<const Resource>(std::make_shared<const ModelResource>(std::move(file)),
                                                    name_);
        }
        case TypeUnstructured: {
            ResourceFile file = readResourceFile(id, ResourceFileType::File, path);
            ResourceFile bookmark = readResourceFile(id, ResourceFileType::Bookmark, path + ".bookmark");
            const std::uint64_t size = nodeToUnsigned(entry["size"]).value_or(0);
            auto dataFile = std::make_shared<const Resource>(
                std::make_shared<const DataFileResource>(std::move(file), std::move(bookmark),
                                                         DataFileFormat::Json, size),
                name_);
            return parent_.ensureDataForResourceFile(id, std::move(dataFile), ResourceFileType::File);
        }
        default:
            throw ResourceFailure{"Declared resource " + quotedName(name_) + " is of unknown type " +
                                  typeToString(type)};
        }
    }

    MediaContainer readContainer(YamlNode entry, const char* kind) {
        const std::string extension = optionalText(entry["container"]);
        const MediaContainer container = mediaContainerForExtension(extension);
        // As for images, the empty text stands for a container the engine did not know.
        if (container == MediaContainerNone && !extension.empty()) {
            throw ResourceFailure{kind + quotedName(name_) + " has unknown format."};
        }
        return container;
    }

    static std::string optionalText(YamlNode node) {
        return std::string(nodeToText(node).value_or(std::string_view()));
    }

    double requiredDouble(YamlNode node, const char* key) const {
        auto number = nodeToDouble(node);
        if (!number) {
            throw YamlReadError("resource " + quotedName(name_) + " has no valid \"" + key + "\"");
        }
        return *number;
    }

    std::uint64_t requiredUnsigned(YamlNode node, const char* key) const {
        auto number = nodeToUnsigned(node);
        if (!number) {
            throw YamlReadError("resource " + quotedName(name_) + " has no valid \"" + key + "\"");
        }
        return *number;
    }

    // One file of the resource: named in the cache folder after the id (and, for the own file, the
    // extension of the name), copied there from the path that the document entry holds.
    ResourceFile readResourceFile(std::uint64_t id, ResourceFileType type, const std::string& path) {
        std::string cacheName = std::to_string(id);
        switch (type) {
        case ResourceFileType::File: {
            const std::size_t dot = path.rfind('.');
            if (dot != std::string::npos) {
                cacheName += path.substr(dot);
            }
            break;
        }
        case ResourceFileType::Bookmark:
            cacheName += ".bookmark";
            break;
        default:
            cacheName += ".preview.png";
            break;
        }
        auto found = files_.find(path);
        if (found == files_.end()) {
            return ResourceFile{};
        }
        const std::string source(found->second.begin(), found->second.end());
        if (std::string problem = guard_.problem(source, path); !problem.empty()) {
            throw ResourceFailure{joined({"The file \"", textForMessage(source), "\" of resource ",
                                          quotedName(name_), " is not read: ", problem, "."})};
        }
        ResourceFile file;
        file.type = type;
        file.cacheFileName = cacheName;
        file.path = source;
        if (!parent_.hasValidCacheDirectory()) {
            return file;
        }
        if (!parent_.copyFileToCache(source, cacheName)) {
            throw ResourceFailure{"Could not copy the file \"" + textForMessage(source) + "\" of resource " +
                                  quotedName(name_) + " into the resource cache folder."};
        }
        file.path = parent_.cachedFilePathForFile(file);
        return file;
    }

    const DocumentFiles& files_;
    IResourceManager& parent_;
    IResourceManager& child_;
    std::string name_;
    StoredFileGuard guard_;
};

bool fail(ErrorCode& code, std::string& message, ErrorCode failedCode, std::string failedMessage) {
    code = failedCode;
    // Reasons can quote the document, cut inside a character; answers carry only valid UTF-8.
    message = validUtf8(failedMessage);
    return false;
}

} // namespace

bool YamlSerializer::deserialize(DocumentFiles files, IResourceManager* parent,
                                 std::shared_ptr<Composition>& result, ErrorCode& code,
                                 std::string& message) {
    code = ErrorCode::None;
    std::vector<std::uint8_t> text;
    if (auto graph = files.find("graph"); graph != files.end()) {
        if (graph->second.size() > kLargestGraphText) {
            return fail(code, message, ErrorCode::UnreadableGraph,
                        "Couldn't read YAML: the graph is too large.");
        }
        // The files are this call's own copy: the text moves into the document.
        text = std::move(graph->second);
    }
    YamlLoadResult loaded = loadYaml(std::move(text));
    if (!loaded.ok()) {
        return fail(code, message, ErrorCode::UnreadableGraph, "Couldn't read YAML: " + loaded.error);
    }
    const YamlNode graph = loaded.document.root();
    if (!(graph.isMap() || graph.isSequence()) || graph.size() == 0) {
        return fail(code, message, ErrorCode::UnreadableGraph, "Couldn't read YAML");
    }

    try {
        YamlNode versionNode = graph["_version"];
        if (!versionNode.isDefined()) {
            return fail(code, message, ErrorCode::UnreadableGraph,
                        "Missing version number. This file is probably too old to open.");
        }
        const std::uint32_t version = readVersion(versionNode, "_version");
        YamlNode compatibilityNode = graph["_compatibilityVersion"];
        const std::uint32_t compatibility = compatibilityNode.isDefined()
                                                ? readVersion(compatibilityNode, "_compatibilityVersion")
                                                : kVersionOfFilesWithoutCompatibility;
        if (version < oldestReadableVersion) {
            return fail(code, message, ErrorCode::VersionTooOld,
                        "File too old. Use an older kelvo version to open this file.");
        }
        if (compatibility > currentFileFormatVersion) {
            return fail(code, message, ErrorCode::VersionTooNew,
                        "File too new. Use a newer kelvo version to open this file.");
        }

        std::unique_ptr<IResourceManager> childStore =
            parent ? parent->createChildResourceManager() : nullptr;
        if (childStore == nullptr) {
            return fail(code, message, ErrorCode::MissingResource,
                        "There is no resource store to read the document's resources into.");
        }
        IResourceManager* child = childStore.get();
        auto composition = std::make_shared<Composition>(std::move(childStore));

        YamlNode rootPatch = graph["root"]["patch"];
        if (rootPatch.isDefined()) {
            PatchBuilder throwaway;
            Patch root = readNodeToPatchAndUpdateValuesAndParentPatchBuilder(rootPatch, throwaway,
                                                                             *composition, version);
            upgradeSelectedDevice(root.editorData, version);
            composition->setRootPatch(std::move(root));
        }

        ResourceTableReader resources(files, *parent, *child);
        YamlNode table = graph["resources"];
        if (table.isMap() && table.size() > 0) {
            throw YamlReadError("the resource table is a map");
        }
        if (table.isSequence()) {
            for (YamlNode entry : table.children()) {
                resources.read(entry);
            }
        }
        result = std::move(composition);
        return true;
    } catch (const YamlReadError& error) {
        return fail(code, message, ErrorCode::UnreadableGraph,
                    std::string("Couldn't read YAML: ") + error.what());
    } catch (const ResourceFailure& failure) {
        return fail(code, message, ErrorCode::MissingResource, failure.message);
    }
}

} // namespace kelvo::engine
