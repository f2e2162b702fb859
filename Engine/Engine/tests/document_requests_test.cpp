// The editor's document requests against a whole engine: saving the composition or one patch as document
// files, opening a document into the engine, and copying a selection of patches with their live values.

#include "Engine/bridge/editor_bridge_impl.h"
#include "Engine/composition.h"
#include "Engine/engine.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/resource/resource.h"
#include "Engine/resource/resource_manager.h"
#include "Engine/serializer/yaml_serializer.h"
#include "Engine/universe.h"
#include "editor_link.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <stdlib.h>

namespace kelvo::engine {
namespace {

namespace fs = std::filesystem;
using testing::EditorLink;
using testing::makeDoubler;
using testing::makeRoot;
using testing::request;
using Type = WireEditorRequestType;

using testing::TempFolder;

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string textOf(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Root 1 holding doubler 2 (ports 21, 22), with 21 set to 1.5, image 5 "photo.png" of 640.9 x 480, and
// after it image 3 "icon.png".
std::string smallDocument(std::uint32_t version = 112, std::uint32_t compatibility = 111) {
    return "_version: " + std::to_string(version) +
           "\n_compatibilityVersion: " + std::to_string(compatibility) +
           R"(
root:
  patch:
    id: 1
    builtin: 0
    subpatches:
      - patch:
          id: 2
          builtin: 60000
          inports:
            - port:
                id: 21
                tag: 1
                typeInfo:
                  type: float
                defaultValue:
                  type: float
                  value: 0
                value:
                  type: float
                  value: 1.5
          outports:
            - port:
                id: 22
                tag: 2
                typeInfo:
                  type: float
                defaultValue:
                  type: float
                  value: 0
layer_hierarchy:
  patch_id: 0
resources:
  - name: photo.png
    id: 5
    type: image
    format: png
    size: [640.9, 480]
    scale: 2
  - name: icon.png
    id: 3
    type: image
    format: png
    size: [16, 16]
    scale: 1
)";
}

ResourceFile cachedFile(const std::string& cacheName, std::vector<std::uint8_t> data = {}) {
    ResourceFile file;
    file.type = ResourceFileType::File;
    file.cacheFileName = cacheName;
    file.data = std::move(data);
    file.length = file.data.size();
    return file;
}

std::shared_ptr<const Resource> imageResource(const std::string& name, const std::string& cacheName,
                                              std::vector<std::uint8_t> data = {}) {
    return std::make_shared<const Resource>(
        std::make_shared<const ImageResource>(cachedFile(cacheName, std::move(data)), ImageFormatPNG, 64.0,
                                              32.0, 1.0, ResourceFile{}),
        name);
}

// A whole engine made through its entry point, with a cache folder of its own and the doubler kind.
class DocumentRequestsTest : public ::testing::Test {
  protected:
    // The small document with its two images stored in the document folder.
    DocumentFiles smallDocumentFiles(const std::string& graph = smallDocument()) {
        const std::string photo = documents.file("resources/photo.png", "PNG bytes");
        const std::string icon = documents.file("resources/icon.png", "icon bytes");
        return {{"graph", bytesOf(graph)},
                {"resources/photo.png", bytesOf(photo)},
                {"resources/icon.png", bytesOf(icon)}};
    }

    DocumentRequestsTest() {
        handle_ = createLocalEngine(link.engineEnd.get());
        engine().registry()->registerBuiltin(testing::kDoublerBuiltin,
                                             std::make_unique<testing::DoublerKind>());
        WireEditorRequest config = request(1, Type::SetConfig);
        config.setConfig.key = "resourceCachePath";
        config.setConfig.value = Unstructured(cache.path());
        link.send(1, {config});
    }
    ~DocumentRequestsTest() override { deleteLocalEngine(handle_); }

    Engine& engine() { return *static_cast<Engine*>(handle_); }
    Composition& composition() { return *engine().composition(); }
    IResourceManager& store() { return *composition().resourceManager(); }
    void step() { testing::stepFrame(*engine().universeForID(0), composition()); }

