#include "LayerImport/tests/KESignaraTestSupport.h"

#include "LayerImport/KESignaraFontMetrics.h"
#include "LayerImport/KESignaraSerialization.h"

#include "Model/KEPathModel.h"

#include "Dispatch/concurrent_queue.h"
#include "Dispatch/serial_queue.h"

#include <future>

using namespace kesignaratest;

namespace {

constexpr std::uint64_t kPosition = KESignaraTag::Position;
constexpr std::uint64_t kSize = KESignaraTag::Size;
constexpr std::uint64_t kAnchor = KESignaraTag::Anchor;

using Values = std::vector<double>;

// ======== Every layer kind: the patches and values a record gives

struct KindCase {
    const char* label;
    json record;
    double density;
    // Patch name, prototype, and values by tag that patch must have.
    struct Expected {
        std::string name;
        std::string prototype;
        std::vector<std::pair<std::uint64_t, Values>> values;
    };
    std::vector<Expected> patches;
    std::vector<std::uint64_t> absentTags = {}; // on the first expected patch: no value stored
};

TEST(KESignaraReader, EveryLayerKindGivesItsPatchesAndValues) {
    const json shadow = {{"color", color(0, 0, 0, 0.5)}, {"blur", 6}, {"offset", {{"x", 2}, {"y", 4}}}};
    const json border = {{"type", "color"}, {"position", "center"}, {"thickness", 4}, {"color", color(0, 0, 1, 1)}};
    const std::vector<KindCase> cases = {
        {"plain rectangle at density 1",
         {{"type", "rectangle"}, {"name", "R"}, {"frame", frame(30, 60, 90, 120)},
          {"fill", {{"type", "color"}, {"color", color(1, 0, 0, 1)}}}, {"opacity", 0.5}, {"visible", false},
          {"rotation", 45}, {"isFlippedHorizontal", true}},
         1.0,
         {{"R", "builtin.layer.rectangle",
           {{kPosition, {30, 60}}, {kSize, {90, 120}}, {6, {1, 0, 0, 1}}, {7, {0.5}}, {1, {0}}, {4, {0, 180, 45}},
            {kAnchor, {0, 0}}}}},
         {25, 18, 20}},
        {"plain rectangle at density 2",
         {{"type", "rectangle"}, {"name", "R"}, {"frame", frame(30, 60, 90, 120)},
          {"fill", {{"type", "color"}, {"color", color(0, 1, 0, 1)}}}},
         2.0,
         {{"R", "builtin.layer.rectangle", {{kPosition, {15, 30}}, {kSize, {45, 60}}, {1, {1}}, {7, {1}}}}}},
        {"plain rectangle at density 3",
         {{"type", "rectangle"}, {"name", "R"}, {"frame", frame(30, 60, 90, 120)},
          {"fill", {{"type", "color"}, {"color", color(0, 1, 0, 1)}}}},
         3.0,
         {{"R", "builtin.layer.rectangle", {{kPosition, {10, 20}}, {kSize, {30, 40}}}}}},
        {"rounded rectangle without border",
         {{"type", "rectangle"}, {"name", "R"}, {"frame", frame(0, 0, 40, 40)}, {"cornerRadius", 8},
          {"fill", {{"type", "color"}, {"color", color(1, 1, 1, 1)}}}},
         2.0,
         {{"R", "builtin.layer.roundRect", {{25, {4}}}}},
         {18, 20}},
        {"bordered rectangle moves by half the border",
         {{"type", "rectangle"}, {"name", "R"}, {"frame", frame(10, 10, 100, 50)}, {"border", border},
          {"fill", {{"type", "color"}, {"color", color(1, 1, 1, 1)}}}},
         2.0,
         {{"R", "builtin.layer.roundRect",
           {{kPosition, {4, 4}}, {kSize, {50, 25}}, {20, {2}}, {18, {0, 0, 1, 1}}, {25, {0}}}}}},
        {"rectangle with a shadow",
         {{"type", "rectangle"}, {"name", "R"}, {"frame", frame(0, 0, 10, 10)}, {"shadows", json::array({shadow})},
          {"fill", {{"type", "color"}, {"color", color(1, 1, 1, 1)}}}},
         2.0,
         {{"R", "builtin.layer.rectangle", {{160, {0, 0, 0, 0.5}}, {161, {1}}, {162, {1, 2}}, {163, {3}}}}}},
        {"oval with a border",
         {{"type", "ellipse"}, {"frame", frame(10, 10, 20, 20)}, {"border", border},
          {"fill", {{"type", "color"}, {"color", color(0, 1, 0, 1)}}}},
         1.0,
         {{"Oval", "builtin.layer.ellipse", {{kPosition, {8, 8}}, {kSize, {20, 20}}, {6, {0, 1, 0, 1}}, {20, {4}}}}}},
        {"shape grows by its stroke",
         {{"type", "shape"}, {"name", "Star"}, {"frame", frame(0, 0, 40, 40)},
          {"border", {{"type", "color"}, {"position", "center"}, {"thickness", 2}, {"color", color(0, 0, 0, 1)}}},
          {"fill", {{"type", "color"}, {"color", color(1, 1, 0, 1)}}},
          {"path", json::array({{{"type", "moveTo"}, {"point", {{"x", 0}, {"y", 0}}}},
                                {{"type", "lineTo"}, {"point", {{"x", 1}, {"y", 1}}}},
                                {{"type", "closePath"}}})}},
         1.0,
         {{"Star", "builtin.layer.layer", {{kPosition, {-1, -1}}, {kSize, {42, 42}}}},
          {"Star Shape", "builtin.layer.shape", {{11, {1, 1, 0, 1}}, {20, {2}}}}}},
        {"shape stroke at density 2 grows the frame by the stroke in points",
         {{"type", "shape"}, {"name", "Star"}, {"frame", frame(0, 0, 40, 40)},
          {"border", {{"type", "color"}, {"position", "center"}, {"thickness", 4}, {"color", color(0, 0, 0, 1)}}},
          {"path", json::array()}},
         2.0,
         {{"Star", "builtin.layer.layer", {{kPosition, {-1, -1}}, {kSize, {22, 22}}}},
          {"Star Shape", "builtin.layer.shape", {{20, {2}}}}}},
        {"left text",
         {{"type", "text"}, {"name", "T"}, {"frame", frame(10, 0, 100, 20)}, {"value", "Hello"},
          {"textAlignment", "left"}, {"textColor", color(0, 0, 0, 1)}, {"fontSize", 12},
          {"fontPostscriptName", "DejaVuSans"}, {"lineSpacing", 20}, {"characterSpacing", 0},
          {"paragraphSpacing", 4}},
         2.0,
         {{"T", "builtin.layer.text",
           {{kPosition, {5, 0}}, {kSize, {0, 0}}, {kAnchor, {0, 0}}, {11, {0, 0, 0, 1}}, {17, {6}}, {180, {-10000}},
            {181, {10}}, {182, {2}}}}}},
        {"gradient",
         {{"type", "rectangle"}, {"name", "Sky"}, {"frame", frame(0, 0, 30, 30)},
          {"fill", {{"type", "gradient"},
                    {"gradient", {{"type", "radial"}, {"startPosition", {{"x", 0.5}, {"y", 0}}},
                                  {"endPosition", {{"x", 0.5}, {"y", 1}}}, {"startColor", color(1, 0, 0, 1)},
                                  {"endColor", color(0, 0, 1, 1)}}}}}},
         3.0,
         {{"Sky", "builtin.layer.layer", {{kPosition, {0, 0}}, {kSize, {10, 10}}}},
          {"Sky Fill", "builtin.layer.gradient",
           {{125, {1}}, {123, {0.5, 0}}, {124, {0.5, 1}}, {121, {1, 0, 0, 1}}, {122, {0, 0, 1, 1}}}}}},
        {"group without name",
         {{"type", "group"}, {"frame", frame(20, 40, 60, 60)}, {"opacity", 0.25}},
         2.0,
         {{"Group", "builtin.layer.layer", {{kPosition, {10, 20}}, {kSize, {30, 30}}, {7, {0.25}}}}}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.label);
        const KESignaraReaderResult result = runLayers(json::array({artboard(json::array({c.record}))}),
                                                       {.density = c.density});
        ASSERT_FALSE(result.error) << KESignaraText(*result.error);
        for (const KindCase::Expected& expected : c.patches) {
            SCOPED_TRACE(expected.name);
            const KEPatchModelRef patch = patchNamed(result, expected.name);
            ASSERT_TRUE(patch);
            EXPECT_EQ(patch->prototype(), expected.prototype);
            for (const auto& [tag, values] : expected.values) {
                const Values actual = componentsAt(result, expected.name, tag);
                ASSERT_EQ(actual.size(), values.size()) << "tag " << tag;
                for (std::size_t i = 0; i < values.size(); ++i) {
                    EXPECT_NEAR(actual[i], values[i], 1e-6) << "tag " << tag << " component " << i;
                }
            }
        }
        for (const std::uint64_t tag : c.absentTags) {
            EXPECT_FALSE(valueAt(result, c.patches.front().name, tag)) << "tag " << tag;
        }
    }
}

TEST(KESignaraReader, ShapePathIsInUnitCoordinatesAroundTheFrameCentre) {
    const json shape = {{"type", "shape"}, {"name", "S"}, {"frame", frame(0, 0, 40, 20)},
                        {"path", json::array({{{"type", "moveTo"}, {"point", {{"x", 0}, {"y", 0}}}},
                                              {{"type", "curveTo"}, {"curveFrom", {{"x", 1}, {"y", 0}}},
                                               {"curveTo", {{"x", 1}, {"y", 1}}}, {"point", {{"x", 0.5}, {"y", 1}}}},
                                              {{"type", "closePath"}}})}};
    const KESignaraReaderResult result = runLayers(json::array({artboard(json::array({shape}))}), {.density = 2});
    ASSERT_FALSE(result.error);
    const KEValueRef path = valueAt(result, "S Shape", KESignaraTag::Shape);
    ASSERT_TRUE(path && path->pathValue());
    kelvo::engine::PathBuilder expected;
    expected.moveTo({-10, -5}).curveTo({10, -5}, {10, 5}, {0, 5}).close();
    EXPECT_TRUE(path->pathValue()->isEqualToPathModel(*KEPathModel::modelWithEnginePath(expected.build())));
}

TEST(KESignaraReader, TextAlignmentPlacesTheTextInItsParent) {
    struct Case {
        const char* alignment;
        Values position;
        Values anchor;
    };
    for (const Case& c : {Case{"left", {10, 0}, {0, 0}}, Case{"RIGHT", {-190, 0}, {1, 0}},
                          Case{"center", {-90, 0}, {0.5, 0}}, Case{"justified", {10, 0}, {0, 0}}}) {
        SCOPED_TRACE(c.alignment);
        const json text = {{"type", "text"}, {"name", "T"}, {"frame", frame(10, 0, 100, 20)}, {"value", "x"},
                           {"textAlignment", c.alignment}};
        const json board = {{"type", "artboard"}, {"frame", frame(0, 0, 300, 400)}, {"layers", json::array({text})}};
        const KESignaraReaderResult result = runLayers(json::array({board}));
        ASSERT_FALSE(result.error);
        EXPECT_EQ(componentsAt(result, "T", kPosition), c.position);
        EXPECT_EQ(componentsAt(result, "T", kAnchor), c.anchor);
        const std::vector<std::string> warnings = warningTexts(result);
        // No baseline: one line-height warning; "justified": one alignment warning.
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                             KESignaraWarning::lineHeightWithoutOtherFontInfo().message),
                  1);
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                             KESignaraWarning::unsupportedTextAlignment("justified").message),
                  std::string(c.alignment) == "justified" ? 1 : 0);
    }
}

