// Sections: test support; node encodings (unstructured, value, path element, port, patch and layer, patch
// tree); the composition writer; the composition reader; round trips and the fixture files.

#include "Engine/serializer/yaml_serializer.h"

#include "Engine/serializer/resource_names.h"
#include "Engine/serializer/yaml_nodes.h"
#include "Engine/serializer/yaml_parser.h"

#include "Base/log_sink.h"
#include "Base/path.h"
#include "Base/utf8.h"
#include "Engine/composition.h"
#include "Engine/graph/builders.h"
#include "Engine/resource/resource.h"
#include "Engine/resource/resource_manager.h"
#include "Engine/tester/comp_tester.h"
#include "temp_folder.h"
#include "test_doubles.h"

#include "tree_paths.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#ifndef KELVO_SERIALIZER_FIXTURES
#error "KELVO_SERIALIZER_FIXTURES must name the folder of the serializer fixtures"
#endif

namespace kelvo::engine {
namespace {

using testing::NoResources;

namespace fs = std::filesystem;

// --- Test support -----------------------------------------------------------------------------------------

using testing::TempFolder;

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// A resource store with a cache folder, as the engine's store behaves toward the serializer.
class FakeStore final : public IResourceManager {
  public:
    struct Shared {
        bool copiesFail = false;
        int addsOfIdZero = 0;
        std::vector<std::pair<std::string, std::string>> copies;
    };

    explicit FakeStore(std::string cacheFolder, std::shared_ptr<Shared> shared = std::make_shared<Shared>())
        : cacheFolder_(std::move(cacheFolder)), shared_(std::move(shared)) {}

    void addResource(std::uint64_t opaque, std::shared_ptr<const Resource> resource) override {
        if (opaque == 0) {
            ++shared_->addsOfIdZero;
        }
        resources_[opaque] = std::move(resource);
    }
    std::shared_ptr<const Resource> findResource(std::uint64_t opaque) const override {
        auto found = resources_.find(opaque);
        return found == resources_.end() ? nullptr : found->second;
    }

    ResourceRange resources() const override {
        return ResourceRange{resources_.begin(), resources_.end(), resources_.size()};
    }
    bool hasValidCacheDirectory() const override { return !cacheFolder_.empty(); }
    bool copyFileToCache(std::string sourcePath, std::string fileName) const override {
        shared_->copies.emplace_back(sourcePath, fileName);
        if (cacheFolder_.empty() || shared_->copiesFail) {
            return false;
        }
        std::error_code error;
        return fs::copy_file(sourcePath, cacheFolder_ + "/" + fileName, fs::copy_options::overwrite_existing,
                             error);
    }
    bool ensureResourceInCache(std::shared_ptr<const Resource> resource) const override {
        for (auto type : {ResourceFileType::File, ResourceFileType::Bookmark, ResourceFileType::Preview}) {
            const ResourceFile file = resource->resourceFileOfType(type);
            const std::string path = cachedFilePathForFile(file);
            if (file.type == ResourceFileType::None || file.data.empty() || path.empty() ||
                fs::exists(path)) {
                continue;
            }
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data.data()),
                       static_cast<std::streamsize>(file.data.size()));
        }
        return true;
    }
    std::string cachedFilePathForFile(ResourceFile file) const override {
        return file.cacheFileName.empty() ? std::string() : cacheFolder_ + "/" + file.cacheFileName;
    }
    std::shared_ptr<const Resource> ensureDataForResourceFile(std::uint64_t opaque,
                                                              std::shared_ptr<const Resource> resource,
                                                              ResourceFileType type) override {
        ResourceFile file = resource->resourceFileOfType(type);
        auto dataFile = resource->asDataFile();
        if (!dataFile || !file.data.empty()) {
            return resource;
        }
        const std::string bytes = contentsOf(cachedFilePathForFile(file));
        file.data.assign(bytes.begin(), bytes.end());
        auto loaded = std::make_shared<const Resource>(
            std::make_shared<const DataFileResource>(file, dataFile->bookmark(), dataFile->format(),
                                                     bytes.size()),
            resource->name());
        addResource(opaque, loaded);
        return loaded;
    }
    std::unique_ptr<IResourceManager> createChildResourceManager() const override {
        return std::make_unique<FakeStore>(cacheFolder_, shared_);
    }

    Shared& shared() { return *shared_; }

  private:
    std::string cacheFolder_;
    std::shared_ptr<Shared> shared_;
    ResourceMap resources_;
};

// A store that knows none of the serializer's operations.
ResourceFile fileNamed(ResourceFileType type, std::string cacheName, std::string bytes = {}) {
    ResourceFile file;
    file.type = type;
    file.cacheFileName = std::move(cacheName);
    file.data.assign(bytes.begin(), bytes.end());
    return file;
}

std::shared_ptr<const Resource> imageResource(std::string name, std::string cacheName,
                                              ImageFormat format = ImageFormatPNG,
                                              std::string bookmark = {}) {
    return std::make_shared<const Resource>(
        std::make_shared<const ImageResource>(
            fileNamed(ResourceFileType::File, std::move(cacheName)), format, 640.5, 480.0, 2.0,
            bookmark.empty() ? ResourceFile{} : fileNamed(ResourceFileType::Bookmark, bookmark)),
        std::move(name));
}

std::shared_ptr<const Resource> dataResource(std::string name, std::string cacheName,
                                             std::uint64_t size = 7) {
    return std::make_shared<const Resource>(
        std::make_shared<const DataFileResource>(fileNamed(ResourceFileType::File, std::move(cacheName)),
                                                 ResourceFile{}, DataFileFormat::Json, size),
        std::move(name));
}

Port port(std::uint64_t id, Value defaultValue = Value(0.0), std::uint64_t tag = 0) {
    Port result;
    result.identifier = id;
    result.tag = tag;
    result.typeInfo.type = defaultValue.type();
    result.defaultValue = std::move(defaultValue);
    return result;
}

Patch patch(std::uint64_t id, std::vector<Port> inputs = {}, std::vector<Port> outputs = {},
            std::vector<Patch> subpatches = {}, std::vector<Connection> connections = {}) {
    Patch result;
    result.identifier = id;
    result.inputs = Array<Port>(std::move(inputs));
    result.outputs = Array<Port>(std::move(outputs));
    result.subpatches = Array<Patch>(std::move(subpatches));
    result.connections = Array<Connection>(std::move(connections));
    return result;
}