    // Sends one request and returns its response.
    WireEditorResponse send(const WireEditorRequest& editorRequest) {
        link.send(100, {editorRequest});
        return link.answers.back().responses.at(0);
    }
    WireSerializeResponse serialize(std::uint64_t patchId, bool skipOutsideValues = false) {
        WireEditorRequest save = request(2, Type::Serialize);
        save.serialize.patchId = patchId;
        save.serialize.skipOutsideValues = skipOutsideValues;
        return send(save).serialize;
    }
    WireDeserializeResponse deserialize(DocumentFiles files) {
        WireEditorRequest open = request(3, Type::Deserialize);
        open.deserialize.files = std::move(files);
        return send(open).deserialize;
    }
    WireGetSubGraphResponse subgraph(std::set<std::uint64_t> ids) {
        WireEditorRequest copy = request(4, Type::GetSubGraph);
        copy.getSubGraph.patchIds = std::move(ids);
        return send(copy).getSubGraph;
    }

    TempFolder cache;
    TempFolder documents;
    EditorLink link;

  private:
    void* handle_ = nullptr;
};

// The files the editor's document container would hand back for saved files: each resource entry names
// the stored copy of the cached file it named when saved.
DocumentFiles asStored(const DocumentFiles& saved, const TempFolder& cache, const TempFolder& documents) {
    DocumentFiles stored;
    for (const auto& [name, bytes] : saved) {
        if (name == "graph") {
            stored[name] = bytes;
            continue;
        }
        std::ifstream in(cache.path() + "/" + textOf(bytes), std::ios::binary);
        const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        stored[name] = bytesOf(documents.file(name, contents));
    }
    return stored;
}

// ---- Deserialize

TEST_F(DocumentRequestsTest, DeserializeReadsTheDocumentIntoTheEngine) {
    composition().setValue(99, Value(7.0)); // a port the document does not mention keeps its value
    const WireDeserializeResponse answer = deserialize(smallDocumentFiles());

    EXPECT_EQ(answer.errorCode, ErrorCode::None);
    EXPECT_EQ(answer.message, "");
    EXPECT_EQ(answer.patch.identifier, 1u);
    ASSERT_EQ(answer.patch.subpatches.size(), 1u);
    EXPECT_EQ(answer.patch.subpatches[0].identifier, 2u);
    EXPECT_EQ(composition().rootPatch(), answer.patch);
    EXPECT_EQ(answer.values, (std::map<std::uint64_t, Value>{{21, Value(1.5)}, {99, Value(7.0)}}));

    ASSERT_EQ(answer.resources.size(), 2u);
    EXPECT_EQ(answer.resources[0].id, 3u); // ascending id, not the document's order
    EXPECT_EQ(answer.resources[0].filePath, cache.path() + "/3.png");
    const ResourceReference& photo = answer.resources[1];
    EXPECT_EQ(photo.id, 5u);
    EXPECT_EQ(photo.type, TypeImage);
    EXPECT_EQ(photo.name, "photo.png");
    EXPECT_EQ(photo.imageFormat, ImageFormatPNG);
    EXPECT_EQ(photo.width, 640u); // truncated
    EXPECT_EQ(photo.height, 480u);
    EXPECT_EQ(photo.scale, 2.0);
    EXPECT_EQ(photo.filePath, cache.path() + "/5.png");
    ASSERT_NE(store().findResource(5), nullptr);
    EXPECT_EQ(store().findResource(5)->name(), "photo.png");

    // The read values reach the universes: the doubler evaluates them on the next frame.
    link.send(5, {testing::observeRequest(6, {22})});
    step();
    EXPECT_EQ(link.answers.back().responses.at(0).observeExecution.values.at(22), Value(3.0));
}

TEST_F(DocumentRequestsTest, DeserializeReplacesAResourceOfTheSameId) {
    store().addResource(5, imageResource("old.png", "old.png"));
    store().addResource(6, imageResource("kept.png", "kept.png"));
    const WireDeserializeResponse answer = deserialize(smallDocumentFiles());
    ASSERT_EQ(answer.errorCode, ErrorCode::None);
    EXPECT_EQ(store().findResource(5)->name(), "photo.png");
    EXPECT_EQ(store().findResource(6)->name(), "kept.png");
    EXPECT_EQ(answer.resources.size(), 2u); // only the document's resources are answered
}

struct RefusedCase {
    const char* name;
    std::string graph;
    ErrorCode code;
    std::string message; // the start of the answered message
};

class DeserializeRefused : public DocumentRequestsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(DeserializeRefused, AnswersTheReadersCodeAndChangesNothing) {
    const Patch root = makeRoot(40, {makeDoubler(41)});
    link.send(2, {testing::updatePatchRequest(3, root), testing::setValueRequest(4, 411, Value(2.0))});
    const DocumentFiles files = smallDocumentFiles(GetParam().graph);