TEST(KESignaraReader, TextLineHeightsAndBaselinesFollowTheFontMetrics) {
    kelvo::letterset::testing::useTestFonts();
    const KESignaraFontMetrics metrics = KESignaraFontMetricsFor(std::string("DejaVuSans"), 20);
    ASSERT_GT(metrics.lineHeight, 20.0);
    ASSERT_GT(metrics.baselineOffset, 10.0);
    const json base = {{"type", "text"}, {"name", "T"}, {"value", "x"}, {"fontSize", 20},
                       {"fontPostscriptName", "DejaVuSans"}, {"textAlignment", "left"}};
    struct Case {
        const char* label;
        json extra;
        Values position;
        Values size;
        Values lineHeight;
    };
    const float natural = static_cast<float>(metrics.lineHeight);
    const std::vector<Case> cases = {
        {"height equal to the line spacing", {{"frame", frame(0, 10, 100, 20)}, {"lineSpacing", 20}, {"baseline", 5}},
         {0, 10 + 20 - metrics.baselineOffset - 5}, {0, 0}, {20}},
        {"two lines", {{"frame", frame(0, 10, 100, 40)}, {"lineSpacing", 20}}, {0, 10}, {100, 0}, {20}},
        {"not a multiple", {{"frame", frame(0, 10, 100, 50)}, {"lineSpacing", 20}}, {0, 10}, {100, 50}, {20}},
        {"natural line spacing keeps y", {{"frame", frame(0, 10, 100, 50)}, {"lineSpacing", 0}, {"baseline", 5}},
         {0, 10}, {100, 50}, {natural}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        json text = base;
        text.update(c.extra);
        const KESignaraReaderResult result = runLayers(json::array({artboard(json::array({text}))}));
        ASSERT_FALSE(result.error);
        const Values position = componentsAt(result, "T", kPosition);
        ASSERT_EQ(position.size(), 2u);
        EXPECT_NEAR(position[0], c.position[0], 1e-4);
        EXPECT_NEAR(position[1], c.position[1], 1e-4);
        EXPECT_EQ(componentsAt(result, "T", kSize), c.size);
        const Values lineHeight = componentsAt(result, "T", KESignaraTag::LineHeight);
        ASSERT_EQ(lineHeight.size(), 1u);
        EXPECT_NEAR(lineHeight[0], c.lineHeight[0], 1e-4);
    }
}

TEST(KESignaraReader, TintedRunesImageIsAGroupWhoseImageMasksTheTint) {
    const json image = {{"id", 7}, {"data", "iVBORw0KGgo="}};
    const json runes = {{"type", "rectangle"}, {"name", "Icon"}, {"frame", frame(10, 20, 24, 24)},
                        {"fill", {{"type", "image"}}},
                        {"metadata", {{"runes", {{"image", "7"}, {"fill", {{"color", color(1, 0, 0, 0.5)}}}}}}}};
    const KESignaraReaderResult result =
        runCommands(commandsWithLayers(json::array({artboard(json::array({runes}))}), 1.0, json::array({image})));
    ASSERT_FALSE(result.error) << KESignaraText(*result.error);
    const KEPatchModelRef group = patchNamed(result, "Icon");
    const KEPatchModelRef imagePatch = patchNamed(result, "Icon Image");
    const KEPatchModelRef tint = patchNamed(result, "Icon Tint");
    ASSERT_TRUE(group && imagePatch && tint);
    EXPECT_EQ(componentsAt(result, "Icon", kPosition), (Values{10, 20}));
    EXPECT_EQ(componentsAt(result, "Icon", kSize), (Values{24, 24}));
    EXPECT_EQ(componentsAt(result, "Icon Image", kSize), (Values{24, 24}));
    EXPECT_EQ(componentsAt(result, "Icon Tint", 6), (Values{1, 0, 0, 0.5}));
    ASSERT_EQ(result.resources.size(), 1u);
    EXPECT_EQ(valueAt(result, "Icon Image", KESignaraTag::Image)->opaqueValue(), result.resources[0]->opaque());
    // The tint moved under the image, which masks it.
    const KELayerHierarchyModelRef groupNode = result.model->patch()->layerHierarchy()->find(group->identifier());
    ASSERT_TRUE(groupNode);
    ASSERT_EQ(groupNode->sublayers().size(), 1u);
    EXPECT_EQ(groupNode->sublayers()[0]->identifier(), imagePatch->identifier());
    ASSERT_EQ(groupNode->sublayers()[0]->maskedLayers().size(), 1u);
    EXPECT_EQ(groupNode->sublayers()[0]->maskedLayers()[0]->identifier(), tint->identifier());
}

TEST(KESignaraReader, NormalImageRefersToItsResource) {
    const json images = json::array({{{"data", "data:image/png;base64,AAEC"}, {"name", "A"}, {"density", 3}},
                                     {{"id", "logo"}, {"data", "AAEC"}}});
    const json layers = json::array({artboard(json::array(
        {{{"type", "rectangle"}, {"frame", frame(4, 6, 8, 10)}, {"fill", {{"type", "image"}, {"image", 0}}},
          {"border", {{"thickness", 1}}}}}))});
    const KESignaraReaderResult result = runCommands(commandsWithLayers(layers, 2.0, images));
    ASSERT_FALSE(result.error) << KESignaraText(*result.error);
    ASSERT_EQ(result.resources.size(), 2u);
    KEProspectiveResourceRef first;
    for (const KEProspectiveResourceRef& resource : result.resources) {
        EXPECT_EQ(*resource->data(), (KEData{0, 1, 2}));
        if (resource->URL() == "A.png") {
            first = resource;
            EXPECT_EQ(resource->originScale(), 3.0);
        } else {
            EXPECT_EQ(resource->URL(), "Image.png");
            EXPECT_EQ(resource->originScale(), 2.0);
        }
    }
    ASSERT_TRUE(first);
    EXPECT_EQ(valueAt(result, "Image", KESignaraTag::Image)->opaqueValue(), first->opaque());
    EXPECT_EQ(componentsAt(result, "Image", kPosition), (Values{2, 3}));
    EXPECT_EQ(componentsAt(result, "Image", KESignaraTag::FillStyle), (Values{0}));
    EXPECT_EQ(warningTexts(result), (std::vector<std::string>{
                                        KESignaraWarning::unsupportedBorderForLayerType("rectangle").message}));
}

// The first bytes of a PNG: signature and header chunk, declaring `width` by `height`.
KEData pngHeader(std::uint32_t width, std::uint32_t height) {
    KEData bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t side : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(side >> shift));
        }
    }
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
    return bytes;
}