std::string serializedTextOf(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

DocumentFiles graphFiles(std::string text) {
    DocumentFiles files;
    files["graph"] = std::vector<std::uint8_t>(text.begin(), text.end());
    return files;
}

// Saved files as the document container hands them back to the reader: each resource member's cached file
// stored in the document folder `stored` under the member's own name, the member holding its path.
DocumentFiles asStored(const DocumentFiles& saved, const std::string& cacheFolder, const TempFolder& stored) {
    DocumentFiles files;
    for (const auto& [name, bytes] : saved) {
        if (name == "graph") {
            files[name] = bytes;
            continue;
        }
        const std::string source = stored.file(name, contentsOf(cacheFolder + "/" + serializedTextOf(bytes)));
        files[name].assign(source.begin(), source.end());
    }
    return files;
}

YamlDocument load(const std::string& text) {
    YamlLoadResult loaded = loadYaml(text);
    EXPECT_TRUE(loaded.ok()) << loaded.error << "\n" << text;
    return std::move(loaded.document);
}

// Builds one node with `build` inside a map under "n", emits and loads it, and returns the document whose
// root["n"] is the node as a reader sees it.
template <class Build> YamlDocument throughText(Build&& build) {
    YamlDocument document;
    NodeIndex root = document.addMap();
    document.set(root, "n", build(document));
    document.setRoot(root);
    return load(emitYaml(document).text());
}

struct ReadOutcome {
    bool ok = false;
    ErrorCode code = ErrorCode::None;
    std::string message;
    std::shared_ptr<Composition> composition;
};

ReadOutcome readFiles(DocumentFiles files, IResourceManager* parent) {
    ReadOutcome outcome;
    YamlSerializer serializer;
    outcome.message = "untouched";
    outcome.ok =
        serializer.deserialize(std::move(files), parent, outcome.composition, outcome.code, outcome.message);
    return outcome;
}

ReadOutcome readGraph(const std::string& text) {
    FakeStore store("");
    return readFiles(graphFiles(text), &store);
}

// The patch map of a one-patch graph, read back through the whole reader.
Patch readRoot(const std::string& patchMap, std::uint32_t version = 112) {
    std::string text = "_version: " + std::to_string(version) + "\nroot:\n  patch:\n";
    std::istringstream lines(patchMap);
    for (std::string line; std::getline(lines, line);) {
        text += "    " + line + "\n";
    }
    ReadOutcome outcome = readGraph(text);
    EXPECT_TRUE(outcome.ok) << outcome.message << "\n" << text;
    return outcome.ok ? outcome.composition->rootPatch() : Patch();
}

// --- Unstructured node ------------------------------------------------------------------------------------

TEST(UnstructuredNode, UntaggedTextsGetTheirKindFromTheirShape) {
    struct Row {
        const char* text;
        Unstructured expected;
    };
    const Row rows[] = {
        {"12", Unstructured(12ULL)},
        {"007", Unstructured(7ULL)},
        {"-12", Unstructured(-12LL)},
        {"-3px", Unstructured(-3LL)},
        {"-1.5", Unstructured(-1LL)},
        {"1.5", Unstructured(1.5)},
        {".5", Unstructured(0.5)},
        {"7.", Unstructured(7.0)},
        {"1.5e3", Unstructured(1500.0)},
        {"1.2.3", Unstructured(1.2)},
        {"12.5kg", Unstructured(12.5)},
        {"1e3", Unstructured("1e3")},
        {"+5", Unstructured("+5")},
        {"0x1F", Unstructured("0x1F")},
        {"true", Unstructured("true")},
        {"12abc", Unstructured("12abc")},
        {"'~'", Unstructured()},
        {"''", Unstructured("")},
        {"'-'", Unstructured("-")},
        {"-x", Unstructured("-x")},
        {"'.'", Unstructured(".")},
        {"99999999999999999999", Unstructured("99999999999999999999")},
        {"-99999999999999999999", Unstructured("-99999999999999999999")},
        {"~", Unstructured()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        YamlDocument document = load(std::string("n: ") + row.text + "\n");
        EXPECT_EQ(unstructuredFromNode(document.root()["n"]), row.expected);
    }
}

TEST(UnstructuredNode, RecognisedTagsDecideTheKind) {
    struct Row {
        const char* text;
        Unstructured expected;
    };
    const Row rows[] = {
        {"!int 5", Unstructured(5LL)},
        {"!!int -5", Unstructured(-5LL)},
        {"!int abc", Unstructured(0LL)},
        {"!int 0x10", Unstructured(16LL)},
        {"!id 5", Unstructured(5ULL)},
        {"!id -5", Unstructured(0ULL)},
        {"!float 2", Unstructured(2.0)},
        {"!!float -0.5", Unstructured(-0.5)},
        {"!float x", Unstructured(0.0)},
        {"!float .Inf", Unstructured(std::numeric_limits<double>::infinity())},
        {"!str 12", Unstructured("12")},
        {"!str ~", Unstructured("~")},
        {"!!str 1.5", Unstructured("1.5")},
        {"!other 12", Unstructured(12ULL)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        YamlDocument document = load(std::string("n: ") + row.text + "\n");
        EXPECT_EQ(unstructuredFromNode(document.root()["n"]), row.expected);
    }
    YamlDocument nan = load("n: !float .nan\n");
    EXPECT_TRUE(std::isnan(unstructuredFromNode(nan.root()["n"]).asFloat()));
}

TEST(UnstructuredNode, TreesSurviveTheFileWithTheirKinds) {
    Unstructured::Map inner{{"10", Unstructured(1LL)}, {"~", Unstructured("null")}, {"u", Unstructured()}};
    Unstructured::Map map{
        {"int", Unstructured(5LL)},
        {"id", Unstructured(5ULL)},
        {"float", Unstructured(2.0)},
        {"negative", Unstructured(-0.5)},
        {"tiny", Unstructured(0.1 + 0.2)},
        {"inf", Unstructured(-std::numeric_limits<double>::infinity())},
        {"text", Unstructured("12")},
        {"tilde", Unstructured("~")},
        {"empty text", Unstructured("")},
        {"empty map", Unstructured(Unstructured::Map{})},
        {"empty array", Unstructured(Unstructured::Array{})},
        {"array", Unstructured(Unstructured::Array{Unstructured(), Unstructured(Unstructured::Map(inner)),
                                                   Unstructured(Unstructured::Array{Unstructured(1.0)})})},
        {"", Unstructured("empty key")},
    };
    const Unstructured tree{Unstructured::Map(map)};
    YamlDocument document = throughText([&](YamlDocument& d) { return unstructuredToNode(d, tree); });
    EXPECT_EQ(unstructuredFromNode(document.root()["n"]), tree);

    const std::string text = emitYaml(document).text();
    EXPECT_NE(text.find("int: !<!int> 5"), std::string::npos) << text;
    EXPECT_NE(text.find("id: !<!id> 5"), std::string::npos) << text;
    EXPECT_NE(text.find("float: !<!float> 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("text: !<!str> 12"), std::string::npos) << text;
    EXPECT_NE(text.find("u: ~"), std::string::npos) << text;
}

TEST(UnstructuredNode, LaterDuplicateKeysWinAndOtherKeysAreErrors) {
    YamlDocument duplicate = load("n:\n  a: !int 1\n  a: !int 2\n");
    EXPECT_EQ(unstructuredFromNode(duplicate.root()["n"]),
              Unstructured(Unstructured::Map{{"a", Unstructured(2LL)}}));
    YamlDocument nullKey = load("n:\n  ~: 1\n");
    EXPECT_THROW(unstructuredFromNode(nullKey.root()["n"]), YamlReadError);
    YamlDocument listKey = load("n: {[1]: 1}\n");
    EXPECT_THROW(unstructuredFromNode(listKey.root()["n"]), YamlReadError);
    EXPECT_EQ(unstructuredFromNode(YamlNode()), Unstructured());
}

// --- Value node -------------------------------------------------------------------------------------------

Path samplePath() {
    PathBuilder builder;
    builder.moveTo({10, 20})
        .lineTo({30, 40})
        .curveTo({1, 2}, {3, 4}, {5, 6})
        .quadCurveTo({7, 8}, {9, 10})
        .close();
    return builder.build();
}

FloatMat4 sampleMatrix() {
    FloatMat4 matrix;
    for (int i = 0; i < 16; ++i) {
        matrix.m[i / 4][i % 4] = i * 1.25 - 3.0;
    }
    matrix.m[3][3] = std::numeric_limits<double>::infinity();
    return matrix;
}

std::vector<Value> sampleValues() {
    return {
        Value(0.1 + 0.2),
        Value(-0.0),
        Value(1e300),
        Value(FloatVec2{1.5, -2}),
        Value(FloatVec3{1, 2, 3}),
        Value(FloatVec4{0.1, 0.2, 0.3, 1}),
        Value(sampleMatrix()),
        Value(true),
        Value(false),
        Value(static_cast<long long>(std::numeric_limits<std::int64_t>::min())),
        Value::Image(42),
        Value::Video(std::numeric_limits<std::uint64_t>::max()),
        Value::Sound(7),
        Value::Model(8),
        Value(samplePath()),
        Value(Path()),
        Value(std::string("123")),
        Value(std::string("true")),
        Value(std::string("")),
        Value(std::string("line\nbreak: \"quoted\" \xC3\xA9")),
        Value(Unstructured(Unstructured::Map{{"k", Unstructured(Unstructured::Array{Unstructured(1ULL)})}})),
        Value(Unstructured())};
}

TEST(ValueNode, EveryTypeReadsBackEqual) {
    for (const Value& value : sampleValues()) {
        SCOPED_TRACE(to_string(value));
        YamlDocument document = throughText([&](YamlDocument& d) { return valueToNode(d, value); });
        auto read = nodeToValue(document.root()["n"]);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, value);
    }
}

TEST(ValueNode, WritesTypeNameAndPayload) {
    YamlDocument document = throughText([](YamlDocument& d) { return valueToNode(d, Value(2.0)); });
    EXPECT_EQ(emitYaml(document).text(), "n:\n  type: float\n  value: 2\n");
    YamlDocument image = throughText([](YamlDocument& d) { return valueToNode(d, Value::Image(42)); });
    EXPECT_EQ(emitYaml(image).text(), "n:\n  type: image\n  value: 42\n");
    YamlDocument undefined =
        throughText([](YamlDocument& d) { return valueToNode(d, Value(Unstructured())); });
    EXPECT_EQ(emitYaml(undefined).text(), "n:\n  type: unstructured\n  value: ~\n");
    YamlDocument empty = throughText([](YamlDocument& d) { return valueToNode(d, Value(Path())); });
    EXPECT_EQ(emitYaml(empty).text(), "n:\n  type: path\n  value: []\n");
}

TEST(ValueNode, ReadsWhatTheFormatPromises) {
    const FloatVec2 unit{0, 0};
    Path notEmpty;
    notEmpty.elements = {PathElement{PathInstruction::MoveTo, {unit}},
                         PathElement{PathInstruction::Close, {}}};
    struct Row {
        const char* node;
        std::optional<Value> expected;
    };
    const Row rows[] = {
        {"{type: float, value: 2}", Value(2.0)},
        {"{type: float, value: .inf}", Value(std::numeric_limits<double>::infinity())},
        {"{type: float, value: -.inf}", Value(-std::numeric_limits<double>::infinity())},
        {"{type: float, value: abc}", Value(false)},
        {"{type: float}", Value(false)},
        {"{type: int, value: 3.0}", Value(false)},
        {"{type: int, value: 0x10}", Value(16LL)},
        {"{type: string, value: ~}", Value(false)},
        {"{type: string, value: 12}", Value(std::string("12"))},
        {"{type: boolean, value: yes}", Value(true)},
        {"{type: boolean, value: maybe}", Value(false)},
        {"{type: image, value: 0x2A}", Value::Image(42)},
        {"{type: sound, value: -1}", Value(false)},
        {"{type: vec3, value: [1, 2]}", std::nullopt},
        {"{type: vec3, value: [1, 2, 3, 4]}", Value(FloatVec3{1, 2, 3})},
        {"{type: vec2, value: {0: 5, 1: 6}}", Value(FloatVec2{5, 6})},
        {"{type: vec2}", std::nullopt},
        {"{type: vec2, value: [.inf, 1]}", Value(FloatVec2{std::numeric_limits<double>::infinity(), 1})},
        {"{type: mat4, value: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]}", std::nullopt},
        {"{type: mat4, value: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17]}", std::nullopt},
        {"{type: path, value: 0}", Value(Path())},
        {"{type: path, value: 1}", Value(notEmpty)},
        {"{type: path, value: ''}", Value(notEmpty)},
        {"{type: Float, value: 1}", std::nullopt},
        {"{type: bool, value: true}", std::nullopt},
        {"{type: unstructured}", Value(Unstructured())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.node);
        YamlDocument document = load(std::string("n: ") + row.node + "\n");
        EXPECT_EQ(nodeToValue(document.root()["n"]), row.expected);
    }
    EXPECT_EQ(nodeToValue(YamlNode()), std::nullopt);
}

TEST(ValueNode, WrongShapesAreErrors) {
    for (const char* node : {"5", "[1]", "~", "{value: 1}", "{type: [float], value: 1}",
                             "{type: vec3, value: 5}", "{type: mat4}", "{type: mat4, value: [a, 2]}",
                             "{type: path}", "{type: path, value: ~}", "{type: path, value: {a: 1}}"}) {
        SCOPED_TRACE(node);
        YamlDocument document = load(std::string("n: ") + node + "\n");
        EXPECT_THROW(nodeToValue(document.root()["n"]), YamlReadError);
    }
}

// The numbers of a float, vector or path value as their bits (a path's instructions among them), every NaN
// as the one quiet NaN: the engine's arithmetic does not promise a NaN's payload.
std::vector<std::uint64_t> numberBits(const Value& value) {
    const auto bits = [](double number) {
        return std::bit_cast<std::uint64_t>(std::isnan(number) ? std::numeric_limits<double>::quiet_NaN()
                                                               : number);
    };
    switch (value.type()) {
    case TypeVec2: {
        const auto v = static_cast<FloatVec2>(value);
        return {bits(v.x), bits(v.y)};
    }
    case TypeVec3: {
        const auto v = static_cast<FloatVec3>(value);
        return {bits(v.x), bits(v.y), bits(v.z)};
    }
    case TypeVec4: {
        const auto v = static_cast<FloatVec4>(value);
        return {bits(v.x), bits(v.y), bits(v.z), bits(v.w)};
    }
    case TypePath: {
        std::vector<std::uint64_t> numbers;
        for (const PathElement& element : static_cast<Path>(value).elements) {
            numbers.push_back(static_cast<std::uint64_t>(element.instruction));
            for (const FloatVec2& point : element.points) {
                numbers.push_back(bits(point.x));
                numbers.push_back(bits(point.y));
            }
        }
        return numbers;
    }
    default:
        return {bits(static_cast<double>(value))};
    }
}

// What the writer stores for NaN and the infinities comes back as it went, in every kind of number.
TEST(ValueNode, NonFiniteNumbersReadBackAsWritten) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    Path path;
    path.elements = {PathElement{PathInstruction::MoveTo, {FloatVec2{nan, -inf}}},
                     PathElement{PathInstruction::LineTo, {FloatVec2{inf, -0.0}}}};
    const Value values[] = {Value(nan),
                            Value(inf),
                            Value(-inf),
                            Value(FloatVec2{nan, inf}),
                            Value(FloatVec3{-inf, nan, 1}),
                            Value(FloatVec4{1, -inf, inf, nan}),
                            Value(path)};
    for (const Value& value : values) {
        SCOPED_TRACE(to_string(value));
        YamlDocument document = throughText([&](YamlDocument& d) { return valueToNode(d, value); });
        auto read = nodeToValue(document.root()["n"]);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->type(), value.type());
        EXPECT_EQ(numberBits(*read), numberBits(value));
    }
}

TEST(ValueNode, MatricesKeepNonFiniteNumbers) {
    YamlDocument document =
        load("n: {type: mat4, value: [.inf, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -.inf]}\n");
    auto value = nodeToValue(document.root()["n"]);
    ASSERT_TRUE(value && value->asFloatMat4());
    EXPECT_EQ(value->asFloatMat4()->m[0][0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(value->asFloatMat4()->m[3][3], -std::numeric_limits<double>::infinity());
}

TEST(ValueNode, DecodeGivesTextOfScalarsOnly) {
    YamlDocument document = load("a: 12\nb: ~\nc: [1]\nd: {x: 1}\ne: 70000\nf: 65535\n");
    EXPECT_EQ(decode<std::string>(document.root()["a"]), "12");
    EXPECT_EQ(decode<std::string>(document.root()["b"]), std::nullopt);
    EXPECT_EQ(decode<std::string>(document.root()["c"]), std::nullopt);
    EXPECT_EQ(decode<std::string>(document.root()["d"]), std::nullopt);
    EXPECT_EQ(decode<std::string>(document.root()["missing"]), std::nullopt);
    EXPECT_EQ(decode<std::uint16_t>(document.root()["e"]), std::nullopt);
    EXPECT_EQ(decode<std::uint16_t>(document.root()["f"]), 65535);
}

// --- Path element node ------------------------------------------------------------------------------------

TEST(PathElementNode, WritesPointsAsVec2ValuesAndNoneForClose) {
    YamlDocument close = throughText([](YamlDocument& d) {
        return pathElementToNode(d, PathElement{PathInstruction::Close, {}});
    });
    EXPECT_EQ(emitYaml(close).text(), "n:\n  instruction: close\n");
    EXPECT_EQ(pathElementFromNode(close.root()["n"]), (PathElement{PathInstruction::Close, {}}));

    const PathElement curve{PathInstruction::CurveTo, {{1, 2}, {3, 4}, {5, 6}}};
    YamlDocument document = throughText([&](YamlDocument& d) { return pathElementToNode(d, curve); });
    EXPECT_EQ(pathElementFromNode(document.root()["n"]), curve);
    YamlDocument move = throughText([](YamlDocument& d) {
        return pathElementToNode(d, PathElement{PathInstruction::MoveTo, {{10, 20}}});
    });
    EXPECT_EQ(emitYaml(move).text(),
              "n:\n  instruction: moveTo\n  points:\n    - type: vec2\n      value:\n        - 10\n"
              "        - 20\n");
}

TEST(PathElementNode, ReadsEveryPointWithoutCompletingOrTrimming) {
    struct Row {
        const char* node;
        PathElement expected;
    };
    const Row rows[] = {
        {"{instruction: lineTo, points: []}", {PathInstruction::LineTo, {}}},
        {"{instruction: lineTo, points: [{type: float, value: 3}]}", {PathInstruction::LineTo, {{3, 3}}}},
        {"{instruction: lineTo, points: [{type: vec3, value: [1, 2, 3]}]}",
         {PathInstruction::LineTo, {{1, 2}}}},
        {"{instruction: lineTo, points: [{type: vec2, value: [1, 1]}, {type: vec2, value: [2, 2]}, "
         "{type: vec2, value: [3, 3]}]}",
         {PathInstruction::LineTo, {{1, 1}, {2, 2}, {3, 3}}}},
        {"{instruction: curveTo, points: [{type: vec2, value: [1, 1]}]}",
         {PathInstruction::CurveTo, {{1, 1}}}},
        {"{instruction: moveTo, points: [{type: nothing}, {type: vec2, value: [4, 5]}]}",
         {PathInstruction::MoveTo, {{4, 5}}}},
        {"{instruction: moveTo, points: {a: 1}}", {PathInstruction::MoveTo, {}}},
        {"{instruction: quadCurveTo}", {PathInstruction::QuadCurveTo, {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.node);
        YamlDocument document = load(std::string("n: ") + row.node + "\n");
        EXPECT_EQ(pathElementFromNode(document.root()["n"]), row.expected);
    }
    for (const char* node : {"5", "{points: []}", "{instruction: [moveTo]}", "{instruction: MoveTo}"}) {
        SCOPED_TRACE(node);
        YamlDocument document = load(std::string("n: ") + node + "\n");
        EXPECT_THROW(pathElementFromNode(document.root()["n"]), YamlReadError);
    }
}

// --- Port and connection nodes ----------------------------------------------------------------------------

TEST(PortNode, WritesOnlyWhatDiffersFromEmpty) {
    YamlDocument plain = throughText([](YamlDocument& d) { return portToNode(d, port(5), {}, nullptr); });
    EXPECT_EQ(emitYaml(plain).text(),
              "n:\n  port:\n    id: 5\n    typeInfo:\n      type: float\n    defaultValue:\n"
              "      type: float\n      value: 0\n");

    Port full = port(6, Value(FloatVec4{0, 0, 0, 1}), 3);
    full.name = "Color";
    full.typeInfo.subtype = SubtypeColor;
    full.typeInfo.minimumValue = Value(0.0);
    full.typeInfo.maximumValue = Value(1.0);
    full.typeInfo.autoSentinelValue = Value(-1.0);
    full.editorData = {{"hidden", Unstructured(1LL)}};
    const Value stored(FloatVec4{1, 0, 0, 1});
    const std::vector<Connection> outgoing{{1, 6, 2, 9}};
    YamlDocument document =
        throughText([&](YamlDocument& d) { return portToNode(d, full, outgoing, &stored); });
    const YamlNode map = document.root()["n"]["port"];
    EXPECT_EQ(nodeToPort(map), full);
    EXPECT_EQ(nodeToValue(map["value"]), stored);
    EXPECT_EQ(nodeToConnection(map["outgoing_connections"].at(0)), outgoing[0]);
    EXPECT_EQ(map["typeInfo"]["subtype"].scalar(), "4");
}

TEST(PortNode, WritesAStoredValueOnlyWhenItDiffersFromTheDefault) {
    const Value equal(0.0);
    const Value otherKind(0LL);
    YamlDocument same = throughText([&](YamlDocument& d) { return portToNode(d, port(5), {}, &equal); });
    EXPECT_FALSE(same.root()["n"]["port"]["value"].isDefined());
    YamlDocument differs =
        throughText([&](YamlDocument& d) { return portToNode(d, port(5), {}, &otherKind); });
    EXPECT_EQ(nodeToValue(differs.root()["n"]["port"]["value"]), otherKind);
}

// A stored value is left out only when it is the default bit for bit: a -0.0 over a default 0.0 (and the
// other way round) computes differently, and is written.
TEST(PortNode, WritesAStoredValueThatDiffersFromTheDefaultOnlyInItsBits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        Value defaultValue;
        Value stored;
        bool written;
    } cases[] = {
        {"-0 over 0", Value(0.0), Value(-0.0), true},
        {"0 over -0", Value(-0.0), Value(0.0), true},
        {"NaN over the same NaN", Value(nan), Value(nan), false},
        {"a vec2 with -0 over zeros", Value(FloatVec2{}), Value(FloatVec2{-0.0, 0.0}), true},
        {"equal vec3s", Value(FloatVec3{1, 2, 3}), Value(FloatVec3{1, 2, 3}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        YamlDocument document = throughText(
            [&](YamlDocument& d) { return portToNode(d, port(5, c.defaultValue), {}, &c.stored); });
        const YamlNode value = document.root()["n"]["port"]["value"];
        ASSERT_EQ(value.isDefined(), c.written);
        if (c.written) {
            EXPECT_TRUE(nodeToValue(value)->isIdenticalTo(c.stored));
        }
    }
}

TEST(PortNode, ReadsLenientlyFieldByField) {
    struct Row {
        const char* map;
        std::uint64_t id;
        Type type;
        std::uint8_t subtype;
        Value defaultValue;
    };
    const Row rows[] = {
        {"{id: word, typeInfo: {type: vec2}}", 0, TypeVec2, 0, Value(FloatVec2{})},
        {"{id: ~, typeInfo: {type: vec4, subtype: 4}}", 0, TypeVec4, 4, Value(FloatVec4{0, 0, 0, 0})},
        {"{id: 0x10, typeInfo: {type: boolean, subtype: 260}}", 16, TypeBoolean, 4, Value(false)},
        {"{id: 3, typeInfo: {type: float, subtype: 70000}}", 3, TypeFloat, 0, Value(0.0)},
        {"{id: 3, typeInfo: {type: float, subtype: many}}", 3, TypeFloat, 0, Value(0.0)},
        {"{id: 3, typeInfo: {type: Float}}", 3, TypeFloat, 0, Value(0.0)},
        {"{id: 3, typeInfo: ~}", 3, TypeFloat, 0, Value(0.0)},
        {"{defaultValue: {type: int, value: 4}, id: 9, typeInfo: {type: int}}", 9, TypeInt, 0, Value(4LL)},
        {"{typeInfo: {type: int}, defaultValue: {type: Int, value: 4}}", 0, TypeInt, 0, Value(0LL)},
        {"~", 0, TypeFloat, 0, Value(0.0)},
        {"{}", 0, TypeFloat, 0, Value(0.0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.map);
        YamlDocument document = load(std::string("n: ") + row.map + "\n");
        const Port read = nodeToPort(document.root()["n"]);
        EXPECT_EQ(read.identifier, row.id);
        EXPECT_EQ(read.typeInfo.type, row.type);
        EXPECT_EQ(read.typeInfo.subtype, row.subtype);
        EXPECT_EQ(read.defaultValue, row.defaultValue);
    }
    YamlDocument missing = load("n: 1\n");
    EXPECT_EQ(nodeToPort(missing.root()["absent"]), Port());
    YamlDocument editorData =
        load("a: {editorData: 5}\nb: {editorData: [1]}\nc: {editorData: {k: !int 1}}\n");
    EXPECT_TRUE(nodeToPort(editorData.root()["a"]).editorData.empty());
    EXPECT_TRUE(nodeToPort(editorData.root()["b"]).editorData.empty());
    EXPECT_EQ(nodeToPort(editorData.root()["c"]).editorData, (Unstructured::Map{{"k", Unstructured(1LL)}}));
}

TEST(PortNode, WrongShapesAreErrors) {
    for (const char* map :
         {"[1]", "{typeInfo: [1]}", "{typeInfo: {type: [float]}}", "{typeInfo: {type: ~}}", "{[id]: 1}"}) {
        SCOPED_TRACE(map);
        YamlDocument document = load(std::string("n: ") + map + "\n");
        EXPECT_THROW(nodeToPort(document.root()["n"]), YamlReadError);
    }
}

TEST(ConnectionNode, EveryFieldIsRequired) {
    YamlDocument good = load("n: {toPort: 4, fromPatch: 1, fromPort: 2, toPatch: 3, other: 9}\n");
    EXPECT_EQ(nodeToConnection(good.root()["n"]), (Connection{1, 2, 3, 4}));
    for (const char* node : {"{fromPatch: 1, fromPort: 2, toPatch: 3}",
                             "{fromPatch: 1, fromPort: 2, toPatch: 3, "
                             "toPort: word}",
                             "~", "[1, 2, 3, 4]", "5"}) {
        SCOPED_TRACE(node);
        YamlDocument document = load(std::string("n: ") + node + "\n");
        EXPECT_THROW(nodeToConnection(document.root()["n"]), YamlReadError);
    }
}

TEST(PortNode, LegacyHiddenListsBecomePortEditorData) {
    const Unstructured::Map editorData{{"hidden", Unstructured(0LL)}, {"category", Unstructured("A")}};
    const PortTagSet hidden{3};
    const PortTagSet hiddenValue{3, 4};
    EXPECT_EQ(legacyUpgradePortEditorData(3, editorData, hidden, hiddenValue),
              (Unstructured::Map{{"hidden", Unstructured(1LL)},
                                 {"hiddenValue", Unstructured(1LL)},
                                 {"category", Unstructured("A")}}));
    EXPECT_EQ(legacyUpgradePortEditorData(4, {}, hidden, hiddenValue),
              (Unstructured::Map{{"hiddenValue", Unstructured(1LL)}}));
    EXPECT_EQ(legacyUpgradePortEditorData(5, editorData, hidden, hiddenValue), editorData);
}

// --- Patch and layer nodes --------------------------------------------------------------------------------

TEST(PatchNode, AnEmptyPatchHasOnlyItsIdAndBuiltin) {
    YamlDocument document =
        throughText([](YamlDocument& d) { return patchToNode(d, Patch(), {}, {}, {}, false); });
    EXPECT_EQ(emitYaml(document).text(), "n:\n  patch:\n    id: 0\n    builtin: 0\n");
}

TEST(PatchNode, WritesIdsInFullAndValuesOnlyWhereTheyBelong) {
    Patch group = patch(std::numeric_limits<std::uint64_t>::max(), {port(11), port(12), port(13)}, {port(14)},
                        {patch(2, {port(21)}, {port(22)})}, {{2, 22, 2, 21}, {1, 14, 2, 21}});
    group.builtin = 4001;
    const IncomingByPort incoming{{21, Connection{2, 22, 2, 21}}, {11, Connection{9, 9, 1, 11}}};
    const OutgoingByPort outgoing{{22, {Connection{2, 22, 2, 21}}}};
    const StoredValues values{{11, Value(5.0)}, {12, Value(0.0)}, {14, Value(3.0)}, {21, Value(1.0)}};
    YamlDocument document = throughText(
        [&](YamlDocument& d) { return patchToNode(d, group, outgoing, incoming, values, false); });
    const YamlNode map = document.root()["n"]["patch"];
    EXPECT_EQ(map["id"].scalar(), "18446744073709551615");
    EXPECT_EQ(map["builtin"].scalar(), "4001");
    EXPECT_FALSE(map["inports"].at(0)["port"]["value"].isDefined()) << "fed by a connection";
    EXPECT_FALSE(map["inports"].at(1)["port"]["value"].isDefined()) << "equal to its default";
    EXPECT_FALSE(map["inports"].at(2)["port"]["value"].isDefined()) << "nothing stored";
    EXPECT_FALSE(map["outports"].at(0)["port"]["value"].isDefined()) << "an output";
    const YamlNode sub = map["subpatches"].at(0)["patch"];
    EXPECT_FALSE(sub["inports"].at(0)["port"]["value"].isDefined());
    EXPECT_EQ(sub["outports"].at(0)["port"]["outgoing_connections"].size(), 1u);

    const StoredValues outside{{12, Value(2.0)}, {13, Value(3.0)}, {21, Value(4.0)}};
    Patch holder = patch(1, {port(12), port(13)}, {}, {patch(2, {port(21)})});
    YamlDocument skipped =
        throughText([&](YamlDocument& d) { return patchToNode(d, holder, {}, {}, outside, true); });
    const YamlNode skippedMap = skipped.root()["n"]["patch"];
    EXPECT_FALSE(skippedMap["inports"].at(0)["port"]["value"].isDefined());
    EXPECT_FALSE(skippedMap["inports"].at(1)["port"]["value"].isDefined());
    EXPECT_EQ(nodeToValue(skippedMap["subpatches"].at(0)["patch"]["inports"].at(0)["port"]["value"]),
              Value(4.0));
}

TEST(LayerNode, WritesTheHierarchyOnlyWhenItHasContent) {
    Patch withSublayer = patch(1);
    withSublayer.layerHierarchy.sublayers = {ModelLayer{5, {}, {ModelLayer{6}}}};
    Patch maskedOnly = patch(1);
    maskedOnly.layerHierarchy.maskedLayers = {ModelLayer{7}};
    YamlDocument written =
        throughText([&](YamlDocument& d) { return patchToNode(d, withSublayer, {}, {}, {}, false); });
    EXPECT_EQ(nodeToLayerHierarchy(written.root()["n"]["patch"]["layer_hierarchy"]),
              withSublayer.layerHierarchy);
    YamlDocument skipped =
        throughText([&](YamlDocument& d) { return patchToNode(d, maskedOnly, {}, {}, {}, false); });
    EXPECT_FALSE(skipped.root()["n"]["patch"]["layer_hierarchy"].isDefined());

    YamlDocument lenient = load("a: {patch_id: word}\nb: {patch_id: 3, sublayers: ~, maskedLayers: 5}\n");
    EXPECT_EQ(nodeToLayerHierarchy(lenient.root()["a"]), ModelLayer{});
    EXPECT_EQ(nodeToLayerHierarchy(lenient.root()["b"]), ModelLayer{3});
    for (const char* node : {"{sublayers: {a: 1}}", "{maskedLayers: [5]}"}) {
        YamlDocument document = load(std::string("n: ") + node + "\n");
        EXPECT_THROW(nodeToLayerHierarchy(document.root()["n"]), YamlReadError) << node;
    }
}

// --- Reading a patch tree ---------------------------------------------------------------------------------

TEST(PatchTreeReader, AnEmptyMapGivesAnEmptyPatch) {
    EXPECT_EQ(readRoot("{}"), Patch());
}

TEST(PatchTreeReader, KeepsTheLowSixteenBitsOfTheBuiltin) {
    EXPECT_EQ(readRoot("builtin: 70000").builtin, 4464);
    EXPECT_EQ(readRoot("builtin: word\nid: 12\nname: [x]\nprototype: p").identifier, 12u);
    EXPECT_EQ(readRoot("builtin: word\nid: 12\nname: [x]\nprototype: p").prototype, "p");
}

TEST(PatchTreeReader, UpgradesPositionsOfOlderFiles) {
    struct Row {
        std::uint32_t version;
        const char* position;
        Unstructured expected;
    };
    auto pair = [](Unstructured x, Unstructured y) { return Unstructured(Unstructured::Array{x, y}); };
    const Row rows[] = {
        {109, "[130, 260]", pair(Unstructured(20.0), Unstructured(20.0))},
        {109, "[-1, -1]", pair(Unstructured(-1.0), Unstructured(-1.0))},
        {109, "[13, 12.9]", pair(Unstructured(2.0), Unstructured(0.0))},
        {109, "[a, b]", pair(Unstructured(0.0), Unstructured(0.0))},
        {109, "[1, 2, 3]",
         Unstructured(Unstructured::Array{Unstructured(1ULL), Unstructured(2ULL), Unstructured(3ULL)})},
        {110, "[130, 260]", pair(Unstructured(130ULL), Unstructured(260ULL))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        const Patch read = readRoot(std::string("editorData:\n  position: ") + row.position, row.version);
        ASSERT_EQ(read.editorData.count("position"), 1u);
        EXPECT_EQ(read.editorData.at("position"), row.expected);
    }
}

TEST(PatchTreeReader, LegacyHiddenPortsReachThePortsOfThatPatchOnly) {
    const Patch read = readRoot("editorData:\n  portInfo: {hidden: [3], hiddenPorts: [3, 4]}\n"
                                "inports:\n  - port: {id: 1, tag: 3}\n  - port: {id: 2, tag: 4}\n"
                                "outports:\n  - port: {id: 5, tag: 3}\n"
                                "subpatches:\n  - patch:\n      inports:\n        - port: {id: 6, tag: 3}\n");
    const Unstructured one(1LL);
    EXPECT_EQ(read.inputs[0].editorData, (Unstructured::Map{{"hidden", one}, {"hiddenValue", one}}));
    EXPECT_EQ(read.inputs[1].editorData, (Unstructured::Map{{"hiddenValue", one}}));
    EXPECT_EQ(read.outputs[0].editorData, (Unstructured::Map{{"hidden", one}, {"hiddenValue", one}}));
    EXPECT_TRUE(read.subpatches[0].inputs[0].editorData.empty());
    EXPECT_EQ(read.editorData.count("portInfo"), 1u);

    EXPECT_TRUE(
        readRoot("editorData:\n  portInfo: [3]\ninports:\n  - port: {tag: 3}").inputs[0].editorData.empty());
    EXPECT_TRUE(readRoot("editorData:\n  portInfo: {hidden: 3}\ninports:\n  - port: {tag: 3}")
                    .inputs[0]
                    .editorData.empty());
}

TEST(PatchTreeReader, StoresInputValuesAndGivesConnectionsToTheirGroups) {
    const std::string text = "_version: 112\nroot:\n  patch:\n    id: 1\n"
                             "    inports:\n      - port:\n          id: 11\n"
                             "          value: {type: float, value: 5}\n"
                             "          outgoing_connections:\n"
                             "            - {fromPatch: 1, fromPort: 99, toPatch: 2, toPort: 21}\n"
                             "    outports:\n      - port:\n          id: 12\n"
                             "          value: {type: float, value: 6}\n"
                             "          outgoing_connections:\n"
                             "            - {fromPatch: 1, fromPort: 12, toPatch: 7, toPort: 71}\n"
                             "    subpatches:\n      - patch:\n          id: 2\n"
                             "          inports:\n            - port: {id: 21}\n"
                             "          outports:\n            - port:\n                id: 22\n"
                             "                outgoing_connections:\n"
                             "                  - {fromPatch: 2, fromPort: 22, toPatch: 1, toPort: 12}\n"
                             "      - other: 1\n";
    ReadOutcome outcome = readGraph(text);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    const Patch& root = outcome.composition->rootPatch();
    EXPECT_EQ(std::vector<Connection>(root.connections.begin(), root.connections.end()),
              (std::vector<Connection>{{1, 99, 2, 21}, {2, 22, 1, 12}}));
    EXPECT_EQ(root.subpatches.size(), 2u);
    EXPECT_EQ(root.subpatches[1], Patch());
    EXPECT_EQ(outcome.composition->getValue(11), Value(5.0));
    EXPECT_EQ(outcome.composition->getValue(12), std::nullopt);
}

// The engine's lines go to the installed sink, and only there.
TEST(PatchTreeReader, ADroppedDuplicatePortIsToldToTheInstalledSinkOnly) {
    std::vector<std::string> lines;
    ::testing::internal::CaptureStdout();
    {
        const ScopedLogSink sink([&lines](std::string_view line) { lines.emplace_back(line); });
        const Patch read = readRoot("id: 3\ninports:\n  - port: {id: 7}\noutports:\n  - port: {id: 7}\n");
        EXPECT_EQ(read.inputs.size(), 1u);
        EXPECT_EQ(read.outputs.size(), 0u);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Dropped a port with the id 7 of patch 3: another port of the document has that id"}));

    // Without a sink the same line reaches standard output.
    ::testing::internal::CaptureStdout();
    readRoot("id: 3\ninports:\n  - port: {id: 7}\noutports:\n  - port: {id: 7}\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Dropped a port with the id 7 of patch 3: another port of the document has that id\n");
}

// A group inside a group, 10,000 deep, is refused with the limit it passed rather than yaml-cpp's words.
TEST(PatchTreeReader, GroupsNestedTooDeeplyAreRefusedNamingTheLimit) {
    constexpr int kGroups = 10000;
    std::string text = "_version: 112\nroot: ";
    for (int id = 1; id <= kGroups; ++id) {
        text += "{patch: {id: " + std::to_string(id) + ", subpatches: [";
    }
    for (int id = 1; id <= kGroups; ++id) {
        text += "]}}";
    }
    text += "\n";
    const ReadOutcome outcome = readGraph(text);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, ErrorCode::UnreadableGraph);
    EXPECT_EQ(outcome.message, "Couldn't read YAML: the document nests deeper than 499 levels");
}

// What the editor makes a model and a view of is bounded: the patches and ports of a graph together, and
// the ports of one patch. A graph at each limit reads; one more is refused, naming the limit.
TEST(PatchTreeReader, GraphsBeyondThePatchAndPortLimitsAreRefused) {
    const auto patches = [](int count) {
        std::string text = "_version: 112\nroot:\n  patch:\n    id: 1\n    subpatches:\n";
        for (int id = 2; id <= count; ++id) {
            text += "      - patch:\n          id: " + std::to_string(id) + "\n";
        }
        return text;
    };
    const auto ports = [](int count) {
        std::string text = "_version: 112\nroot:\n  patch:\n    id: 1\n    inports:\n";
        for (int id = 0; id < count / 2; ++id) {
            text += "      - port:\n          id: " + std::to_string(1000 + id) + "\n";
        }
        text += "    outports:\n";
        for (int id = count / 2; id < count; ++id) {
            text += "      - port:\n          id: " + std::to_string(1000 + id) + "\n";
        }
        return text;
    };
    const struct {
        std::string fits;
        std::string beyond;
        const char* says;
    } cases[] = {
        {patches(524288), patches(524289),
         "Couldn't read YAML: the graph holds more than 524288 patches and ports"},
        {ports(4096), ports(4097), "Couldn't read YAML: patch 1 has more than 4096 ports"},
    };
    for (const auto& each : cases) {
        const ReadOutcome fits = readGraph(each.fits);
        EXPECT_TRUE(fits.ok) << fits.message;
        const ReadOutcome beyond = readGraph(each.beyond);
        EXPECT_FALSE(beyond.ok);
        EXPECT_EQ(beyond.code, ErrorCode::UnreadableGraph);
        EXPECT_EQ(beyond.message, each.says);
    }
}

// --- The composition writer -------------------------------------------------------------------------------

SerializeResult save(const Composition& composition, SerializerOptions options = {}) {
    YamlSerializerFactory factory;
    return factory.makeSerializer()->serialize(&composition, options);
}

TEST(CompositionWriter, AnEmptyCompositionGivesOnlyTheGraph) {
    Composition composition(std::make_unique<FakeStore>(""));
    const SerializeResult saved = save(composition);
    ASSERT_TRUE(saved.ok()) << saved.message;
    ASSERT_EQ(saved.files.size(), 1u);
    EXPECT_EQ(serializedTextOf(saved.files.at("graph")),
              "_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 0\n    builtin: 0\n"
              "layer_hierarchy:\n  patch_id: 0\n");
}

TEST(SerializerFactory, MakesIndependentObjects) {
    YamlSerializerFactory factory;
    std::unique_ptr<ISerializer> first = factory.makeSerializer();
    std::unique_ptr<ISerializer> second = factory.makeSerializer();
    EXPECT_NE(first.get(), second.get());
    first.reset();
    Composition composition(std::make_unique<FakeStore>(""));
    EXPECT_TRUE(second->serialize(&composition, {}).ok());
    std::unique_ptr<IDeserializer> reader = factory.makeDeserializer();
    std::shared_ptr<Composition> result;
    ErrorCode code = ErrorCode::VersionTooNew;
    std::string message = "before";
    FakeStore parent("");
    EXPECT_TRUE(reader->deserialize(graphFiles("_version: 112\n"), &parent, result, code, message));
    EXPECT_EQ(code, ErrorCode::None);
    EXPECT_EQ(message, "before");
    EXPECT_NE(result, nullptr);
}

struct WriterFixture : ::testing::Test {
    TempFolder cache;
    FakeStore* store = nullptr;
    std::unique_ptr<Composition> composition;

    WriterFixture() {
        auto owned = std::make_unique<FakeStore>(cache.path());
        store = owned.get();
        composition = std::make_unique<Composition>(std::move(owned));
    }

    // A resource whose cached files exist.
    void add(std::uint64_t id, std::shared_ptr<const Resource> resource) {
        for (auto type : {ResourceFileType::File, ResourceFileType::Bookmark, ResourceFileType::Preview}) {
            const ResourceFile file = resource->resourceFileOfType(type);
            if (file.type != ResourceFileType::None) {
                cache.file(file.cacheFileName, "bytes of " + file.cacheFileName);
            }
        }
        store->addResource(id, std::move(resource));
    }

    YamlDocument graphOf(const SerializeResult& saved) { return load(serializedTextOf(saved.files.at("graph"))); }

    std::vector<std::string> writtenNames(const SerializeResult& saved) {
        std::vector<std::string> names;
        YamlDocument graph = graphOf(saved);
        for (YamlNode entry : graph.root()["resources"].children()) {
            names.emplace_back(entry["name"].scalar());
        }
        return names;
    }
};

TEST_F(WriterFixture, WritesOnlyTheResourcesThatTheTreeUses) {
    add(1, imageResource("default-of-output.png", "1.png"));
    add(2, imageResource("stored-on-fed-input.png", "2.png"));
    add(3, imageResource("stored-off-tree.png", "3.png"));
    add(4, imageResource("unused.png", "4.png"));
    add(5, dataResource("by-id.json", "5.json"));
    add(6, dataResource("by-integer.json", "6.json"));
    add(7, dataResource("by-double.json", "7.json"));
    add(8, imageResource("by-unstructured.png", "8.png"));
    add(9, dataResource("unstructured-output-default.json", "9.json"));
    Patch root = patch(
        1, {port(11, Value::Image(0)), port(12, Value(Unstructured())), port(13), port(14), port(15)},
        {port(16, Value::Image(1)), port(17, Value(Unstructured(9ULL)))}, {}, {Connection{1, 16, 1, 11}});
    composition->setRootPatch(root);
    composition->setValue(11, Value::Image(2));
    composition->setValue(99, Value::Image(3));
    composition->setValue(12, Value(Unstructured(5ULL)));
    composition->setValue(13, Value(Unstructured(6LL)));
    composition->setValue(14, Value(Unstructured(7.9)));
    composition->setValue(15, Value(Unstructured(8ULL)));
    const SerializeResult saved = save(*composition);
    ASSERT_TRUE(saved.ok()) << saved.message;
    EXPECT_EQ(writtenNames(saved),
              (std::vector<std::string>{"default-of-output.png", "stored-on-fed-input.png", "by-id.json",
                                        "by-integer.json", "by-double.json"}));
    EXPECT_EQ(serializedTextOf(saved.files.at("resources/by-id.json")), "5.json");
    EXPECT_EQ(saved.files.count("resources/unused.png"), 0u);
}

TEST_F(WriterFixture, WritesEachKindWithItsKeysAndFiles) {
    add(1, imageResource("photo.png", "1.png", ImageFormatJPEG, "1.bookmark"));
    add(2, std::make_shared<const Resource>(
               std::make_shared<const VideoResource>(fileNamed(ResourceFileType::File, "2.mov"),
                                                     fileNamed(ResourceFileType::Preview, "2.preview.png"),
                                                     MediaContainerMOV, 12.5, 1920, 1080,
                                                     fileNamed(ResourceFileType::Bookmark, "2.bookmark")),
               "clip.mov"));
    add(3, std::make_shared<const Resource>(
               std::make_shared<const SoundResource>(fileNamed(ResourceFileType::File, "3.mp3"),
                                                     MediaContainerMP3, 3.25, ResourceFile{}),
               "tone.mp3"));
    add(4,
        std::make_shared<const Resource>(
            std::make_shared<const ModelResource>(fileNamed(ResourceFileType::File, "4.usdz")), "cube.usdz"));
    add(5, dataResource("table.json", "5.json", 1234));
    composition->setRootPatch(
        patch(1, {port(11, Value::Image(1)), port(12, Value::Video(2)), port(13, Value::Sound(3)),
                  port(14, Value::Model(4)), port(15, Value(Unstructured(5ULL)))}));
    const SerializeResult saved = save(*composition);
    ASSERT_TRUE(saved.ok()) << saved.message;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : saved.files) {
        names.push_back(name == "graph" ? name : name + "=" + serializedTextOf(bytes));
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "graph", "resources/clip.mov=2.mov", "resources/clip.mov.bookmark=2.bookmark",
                         "resources/clip.mov.preview.png=2.preview.png", "resources/cube.usdz=4.usdz",
                         "resources/photo.png=1.png", "resources/photo.png.bookmark=1.bookmark",
                         "resources/table.json=5.json", "resources/tone.mp3=3.mp3"}));
    const std::string graph = serializedTextOf(saved.files.at("graph"));
    EXPECT_NE(
        graph.find("resources:\n  - name: photo.png\n    id: 1\n    type: image\n    format: jpg\n    size:\n"
                   "      - 640.5\n      - 480\n    scale: 2\n"),
        std::string::npos)
        << graph;
    EXPECT_NE(
        graph.find("  - name: clip.mov\n    id: 2\n    type: video\n    size:\n      - 1920\n      - 1080\n"
                   "    container: mov\n    duration: 12.5\n"),
        std::string::npos)
        << graph;
    EXPECT_NE(graph.find(
                  "  - name: tone.mp3\n    id: 3\n    type: sound\n    container: mp3\n    duration: 3.25\n"),
              std::string::npos)
        << graph;
    EXPECT_NE(graph.find("  - name: cube.usdz\n    id: 4\n    type: model\n"), std::string::npos) << graph;
    EXPECT_NE(graph.find("  - name: table.json\n    id: 5\n    type: unstructured\n    size: 1234\n"),
              std::string::npos)
        << graph;
}

TEST_F(WriterFixture, GivesEveryWrittenResourceAReadableUniqueName) {
    add(1, imageResource("Photo.png", "1.png"));
    add(2, imageResource("photo.PNG", "2.png"));
    add(3, imageResource("", "3.png"));
    add(4, imageResource("../../etc/passwd", "4.png"));
    add(5, imageResource("Photo.png.preview.png", "5.png"));
    add(6, imageResource("odd.pn-g", "6.png"));
    add(7, imageResource(std::string(300, 'x') + ".png", "7.png"));
    add(8, imageResource("unknown", "8.img", ImageFormatNone));
    std::vector<Port> inputs;
    for (std::uint64_t id = 1; id <= 8; ++id) {
        inputs.push_back(port(10 + id, Value::Image(id)));
    }
    composition->setRootPatch(patch(1, std::move(inputs)));
    const SerializeResult saved = save(*composition);
    ASSERT_TRUE(saved.ok()) << saved.message;
    const std::vector<std::string> names = writtenNames(saved);
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[0], "Photo.png");
    EXPECT_EQ(names[1], "photo 2.PNG");
    EXPECT_EQ(names[2], "Resource 3.png");
    EXPECT_EQ(names[3], "______etc_passwd");
    EXPECT_EQ(names[4], "Photo.png.preview 2.png");
    EXPECT_EQ(names[5], "odd_pn-g");
    EXPECT_EQ(names[7], "unknown");
    for (const std::string& name : names) {
        EXPECT_EQ(resourceNameProblem(name), "") << name;
    }

    TempFolder readCache;
    FakeStore parent(readCache.path());
    TempFolder stored;
    const DocumentFiles files = asStored(saved.files, cache.path(), stored);
    ReadOutcome outcome = readFiles(files, &parent);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    auto* child = dynamic_cast<FakeStore*>(outcome.composition->resourceManager());
    ASSERT_EQ(child->resources().size(), 8u);
    EXPECT_EQ(child->findResource(8)->asImage()->format(), ImageFormatNone);
}

TEST_F(WriterFixture, FailsWhenAResourceCannotBeSaved) {
    add(1, imageResource("a.png", "1.png"));
    store->addResource(2, imageResource("b.png", "missing.png"));
    composition->setRootPatch(patch(1, {port(11, Value::Image(1)), port(12, Value::Image(2))}));
    SerializeResult saved = save(*composition);
    EXPECT_FALSE(saved.ok());
    EXPECT_EQ(saved.code, ErrorCode::MissingResource);
    EXPECT_TRUE(saved.files.empty());
    EXPECT_EQ(saved.message,
              "Resource \"b.png\" cannot be saved: its file \"missing.png\" is not in the resource "
              "cache folder.");

    store->addResource(2, imageResource("b.png", "../outside.png"));
    saved = save(*composition);
    EXPECT_FALSE(saved.ok());
    EXPECT_NE(saved.message.find("cannot be used in the resource cache folder"), std::string::npos)
        << saved.message;
    EXPECT_FALSE(fs::exists(fs::path(cache.path()).parent_path() / "outside.png"));

    Composition uncached(std::make_unique<FakeStore>(""));
    static_cast<FakeStore*>(uncached.resourceManager())->addResource(1, imageResource("a.png", "1.png"));
    uncached.setRootPatch(patch(1, {port(11, Value::Image(1))}));
    saved = save(uncached);
    EXPECT_EQ(saved.message, "Resource \"a.png\" cannot be saved: the engine has no resource cache folder.");

    // A store that lists nothing has nothing to save.
    Composition plain(std::make_unique<NoResources>());
    EXPECT_TRUE(save(plain).ok());
}

TEST_F(WriterFixture, PutsBytesHeldInMemoryIntoTheCacheFolder) {
    store->addResource(
        1, std::make_shared<const Resource>(std::make_shared<const ImageResource>(
                                                fileNamed(ResourceFileType::File, "capture.png", "PNG bytes"),
                                                ImageFormatPNG, 1, 1, 1, ResourceFile{}),
                                            "Capture"));
    composition->setRootPatch(patch(1, {port(11, Value::Image(1))}));
    const SerializeResult saved = save(*composition);
    ASSERT_TRUE(saved.ok()) << saved.message;
    EXPECT_EQ(contentsOf(cache.path() + "/capture.png"), "PNG bytes");
    EXPECT_EQ(serializedTextOf(saved.files.at("resources/Capture")), "capture.png");
}

TEST_F(WriterFixture, SkipsResourcesWithoutTheirOwnFile) {
    store->addResource(1, std::make_shared<const Resource>(
                              std::make_shared<const ModelResource>(ResourceFile{}), "empty.usdz"));
    composition->setRootPatch(patch(1, {port(11, Value::Model(1))}));
    const SerializeResult saved = save(*composition);
    ASSERT_TRUE(saved.ok()) << saved.message;
    EXPECT_EQ(saved.files.size(), 1u);
    EXPECT_FALSE(graphOf(saved).root()["resources"].isDefined());
}

// Every tree the engine holds (kUnstructuredMaxDepth levels) saves and reads back where it lies: a port's
// value and editor data, the editor data of a patch, the root's and one below patches nested as deep as the
// engine takes them. A save that happened to need a form only yaml-cpp reads at that depth would be refused.
TEST(CompositionWriter, EveryTreeTheEngineHoldsIsSavedAndReadBack) {
    Unstructured deep("leaf");
    for (std::size_t i = 0; i < kUnstructuredMaxDepth; ++i) {
        deep = Unstructured(Unstructured::Array{deep});
    }
    Unstructured::Map longKeys{{std::string(1200, 'k'), deep}};
    const auto holding = [&](std::uint64_t id, const Unstructured::Map& editorData) {
        Port input = port(id * 10 + 1, Value(Unstructured()));
        input.editorData = editorData;
        Patch made = patch(id, {input});
        made.editorData = editorData;
        return made;
    };
    for (const std::size_t nesting : {std::size_t{0}, std::size_t{1}, kPatchMaxDepth - 1}) {
        SCOPED_TRACE(nesting);
        // The trees in the innermost patch.
        Patch root = holding(nesting + 1, {{"deep", deep}});
        const std::uint64_t valued = root.inputs.elements().front().identifier;
        for (std::size_t level = nesting; level > 0; --level) {
            Patch outer = patch(level);
            outer.subpatches = Array<Patch>(std::vector<Patch>{root});
            root = std::move(outer);
        }
        Composition composition(std::make_unique<FakeStore>(""));
        composition.setRootPatch(root);
        composition.setValue(valued, Value(deep));
        const SerializeResult saved = save(composition);
        ASSERT_TRUE(saved.ok()) << saved.message;
        const std::string text = serializedTextOf(saved.files.at("graph"));
        EXPECT_LE(yamlDepth(load(text).root()), kYamlMaxWrittenDepth);
        ReadOutcome read = readGraph(text);
        ASSERT_TRUE(read.ok) << read.message;
        EXPECT_EQ(read.composition->rootPatch(), root);
        EXPECT_EQ(read.composition->getValue(valued), Value(deep));
    }
    // A key too long for the fast road's implicit form, deep down: what would be written cannot be read.
    Composition composition(std::make_unique<FakeStore>(""));
    composition.setRootPatch(holding(1, longKeys));
    const SerializeResult saved = save(composition);
    EXPECT_FALSE(saved.ok());
    EXPECT_EQ(saved.message, "The composition is nested too deeply to be saved.");
}

TEST(CompositionWriter, RefusesToWriteWhatCannotBeReadBack) {
    Unstructured deep("leaf");
    for (std::size_t i = 0; i < kYamlMaxWrittenDepth; ++i) {
        deep = Unstructured(Unstructured::Array{deep});
    }
    Composition composition(std::make_unique<FakeStore>(""));
    Patch root = patch(1);
    root.editorData = {{"deep", deep}};
    composition.setRootPatch(root);
    const SerializeResult saved = save(composition);
    EXPECT_FALSE(saved.ok());
    EXPECT_EQ(saved.message, "The composition is nested too deeply to be saved.");
}

// --- The composition reader -------------------------------------------------------------------------------

TEST(CompositionReader, GatesVersions) {
    struct Row {
        const char* name;
        std::optional<std::string> graph;
        ErrorCode code;
        const char* message;
    };
    const char* unreadable = "Couldn't read YAML";
    const char* noVersion = "Missing version number. This file is probably too old to open.";
    const char* tooOld = "File too old. Use an older kelvo version to open this file.";
    const char* tooNew = "File too new. Use a newer kelvo version to open this file.";
    const Row rows[] = {
        {"no graph", std::nullopt, ErrorCode::UnreadableGraph, unreadable},
        {"empty graph", "", ErrorCode::UnreadableGraph, unreadable},
        {"empty map", "{}", ErrorCode::UnreadableGraph, unreadable},
        {"empty sequence", "[]", ErrorCode::UnreadableGraph, unreadable},
        {"null", "~", ErrorCode::UnreadableGraph, unreadable},
        {"word", "word", ErrorCode::UnreadableGraph, unreadable},
        {"sequence", "- 1", ErrorCode::UnreadableGraph, noVersion},
        {"map without version", "root: 1", ErrorCode::UnreadableGraph, noVersion},
        {"103", "_version: 103", ErrorCode::VersionTooOld, tooOld},
        {"103 and too new", "_version: 103\n_compatibilityVersion: 200", ErrorCode::VersionTooOld, tooOld},
        {"113 needed", "_version: 112\n_compatibilityVersion: 113", ErrorCode::VersionTooNew, tooNew},
        {"four billion", "_version: 112\n_compatibilityVersion: 4294967295", ErrorCode::VersionTooNew,
         tooNew},
        {"104", "_version: 104", ErrorCode::None, nullptr},
        {"112 needed", "_version: 112\n_compatibilityVersion: 112", ErrorCode::None, nullptr},
        {"future writer", "_version: 500\n_compatibilityVersion: 111", ErrorCode::None, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeStore store("");
        DocumentFiles files = row.graph ? graphFiles(*row.graph) : DocumentFiles{};
        ReadOutcome outcome = readFiles(files, &store);
        EXPECT_EQ(outcome.code, row.code);
        EXPECT_EQ(outcome.ok, row.code == ErrorCode::None);
        EXPECT_EQ(outcome.message, row.message ? row.message : "untouched");
        EXPECT_EQ(outcome.composition != nullptr, outcome.ok);
    }
}

// Malformed input of every kind fails the read with 201 and a message; the reader never throws.
TEST(CompositionReader, FailsCleanlyOnMalformedGraphs) {
    const char* const graphs[] = {
        "_version: [\n",
        "_version: abc\n",
        "_version: -1\n",
        "_version: 4294967296\n",
        "_version: 112\n_compatibilityVersion: ~\n",
        "_version: 112\nroot: 5\n",
        "_version: 112\nroot:\n  patch: 5\n",
        "_version: 112\nroot:\n  patch:\n    inports: {a: 1}\n",
        "_version: 112\nroot:\n  patch:\n    inports: [5]\n",
        "_version: 112\nroot:\n  patch:\n    subpatches: [5]\n",
        "_version: 112\nroot:\n  patch:\n    inports:\n      - port: [1]\n",
        "_version: 112\nroot:\n  patch:\n    inports:\n      - port:\n          value: 5\n",
        "_version: 112\nroot:\n  patch:\n    inports:\n      - port:\n          outgoing_connections: "
        "[{fromPatch: 1}]\n",
        "_version: 112\nroot:\n  patch:\n    inports:\n      - port:\n          value: {type: path, value: "
        "[{a: 1}]}\n",
        "_version: 112\nroot:\n  patch:\n    editorData: {[1]: 2}\n",
        "_version: 112\nroot:\n  patch:\n    layer_hierarchy: {sublayers: [1]}\n",
        "_version: 112\nroot:\n  patch: &a\n    subpatches:\n      - patch: *a\n",
        "_version: 112\nresources: {a: 1}\n",
        "_version: 112\nresources: [5]\n",
        "_version: 112\nresources:\n  - {name: a.png, type: [image]}\n",
    };
    for (const char* graph : graphs) {
        SCOPED_TRACE(graph);
        ReadOutcome outcome = readGraph(graph);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.code, ErrorCode::UnreadableGraph);
        EXPECT_EQ(outcome.message.rfind("Couldn't read YAML", 0), 0u) << outcome.message;
        EXPECT_EQ(outcome.composition, nullptr);
    }
}

TEST(CompositionReader, ReasonQuotingTheDocumentIsValidUtf8) {
    // An unknown escape followed by a two-byte character: the reason quotes the escape's first byte.
    for (const char* graph :
         {"_version: 112\nroot: \"\\\xC3\xA9\"\n", "_version: 112\nroot: [\"\\\xE2\x82\xAC\n"}) {
        ReadOutcome outcome = readGraph(graph);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message.rfind("Couldn't read YAML", 0), 0u) << outcome.message;
        EXPECT_TRUE(isValidUtf8(outcome.message)) << outcome.message;
    }
}

// Patches and layers nested deeper than the engine's records take, and text nested deeper than a document
// holds, fail the read as an unreadable graph.
TEST(CompositionReader, FailsCleanlyOnDeepNesting) {
    const auto nestedPatches = [](std::size_t levels) {
        std::string graph = "_version: 112\nroot:\n  patch:\n";
        std::string indent = "    ";
        for (std::size_t level = 0; level < levels; ++level) {
            graph += indent + "subpatches:\n" + indent + "  - patch:\n";
            indent += "      ";
        }
        return graph + indent + "id: 1\n";
    };
    const auto nestedLayers = [](std::size_t levels) {
        std::string graph =
            "_version: 112\nroot:\n  patch:\n    id: 1\n    layer_hierarchy:\n      patch_id: 0\n";
        std::string indent = "      ";
        for (std::size_t level = 0; level < levels; ++level) {
            graph += indent + "sublayers:\n" + indent + "  - patch_id: 1\n";
            indent += "    ";
        }
        return graph;
    };
    EXPECT_TRUE(readGraph(nestedPatches(kPatchMaxDepth - 1)).ok);
    EXPECT_TRUE(readGraph(nestedLayers(kPatchMaxDepth - 1)).ok);
    for (const std::string& graph : {nestedPatches(kPatchMaxDepth), nestedLayers(kPatchMaxDepth),
                                     nestedPatches(kYamlMaxWrittenDepth / 2)}) {
        ReadOutcome outcome = readGraph(graph);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.code, ErrorCode::UnreadableGraph);
    }

    std::string values =
        "_version: 112\nroot:\n  patch:\n    editorData:\n      k: " + std::string(100000, '[') +
        std::string(100000, ']') + "\n";
    EXPECT_EQ(readGraph(values).code, ErrorCode::UnreadableGraph);
}

// Nesting up to the limit reads, writes and reads again; the walks are bounded by the tree's depth.
TEST(CompositionReader, ReadsAndWritesNestingUpToTheLimit) {
    const std::size_t levels = kYamlMaxDepth - 6;
    const std::string graph =
        "_version: 112\nroot:\n  patch:\n    editorData:\n      k: " + std::string(levels, '[') +
        std::string(levels, ']') + "\n";
    ReadOutcome first = readGraph(graph);
    ASSERT_TRUE(first.ok) << first.message;
    const SerializeResult saved = YamlSerializer().serialize(first.composition.get(), {});
    ASSERT_TRUE(saved.ok()) << saved.message;
    ReadOutcome second = readGraph(serializedTextOf(saved.files.at("graph")));
    ASSERT_TRUE(second.ok) << second.message;
    EXPECT_EQ(second.composition->rootPatch(), first.composition->rootPatch());
}

TEST(CompositionReader, ReadsAGraphWithoutRoot) {
    TempFolder folder;
    FakeStore store("");
    DocumentFiles files =
        graphFiles("_version: 112\nresources:\n  - {name: a.png, id: 3, format: png, size: [1, 2]}\n");
    const std::string source = folder.file("resources/a.png", "x");
    files["resources/a.png"].assign(source.begin(), source.end());
    ReadOutcome outcome = readFiles(files, &store);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.composition->rootPatch(), Patch());
    EXPECT_NE(outcome.composition->resourceManager()->findResource(3), nullptr);
}

TEST(CompositionReader, UpgradesTheSelectedDeviceOfOlderFiles) {
    struct Row {
        std::uint32_t version;
        const char* stored;
        Unstructured expected;
    };
    const Row rows[] = {
        {108, "DeviceA-White", Unstructured("DeviceA")},
        {108, "DeviceA-White-Mini", Unstructured("DeviceA")},
        {108, "DeviceA-Black-White", Unstructured("DeviceA-Black")},
        {108, "DeviceA-Black", Unstructured("DeviceA")},
        {108, "!int 5", Unstructured("")},
        {108, "Nexus5-2x-White", Unstructured("MotoG")},
        {109, "DeviceA-White", Unstructured("DeviceA-White")},
        {111, "Nexus5-2x", Unstructured("MotoG")},
        {112, "Nexus5-2x", Unstructured("Nexus5-2x")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.version) + " " + row.stored);
        const Patch root = readRoot(std::string("editorData:\n  selectedDevice: ") + row.stored, row.version);
        EXPECT_EQ(root.editorData.at("selectedDevice"), row.expected);
    }
    EXPECT_EQ(readRoot("editorData:\n  other: 1", 104).editorData.count("selectedDevice"), 0u);
}

struct ReaderFixture : ::testing::Test {
    TempFolder sources;
    TempFolder cache;
    FakeStore parent{cache.path()};
    DocumentFiles files;

    void graph(const std::string& resources) {
        files["graph"] = graphFiles("_version: 112\nresources:\n" + resources)["graph"];
    }
    // The member's file as the document container stores it, in the document's folder under the
    // member's own name (a name that is no plain file name is stored elsewhere, to be refused by name).
    void entry(const std::string& name, const std::string& contents = "content") {
        const std::string source = isPlainCacheFileName(name)
                                       ? sources.file("resources/" + name, contents)
                                       : sources.file("stored/" + std::to_string(files.size()), contents);
        files["resources/" + name].assign(source.begin(), source.end());
    }
    ReadOutcome read() { return readFiles(files, &parent); }
    FakeStore& child(const ReadOutcome& outcome) {
        return *dynamic_cast<FakeStore*>(outcome.composition->resourceManager());
    }
};

TEST_F(ReaderFixture, ReadsEveryKindAndCachesItsFilesByIdAndExtension) {
    graph(
        "  - {name: clip.final.mov, id: 42, type: video, size: [1920, 1080], container: MOV, duration: 2.5}\n"
        "  - {name: photo.png, id: 7, format: PNG, size: [10, 20.5]}\n"
        "  - {name: tone.aiff, id: 8, type: sound, container: aiff, duration: 1}\n"
        "  - {name: cube.usdz, id: 9, type: model}\n"
        "  - {name: data, id: 10, type: unstructured, size: 99}\n"
        "  - {name: '', id: 11, type: image}\n"
        "  - {id: 12, type: image}\n");
    entry("clip.final.mov", "movie");
    entry("clip.final.mov.bookmark", "mark");
    entry("clip.final.mov.preview.png", "preview");
    entry("photo.png");
    entry("tone.aiff");
    entry("cube.usdz");
    entry("data", "{\"k\": 1}");
    ReadOutcome outcome = read();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    FakeStore& store = child(outcome);
    EXPECT_EQ(store.resources().size(), 5u);

    auto video = store.findResource(42)->asVideo();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->file().cacheFileName, "42.mov");
    EXPECT_EQ(video->file().path, cache.path() + "/42.mov");
    EXPECT_EQ(video->bookmark().cacheFileName, "42.bookmark");
    EXPECT_EQ(video->preview().cacheFileName, "42.preview.png");
    EXPECT_EQ(contentsOf(cache.path() + "/42.preview.png"), "preview");
    EXPECT_EQ(video->container(), MediaContainerMOV);
    EXPECT_EQ(video->width(), 1920u);
    EXPECT_EQ(video->duration(), 2.5);

    auto image = store.findResource(7)->asImage();
    EXPECT_EQ(image->format(), ImageFormatPNG);
    EXPECT_EQ(image->height(), 20.5);
    EXPECT_EQ(image->scale(), 0.0);
    EXPECT_EQ(image->bookmark().type, ResourceFileType::None);
    EXPECT_EQ(store.findResource(8)->asSound()->container(), MediaContainerAIFF);
    EXPECT_EQ(store.findResource(9)->asModel()->file().cacheFileName, "9.usdz");

    auto data = store.findResource(10)->asDataFile();
    EXPECT_EQ(data->file().cacheFileName, "10");
    EXPECT_EQ(data->format(), DataFileFormat::Json);
    EXPECT_EQ(data->parsed(), Unstructured(Unstructured::Map{{"k", Unstructured(1LL)}}));
}

