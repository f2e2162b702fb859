// The members of a document beside its graph, as a stranger's file may hold them. The first byte picks
// the reader, the rest is the member:
//   0: "info.json", read into the document's information, which must write back as it read;
//   1: "preview.png", decoded whole as a document opens it and fitted as a preview is drawn;
//   2: a resource record or a patch's editor data (YAML, as a graph holds it): what is read must be a
//      fixed point of one write and read, so a save brings back what the document held;
//   3: a linked file's bookmark: the one file following it would read is an absolute, normal path.
#include "fuzz_support.h"

#include "Docstore/KDocumentImage.h"
#include "Docstore/KDocumentInfoModel.h"
#include "Docstore/package_files.h"
#include "Engine/serializer/yaml_nodes.h"
#include "Engine/serializer/yaml_parser.h"
#include "Model/KEPatchEditorData.h"
#include "Model/KEResourceInfo.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace kelvo;

namespace {

void infoJSON(std::string_view member) {
    if (member.size() > KDocumentInfoModel::kMaxRepresentationBytes) {
        return;
    }
    const nlohmann::json parsed = nlohmann::json::parse(member.begin(), member.end(), nullptr, false);
    const KDocumentInfoModelRef info = KDocumentInfoModel::newWithRepresentation(parsed, nullptr);
    if (!info) {
        fuzz::check(!parsed.is_object(), "a JSON object made no document information");
        return;
    }
    nlohmann::json written = nlohmann::json::object();
    const auto put = [&](const char* key, const KDocumentInfoModel::Text& text) {
        if (text) {
            written[key] = *text;
        }
    };
    put("name", info->name());
    put("description", info->detailedDescription());
    put("author", info->author());
    put("version", info->version());
    const KDocumentInfoModelRef again = KDocumentInfoModel::newWithRepresentation(written, nullptr);
    fuzz::check(again && again->name() == info->name() && again->detailedDescription() == info->detailedDescription() &&
                    again->author() == info->author() && again->version() == info->version(),
                "document information does not read back as it was written");
}

void previewPNG(std::vector<std::uint8_t> member) {
    const auto dimensions = KDocumentImage::dimensionsOfPNGData(member);
    if (const auto fitted = KDocumentImage::decodePNGDataToFit(member, 128, 128)) {
        fuzz::check(dimensions.has_value(), "a PNG decoded without a size in its header");
        fuzz::check(fitted->width <= 128 && fitted->height <= 128 &&
                        fitted->rgba.size() == std::size_t{fitted->width} * fitted->height * 4,
                    "a fitted preview is not the size it says");
    }
    if (const KDocumentImageRef image = KDocumentImage::imageWithPNGData(member)) {
        fuzz::check(dimensions && image->width() == dimensions->width && image->height() == dimensions->height,
                    "a preview's size is not its header's");
        fuzz::check(image->pngData() == member, "a preview does not keep the bytes it was read from");
    }
}

// A tree as the document would hold it on disk: the same text is the same tree, NaN included.
std::vector<std::uint8_t> written(const engine::Unstructured& tree) {
    engine::YamlDocument document;
    document.setRoot(engine::unstructuredToNode(document, tree));
    return engine::emitYaml(document).bytes;
}

void records(std::string_view member) {
    const engine::YamlLoadResult loaded = engine::loadYaml(member);
    if (!loaded.ok() || !loaded.document.root().isDefined()) {
        return;
    }
    // A tree the document's reader refuses (a map key that is no text, say) is refused as the document.
    engine::Unstructured tree;
    try {
        tree = engine::unstructuredFromNode(loaded.document.root());
    } catch (const engine::YamlReadError&) {
        return;
    }

    const KEResourceInfoRef resource = KEResourceInfo::initWithDictionaryRepresentation(tree);
    fuzz::check(resource != nullptr, "a resource record read as nothing");
    const engine::Unstructured once = resource->dictionaryRepresentation();
    const engine::Unstructured twice = KEResourceInfo::initWithDictionaryRepresentation(once)->dictionaryRepresentation();
    fuzz::check(written(once) == written(twice), "a resource record changes from one save to the next");

    if (const KEPatchEditorDataRef data = KEPatchEditorData::initWithDictionaryRepresentation(tree)) {
        const engine::Unstructured saved = data->dictionaryRepresentation();
        const KEPatchEditorDataRef reread = KEPatchEditorData::initWithDictionaryRepresentation(saved);
        fuzz::check(reread && written(reread->dictionaryRepresentation()) == written(saved),
                    "a patch's editor data changes from one save to the next");
    }
}

void bookmark(std::span<const std::uint8_t> member) {
    for (const std::optional<std::string>& folder : {std::optional<std::string>("/documents/a b/c.kelvo"),
                                                     std::optional<std::string>()}) {
        const std::optional<std::string> file = docstore::bookmarkFileToFollow(member, folder);
        if (file) {
            const std::filesystem::path path(*file);
            fuzz::check(path.is_absolute() && path.lexically_normal() == path,
                        "a bookmark leads to a path that is not absolute and normal: " + *file);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view member(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        infoJSON(member);
        break;
    case 1:
        previewPNG(std::vector<std::uint8_t>(data + 1, data + size));
        break;
    case 2:
        records(member);
        break;
    default:
        bookmark(std::span<const std::uint8_t>(data + 1, size - 1));
        break;
    }
    return 0;
}
