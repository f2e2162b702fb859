#include "Model/KEPatchPasteInfo.h"

#include "Model/KEJSON.h"
#include "Model/KEPatchModel.h"
#include "Model/KEResourceInfo.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Outcome/KELog.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace kemodeltest;
using kelvo::engine::Unstructured;

// A pasteboard in memory.
class MemoryPasteboard final : public KEPasteboard {
  public:
    void clearContents() override {
        data.clear();
        files.clear();
        ++clears;
    }
    bool writeFileURLs(const std::vector<std::string>& paths) override {
        files.insert(files.end(), paths.begin(), paths.end());
        return true;
    }
    bool setData(std::string_view type, std::vector<std::uint8_t> bytes) override {
        data[std::string(type)] = std::move(bytes);
        return true;
    }
    bool hasType(std::string_view type) const override { return data.contains(std::string(type)); }
    std::optional<std::vector<std::uint8_t>> dataForType(std::string_view type) const override {
        const auto found = data.find(std::string(type));
        return found == data.end() ? std::nullopt : std::optional(found->second);
    }

    std::map<std::string, std::vector<std::uint8_t>> data;
    std::vector<std::string> files;
    int clears = 0;
};

KEPatchModelRef copiedPatch() {
    return makePatch(
        {.identifier = 1,
         .subpatches = {makePatch(
             {.identifier = 10, .name = "N", .inputs = {makePort({.identifier = 42})}, .builtin = 2001})}});
}

struct TemporaryFile {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "kelvo-paste-info-test.png";
    TemporaryFile() { std::ofstream(path) << "png"; }
    ~TemporaryFile() { std::filesystem::remove(path); }
};

TEST(KEPatchPasteInfo, WritesAndReadsBack) {
    const TemporaryFile file;
    const auto resources =
        std::make_shared<const std::vector<KEResourceInfoRef>>(std::vector<KEResourceInfoRef>{
            KEResourceInfo::newWithOpaque(77, KEResourceType::Image, 3, {640, 480}, 2, 0.1, "a.png",
                                          std::nullopt, {{KEResourceURLType::File, file.path.string()}}),
            KEResourceInfo::newWithOpaque(78, KEResourceType::Video, 2, {}, 1, 0, "b.mov", std::nullopt,
                                          {})});
    const KEPatchPasteInfo info = KEPatchPasteInfo::pasteInfoWithPatchModel(
        copiedPatch(), {{42, KEValue::valueWithFloat(3.5)}, {43, nullptr}}, resources);
    MemoryPasteboard pasteboard;
    pasteboard.setData("stale", {1});
    ASSERT_TRUE(info.writeToPasteboard(pasteboard));
    EXPECT_EQ(pasteboard.clears, 1);
    EXPECT_FALSE(pasteboard.hasType("stale"));
    EXPECT_EQ(pasteboard.files, (std::vector<std::string>{file.path.string()}))
        << "only resources with a file";
    EXPECT_TRUE(KEPatchPasteInfo::isPatchPasteboard(pasteboard));

    const std::optional<KEPatchPasteInfo> pasted = KEPatchPasteInfo::pasteInfoFromPasteboard(pasteboard);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->patchAndValues()->patch()->subpatches()[0]->name(), "N");
    EXPECT_EQ(pasted->patchAndValues()->values().size(), 1u);
    EXPECT_EQ(pasted->patchAndValues()->values().at(42)->floatValue(), 3.5);
    ASSERT_TRUE(pasted->resourcesToCopy());
    ASSERT_EQ(pasted->resourcesToCopy()->size(), 2u);
    const KEResourceInfoRef image = (*pasted->resourcesToCopy())[0];
    EXPECT_EQ(image->opaque(), 77u);
    EXPECT_EQ(image->type(), KEResourceType::Image);
    EXPECT_EQ(image->containerType(), 3u);
    EXPECT_EQ(image->name(), "a.png");
    EXPECT_EQ(image->size(), (KESize{640, 480}));
    EXPECT_EQ(image->duration(), static_cast<double>(0.1f)) << "single precision";
    EXPECT_EQ(image->URLForType(KEResourceURLType::File), file.path.string());
    EXPECT_FALSE((*pasted->resourcesToCopy())[1]->hasURLForType(KEResourceURLType::File));
    EXPECT_NE(pasted->description().find("\nmodel:<KEPatchModel"), std::string::npos);
}