TEST_F(ReaderFixture, KeepsPathsAsGivenWithoutACacheFolder) {
    FakeStore uncached("");
    graph("  - {name: a.png, id: 3, size: [1, 1], format: png}\n");
    entry("a.png");
    ReadOutcome outcome = readFiles(files, &uncached);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_TRUE(uncached.shared().copies.empty());
    EXPECT_EQ(outcome.composition->resourceManager()->findResource(3)->asImage()->file().path,
              serializedTextOf(files["resources/a.png"]));
}

TEST_F(ReaderFixture, LaterEntriesWithTheSameIdWin) {
    graph("  - {name: a.png, id: 3, size: [1, 1], format: png}\n  - {name: b.png, id: 3, size: [1, 1], "
          "format: png}\n");
    entry("a.png");
    entry("b.png");
    ReadOutcome outcome = read();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.composition->resourceManager()->findResource(3)->name(), "b.png");
}

TEST_F(ReaderFixture, RefusesEntriesItCannotLoad) {
    struct Row {
        const char* entry;
        const char* file;
        const char* message;
    };
    const Row rows[] = {
        {"{name: a.png, id: 3, type: Image}", "a.png",
         "Declared resource \"a.png\" is of unknown type Image"},
        {"{name: a.png, id: 3, type: float}", "a.png",
         "Declared resource \"a.png\" is of unknown type float"},
        {"{name: a.png, id: 3, type: float}", nullptr,
         "Declared resource \"a.png\" but couldn't find it! :("},
        {"{name: a.gif, id: 3, size: [1, 1], format: gif}", "a.gif",
         "Image resource \"a.gif\" has unknown format."},
        {"{name: a.mov, id: 3, type: video, size: [1, 1], container: avi, duration: 1}", "a.mov",
         "Video resource \"a.mov\" has unknown format."},
        {"{name: a.wav, id: 3, type: sound, container: ogg, duration: 1}", "a.wav",
         "Sound resource \"a.wav\" has unknown format."},
        {"{name: a.png, id: 0, size: [1, 1], format: png}", "a.png",
         "Declared resource \"a.png\" has the id 0."},
        {"{name: ../../x.png, id: 3}", "../../x.png",
         "Declared resource \"../../x.png\" cannot be stored: its name holds a path separator."},
        {"{name: \"a\\\\b.png\", id: 3}", "a\\b.png",
         "Declared resource \"a\\b.png\" cannot be stored: its name holds a path separator."},
        {"{name: '..', id: 3}", "..",
         "Declared resource \"..\" cannot be stored: its name holds \"..\" or is \".\"."},
        {"{name: \"a\\x01.png\", id: 3}", "a\x01.png",
         "Declared resource \"a?.png\" cannot be stored: its name holds a control character."},
        {"{name: \"a\\0.png\", id: 3}", nullptr,
         "Declared resource \"a?.png\" cannot be stored: its name holds a control character."},
        {"{name: a.p-ng, id: 3}", "a.p-ng",
         "Declared resource \"a.p-ng\" cannot be stored: its name has an extension that is not a short run "
         "of "
         "letters and digits."},
        {"{name: a.bookmark, id: 3}", "a.bookmark",
         "Declared resource \"a.bookmark\" cannot be stored: its name has an extension that is not a short "
         "run of "
         "letters and digits."},
    };
    // The cache's parent is the shared temporary folder: another program may have left an x.png there, so
    // the check is that reading neither made nor rewrote one.
    const fs::path escaped = fs::path(cache.path()).parent_path() / "x.png";
    std::error_code ignored;
    std::optional<fs::file_time_type> escapedBefore;
    if (fs::exists(escaped)) {
        escapedBefore = fs::last_write_time(escaped, ignored);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        files.clear();
        graph(std::string("  - ") + row.entry + "\n");
        if (row.file) {
            entry(row.file);
        }
        ReadOutcome outcome = read();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.code, ErrorCode::MissingResource);
        EXPECT_EQ(outcome.message, row.message);
    }
    if (escapedBefore) {
        EXPECT_EQ(fs::last_write_time(escaped, ignored), *escapedBefore);
    } else {
        EXPECT_FALSE(fs::exists(escaped));
    }
    EXPECT_EQ(parent.shared().addsOfIdZero, 0);
}