    ::testing::internal::CaptureStdout();
    const WireDeserializeResponse answer = deserialize(files);
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(answer.errorCode, GetParam().code);
    EXPECT_EQ(answer.message.rfind(GetParam().message, 0), 0u) << answer.message;
    EXPECT_NE(printed.find("Could not deserialize: " + answer.message + "\n"), std::string::npos) << printed;
    EXPECT_EQ(answer.patch, Patch{});
    EXPECT_TRUE(answer.values.empty());
    EXPECT_TRUE(answer.resources.empty());
    EXPECT_EQ(composition().rootPatch(), root);
    EXPECT_EQ(composition().values().size(), 1u);
    EXPECT_EQ(store().findResource(5), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DeserializeRefused,
    ::testing::Values(
        RefusedCase{"TooNew", smallDocument(114, 113), ErrorCode::VersionTooNew, ""},
        RefusedCase{"TooOld", "_version: 103\n_compatibilityVersion: 103\nroot:\n  patch:\n    id: 1\n",
                    ErrorCode::VersionTooOld, ""},
        RefusedCase{"NotYaml", "root: [unclosed", ErrorCode::UnreadableGraph, ""},
        RefusedCase{"NoVersion", "root:\n  patch:\n    id: 1\n", ErrorCode::UnreadableGraph, ""}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(DocumentRequestsTest, DeserializeWithoutAGraphFileFails) {
    ::testing::internal::CaptureStdout();
    const WireDeserializeResponse answer = deserialize({});
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(answer.errorCode, ErrorCode::None);
    EXPECT_FALSE(answer.message.empty());
}

// ---- Serialize

TEST_F(DocumentRequestsTest, SerializeWritesTheCompositionThatDeserializeReadsBack) {
    Patch root = makeRoot(1, {makeDoubler(2), makeDoubler(3)}, {Connection{2, 22, 3, 31}});
    Port photo;
    photo.identifier = 11;
    photo.tag = 7;
    photo.typeInfo.type = TypeImage;
    photo.defaultValue = Value::Image(0);
    root.inputs = Array<Port>(std::vector<Port>{photo});
    link.send(2, {testing::updatePatchRequest(3, root), testing::setValueRequest(4, 21, Value(1.25)),
                  testing::setValueRequest(5, 11, Value::Image(5))});
    store().addResource(5, imageResource("photo.png", "5.png", bytesOf("PNG bytes")));

    const WireSerializeResponse saved = serialize(0);
    ASSERT_EQ(saved.files.count("graph"), 1u);
    ASSERT_EQ(saved.files.count("resources/photo.png"), 1u);
    EXPECT_EQ(textOf(saved.files.at("resources/photo.png")), "5.png");

    // Another engine opens what the container stored.
    EditorLink otherLink;
    TempFolder otherCache;
    void* other = createLocalEngine(otherLink.engineEnd.get());
    WireEditorRequest config = request(1, Type::SetConfig);
    config.setConfig.key = "resourceCachePath";
    config.setConfig.value = Unstructured(otherCache.path());
    WireEditorRequest open = request(2, Type::Deserialize);
    open.deserialize.files = asStored(saved.files, cache, documents);
    otherLink.send(1, {config, open});
    const WireDeserializeResponse& answer = otherLink.answers.back().responses.at(1).deserialize;
    EXPECT_EQ(answer.errorCode, ErrorCode::None) << answer.message;
    EXPECT_EQ(answer.patch, root);
    EXPECT_EQ(answer.values, (std::map<std::uint64_t, Value>{{11, Value::Image(5)}, {21, Value(1.25)}}));
    ASSERT_EQ(answer.resources.size(), 1u);
    EXPECT_EQ(answer.resources[0].name, "photo.png");
    std::ifstream copied(answer.resources[0].filePath, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>()),
              "PNG bytes");
    deleteLocalEngine(other);
}

TEST_F(DocumentRequestsTest, SerializeOfOnePatchWritesItAsTheRoot) {
    const Patch group = makeRoot(5, {makeDoubler(6)});
    const Patch root = makeRoot(1, {makeDoubler(2), group});
    link.send(2, {testing::updatePatchRequest(3, root), testing::setValueRequest(4, 61, Value(3.0)),
                  testing::setValueRequest(5, 21, Value(4.0))});

    const WireSerializeResponse ofGroup = serialize(5);
    const WireSerializeResponse ofRoot = serialize(1);
    // A save of one patch leaves the engine's composition as it was.
    EXPECT_EQ(composition().rootPatch(), root);
    for (const auto& [saved, expected] : {std::pair{ofGroup, group}, std::pair{ofRoot, root}}) {
        ASSERT_EQ(saved.files.count("graph"), 1u);
        const WireDeserializeResponse read = deserialize(saved.files);
        ASSERT_EQ(read.errorCode, ErrorCode::None) << read.message;
        EXPECT_EQ(read.patch, expected);
        // Every stored value is written, also those of ports outside the patch.
        EXPECT_EQ(read.values.at(61), Value(3.0));
    }
}

TEST_F(DocumentRequestsTest, SerializeOfAnUnknownPatchAnswersNoFiles) {
    link.send(2, {testing::updatePatchRequest(3, makeRoot(1, {makeDoubler(2)}))});
    ::testing::internal::CaptureStdout();
    const WireSerializeResponse saved = serialize(18446744073709551615u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Could not serialize patch 18446744073709551615 : could not find it in root patch.\n");
    EXPECT_TRUE(saved.files.empty());
}

TEST_F(DocumentRequestsTest, AFailedSaveAnswersNoFiles) {
    link.send(2, {testing::updatePatchRequest(3, makeRoot(1, {makeDoubler(2)}))});
    // The resource's file was never put into the cache folder, so the save cannot include it.
    store().addResource(5, imageResource("photo.png", "5.png"));
    link.send(4, {testing::setValueRequest(5, 21, Value::Image(5))});
    ::testing::internal::CaptureStdout();
    const WireSerializeResponse saved = serialize(0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(saved.files.empty());
    EXPECT_NE(printed.find("Could not serialize patch 0 : "), std::string::npos) << printed;
}

// ---- GetSubGraph

Patch withEditorData(Patch patch, const std::string& key, Unstructured value) {
    patch.editorData[key] = std::move(value);
    return patch;
}

Patch withHiddenOutput(Patch patch) {
    std::vector<Port> outputs = patch.outputs.elements();
    outputs.at(0).editorData["hidden"] = Unstructured(std::string("yes"));
    patch.outputs = Array<Port>(std::move(outputs));
    return patch;
}

Patch broadcaster(std::uint64_t id) {
    Patch patch = makeDoubler(id);
    patch.prototype = "builtin.wirelessBroadcaster";
    return patch;
}

// Root 1: doublers 2 and 3 selected; 4 visible, 5 hidden, 6 with a hidden output, 7 a broadcaster that is
// hidden by nothing; group 8 holds doubler 9; 10 says it is not hidden.
Patch copyableRoot() {
    return makeRoot(1,
                    {makeDoubler(2), makeDoubler(3), makeDoubler(4),
                     withEditorData(makeDoubler(5), "hidden", Unstructured(1.0)),
                     withHiddenOutput(makeDoubler(6)), broadcaster(7), makeRoot(8, {makeDoubler(9)}),
                     withEditorData(makeDoubler(10), "hidden", Unstructured(0.0))},
                    {
                        Connection{2, 22, 3, 31},   // inside the selection
                        Connection{4, 42, 2, 21},   // from a visible patch outside
                        Connection{5, 52, 3, 31},   // from a hidden patch
                        Connection{6, 62, 3, 31},   // from a hidden output
                        Connection{7, 72, 3, 31},   // from a broadcaster
                        Connection{2, 22, 4, 41},   // leaving the selection
                        Connection{4, 49, 3, 31},   // from a port the source does not have
                        Connection{1, 11, 2, 21},   // from the parent itself
                        Connection{10, 102, 3, 31}, // "hidden" reading false
                    });
}

TEST_F(DocumentRequestsTest, GetSubGraphCopiesTheSelectionAndTheConnectionsThatFeedIt) {
    link.send(2,
              {testing::updatePatchRequest(3, copyableRoot()), testing::setValueRequest(4, 21, Value(2.0))});
    step();
    const WireGetSubGraphResponse copy = subgraph({2, 3, 9}); // 9 lies under another parent
    EXPECT_EQ(copy.patch.identifier, 1u);
    ASSERT_EQ(copy.patch.subpatches.size(), 2u);
    EXPECT_EQ(copy.patch.subpatches[0].identifier, 2u);
    EXPECT_EQ(copy.patch.subpatches[1].identifier, 3u);
    EXPECT_EQ(copy.patch.connections.elements(),
              (std::vector<Connection>{{2, 22, 3, 31}, {4, 42, 2, 21}, {7, 72, 3, 31}, {10, 102, 3, 31}}));
    // The live values of the inputs of the copied patches only.
    std::set<std::uint64_t> ports;
    for (const auto& [port, value] : copy.values) {
        ports.insert(port);
    }
    EXPECT_EQ(ports, (std::set<std::uint64_t>{21, 31}));
    EXPECT_TRUE(copy.resources.empty());
    EXPECT_EQ(composition().rootPatch(), copyableRoot());
}

TEST_F(DocumentRequestsTest, GetSubGraphFindsTheFirstParentInPreOrder) {
    link.send(2, {testing::updatePatchRequest(3, copyableRoot())});
    step();
    const WireGetSubGraphResponse copy = subgraph({9});
    EXPECT_EQ(copy.patch.identifier, 8u);
    ASSERT_EQ(copy.patch.subpatches.size(), 1u);
    EXPECT_EQ(copy.patch.subpatches[0].identifier, 9u);
}

TEST_F(DocumentRequestsTest, GetSubGraphWithoutAMatchAnswersNothing) {
    link.send(2, {testing::updatePatchRequest(3, copyableRoot())});
    for (const std::set<std::uint64_t>& ids :
         {std::set<std::uint64_t>{}, std::set<std::uint64_t>{1}, std::set<std::uint64_t>{77}}) {
        ::testing::internal::CaptureStdout();
        const WireGetSubGraphResponse copy = subgraph(ids);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Could not serialize patches with ids: could not find it in root patch or no patch ids.\n");
        EXPECT_EQ(copy, WireGetSubGraphResponse{});
        // Answered as not carried out: the editor's copy fails rather than pasting nothing.
        EXPECT_EQ(link.answers.back().responses.at(0).type, Type::Invalid);
    }
}

TEST_F(DocumentRequestsTest, GetSubGraphDescribesTheResourcesItsInputsShow) {
    Patch first = makeDoubler(2);
    Patch second = makeDoubler(3);
    for (Patch* patch : {&first, &second}) {
        std::vector<Port> inputs = patch->inputs.elements();
        inputs[0].typeInfo.type = TypeImage;
        patch->inputs = Array<Port>(std::move(inputs));
    }
    link.send(2, {testing::updatePatchRequest(3, makeRoot(1, {first, second, makeDoubler(4)})),
                  testing::setValueRequest(4, 21, Value::Image(5)),
                  testing::setValueRequest(5, 31, Value::Image(5)),
                  testing::setValueRequest(6, 41, Value::Image(5))}); // 41 is a float port: no reference
    store().addResource(5, imageResource("photo.png", "5.png"));
    step();
    const WireGetSubGraphResponse copy = subgraph({2, 3, 4});
    EXPECT_EQ(copy.values.at(21), Value::Image(5));
    EXPECT_EQ(copy.values.count(32), 0u); // outputs are not copied
    ASSERT_EQ(copy.resources.size(), 2u);
    EXPECT_EQ(copy.resources[0], copy.resources[1]);
    EXPECT_EQ(copy.resources[0].id, 5u);
    EXPECT_EQ(copy.resources[0].filePath, cache.path() + "/5.png");
}

// ---- Resource references

struct ReferenceCase {
    const char* name;
    std::shared_ptr<const Resource> resource;
    ResourceReference expected; // id, name and paths are filled by the test
    bool bookmark;
    bool preview;
};

ResourceFile fileOf(ResourceFileType type, const std::string& cacheName, const std::string& path = "") {
    ResourceFile file;
    file.type = type;
    file.cacheFileName = cacheName;
    file.path = path;
    return file;
}

std::vector<ReferenceCase> referenceCases() {
    const ResourceFile main = fileOf(ResourceFileType::File, "9.bin");
    const ResourceFile mark = fileOf(ResourceFileType::Bookmark, "9.bookmark");
    const ResourceFile preview = fileOf(ResourceFileType::Preview, "9.preview.png");
    const auto named = [](auto kind) { return std::make_shared<const Resource>(kind, "thing"); };
    ResourceReference image;
    image.type = TypeImage;
    image.imageFormat = ImageFormatJPEG;
    image.width = 100;
    image.height = 0;
    image.scale = 3.0;
    ResourceReference video;
    video.type = TypeVideo;
    video.mediaContainer = MediaContainerMP4;
    video.duration = 2.5;
    video.width = 1920;
    video.height = 1080;
    ResourceReference sound;
    sound.type = TypeSound;
    sound.mediaContainer = MediaContainerMP3;
    sound.duration = 1.5;
    ResourceReference data;
    data.type = TypeUnstructured;
    ResourceReference model;
    model.type = TypeModel;
    return {
        {"Image",
         named(std::make_shared<const ImageResource>(main, ImageFormatJPEG, 100.7,
                                                     std::numeric_limits<double>::quiet_NaN(), 3.0, mark)),
         image, true, false},
        {"Video",
         named(
             std::make_shared<const VideoResource>(main, preview, MediaContainerMP4, 2.5, 1920, 1080, mark)),
         video, true, true},
        {"Sound", named(std::make_shared<const SoundResource>(main, MediaContainerMP3, 1.5, mark)), sound,
         true, false},
        {"DataFile", named(std::make_shared<const DataFileResource>(main, mark, DataFileFormat::Json, 0)),
         data, true, false},
        {"Model", named(std::make_shared<const ModelResource>(main)), model, false, false},
    };
}

TEST_F(DocumentRequestsTest, ResourceReferencesFollowTheKind) {
    for (const ReferenceCase& row : referenceCases()) {
        ResourceReference expected = row.expected;
        expected.id = 9;
        expected.name = "thing";
        expected.filePath = cache.path() + "/9.bin";
        expected.bookmarkPath = row.bookmark ? cache.path() + "/9.bookmark" : "";
        expected.previewPath = row.preview ? cache.path() + "/9.preview.png" : "";
        EXPECT_EQ(EditorBridgeImpl::resourceReferenceForResource(9, row.resource, store()), expected)
            << row.name;
    }
}

TEST_F(DocumentRequestsTest, AResourceReferencePrefersTheFilesOwnPath) {
    const auto resource = std::make_shared<const Resource>(
        std::make_shared<const ImageResource>(fileOf(ResourceFileType::File, "9.png", "/photos/a.png"),
                                              ImageFormatPNG, 1e300, -4.0, 1.0, ResourceFile{}),
        "a.png");
    const ResourceReference reference = EditorBridgeImpl::resourceReferenceForResource(9, resource, store());
    EXPECT_EQ(reference.filePath, "/photos/a.png");
    EXPECT_EQ(reference.bookmarkPath, "");
    EXPECT_EQ(reference.width, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(reference.height, 0u);
}

} // namespace
} // namespace kelvo::engine