TEST(KEPatchPasteInfo, ResourceListOnlyWhenGiven) {
    MemoryPasteboard without;
    ASSERT_TRUE(
        KEPatchPasteInfo::pasteInfoWithPatchModel(copiedPatch(), {}, nullptr).writeToPasteboard(without));
    EXPECT_FALSE(without.hasType(kKEResourceInfoPasteboardType));
    EXPECT_FALSE(KEPatchPasteInfo::pasteInfoFromPasteboard(without)->resourcesToCopy());

    MemoryPasteboard empty;
    ASSERT_TRUE(KEPatchPasteInfo::pasteInfoWithPatchModel(
                    copiedPatch(), {}, std::make_shared<const std::vector<KEResourceInfoRef>>())
                    .writeToPasteboard(empty));
    EXPECT_EQ(empty.data.at(std::string(kKEResourceInfoPasteboardType)), (std::vector<std::uint8_t>{0x90}));
    EXPECT_TRUE(KEPatchPasteInfo::pasteInfoFromPasteboard(empty)->resourcesToCopy()->empty());

    MemoryPasteboard noPatch;
    EXPECT_FALSE(KEPatchPasteInfo::pasteInfoWithPatchModel(nullptr, {}, nullptr).writeToPasteboard(noPatch));
}

TEST(KEPatchPasteInfo, PastedFilesMustBeRegularLocalFiles) {
    const TemporaryFile file;
    KEDictionary resource{{"opaque", Unstructured(5ULL)},
                          {"type", Unstructured(1ULL)},
                          {"file-path", Unstructured(file.path.string())},
                          {"bookmark-path", Unstructured(std::filesystem::temp_directory_path().string())},
                          {"preview-path", Unstructured(std::string("relative/file.png"))}};
    const KEPatchPasteInfo info = KEPatchPasteInfo::pasteInfoWithPatchModel(
        copiedPatch(), {},
        std::make_shared<const std::vector<KEResourceInfoRef>>(
            std::vector{KEResourceInfo::initWithDictionaryRepresentation(Unstructured(resource))}));
    MemoryPasteboard pasteboard;
    ASSERT_TRUE(info.writeToPasteboard(pasteboard));
    KELogCapture log;
    const KEResourceInfoRef pasted =
        (*KEPatchPasteInfo::pasteInfoFromPasteboard(pasteboard)->resourcesToCopy())[0];
    EXPECT_TRUE(pasted->hasURLForType(KEResourceURLType::File));
    EXPECT_FALSE(pasted->hasURLForType(KEResourceURLType::Bookmark)) << "a folder";
    EXPECT_FALSE(pasted->hasURLForType(KEResourceURLType::Preview)) << "not an absolute path";
    EXPECT_EQ(log.count("not a regular file"), 2u);
}