TEST_F(ReaderFixture, ReadsTheLeftOutFormatOfAnImageAsUnknown) {
    graph("  - {name: a.img, id: 3, size: [1, 1], format: ''}\n  - {name: b.img, id: 4, size: [1, 1]}\n");
    entry("a.img");
    entry("b.img");
    ReadOutcome outcome = read();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.composition->resourceManager()->findResource(3)->asImage()->format(), ImageFormatNone);
}

TEST_F(ReaderFixture, FailsWhenAFileCannotBeCopiedIntoTheCache) {
    graph("  - {name: a.png, id: 3, size: [1, 1], format: png}\n");
    files["resources/a.png"] = graphFiles(sources.path() + "/resources/a.png")["graph"];
    ReadOutcome outcome = read();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, ErrorCode::MissingResource);
    EXPECT_EQ(outcome.message,
              "Could not copy the file \"" + sources.path() +
                  "/resources/a.png\" of resource \"a.png\" into the resource cache folder.");

    entry("a.png");
    parent.shared().copiesFail = true;
    outcome = read();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message.find("Could not copy the file"), 0u) << outcome.message;
    EXPECT_NE(outcome.message.find("into the resource cache folder."), std::string::npos) << outcome.message;
}

// A document's stored files are read only from its own folder: the path must name the member itself
// ("<folder>/resources/<name>"), reached without a symbolic link below the folder, and be a regular file.
TEST_F(ReaderFixture, ReadsStoredFilesOnlyFromTheDocumentsFolder) {
    struct Row {
        const char* name;
        // The path the member gives, after arranging the files; `outside` is a folder beside the document.
        std::function<std::string(const std::string& document, const std::string& outside)> arrange;
        std::string problem; // empty when the file is read
    };
    const Row rows[] = {
        {"the stored member",
         [](const std::string& document, const std::string&) { return document + "/resources/a.png"; }, ""},
        {"a relative path",
         [](const std::string&, const std::string&) { return std::string("resources/a.png"); },
         "its path is not absolute"},
        {"an absolute path elsewhere",
         [](const std::string&, const std::string& outside) { return outside + "/secret"; },
         "its path does not name the document's \"resources/a.png\""},
        {"a climb out of the folder",
         [](const std::string& document, const std::string&) { return document + "/resources/../../secret"; },
         "its path does not name the document's \"resources/a.png\""},
        {"a link to a file outside",
         [](const std::string& document, const std::string& outside) {
             fs::create_symlink(outside + "/secret", document + "/resources/link.png");
             fs::rename(document + "/resources/link.png", document + "/resources/a.png");
             return document + "/resources/a.png";
         },
         "\"a.png\" is a symbolic link"},
        {"a linked resources folder",
         [](const std::string& document, const std::string& outside) {
             fs::remove_all(document + "/resources");
             fs::create_directories(outside + "/resources");
             std::ofstream(outside + "/resources/a.png") << "outside";
             fs::create_directory_symlink(outside + "/resources", document + "/resources");
             return document + "/resources/a.png";
         },
         "\"resources\" is a symbolic link"},
        {"a folder",
         [](const std::string& document, const std::string&) {
             fs::remove(document + "/resources/a.png");
             fs::create_directory(document + "/resources/a.png");
             return document + "/resources/a.png";
         },
         "it is a folder, not a regular file"},
        {"a named pipe",
         [](const std::string& document, const std::string&) {
             fs::remove(document + "/resources/a.png");
             EXPECT_EQ(::mkfifo((document + "/resources/a.png").c_str(), 0600), 0);
             return document + "/resources/a.png";
         },
         "it is a named pipe, not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder document;
        TempFolder outside;
        document.file("resources/a.png", "inside");
        outside.file("secret", "secret");
        const std::string path = row.arrange(document.path(), outside.path());
        TempFolder readCache;
        FakeStore store(readCache.path());
        DocumentFiles read =
            graphFiles("_version: 112\nresources:\n  - {name: a.png, id: 3, size: [1, 1], format: png}\n");
        read["resources/a.png"].assign(path.begin(), path.end());
        ReadOutcome outcome = readFiles(read, &store);
        if (row.problem.empty()) {
            ASSERT_TRUE(outcome.ok) << outcome.message;
            EXPECT_EQ(contentsOf(readCache.path() + "/3.png"), "inside");
            continue;
        }
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.code, ErrorCode::MissingResource);
        EXPECT_EQ(outcome.message,
                  "The file \"" + path + "\" of resource \"a.png\" is not read: " + row.problem + ".");
        EXPECT_TRUE(store.shared().copies.empty());
        EXPECT_TRUE(fs::is_empty(readCache.path()));
    }
}

