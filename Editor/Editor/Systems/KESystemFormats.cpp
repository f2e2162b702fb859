#include "Systems/KESystemFormats.h"

#include "Resources/KEContentTypes.h"
#include "Resources/KEDecodedImage+Qt.h"
#include "SharedViews/KEUserErrors.h"

#include "Docstore/KDocumentImage.h"
#include "Docstore/package_files.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace docstore = kelvo::docstore;
namespace fs = std::filesystem;

namespace {

struct TooDeep {};

KEError notABundleError(const char* message) {
    return KEError{KEEditorErrorDomain, 0, message, {}};
}

bool isFolder(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder, error);
}

std::string folderName(const fs::path& folder) {
    const fs::path trimmed = folder.has_filename() ? folder : folder.parent_path();
    return trimmed.filename().string();
}

} // namespace

KEResult<KESystemModelRef> KESystemFormats::readSystemBundle(const fs::path& folder) {
    if (!isFolder(folder)) {
        return notABundleError("Lattix Systems should be bundles");
    }
    return KESystemModel::newWithBaseURL(folder, KESystemInfoModel::systemInfoModelForSystemAtURL(folder));
}

KEResult<KESystemMakerModelRef> KESystemFormats::readSystemMaker(const fs::path& folder) {
    if (!isFolder(folder)) {
        return notABundleError("Lattix System Makers should be bundles");
    }
    const KEError notValid = KEUserErrors::systemMakerNotValidErrorWithName(folderName(folder));
    KEResult<docstore::Bytes> bytes =
        docstore::readMemberFile(folder, "components.json", kMaxComponentsBytes, notValid);
    if (!bytes) {
        return notValid;
    }
    nlohmann::json entries;
    try {
        // The parser keeps its own stack, so depth costs no recursion; the limit only refuses nonsense.
        entries = nlohmann::json::parse(bytes.value().begin(), bytes.value().end(),
                                        [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
                                            if (depth > kMaxComponentsDepth) {
                                                throw TooDeep{};
                                            }
                                            return true;
                                        });
    } catch (const nlohmann::json::exception& error) {
        return KEError{"json", error.id, error.what(), {}};
    } catch (const TooDeep&) {
        return notValid;
    }
    if (!entries.is_array()) {
        return notValid;
    }
    KESystemMakerComponentList components;
    components.reserve(entries.size());
    for (const nlohmann::json& entry : entries) {
        KESystemMakerComponentModelRef component =
            KESystemMakerComponentModel::modelWithRepresentation(entry);
        if (!component) {
            return notValid;
        }
        components.push_back(std::move(component));
    }
    return KESystemMakerModel::newWithSystemInfo(KESystemInfoModel::systemInfoModelForSystemAtURL(folder), {},
                                                 std::move(components));
}

KEResult<void> KESystemFormats::writeSystemMaker(const KESystemMakerModel& model, const fs::path& folder) {
    const KESystemInfoModelRef info = model.info() ? model.info() : KESystemInfoModel::make();
    nlohmann::json components = nlohmann::json::array();
    for (const KESystemMakerComponentModelRef& component : model.components()) {
        if (component) {
            components.push_back(component->dictionaryRepresentation());
        }
    }

    KEResult<fs::path> temporary = docstore::makeTemporarySibling(folder, true);
    if (!temporary) {
        return temporary.error();
    }
    const auto write = [&]() -> KEResult<void> {
        KEResult<docstore::FolderWriter> writer = docstore::FolderWriter::open(temporary.value());
        if (!writer) {
            return writer.error();
        }
        if (::mkdir((temporary.value() / "icons").c_str(), 0777) != 0) {
            return KEPosixError(errno, "Could not make the icon folder of " + docstore::quotedPath(folder));
        }
        if (info->iconImagesByScale()) {
            for (const auto& [key, image] : *info->iconImagesByScale()) {
                if (!image || !isWritableIconKey(key)) {
                    continue;
                }
                if (const std::optional<KEData> png = pngDataForIcon(*image)) {
                    const std::string member = "icons/" + KESystemInfoModel::imageFileNameForScaleKey(key);
                    if (KEResult<void> written = writer.value().writeFile(member, *png); !written) {
                        return written;
                    }
                }
            }
        }
        if (KEResult<void> written = writer.value().writeFile(
                "info.json", wrapperForObjectRepresentation(info->dictionaryRepresentation()));
            !written) {
            return written;
        }
        return writer.value().writeFile("components.json", wrapperForObjectRepresentation(components));
    };
    KEResult<void> written = write();
    if (written) {
        std::error_code error;
        written = fs::exists(fs::symlink_status(folder, error))
                      ? docstore::replaceWithTemporary(temporary.value(), folder)
                      : docstore::moveTemporaryToNew(temporary.value(), folder);
    }
    if (!written) {
        docstore::removeTree(temporary.value());
    }
    return written;
}

KEData KESystemFormats::wrapperForObjectRepresentation(const nlohmann::json& object) {
    const std::string text = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return KEData(text.begin(), text.end());
}

std::optional<KEData> KESystemFormats::pngDataForIcon(const KEImage& image) {
    if (!image.bitmap()) {
        const KEDataRef& data = image.encodedData();
        if (!data || data->empty()) {
            return std::nullopt;
        }
        const std::optional<std::string> type = KEContentTypeForImageData(*data);
        if (type == KEContentTypePDF) {
            return std::nullopt; // vector only
        }
        if (type == KEContentTypePNG && KDocumentImage::imageWithPNGData(*data)) {
            return *data;
        }
    }
    const QImage pixels = KEQImageOfImage(image);
    if (pixels.isNull()) {
        return std::nullopt;
    }
    KEData png = KEPNGDataOfImage(pixels);
    if (png.empty()) {
        return std::nullopt;
    }
    return png;
}

bool KESystemFormats::isWritableIconKey(std::string_view key) {
    constexpr std::size_t kMaxFileNameBytes = 255;
    const std::string name = KESystemInfoModel::imageFileNameForScaleKey(key);
    return name.size() <= kMaxFileNameBytes && name.find('/') == std::string::npos &&
           docstore::isPlainMemberPath(name);
}
