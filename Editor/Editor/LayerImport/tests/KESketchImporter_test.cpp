#include "LayerImport/KESketchImporter.h"

#include "LayerImport/KESignaraSerialization.h"
#include "LayerImport/tests/KESignaraTestSupport.h"

#include <cstdlib>
#include <fstream>

using namespace kesignaratest;

namespace {

class BlueprintTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "blueprint-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void write(const json& data) { std::ofstream(folder_ / "data.json") << data.dump(); }

    std::optional<KESketchImporter::Blueprint> read() {
        return KESketchImporter::readBlueprintFolder(folder_, *library_, {375, 667});
    }

    static KEPatchModelRef named(const KESketchImporter::Blueprint& blueprint, const std::string& name) {
        for (const KEPatchModelRef& patch : blueprint.root->subpatches()) {
            if (patch->name() == name) {
                return patch;
            }
        }
        return nullptr;
    }

    static std::vector<double> vec2(const KESketchImporter::Blueprint& blueprint, const std::string& name,
                                    std::uint64_t tag) {
        const KEPatchModelRef patch = named(blueprint, name);
        const KEValueRef value = patch ? keSignaraValueForTag(*patch, blueprint.values, tag) : nullptr;
        return value ? std::vector<double>{value->floatVec2Value().x, value->floatVec2Value().y}
                     : std::vector<double>{};
    }

    std::filesystem::path folder_;
    std::shared_ptr<FakePatchLibrary> library_ = layerLibrary();
};

json record(const char* type, const char* name, double x, double y, double w, double h, json layers = nullptr) {
    json r = {{"type", type}, {"name", name}, {"x", x}, {"y", y}, {"w", w}, {"h", h}};
    if (!layers.is_null()) {
        r["layers"] = std::move(layers);
    }
    return r;
}

TEST_F(BlueprintTest, RecordsBecomeGroupsAndImagesAtHalfTheScale) {
    for (const auto& [scale, position, size] :
         {std::tuple{json(nullptr), 5.0, 50.0}, std::tuple{json(0), 5.0, 50.0}, std::tuple{json(2), 10.0, 100.0}}) {
        json data = {{"layers", json::array({record("layer", "Logo", 10, 10, 100, 100)})}};
        if (!scale.is_null()) {
            data["scale"] = scale;
        }
        write(data);
        const auto blueprint = read();
        ASSERT_TRUE(blueprint);
        EXPECT_EQ(vec2(*blueprint, "Logo", 2), (std::vector<double>{position, position}));
        EXPECT_EQ(vec2(*blueprint, "Logo", 3), (std::vector<double>{size, size}));
        EXPECT_EQ(blueprint->imageFiles.at(named(*blueprint, "Logo")->identifier()), folder_ / "Logo.png");
    }
}