TEST_F(ReaderFixture, ReadsEveryStoredFileFromOneFolder) {
    graph("  - {name: a.png, id: 3, size: [1, 1], format: png}\n  - {name: b.png, id: 4, size: [1, 1], "
          "format: png}\n");
    entry("a.png");
    TempFolder other;
    const std::string elsewhere = other.file("resources/b.png", "b");
    files["resources/b.png"].assign(elsewhere.begin(), elsewhere.end());
    const std::string bookmark = other.file("resources/a.png.bookmark", "mark");
    ReadOutcome outcome = read();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, ErrorCode::MissingResource);
    EXPECT_EQ(outcome.message, "The file \"" + elsewhere +
                                   "\" of resource \"b.png\" is not read: it lies in another folder than the "
                                   "document's other files.");

    // Companions too: a bookmark from another folder than its image.
    files.erase("resources/b.png");
    graph("  - {name: a.png, id: 3, size: [1, 1], format: png}\n");
    files["resources/a.png.bookmark"].assign(bookmark.begin(), bookmark.end());
    outcome = read();
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("it lies in another folder"), std::string::npos) << outcome.message;
}

TEST(CompositionReader, NeedsAStoreThatTakesResources) {
    NoResources plain;
    ReadOutcome outcome = readFiles(graphFiles("_version: 112\n"), &plain);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, ErrorCode::MissingResource);
    EXPECT_FALSE(readFiles(graphFiles("_version: 112\n"), nullptr).ok);
}