std::string base64Of(const KEData& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        const std::uint32_t group = std::uint32_t{bytes[at]} << 16 |
                                    (left > 1 ? std::uint32_t{bytes[at + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{bytes[at + 2]} : 0);
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += left > 1 ? kAlphabet[group >> 6 & 63] : '=';
        text += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return text;
}

TEST(KESignaraReader, APNGHeaderGivesThePixelsItsImageDecodesTo) {
    struct Case {
        const char* label;
        KEData bytes;
        std::optional<std::uint64_t> pixels;
    };
    KEData wrongSignature = pngHeader(3, 2);
    wrongSignature[1] = 'Q';
    KEData otherFirstChunk = pngHeader(3, 2);
    otherFirstChunk[12] = 'i';
    KEData truncated = pngHeader(3, 2);
    truncated.resize(20);
    const std::vector<Case> cases = {
        {"small", pngHeader(3, 2), 6},
        {"large", pngHeader(40000, 30000), 1'200'000'000},
        {"empty", pngHeader(0, 9), 0},
        {"widest a PNG may be", pngHeader(0x7fffffff, 1), 0x7fffffff},
        {"wider than a PNG may be", pngHeader(0x80000000, 1), std::nullopt},
        {"not a PNG", KEData{0, 1, 2}, std::nullopt},
        {"wrong signature", wrongSignature, std::nullopt},
        {"no header chunk first", otherFirstChunk, std::nullopt},
        {"cut inside the height", truncated, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(KESignaraPNGPixelCount(c.bytes), c.pixels);
    }
}

TEST(KESignaraReader, TheImagesOfOneRunShareOnePixelBudget) {
    const auto imagesOf = [](const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sizes) {
        json images = json::array();
        for (const auto& [width, height] : sizes) {
            images.push_back({{"data", "data:image/png;base64," + base64Of(pngHeader(width, height))}});
        }
        return images;
    };
    struct Case {
        const char* label;
        json images;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"one image at the budget", imagesOf({{16000, 8000}}), std::nullopt},
        {"images that fill the budget together", imagesOf({{8000, 8000}, {8000, 8000}}), std::nullopt},
        {"one pixel more", imagesOf({{8000, 8000}, {8000, 8000}, {1, 1}}),
         "The images hold 129 million pixels together; one paste may hold at most 128 million."},
        {"many small images",
         imagesOf(std::vector<std::pair<std::uint32_t, std::uint32_t>>(40, {2000, 2000})),
         "The images hold 160 million pixels together; one paste may hold at most 128 million."},
        {"bytes that are no PNG count nothing here", json::array({{{"data", "AAEC"}}}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const KESignaraReaderResult result = runCommands(commandsWithLayers(json::array(), 1.0, c.images));
        if (!c.error) {
            EXPECT_FALSE(result.error) << KESignaraText(*result.error);
            EXPECT_EQ(result.resources.size(), c.images.size());
            continue;
        }
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, 17);
        EXPECT_EQ(KESignaraText(*result.error), *c.error);
        EXPECT_TRUE(result.resources.empty());
        EXPECT_FALSE(result.model);
    }
}

// ======== Masks

std::uint64_t idOf(const KESignaraReaderResult& result, const std::string& name) {
    const KEPatchModelRef patch = patchNamed(result, name);
    return patch ? patch->identifier() : 0;
}

KEIdentifierList maskedBy(const KESignaraReaderResult& result, const std::string& mask) {
    KEIdentifierList masked;
    if (const KELayerHierarchyModelRef node = result.model->patch()->layerHierarchy()->find(idOf(result, mask))) {
        for (const KELayerHierarchyModelRef& child : node->maskedLayers()) {
            masked.push_back(child->identifier());
        }
    }
    return masked;
}

json rectangle(const std::string& name, bool mask = false) {
    json record = {{"type", "rectangle"}, {"name", name}, {"frame", frame(0, 0, 10, 10)},
                   {"fill", {{"type", "color"}, {"color", color(1, 0, 0, 0.25)}}}};
    if (mask) {
        record["mask"] = true;
    }
    return record;
}

TEST(KESignaraReader, MaskLayersMaskTheirLaterSiblingsUpToTheNextMask) {
    {
        const KESignaraReaderResult result =
            runLayers(json::array({rectangle("M", true), rectangle("A"), rectangle("B")}));
        ASSERT_FALSE(result.error);
        EXPECT_EQ(maskedBy(result, "M"), (KEIdentifierList{idOf(result, "A"), idOf(result, "B")}));
        EXPECT_EQ(componentsAt(result, "M", 6), (Values{1, 0, 0, 1})) << "a mask draws opaque";
        EXPECT_EQ(componentsAt(result, "A", 6), (Values{1, 0, 0, 0.25}));
        EXPECT_FALSE(result.warnings);
    }
    {
        const KESignaraReaderResult result = runLayers(
            json::array({rectangle("M1", true), rectangle("A"), rectangle("M2", true), rectangle("B")}));
        EXPECT_EQ(maskedBy(result, "M1"), (KEIdentifierList{idOf(result, "A")}));
        EXPECT_EQ(maskedBy(result, "M2"), (KEIdentifierList{idOf(result, "B")}));
    }
    {
        const KESignaraReaderResult result =
            runLayers(json::array({rectangle("M", true), {{"type", "triangle"}}, rectangle("A")}));
        EXPECT_EQ(maskedBy(result, "M"), (KEIdentifierList{idOf(result, "A")}));
        EXPECT_EQ(warningTexts(result), (std::vector<std::string>{"Unknown layer type: triangle."}));
    }
    {
        // A mask inside a group masks only the later children of that group.
        const json group = {{"type", "group"}, {"name", "G"}, {"frame", frame(0, 0, 10, 10)},
                            {"layers", json::array({rectangle("M", true), rectangle("A")})}};
        const KESignaraReaderResult result = runLayers(json::array({group, rectangle("B")}));
        EXPECT_EQ(maskedBy(result, "M"), (KEIdentifierList{idOf(result, "A")}));
    }
}

TEST(KESignaraReader, AMaskWithNothingToMaskIsReportedAndStaysAPlainLayer) {
    const KESignaraReaderResult result = runLayers(json::array({rectangle("A"), rectangle("M", true)}));
    ASSERT_FALSE(result.error);
    EXPECT_TRUE(maskedBy(result, "M").empty());
    EXPECT_EQ(warningTexts(result), (std::vector<std::string>{
                                        "Invalid or incomplete masking information was encountered and ignored."}));
    EXPECT_EQ(componentsAt(result, "M", 6), (Values{1, 0, 0, 0.25}));
}

// ======== Groups

TEST(KESignaraReader, GroupFitsItsChildrenWithoutMovingThemOnScreen) {
    // The child reaches 10 to the left of the group and 20 beyond its right edge.
    const json child = {{"type", "rectangle"}, {"name", "C"}, {"frame", frame(-10, 0, 130, 10)},
                        {"fill", {{"type", "color"}, {"color", color(1, 1, 1, 1)}}}};
    const json group = {{"type", "group"}, {"name", "G"}, {"frame", frame(50, 50, 100, 100)},
                        {"layers", json::array({child})}};
    const KESignaraReaderResult result = runLayers(json::array({artboard(json::array({group}))}));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(componentsAt(result, "G", kPosition), (Values{40, 50}));
    EXPECT_EQ(componentsAt(result, "G", kSize), (Values{130, 100}));
    EXPECT_EQ(componentsAt(result, "C", kPosition), (Values{0, 0}));
}

TEST(KESignaraReader, ArtboardKeepsItsPositionDefaultAndMayChangeTheDensity) {
    const json child = rectangle("C");
    json board = artboard(json::array({child}), 2.0);
    board["frame"] = frame(100, 100, 300, 600);
    board["fill"] = {{"color", color(0, 0, 1, 1)}};
    const KESignaraReaderResult result = runLayers(json::array({board}), {.density = 3});
    ASSERT_FALSE(result.error);
    EXPECT_EQ(componentsAt(result, "Board", kPosition), (Values{7, 7}));
    EXPECT_EQ(componentsAt(result, "Board", kSize), (Values{150, 300}));
    EXPECT_EQ(componentsAt(result, "C", kSize), (Values{5, 5}));
    EXPECT_EQ(componentsAt(result, "Board Background Color", 6), (Values{0, 0, 1, 1}));
    const KELayerHierarchyModelRef node = result.model->patch()->layerHierarchy()->find(idOf(result, "Board"));
    ASSERT_TRUE(node);
    ASSERT_EQ(node->sublayers().size(), 2u);
    EXPECT_EQ(node->sublayers()[0]->identifier(), idOf(result, "Board Background Color"));
}

TEST(KESignaraReader, AnArtboardDensityMustBeAFiniteNumberOfAtLeastAQuarter) {
    const std::pair<json, Values> rows[] = {
        {json(2.0), Values{150, 300}},   {json(0.25), Values{1200, 2400}}, {json("nan"), Values{100, 200}},
        {json("inf"), Values{100, 200}}, {json(1e-30), Values{100, 200}},  {json(0.1), Values{100, 200}},
        {json(-2), Values{100, 200}},
    };
    for (const auto& [density, size] : rows) {
        json board = artboard(json::array({rectangle("C")}));
        board["density"] = density;
        board["frame"] = frame(100, 100, 300, 600);
        const KESignaraReaderResult result = runLayers(json::array({board}), {.density = 3});
        ASSERT_FALSE(result.error) << density.dump();
        EXPECT_EQ(componentsAt(result, "Board", kSize), size) << density.dump();
    }
}

// ======== Root layers

TEST(KESignaraReader, RootLayersMoveToTheInsertionPosition) {
    const json layers = json::array({rectangle("A"), rectangle("B"), artboard(json::array())});
    json shifted = layers;
    shifted[0]["frame"] = frame(100, 40, 10, 10);
    shifted[1]["frame"] = frame(300, 80, 10, 10);
    shifted[2]["frame"] = frame(500, 500, 10, 10);
    {
        const KESignaraReaderResult result = runLayers(shifted);
        EXPECT_EQ(componentsAt(result, "A", kPosition), (Values{0, 0}));
        EXPECT_EQ(componentsAt(result, "B", kPosition), (Values{200, 40}));
        EXPECT_EQ(componentsAt(result, "B", kAnchor), (Values{0, 0}));
        EXPECT_EQ(componentsAt(result, "Board", kSize), (Values{10, 10}));
    }
    {
        // Density 2, position (30, 20) with the anchor in the centre: corner at (30, 20) points.
        const KESignaraReaderResult result =
            runLayers(shifted, {.density = 2, .anchorCenter = true, .position = {30, 20}});
        EXPECT_EQ(componentsAt(result, "A", kPosition), (Values{30, 20}));
        EXPECT_EQ(componentsAt(result, "B", kPosition), (Values{130, 40}));
        EXPECT_EQ(componentsAt(result, "A", kAnchor), (Values{0.5, 0.5}));
        EXPECT_EQ(componentsAt(result, "Board", kAnchor), (Values{0.5, 0.5}));
    }
}

TEST(KESignaraReader, EntryMeasuresAPositionWithoutCentreAnchorFromTheScreenCentre) {
    kelvo::dispatch::SerialQueue queue("signara test");
    const auto library = layerLibrary();
    std::promise<KESignaraReaderResult> done;
    json layers = json::array({rectangle("A")});
    KESignaraReader::processSignara(commandsWithLayers(layers), emptyCurrentModel(), *library, {200, 100}, false,
                                    {10, 10}, true, queue,
                                    [&done](KESignaraReaderResult result) { done.set_value(std::move(result)); });
    const KESignaraReaderResult result = done.get_future().get();
    ASSERT_FALSE(result.error);
    EXPECT_EQ(componentsAt(result, "A", kPosition), (Values{110, 60}));

    // No command list: answered at once with error 5.
    std::optional<KEError> error;
    KESignaraReader::processSignara(std::nullopt, emptyCurrentModel(), *library, {200, 100}, false, {}, false, queue,
                                    [&error](KESignaraReaderResult answer) { error = answer.error; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 5);
}

TEST(KESignaraReader, ExcessiveLayerCountWarnsAbove100Patches) {
    for (const std::size_t count : {std::size_t{100}, std::size_t{101}}) {
        json layers = json::array();
        for (std::size_t i = 0; i < count; ++i) {
            std::string name = std::to_string(i);
            layers.push_back(rectangle(name.insert(0, 1, 'R')));
        }
        const KESignaraReaderResult result = runLayers(layers);
        ASSERT_FALSE(result.error);
        EXPECT_EQ(warningTexts(result),
                  count == 100 ? std::vector<std::string>{}
                               : std::vector<std::string>{"Inserting an excessive number of layers (101) which could "
                                                          "lead to degraded performance."});
    }
}

TEST(KESignaraReader, LayerRecordsBeyondTheLimitAreNotConverted) {
    const auto library = layerLibrary();
    KESignaraReader reader(emptyCurrentModel(), prototypesOf(*library), {100, 100}, false, {});
    reader.setMaxLayerRecords(3);
    // Nested records count too: the group and its two children fill the limit.
    const json group = {{"type", "group"}, {"name", "G"}, {"frame", frame(0, 0, 10, 10)},
                        {"layers", json::array({rectangle("A"), rectangle("B"), rectangle("C")})}};
    const KESignaraReaderResult result = reader.process(commandsWithLayers(json::array({group, rectangle("D")})));
    ASSERT_FALSE(result.error);
    EXPECT_TRUE(patchNamed(result, "A") && patchNamed(result, "B"));
    EXPECT_FALSE(patchNamed(result, "C"));
    EXPECT_FALSE(patchNamed(result, "D"));
}

TEST(KESignaraReader, OnlyInitializeGivesAnEmptyInsertion) {
    const KESignaraReaderResult result = runCommands(
        json::array({{{"operation", "initializeSignara"}, {"data", {{"version", "10"}}}}}));
    ASSERT_FALSE(result.error);
    ASSERT_TRUE(result.model);
    EXPECT_TRUE(result.model->patch()->subpatches().empty());
    EXPECT_TRUE(result.resources.empty());
    EXPECT_FALSE(result.warnings);
}

// ======== Versions

TEST(KESignaraReader, VersionsFrom10To11Pass) {
    struct Case {
        json version;
        std::optional<std::int64_t> code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"10", std::nullopt, ""},
        {10, std::nullopt, ""},
        {"10.5", std::nullopt, ""},
        {10.5, std::nullopt, ""},
        {11, std::nullopt, ""},
        {"9", 2, "Signara version 9 is below minimum supported version 10."},
        {"11.1", 3, "Signara version 11.1 is above maximum supported version 11."},
        {"11.0", 3, "Signara version 11.0 is above maximum supported version 11."},
        {12, 3, "Signara version 12 is above maximum supported version 11."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.dump());
        const KESignaraReaderResult result = runCommands(
            json::array({{{"operation", "initializeSignara"}, {"data", {{"version", c.version}}}},
                         {{"operation", "initializeSignara"}, {"data", {{"version", "10"}}}}}));
        if (!c.code) {
            EXPECT_FALSE(result.error);
            continue;
        }
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, *c.code);
        EXPECT_EQ(KESignaraText(*result.error), c.text);
        EXPECT_EQ(result.error->message, "Signara Error");
        EXPECT_EQ(result.error->domain, kKESignaraErrorDomain);
    }
}

TEST(KESignaraReader, DensityStringForScreenScale) {
    const std::vector<std::pair<double, std::string>> cases = {
        {1.0, "1"}, {1.49, "1"}, {1.5, "1.5"}, {2.0, "2"}, {2.9, "2"}, {3.0, "3"}, {4.0, "3"}, {std::nan(""), "1"}};
    for (const auto& [scale, text] : cases) {
        EXPECT_EQ(KESignaraReader::densityStringForScreenScale(scale), text) << scale;
    }
}

// ======== Every error a run can end with

TEST(KESignaraReader, EveryErrorHasItsCodeAndText) {
    const json initialize = {{"operation", "initializeSignara"}, {"data", {{"version", "10"}}}};
    const auto withLayer = [&](json record) {
        return json::array({initialize, {{"operation", "newLayer"}, {"data", std::move(record)}}});
    };
    const auto imageLayer = [](json reference) {
        json record = {{"type", "rectangle"}, {"frame", frame(0, 0, 1, 1)}, {"fill", {{"type", "image"}}}};
        if (!reference.is_null()) {
            record["fill"]["image"] = reference;
        }
        return record;
    };
    struct Case {
        const char* label;
        json commands;
        std::int64_t code;
        std::string text;
        std::string withoutPrototype = {};
    };
    const std::vector<Case> cases = {
        {"no command list", json(nullptr), 5, "No signara data provided."},
        {"unknown operation", json::array({initialize, {{"operation", "deleteLayer"}, {"data", json::object()}}}), 6,
         "Unsupported signara command: deleteLayer."},
        {"no initialize", json::array(), 4, "Signara version is missing from signara data."},
        {"image without data",
         json::array({initialize, {{"operation", "addImage"}, {"data", {{"name", "x"}}}}}), 10,
         "Image missing base64 encoded data."},
        {"image data with a line break",
         json::array({initialize, {{"operation", "addImage"}, {"data", {{"data", "AAEC\nAAEC"}}}}}), 11,
         "Unable to decode base64 encoded image data."},
        {"truncated base64",
         json::array({initialize, {{"operation", "addImage"}, {"data", {{"data", "AAE"}}}}}), 11,
         "Unable to decode base64 encoded image data."},
        {"missing prototype", withLayer(rectangle("R")), 8,
         "Required patch with prototype \"builtin.layer.rectangle\" unavailable.", "builtin.layer.rectangle"},
        {"object as image reference", withLayer(imageLayer({{"a", 1}})), 9,
         "Image had invalid identifier value ({\"a\":1})."},
        {"unknown image", withLayer(imageLayer(12)), 12, "Image with identifier (12) not found."},
        {"image without reference", withLayer(imageLayer(nullptr)), 14, "Missing data for layer key path (fill.image)."},
        {"missing frame", withLayer({{"type", "group"}}), 14, "Missing data for layer key path (frame)."},
        {"missing frame height", withLayer({{"type", "group"}, {"frame", {{"x", 0}, {"y", 0}, {"width", 1}}}}), 14,
         "Missing data for layer key path (frame.height)."},
        {"text without value", withLayer({{"type", "text"}, {"frame", frame(0, 0, 1, 1)}}), 14,
         "Missing data for layer key path (value)."},
        {"gradient colour without alpha",
         withLayer({{"type", "rectangle"}, {"frame", frame(0, 0, 1, 1)},
                    {"fill", {{"type", "gradient"},
                              {"gradient", {{"type", "linear"}, {"startPosition", {{"x", 0}, {"y", 0}}},
                                            {"endPosition", {{"x", 0}, {"y", 1}}},
                                            {"startColor", {{"r", 1}, {"g", 1}, {"b", 1}}},
                                            {"endColor", color(0, 0, 0, 1)}}}}}}),
         14, "Missing data for layer key path (fill.gradient.startColor.a)."},
        {"gradient without end position",
         withLayer({{"type", "rectangle"}, {"frame", frame(0, 0, 1, 1)},
                    {"fill", {{"type", "gradient"},
                              {"gradient", {{"type", "linear"}, {"startPosition", {{"x", 0}, {"y", 0}}},
                                            {"startColor", color(1, 1, 1, 1)}, {"endColor", color(0, 0, 0, 1)}}}}}}),
         14, "Missing data for layer key path (fill.gradient.endPosition)."},
        {"gradient of another type",
         withLayer({{"type", "rectangle"}, {"frame", frame(0, 0, 1, 1)},
                    {"fill", {{"type", "gradient"}, {"gradient", {{"type", "angular"}}}}}}),
         15, "Invalid value (angular) for layer key path (fill.gradient.type)."},
        {"oval border without position",
         withLayer({{"type", "ellipse"}, {"frame", frame(0, 0, 1, 1)}, {"border", {{"thickness", 1}}}}), 15,
         "Invalid value ((null)) for layer key path (border.position)."},
        {"shape without path", withLayer({{"type", "shape"}, {"frame", frame(0, 0, 1, 1)}}), 14,
         "Missing data for layer key path (path)."},
        {"shape with an unknown instruction",
         withLayer({{"type", "shape"}, {"frame", frame(0, 0, 1, 1)},
                    {"path", json::array({{{"type", "arcTo"}}})}}),
         15, "Invalid value (arcTo) for layer key path (path.instruction.type)."},
        {"curve without its first control point",
         withLayer({{"type", "shape"}, {"frame", frame(0, 0, 1, 1)},
                    {"path", json::array({{{"type", "curveTo"}, {"curveTo", {{"x", 0}, {"y", 0}}},
                                           {"point", {{"x", 0}, {"y", 0}}}}})}}),
         14, "Missing data for layer key path (path.instruction.curveFrom.x)."},
        {"error inside a group ends the run",
         withLayer({{"type", "group"}, {"frame", frame(0, 0, 1, 1)},
                    {"layers", json::array({rectangle("ok"), {{"type", "group"}}})}}),
         14, "Missing data for layer key path (frame)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KESignaraReaderResult result;
        if (c.commands.is_null()) {
            const auto library = layerLibrary();
            KESignaraReader::processSignara(std::nullopt, emptyCurrentModel(), *library, {}, false, {}, false,
                                            kelvo::dispatch::globalQueue(),
                                            [&result](KESignaraReaderResult answer) { result = std::move(answer); });
        } else {
            result = runCommands(c.commands, {.withoutPrototype = c.withoutPrototype});
        }
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->domain, kKESignaraErrorDomain);
        EXPECT_EQ(result.error->code, c.code);
        EXPECT_EQ(KESignaraText(*result.error), c.text);
        EXPECT_FALSE(result.model);
        EXPECT_FALSE(result.warnings) << "warnings gathered before a failure are dropped";
    }
}

TEST(KESignaraReader, RequiredPropertyOnAMissingPortFailsWithTheTag) {
    const auto library = layerLibrary();
    KESignaraReader reader(emptyCurrentModel(), prototypesOf(*library), {100, 100}, false, {});
    KESignaraReader::Run run;
    std::optional<KEError> error;
    const KEPatchModelRef fill = reader.patchWithPrototype("builtin.layer.fill", run, error);
    ASSERT_TRUE(fill);
    const KESignaraDictionaryRef record = KESignaraDictionary::convertDictionaryRecursive({{"frame", frame(0, 0, 1, 1)}});
    KEError failure;
    EXPECT_TRUE(keSignaraSetLayerPortValues(*record, *fill, run.values, 1.0, nullptr, &failure,
                                            {{KESignaraPortPropertyPosition, false, 0, {}}}));
    EXPECT_FALSE(keSignaraSetLayerPortValues(*record, *fill, run.values, 1.0, nullptr, &failure,
                                             {{KESignaraPortPropertyPosition, true, 0, {}}}));
    EXPECT_EQ(failure.code, 16);
    EXPECT_EQ(KESignaraText(failure), "No port with tag (2) on layer with prototype (builtin.layer.fill).");
    // Two copies of one prototype never share identifiers.
    const KEPatchModelRef second = reader.patchWithPrototype("builtin.layer.fill", run, error);
    EXPECT_NE(fill->identifier(), second->identifier());
    EXPECT_NE(fill->inputs()[0]->identifier(), second->inputs()[0]->identifier());
}

// ======== Warnings the conversion gives

TEST(KESignaraReader, EveryConversionWarningHasItsText) {
    const json fill = {{"type", "color"}, {"color", color(1, 1, 1, 1)}};
    struct Case {
        const char* label;
        json record;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"unknown type", {{"type", "slice"}}, {"Unknown layer type: slice."}},
        {"rectangle with another fill", {{"type", "rectangle"}, {"fill", {{"type", "pattern"}}}},
         {"Unknown layer type: rectangle."}},
        {"border on text",
         {{"type", "text"}, {"frame", frame(0, 0, 10, 10)}, {"value", "x"}, {"baseline", 1},
          {"border", json::object()}},
         {"Borders are not supported on layer type \"text\"; ignored."}},
        {"border gradient",
         {{"type", "rectangle"}, {"frame", frame(0, 0, 10, 10)}, {"fill", fill},
          {"border", {{"type", "gradient"}, {"position", "center"}, {"thickness", 1},
                      {"gradient", {{"startColor", color(1, 0, 0, 1)}}}}}},
         {"Borders with gradients are not supported; using gradient start color as fill instead."}},
        {"inside border",
         {{"type", "rectangle"}, {"frame", frame(0, 0, 10, 10)}, {"fill", fill},
          {"border", {{"type", "color"}, {"position", "inside"}, {"thickness", 1}, {"color", color(0, 0, 0, 1)}}}},
         {"Border does not support position \"inside\"; using \"center\" instead."}},
        {"border of another type",
         {{"type", "ellipse"}, {"frame", frame(0, 0, 10, 10)},
          {"border", {{"type", "pattern"}, {"position", "center"}, {"thickness", 1}}}},
         {"Border does not support type \"pattern\"; border ignored."}},
        {"border without type",
         {{"type", "ellipse"}, {"frame", frame(0, 0, 10, 10)}, {"border", {{"position", "outside"}, {"thickness", 1}}}},
         {"Border does not support position \"outside\"; using \"center\" instead.",
          "Border does not specify type; border ignored."}},
        {"inner shadows",
         {{"type", "ellipse"}, {"frame", frame(0, 0, 10, 10)}, {"innerShadows", json::array({json::object()})}},
         {"Inner shadows on layer of type \"ellipse\" not supported; ignored."}},
        {"two shadows",
         {{"type", "ellipse"}, {"frame", frame(0, 0, 10, 10)},
          {"shadows", json::array({{{"blur", 1}}, {{"blur", 2}}})}},
         {"Multiple shadows on layer of type \"ellipse\" not supported; using first only."}},
        {"text runs",
         {{"type", "text"}, {"frame", frame(0, 0, 10, 10)}, {"value", "x"}, {"baseline", 1},
          {"attributeRuns", json::array({json::object(), json::object()})}},
         {"Text may be styled incorrectly because it contains multiple attribute runs, but we can only apply one for "
          "the entire run."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const KESignaraReaderResult result = runLayers(json::array({artboard(json::array({c.record}))}));
        ASSERT_FALSE(result.error) << KESignaraText(*result.error);
        EXPECT_EQ(warningTexts(result), c.warnings);
        for (const KEError& warning : *result.warnings) {
            EXPECT_EQ(warning.domain, kKESignaraWarningDomain);
            EXPECT_EQ(warning.recoverySuggestion, "Signara Correctness Warning");
        }
    }
}

// ======== Outer frames

TEST(KESignaraReader, OuterFrameGrowsByShadowAndBorder) {
    const auto library = layerLibrary();
    KESignaraReader reader(emptyCurrentModel(), prototypesOf(*library), {100, 100}, false, {});
    KESignaraReader::Run run;
    std::optional<KEError> error;
    const KEPatchModelRef round = reader.patchWithPrototype("builtin.layer.roundRect", run, error);
    const auto set = [&](std::uint64_t tag, KEValueRef value) {
        run.values[round->findInputPortWithTag(tag)->identifier()] = std::move(value);
    };
    set(2, KEValue::valueWithFloatVec2({10, 10}));
    set(3, KEValue::valueWithFloatVec2({100, 50}));
    set(14, KEValue::valueWithFloatVec2({0.5, 0.5}));
    const KERect parent{{0, 0}, {300, 200}};
    KERect outer = KERect::null();
    keSignaraComputeContainingFrame(*round, run.values, parent, outer, nullptr);
    EXPECT_EQ(outer, (KERect{{110, 85}, {100, 50}}));
    set(161, KEValue::valueWithFloat(0.5));
    set(160, KEValue::valueWithFloatVec4({0, 0, 0, 1}));
    set(162, KEValue::valueWithFloatVec2({0, 4}));
    set(163, KEValue::valueWithFloat(3));
    keSignaraComputeContainingFrame(*round, run.values, parent, outer, nullptr);
    EXPECT_EQ(outer, (KERect{{107, 85}, {106, 57}}));
    set(161, KEValue::valueWithFloat(0));
    set(20, KEValue::valueWithFloat(2));
    set(18, KEValue::valueWithFloatVec4({0, 0, 0, 1}));
    keSignaraComputeContainingFrame(*round, run.values, parent, outer, nullptr);
    EXPECT_EQ(outer, (KERect{{110, 85}, {102, 52}}));
    set(18, KEValue::valueWithFloatVec4({0, 0, 0, 0}));
    keSignaraComputeContainingFrame(*round, run.values, parent, outer, nullptr);
    EXPECT_EQ(outer, (KERect{{110, 85}, {100, 50}}));
    // A patch without Position and Size leaves the frame alone.
    const KEPatchModelRef gradient = reader.patchWithPrototype("builtin.layer.gradient", run, error);
    KERect untouched = KERect::null();
    keSignaraComputeContainingFrame(*gradient, run.values, parent, untouched, nullptr);
    EXPECT_TRUE(untouched.isNull());
}

TEST(KESignaraReader, FrameAdjustmentsChangeTheRecordInPlace) {
    const KESignaraDictionaryRef record = KESignaraDictionary::convertDictionaryRecursive({{"frame", frame(10, 20, 30, 40)}});
    keSignaraDataAdjustPositionByPoint(*record, {5, -5});
    EXPECT_EQ(keSignaraFrameFromLayerData(*record, nullptr), (KERect{{15, 15}, {30, 40}}));
    const KESignaraDictionaryRef other = KESignaraDictionary::convertDictionaryRecursive({{"frame", frame(10, 20, 30, 40)}});
    keSignaraDataAdjustFrameByInsets(*other, -2, -2, -2, -2);
    EXPECT_EQ(keSignaraFrameFromLayerData(*other, nullptr), (KERect{{8, 18}, {34, 44}}));
    const KESignaraDictionaryRef empty = KESignaraDictionary::convertDictionaryRecursive(json::object());
    keSignaraDataAdjustPositionByPoint(*empty, {5, 5});
    EXPECT_EQ(keSignaraFrameFromLayerData(*empty, nullptr), (KERect{{5, 5}, {0, 0}}));
}

} // namespace