TEST(KEPatchPasteInfo, OutsideDataNeverPastesGarbage) {
    const std::vector<std::uint8_t> patchBytes = copiedPatch()->serializedForPasteboard();
    // {"patchModel": <bytes>, "portValues": {...}} written by hand.
    const auto dictionary = [](std::vector<std::uint8_t> patch, std::vector<std::uint8_t> portValues) {
        std::vector<std::uint8_t> bytes{0x82, 0xaa};
        for (char c : std::string("patchModel")) {
            bytes.push_back(static_cast<std::uint8_t>(c));
        }
        bytes.push_back(0xc4);
        bytes.push_back(static_cast<std::uint8_t>(patch.size()));
        bytes.insert(bytes.end(), patch.begin(), patch.end());
        bytes.push_back(0xaa);
        for (char c : std::string("portValues")) {
            bytes.push_back(static_cast<std::uint8_t>(c));
        }
        bytes.insert(bytes.end(), portValues.begin(), portValues.end());
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool pastes;
        std::size_t values;
    } cases[] = {
        {"not MessagePack", {0xc1}, false, 0},
        {"not a map", {0x93, 1, 2, 3}, false, 0},
        {"empty patch bytes", dictionary({}, {0x80}), false, 0},
        {"patch bytes that are no patch", dictionary({0xa1, 'x'}, {0x80}), false, 0},
        {"a patch record that is not an array", dictionary({0x05}, {0x80}), false, 0},
        {"values: a good one, one that does not decode, one that is no bytes",
         dictionary(patchBytes, {0x83, 0xa2, '4', '2', 0xc4, 0x03, 0x92, 0x05, 0xc3, 0xa1, '7', 0xc4, 0x01,
                                 0xc1, 0xa1, '8', 0x05}),
         true, 1},
        {"a key with a leading 0x",
         dictionary(patchBytes, {0x81, 0xa4, '0', 'x', '2', 'a', 0xc4, 0x03, 0x92, 0x05, 0xc3}), true, 1},
    };
    KELogCapture log;
    for (const auto& c : cases) {
        MemoryPasteboard pasteboard;
        pasteboard.setData(kKEPatchModelPasteboardType, c.bytes);
        const std::optional<KEPatchPasteInfo> pasted = KEPatchPasteInfo::pasteInfoFromPasteboard(pasteboard);
        EXPECT_EQ(pasted.has_value(), c.pastes) << c.name;
        if (pasted) {
            EXPECT_EQ(pasted->patchAndValues()->values().size(), c.values) << c.name;
            EXPECT_TRUE(pasted->patchAndValues()->values().contains(42)) << c.name;
        }
    }
    MemoryPasteboard resourcesOnly;
    resourcesOnly.setData(kKEResourceInfoPasteboardType, {0x90});
    EXPECT_FALSE(KEPatchPasteInfo::pasteInfoFromPasteboard(resourcesOnly));
}

TEST(KEPatchPasteInfo, ShortPatchRecordsAndOptionalValues) {
    // [7, 2001, "p", "n"]: the first four fields only.
    const std::uint8_t four[] = {0x94, 0x07, 0xcd, 0x07, 0xd1, 0xa1, 'p', 0xa1, 'n'};
    const KEPatchModelRef patch = KEPatchModel::modelFromPasteboardData(four, sizeof four);
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->identifier(), 7u);
    EXPECT_EQ(patch->builtin(), 2001u);
    EXPECT_EQ(patch->prototype(), "p");
    EXPECT_EQ(patch->name(), "n");
    EXPECT_TRUE(patch->inputs().empty());
    EXPECT_TRUE(patch->subpatches().empty());
    EXPECT_TRUE(patch->connections().empty());

    const KEPortModelRef bounded = KEPortModel::modelWithName(
        "x", 3, 0,
        KETypeInfo::typeInfoWithType(KEValueType::Float, 0, KEValue::valueWithFloat(-1),
                                     KEValue::valueWithFloat(1), KEValue::valueWithFloat(0.5)),
        KEValue::valueWithFloat(0), nullptr);
    const KEPatchModelRef withBounds =
        makePatch({.identifier = 1, .inputs = {bounded, makePort({.identifier = 4})}});
    const std::vector<std::uint8_t> bytes = withBounds->serializedForPasteboard();
    const KEPatchModelRef back = KEPatchModel::modelFromPasteboardData(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE(KETypeInfo::isEqual(back->inputs()[0]->typeInfo(), bounded->typeInfo()));
    EXPECT_FALSE(back->inputs()[1]->typeInfo()->minimumValue());
    EXPECT_FALSE(back->inputs()[1]->typeInfo()->autoSentinelValue());
}

TEST(KEPatchPasteInfo, PortKeysReadInAutomaticBase) {
    const struct {
        const char* key;
        std::uint64_t identifier;
    } rows[] = {{"42", 42},
                {"0x2a", 42},
                {"052", 42},
                {"42abc", 42},
                {"", 0},
                {"abc", 0},
                {"99999999999999999999999", UINT64_MAX}};
    for (const auto& row : rows) {
        EXPECT_EQ(KEPortIdentifierFromPasteboardKey(row.key), row.identifier) << row.key;
    }
}

} // namespace