// --- Round trips and fixture files ------------------------------------------------------------------------

// Everything a version-112 file can hold, read back through files written by the writer.
// Two ports of one id (the wire allows it): the writer writes each connection once, and the reader keeps
// the first port of the id, so saving and opening again gives the same graph instead of doubling its
// connections each time.
TEST(CompositionRoundTrip, PortsSharingAnIdKeepTheirConnectionsOnceThroughEverySave) {
    auto connectionsOf = [](const Patch& root) { return root.connections.size(); };
    Composition composition(std::make_unique<FakeStore>(""));
    composition.setRootPatch(
        patch(1, {}, {}, {patch(2, {}, {port(7)}), patch(3, {port(8)}, {port(7)}), patch(4, {port(9)})},
              {{2, 7, 3, 8}, {2, 7, 4, 9}}));
    const SerializeResult first = save(composition);
    ASSERT_TRUE(first.ok()) << first.message;
    const std::string firstText = serializedTextOf(first.files.at("graph"));
    std::size_t written = 0;
    for (std::size_t at = firstText.find("toPort:"); at != std::string::npos;
         at = firstText.find("toPort:", at + 1)) {
        ++written;
    }
    EXPECT_EQ(written, 2u) << firstText;

    std::string text = firstText;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const ReadOutcome read = readGraph(text);
        ASSERT_TRUE(read.ok) << read.message;
        const Patch& root = read.composition->rootPatch();
        EXPECT_EQ(connectionsOf(root), 2u);
        ASSERT_EQ(root.subpatches.size(), 3u);
        EXPECT_EQ(root.subpatches[2 - 1].outputs.size(), 0u) << "the later port of the id is dropped";
        const SerializeResult again = save(*read.composition);
        ASSERT_TRUE(again.ok()) << again.message;
        text = serializedTextOf(again.files.at("graph"));
    }
    const ReadOutcome settled = readGraph(text);
    ASSERT_TRUE(settled.ok);
    EXPECT_EQ(serializedTextOf(save(*settled.composition).files.at("graph")), text);
}