TEST_F(BlueprintTest, GroupsHoldTheirChildrenInReverseOrderRelativeToThemselves) {
    write({{"scale", 2},
           {"layers", json::array({record("group", "Header", 10, 0, 0, 0,
                                          json::array({record("layer", "A", 30, 0, 4, 4),
                                                       record("group", "Inner", 10, 0, 8, 8,
                                                              json::array({record("layer", "Logo", 12, 2, 2, 2)})),
                                                       record("slice", "X", 0, 0, 1, 1)}))})}});
    const auto blueprint = read();
    ASSERT_TRUE(blueprint);
    EXPECT_EQ(vec2(*blueprint, "A", 2), (std::vector<double>{20, 0}));
    EXPECT_EQ(vec2(*blueprint, "Header", 3), (std::vector<double>{375, 667})) << "a group without size";
    EXPECT_EQ(vec2(*blueprint, "Logo", 2), (std::vector<double>{2, 2}));
    // Children in reverse order; each group's patch after its children's.
    const KEPatchList& patches = blueprint->root->subpatches();
    std::vector<std::string> order;
    for (const KEPatchModelRef& patch : patches) {
        order.push_back(patch->name());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Logo", "Inner", "A", "Header"}));
    const KELayerHierarchyModelRef header = blueprint->root->layerHierarchy()->find(named(*blueprint, "Header")->identifier());
    ASSERT_EQ(header->sublayers().size(), 2u);
    EXPECT_EQ(header->sublayers()[0]->identifier(), named(*blueprint, "Inner")->identifier());
    // Nested images take their files from the top-level group's sub-folder.
    EXPECT_EQ(blueprint->imageFiles.at(named(*blueprint, "Logo")->identifier()), folder_ / "Header" / "Logo.png");
}

TEST_F(BlueprintTest, NamesThatWouldLeaveTheFolderGetNoFile) {
    write({{"layers", json::array({record("layer", "../../etc/secret", 0, 0, 2, 2),
                                   record("group", "..", 0, 0, 2, 2, json::array({record("layer", "Logo", 0, 0, 2, 2)}))})}});
    const auto blueprint = read();
    ASSERT_TRUE(blueprint);
    EXPECT_EQ(blueprint->root->subpatches().size(), 3u);
    EXPECT_TRUE(blueprint->imageFiles.empty());
}

TEST_F(BlueprintTest, MissingOrMalformedDataGivesNothing) {
    EXPECT_FALSE(read());
    std::ofstream(folder_ / "data.json") << "{\"layers\": [";
    EXPECT_FALSE(read());
    std::optional<KEInsertionModelRef> answer;
    KESketchImporter::importFromSketchOrBlueprintURL(folder_, emptyCurrentModel()->patch(), *library_,
                                                     KEEditorFocus::graph(), {375, 667}, nullptr,
                                                     [&answer](KEInsertionModelRef model) { answer = model; });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST_F(BlueprintTest, TooManyRecordsOrTooMuchTextGivesNothing) {
    // Records of a kind that converts to nothing still count, at any depth.
    const auto records = [](std::size_t count) {
        json layers = json::array();
        for (std::size_t i = 0; i < count; ++i) {
            layers.push_back({{"type", "note"}});
        }
        return layers;
    };
    const std::size_t limit = KESketchImporter::kMaxLayerRecords;
    for (const auto& [nested, count, reads] :
         {std::tuple{false, limit, true}, std::tuple{false, limit + 1, false}, std::tuple{true, limit - 1, true},
          std::tuple{true, limit, false}}) {
        json layers = records(count);
        if (nested) {
            layers = json::array({record("group", "G", 0, 0, 1, 1, std::move(layers))});
        }
        write({{"layers", std::move(layers)}});
        EXPECT_EQ(read().has_value(), reads) << (nested ? "nested " : "") << count;
    }
    // The text is read up to its limit, and not beyond.
    for (const auto& [size, reads] : {std::pair{kKESignaraMaxJSONBytes, true}, std::pair{kKESignaraMaxJSONBytes + 1, false}}) {
        std::string text = json{{"layers", json::array({record("layer", "Logo", 0, 0, 2, 2)})}}.dump();
        text.resize(size, ' ');
        std::ofstream(folder_ / "data.json", std::ios::binary) << text;
        const auto blueprint = read();
        ASSERT_EQ(blueprint.has_value(), reads) << size;
        if (reads) {
            EXPECT_TRUE(named(*blueprint, "Logo"));
        }
    }
}

TEST_F(BlueprintTest, GroupsOnlyCompleteAtOnceAndImagesGoThroughTheResolver) {
    write({{"layers", json::array({record("group", "G", 0, 0, 10, 10)})}});
    std::optional<KEInsertionModelRef> answer;
    KESketchImporter::importFromSketchOrBlueprintURL(
        folder_, emptyCurrentModel()->patch(), *library_, KEEditorFocus::graph(), {375, 667},
        [](auto, auto) { FAIL() << "no images, no resolution"; },
        [&answer](KEInsertionModelRef model) { answer = model; });
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ((*answer)->patch()->subpatches().size(), 1u);

    write({{"layers", json::array({record("layer", "Logo", 0, 0, 10, 10)})}});
    std::vector<KEProspectiveResourceRef> asked;
    answer.reset();
    KESketchImporter::importFromSketchOrBlueprintURL(
        folder_, emptyCurrentModel()->patch(), *library_, KEEditorFocus::graph(), {375, 667},
        [&asked](std::vector<KEProspectiveResourceRef> resources, std::function<void(KEResolvedResources)> done) {
            asked = resources;
            KEResolvedResources resolved;
            resolved.values[resources.front()->opaque()] = KEValue::valueWithImage(nullptr, resources.front()->opaque());
            done(resolved);
        },
        [&answer](KEInsertionModelRef model) { answer = model; });
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_TRUE(answer && *answer);
    const KEPatchModelRef logo = (*answer)->patch()->subpatches().front();
    EXPECT_EQ(asked.front()->opaque(), logo->identifier());
    EXPECT_EQ(asked.front()->URL(), (folder_ / "Logo.png").string());
}

TEST(KESketchImporter, AllowedTypes) {
    EXPECT_TRUE(KESketchImporter::canImportTypename("com.orvanta.lattix.blueprint"));
    EXPECT_TRUE(KESketchImporter::canImportTypename("com.bohemiancoding.sketch.drawing.single"));
    EXPECT_FALSE(KESketchImporter::canImportTypename("public.png"));
    std::optional<KEInsertionModelRef> answer;
    KESketchImporter::importFromSketchOrBlueprintURL("/tmp/design.sketch", emptyCurrentModel()->patch(),
                                                     *layerLibrary(), KEEditorFocus::graph(), {1, 1}, nullptr,
                                                     [&answer](KEInsertionModelRef model) { answer = model; });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

} // namespace