TEST(CompositionRoundTrip, ReadsBackAnEqualComposition) {
    TempFolder cache;
    auto owned = std::make_unique<FakeStore>(cache.path());
    FakeStore* store = owned.get();
    Composition original(std::move(owned));
    cache.file("1.png", "image");
    cache.file("1.bookmark", "mark");
    cache.file("2.json", "[1, 2]");
    store->addResource(1, imageResource("photo.png", "1.png", ImageFormatPNG, "1.bookmark"));
    store->addResource(2, dataResource("numbers.json", "2.json", 6));

    std::vector<Port> inputs;
    std::uint64_t id = 100;
    for (const Value& value : sampleValues()) {
        ++id;
        Port input = port(id, value, id % 7);
        input.name = "in " + std::to_string(id);
        input.editorData = {{"category", Unstructured("Style")}, {"position", Unstructured(1.5)}};
        inputs.push_back(input);
    }
    inputs[0].typeInfo.minimumValue = Value(-1.0);
    inputs[0].typeInfo.maximumValue = Value(1.0);
    inputs[0].typeInfo.autoSentinelValue = Value(0.5);
    inputs.push_back(port(150, Value::Image(1)));
    inputs.push_back(port(151, Value(Unstructured(2ULL))));
    Patch leaf = patch(2, inputs, {port(160, Value(FloatVec2{}))});
    leaf.name = "Leaf: \"quoted\"";
    leaf.prototype = "builtin.math.add";
    leaf.builtin = 1001;
    leaf.editorData = {{"position", Unstructured(Unstructured::Array{Unstructured(3.0), Unstructured(4.0)})},
                       {"selectedDevice", Unstructured("Nexus5-2x")}};
    Patch inner = patch(3, {port(170)}, {port(171)}, {}, {});
    Patch root = patch(1, {port(10)}, {port(20)}, {leaf, inner},
                       {Connection{1, 10, 3, 170}, Connection{2, 160, 3, 170}, Connection{3, 171, 1, 20}});
    root.layerHierarchy = ModelLayer{0, {ModelLayer{2, {ModelLayer{3}}, {}}}, {ModelLayer{4}}};
    root.editorData = {{"selectedDevice", Unstructured("Nexus5-2x")}};
    original.setRootPatch(root);
    original.setValue(102, Value(FloatVec2{9, 9}));
    original.setValue(110, Value(7LL));
    original.setValue(10, Value(3.0));
    original.setValue(170, Value(4.0)); // fed by a connection: not written

    const SerializeResult saved = save(original);
    ASSERT_TRUE(saved.ok()) << saved.message;
    TempFolder stored;
    DocumentFiles files = asStored(saved.files, cache.path(), stored);
    TempFolder readCache;
    FakeStore parent(readCache.path());
    ReadOutcome outcome = readFiles(files, &parent);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    const Composition& read = *outcome.composition;

    EXPECT_EQ(read.rootPatch(), root);
    std::map<std::uint64_t, Value> readValues(read.values().begin(), read.values().end());
    EXPECT_EQ(readValues, (std::map<std::uint64_t, Value>{
                              {10, Value(3.0)}, {102, Value(FloatVec2{9, 9})}, {110, Value(7LL)}}));
    auto image = read.resourceManager()->findResource(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->name(), "photo.png");
    EXPECT_EQ(image->asImage()->width(), 640.5);
    EXPECT_EQ(image->asImage()->scale(), 2.0);
    EXPECT_EQ(image->asImage()->format(), ImageFormatPNG);
    EXPECT_EQ(contentsOf(image->asImage()->bookmark().path), "mark");
    auto data = read.resourceManager()->findResource(2);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->asDataFile()->size(), 6u);
    EXPECT_EQ(data->asDataFile()->parsed(),
              Unstructured(Unstructured::Array{Unstructured(1LL), Unstructured(2LL)}));

    // The files the second save gives are those of the first.
    const SerializeResult again = save(read);
    ASSERT_TRUE(again.ok()) << again.message;
    EXPECT_EQ(serializedTextOf(again.files.at("graph")), serializedTextOf(saved.files.at("graph")));
}

std::string fixture(const std::string& name) {
    return contentsOf((kelvo::testing::sourcePath(KELVO_SERIALIZER_FIXTURES) / name).string());
}

Unstructured position(double x, double y) {
    return Unstructured(Unstructured::Array{Unstructured(x), Unstructured(y)});
}

struct FixtureRow {
    const char* file;
    const char* device;        // the root's "selectedDevice" after reading
    Unstructured rootPosition; // the root's "position" after reading
    Unstructured childPosition;
};

TEST(CompositionFixtures, OlderVersionsReadToTheUpgradedComposition) {
    const FixtureRow rows[] = {
        {"v104.yaml", "MotoG", position(20, 20), position(2, 0)},
        {"v108.yaml", "DeviceA-Black", position(20, 20), position(2, 0)},
        {"v109.yaml", "DeviceA-White", position(20, 20), position(2, 0)},
        {"v110.yaml", "MotoG", Unstructured(Unstructured::Array{Unstructured(130ULL), Unstructured(260ULL)}),
         Unstructured(Unstructured::Array{Unstructured(13ULL), Unstructured(12.9)})},
        {"v111.yaml", "MotoG", Unstructured(Unstructured::Array{Unstructured(130ULL), Unstructured(260ULL)}),
         Unstructured(Unstructured::Array{Unstructured(13ULL), Unstructured(12.9)})},
    };
    for (const FixtureRow& row : rows) {
        SCOPED_TRACE(row.file);
        ReadOutcome outcome = readGraph(fixture(row.file));
        ASSERT_TRUE(outcome.ok) << outcome.message;
        const Patch& root = outcome.composition->rootPatch();

        Patch expectedChild =
            patch(2, {port(21, Value(0.0), 1), port(22, Value(0.0), 2)}, {port(23, Value(0.0), 3)});
        expectedChild.builtin = 1001;
        expectedChild.prototype = "builtin.math.add";
        expectedChild.editorData = {
            {"position", row.childPosition},
            {"portInfo",
             Unstructured(Unstructured::Map{{"hidden", Unstructured(Unstructured::Array{Unstructured(2ULL)})},
                                            {"hiddenPorts", Unstructured(Unstructured::Array{
                                                                Unstructured(2ULL), Unstructured(3ULL)})}})}};
        Unstructured::Map hiddenBoth{{"hidden", Unstructured(1LL)}, {"hiddenValue", Unstructured(1LL)}};
        std::vector<Port> childInputs(expectedChild.inputs.begin(), expectedChild.inputs.end());
        std::vector<Port> childOutputs(expectedChild.outputs.begin(), expectedChild.outputs.end());
        childInputs[1].editorData = hiddenBoth;
        childOutputs[0].editorData = {{"hiddenValue", Unstructured(1LL)}};
        expectedChild.inputs = Array<Port>(childInputs);
        expectedChild.outputs = Array<Port>(childOutputs);

        Patch expected = patch(1, {port(11, Value(0.0), 1)}, {}, {expectedChild}, {Connection{1, 11, 2, 21}});
        expected.name = "Root";
        expected.editorData = {{"selectedDevice", Unstructured(row.device)}, {"position", row.rootPosition}};
        expected.layerHierarchy = ModelLayer{0, {ModelLayer{2}}, {}};
        EXPECT_EQ(root, expected);
        EXPECT_EQ(outcome.composition->getValue(22), Value(2.5));
    }
}

TEST(CompositionFixtures, RefusesFilesOutsideTheReadableVersions) {
    ReadOutcome old = readGraph(fixture("v103.yaml"));
    EXPECT_EQ(old.code, ErrorCode::VersionTooOld);
    EXPECT_EQ(old.message, "File too old. Use an older kelvo version to open this file.");
    ReadOutcome future = readGraph(fixture("v113.yaml"));
    EXPECT_EQ(future.code, ErrorCode::VersionTooNew);
    EXPECT_EQ(future.message, "File too new. Use a newer kelvo version to open this file.");
}

TEST(CompositionFixtures, ACurrentFileRoundTrips) {
    TempFolder cache;
    TempFolder sources;
    FakeStore parent(cache.path());
    DocumentFiles files = graphFiles(fixture("v112.yaml"));
    const std::string image = sources.file("resources/photo.png", "image bytes");
    files["resources/photo.png"].assign(image.begin(), image.end());
    ReadOutcome first = readFiles(files, &parent);
    ASSERT_TRUE(first.ok) << first.message;

    const SerializeResult saved = save(*first.composition);
    ASSERT_TRUE(saved.ok()) << saved.message;
    TempFolder stored;
    const DocumentFiles again = asStored(saved.files, cache.path(), stored);
    TempFolder secondCache;
    FakeStore secondParent(secondCache.path());
    ReadOutcome second = readFiles(again, &secondParent);
    ASSERT_TRUE(second.ok) << second.message;
    EXPECT_EQ(second.composition->rootPatch(), first.composition->rootPatch());
    std::map<std::uint64_t, Value> firstValues(first.composition->values().begin(),
                                               first.composition->values().end());
    std::map<std::uint64_t, Value> secondValues(second.composition->values().begin(),
                                                second.composition->values().end());
    EXPECT_EQ(secondValues, firstValues);
    EXPECT_FALSE(firstValues.empty());
    auto image1 = first.composition->resourceManager()->findResource(5);
    auto image2 = second.composition->resourceManager()->findResource(5);
    ASSERT_TRUE(image1 && image2);
    EXPECT_EQ(image2->name(), image1->name());
    EXPECT_EQ(image2->asImage()->width(), image1->asImage()->width());
}

// --- A save and a reload compute the same ------------------------------------------------------------------

// Numbers that equality passes over: signed zeros, infinities, NaN, the smallest subnormal, the largest
// finite, and a few plain ones.
constexpr double kHardNumbers[] = {-0.0,
                                   0.0,
                                   1.0,
                                   -1.0,
                                   0.5,
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::denorm_min(),
                                   -std::numeric_limits<double>::max()};

std::string yamlNumber(double number) {
    if (std::isnan(number)) {
        return ".nan";
    }
    if (std::isinf(number)) {
        return number < 0 ? "-.inf" : ".inf";
    }
    std::ostringstream text;
    text.precision(17);
    text << number;
    return text.str();
}

// A hard value of a splitter's type: a vector of hard numbers, or a path whose points are hard numbers.
std::string hardPayload(const std::string& type, const std::function<std::string()>& hard) {
    if (type == "path") {
        return "[{instruction: moveTo, points: [{type: vec2, value: [" + hard() + ", " + hard() +
               "]}]}, {instruction: quadCurveTo, points: [{type: vec2, value: [" + hard() + ", " + hard() +
               "]}, {type: vec2, value: [" + hard() + ", " + hard() + "]}]}, {instruction: close}]";
    }
    const int count = type == "float" ? 1 : type[3] - '0';
    std::string text = count == 1 ? "" : "[";
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ", ") + hard();
    }
    return count == 1 ? text : text + "]";
}

// A graph of `count` patches named "#TEST_<id>": arithmetic and Arctangent patches, and splitters of vectors
// and paths, each input with a hard default and a hard stored value or neither, some float inputs fed by an
// earlier float patch's output instead.
std::string randomHardGraph(std::mt19937& random, int count) {
    struct Kind {
        int builtin;
        std::uint64_t inputTags[2];
        std::uint64_t outputTag;
        const char* type;
        int inputs;
    };
    constexpr Kind kinds[] = {
        {1000, {0, 0}, 1, "float", 2}, {1001, {0, 0}, 1, "float", 2}, {1002, {0, 0}, 1, "float", 2},
        {1003, {0, 0}, 1, "float", 2}, {1004, {0, 0}, 1, "float", 2}, {1005, {0, 0}, 1, "float", 2},
        {1006, {0, 0}, 1, "float", 2}, {1015, {0, 0}, 1, "float", 2}, {1012, {12, 11}, 101, "float", 2},
        {4001, {1, 0}, 2, "vec2", 1},  {4001, {1, 0}, 2, "vec3", 1},  {4001, {1, 0}, 2, "vec4", 1},
        {4001, {1, 0}, 2, "path", 1}};
    const auto pick = [&random](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    const std::function<std::string()> hard = [&] {
        return yamlNumber(kHardNumbers[pick(std::size(kHardNumbers))]);
    };
    std::vector<std::vector<Connection>> outgoing(static_cast<std::size_t>(count));
    std::vector<std::string> inports(static_cast<std::size_t>(count));
    std::vector<const Kind*> chosen;
    for (int index = 0; index < count; ++index) {
        const Kind& kind = kinds[pick(std::size(kinds))];
        chosen.push_back(&kind);
        const std::string type = kind.type;
        const std::uint64_t id = static_cast<std::uint64_t>(index) + 2;
        for (int input = 0; input < kind.inputs; ++input) {
            const std::uint64_t port = id * 10 + static_cast<std::uint64_t>(input) + 1;
            std::string& text = inports[static_cast<std::size_t>(index)];
            text += "      - port:\n          id: " + std::to_string(port) + "\n";
            if (kind.inputTags[input] != 0) {
                text += "          tag: " + std::to_string(kind.inputTags[input]) + "\n";
            }
            text += "          typeInfo:\n            type: " + type + "\n";
            if (pick(2) == 0) {
                text += "          defaultValue:\n            type: " + type +
                        "\n            value: " + hardPayload(type, hard) + "\n";
            }
            std::vector<std::size_t> feeders;
            for (int from = 0; from < index; ++from) {
                if (std::string(chosen[static_cast<std::size_t>(from)]->type) == "float") {
                    feeders.push_back(static_cast<std::size_t>(from));
                }
            }
            if (type == "float" && !feeders.empty() && pick(4) == 0) {
                const std::size_t from = feeders[pick(feeders.size())];
                outgoing[from].push_back({from + 2, (from + 2) * 10 + 9, id, port});
            } else if (pick(4) != 0) {
                text += "          value:\n            type: " + type +
                        "\n            value: " + hardPayload(type, hard) + "\n";
            }
        }
    }
    std::string graph =
        "_version: 112\n_compatibilityVersion: 111\nroot:\n  patch:\n    id: 1\n    builtin: 0\n"
        "    subpatches:\n";
    for (int index = 0; index < count; ++index) {
        const std::uint64_t id = static_cast<std::uint64_t>(index) + 2;
        graph += "      - patch:\n          id: " + std::to_string(id) + "\n          name: \"#TEST_" +
                 std::to_string(id) + "\"\n          builtin: " + std::to_string(chosen[index]->builtin) +
                 "\n          inports:\n";
        std::istringstream lines(inports[static_cast<std::size_t>(index)]);
        for (std::string line; std::getline(lines, line);) {
            graph += "      " + line + "\n";
        }
        graph +=
            "          outports:\n            - port:\n                id: " + std::to_string(id * 10 + 9) +
            "\n                tag: " + std::to_string(chosen[index]->outputTag) +
            "\n                typeInfo:\n                  type: " + chosen[index]->type + "\n";
        if (!outgoing[static_cast<std::size_t>(index)].empty()) {
            graph += "                outgoing_connections:\n";
            for (const Connection& c : outgoing[static_cast<std::size_t>(index)]) {
                graph += "                  - fromPatch: " + std::to_string(c.fromPatch) +
                         "\n                    fromPort: " + std::to_string(c.fromPort) +
                         "\n                    toPatch: " + std::to_string(c.toPatch) +
                         "\n                    toPort: " + std::to_string(c.toPort) + "\n";
            }
        }
    }
    return graph + "layer_hierarchy:\n  patch_id: 0\n";
}

// The test values of two frames of the composition folder `folder`, each number as its bits.
std::map<std::string, std::vector<std::uint64_t>> computedBits(const std::string& folder) {
    CompTester::Options options;
    options.path = folder;
    options.frameCount = 2;
    CompTester tester(options);
    tester.run();
    EXPECT_FALSE(tester.loadError()) << tester.loadError()->message;
    std::map<std::string, std::vector<std::uint64_t>> bits;
    for (const auto& [name, history] : tester.valueHistories()) {
        for (const std::optional<Value>& value : history) {
            std::vector<std::uint64_t>& numbers = bits[name];
            if (!value) {
                numbers.push_back(0);
                continue;
            }
            const std::vector<std::uint64_t> held = numberBits(*value);
            numbers.insert(numbers.end(), held.begin(), held.end());
        }
    }
    return bits;
}

TEST(CompositionWriter, ASavedAndReloadedGraphComputesTheSameBitForBit) {
    TempFolder folder;
    std::mt19937 random(81);
    int storedNegativeZeros = 0;
    int nonFinite = 0;
    for (int graph = 0; graph < 120; ++graph) {
        SCOPED_TRACE("graph " + std::to_string(graph));
        const std::string text = randomHardGraph(random, 6);
        const std::string original = fs::path(folder.file("original/graph", text)).parent_path().string();

        FakeStore store(folder.path());
        const ReadOutcome read = readFiles(graphFiles(text), &store);
        ASSERT_TRUE(read.ok) << read.message << "\n" << text;
        const SerializeResult saved = save(*read.composition);
        ASSERT_TRUE(saved.ok()) << saved.message;
        const std::string written = serializedTextOf(saved.files.at("graph"));
        const std::string reloaded = fs::path(folder.file("reloaded/graph", written)).parent_path().string();
        for (std::size_t at = written.find("value: -0\n"); at != std::string::npos;
             at = written.find("value: -0\n", at + 1)) {
            ++storedNegativeZeros;
        }

        const auto computed = computedBits(original);
        for (const auto& [name, numbers] : computed) {
            for (std::uint64_t number : numbers) {
                const double held = std::bit_cast<double>(number);
                nonFinite += std::isfinite(held) ? 0 : 1;
            }
        }
        EXPECT_EQ(computed, computedBits(reloaded)) << text << "\nsaved as\n" << written;
    }
    // The graphs did store -0.0 where equality would have taken it for the default, and the infinities and
    // NaN that were read reached the outputs.
    EXPECT_GT(storedNegativeZeros, 20);
    EXPECT_GT(nonFinite, 100);
}

// A tree's keys that are not UTF-8 are written so that they read back as distinct keys: no entry is lost.
TEST(CompositionWriter, KeysThatAreNotTextStayApart) {
    Composition composition(std::make_unique<FakeStore>(""));
    Patch root = patch(1);
    const std::string keys[] = {std::string("caf\xE9"), std::string("caf\xE8"), std::string("caf\xFF\xFE"),
                                std::string("caf\xC3")};
    Unstructured::Map inner;
    for (const std::string& key : keys) {
        inner[key] = Unstructured(key);
    }
    root.editorData = {{"names", Unstructured(inner)}};
    composition.setRootPatch(root);
    const SerializeResult saved = save(composition);
    ASSERT_TRUE(saved.ok()) << saved.message;
    ReadOutcome read = readGraph(serializedTextOf(saved.files.at("graph")));
    ASSERT_TRUE(read.ok) << read.message;
    const Unstructured& names = read.composition->rootPatch().editorData.at("names");
    ASSERT_EQ(names.type(), Unstructured::Type::MAP);
    EXPECT_EQ(names.mapPtr()->size(), std::size(keys));
    std::set<std::string> texts;
    for (const auto& [key, value] : *names.mapPtr()) {
        EXPECT_TRUE(isValidUtf8(key));
        EXPECT_EQ(value.type(), Unstructured::Type::STRING);
        texts.insert(*value.stringPtr());
    }
    EXPECT_EQ(texts.size(), std::size(keys));
}

} // namespace
} // namespace kelvo::engine
