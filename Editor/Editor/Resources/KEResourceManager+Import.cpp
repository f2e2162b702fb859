// Turning files and in-memory image data into resources: each prospective resource's files go into the cache
// folder under its opaque, its content is checked, and its info and value are made. Models and data files
// finish on the calling thread; images there too unless they are converted (on the file tracker's thread);
// videos and sounds on a global queue, where ffmpeg reads them.

#include "Resources/KEResourceManager.h"

#include "Resources/KEContentTypes.h"
#include "Resources/KEDecodedImage+Qt.h"
#include "Resources/KEFileTracker.h"
#include "Resources/KEMediaAsset.h"
#include "Resources/KEResourceFiles.h"

#include "Outcome/KELog.h"

#include "Base/type_names.h"
#include "Base/unstructured.h"
#include "Dispatch/concurrent_queue.h"
#include "Dispatch/main_queue.h"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <utility>

namespace dispatch = kelvo::dispatch;
namespace engine = kelvo::engine;

namespace {

// The largest side of a converted image, in pixels.
constexpr double kMaxConvertedSide = 32768.0;

std::string lastPathComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

KEError failure(const KEProspectiveResource& resource, const std::string& why) {
    return KEResourceError("Could not add " + lastPathComponent(resource.URL()) + ".", why);
}

using Made = std::pair<KEResourceInfoRef, KEValueRef>;

} // namespace

// ======== Resolving

void KEResourceManager::resolveProspectiveResources(std::vector<KEProspectiveResourceRef> resources,
                                                    ResolveCompletion completion) {
    if (resources.empty()) {
        dispatch::mainQueue().async([completion = std::move(completion)] {
            if (completion) {
                completion({});
            }
        });
        return;
    }
    struct Collector {
        std::mutex mutex;
        std::size_t expected = 0;
        KEResolvedResources result;
        ResolveCompletion completion;
    };
    auto collector = std::make_shared<Collector>();
    collector->expected = resources.size();
    collector->completion = std::move(completion);
    for (const KEProspectiveResourceRef& resource : resources) {
        processProspectiveResource(resource, [collector, resource, weak = weak_from_this()](KEResult<Made> made) {
            if (!made) {
                KELog("Failed to create a resource reference from " + resource->URL());
                if (const auto self = weak.lock()) {
                    self->report(made.error());
                }
            }
            std::lock_guard lock(collector->mutex);
            if (made) {
                collector->result.infos.push_back(made.value().first);
                collector->result.values[made.value().first->opaque()] = made.value().second;
            } else {
                collector->result.failures.push_back({resource, made.error()});
            }
            if (collector->result.infos.size() + collector->result.failures.size() == collector->expected) {
                dispatch::mainQueue().async([collector] {
                    if (collector->completion) {
                        collector->completion(std::move(collector->result));
                    }
                });
            }
        });
    }
}

void KEResourceManager::processProspectiveResource(const KEProspectiveResourceRef& resource,
                                                   ProcessCompletion completion) {
    switch (resource->type()) {
    case KEResourceType::Image:
        return processImage(resource, std::move(completion));
    case KEResourceType::Model:
        return processModel(resource, std::move(completion));
    case KEResourceType::Video:
        return processVideo(resource, std::move(completion));
    case KEResourceType::Sound:
        return processSound(resource, std::move(completion));
    case KEResourceType::DataFile:
        return processData(resource, std::move(completion));
    }
    // No other kind is ever made; counted as a failure so that resolving completes.
    completion(failure(*resource, "It is of no known kind."));
}

// ======== Images

void KEResourceManager::processImage(const KEProspectiveResourceRef& resource, ProcessCompletion completion) {
    KEDataRef data = resource->data();
    if (resource->source() == KEProspectiveResourceSource::File) {
        KEResult<KEDataRef> read = KEReadRegularFile(resource->URL());
        if (!read) {
            return completion(failure(*resource, read.error().message));
        }
        data = read.value();
    }
    if (!data) {
        return completion(failure(*resource, "It holds no image data."));
    }
    const double deviceScale = deviceScreenScale();
    const double originScale = resource->originScale() == 0.0 ? deviceScale : resource->originScale();
    const std::string fileName = lastPathComponent(resource->URL());
    convertImageDataIfNecessary(
        data, originScale, deviceScale, KEContentTypeForExtension(KEPathExtension(fileName)), fileName,
        [weak = weak_from_this(), resource, originScale, deviceScale,
         completion = std::move(completion)](bool converted, KEDataRef data, std::optional<std::string> type,
                                             std::optional<std::string> name) {
            const auto self = weak.lock();
            if (!self) {
                return completion(failure(*resource, "The document was closed."));
            }
            const double scale = converted ? deviceScale : originScale;
            const std::string fileName = name.value_or("");
            std::optional<std::string> cacheName;
            if (resource->source() == KEProspectiveResourceSource::File && !converted && !resource->URL().empty()) {
                cacheName = self->copyFileURLToCacheForID(resource->URL(), resource->opaque(), std::nullopt);
            } else if (data) {
                cacheName = self->writeDataToCacheForID(*data, resource->opaque(), KEPathExtension(fileName));
            }
            if (!cacheName) {
                return completion(failure(*resource, "Its file could not be written into the document."));
            }
            const std::string extension = KEPathExtension(*cacheName);
            KEResourceInfo::URLsForType urls;
            urls[KEResourceURLType::File] = *self->fileURLForID(resource->opaque(), extension);
            if (resource->liveResource()) {
                if (!self->writeBookmarkToCacheForID(resource->URL(), resource->opaque())) {
                    return completion(failure(*resource, "Its link to the file could not be written."));
                }
                urls[KEResourceURLType::Bookmark] = *self->fileURLForID(resource->opaque(), "bookmark");
            }
            const KEImageRef image = KEImageWithData(data, type.value_or(""));
            if (!image) {
                return completion(
                    failure(*resource, data && KEImageDataIsTooLargeToDecode(*data, type.value_or(""))
                                           ? "It is too large an image to be read."
                                           : "It is not a PNG or JPEG image that can be read."));
            }
            const engine::ImageFormat format = engine::imageFormatForExtension(extension);
            if (format == engine::ImageFormatNone) {
                return completion(failure(*resource, "Only PNG and JPEG files can be image resources."));
            }
            KEResourceInfoRef info = KEResourceInfo::newWithOpaque(
                resource->opaque(), KEResourceType::Image, format, KESize{image->width(), image->height()}, scale,
                0.0, fileName, std::nullopt, std::move(urls));
            completion(Made{std::move(info), KEValue::valueWithImage(image, resource->opaque())});
        });
}

void KEResourceManager::convertImageDataIfNecessary(KEDataRef data, double originScale, double targetScale,
                                                    std::optional<std::string> type,
                                                    std::optional<std::string> fileName, ConvertCallback callback) {
    if (!data) {
        return callback(false, nullptr, std::move(type), std::move(fileName));
    }
    if (!type) {
        type = contentTypeForImageData(*data);
    }
    if (type != KEContentTypeTIFF && type != KEContentTypePhotoshop && type != KEContentTypePDF) {
        return callback(false, std::move(data), std::move(type), std::move(fileName));
    }
    fileTracker_->performBlockOnThread([data = std::move(data), originScale, targetScale, type = *type,
                                        fileName = std::move(fileName), callback = std::move(callback)] {
        const QImage image = KEReadAnyImageData(*data, type);
        const double factor = targetScale / originScale;
        const double width = std::round(image.width() * factor);
        const double height = std::round(image.height() * factor);
        if (image.isNull() || !std::isfinite(factor) || !(width >= 1 && height >= 1) || width > kMaxConvertedSide ||
            height > kMaxConvertedSide) {
            // Not converted: whatever reads the data next finds it unusable.
            return callback(false, data, type, fileName);
        }
        const QImage scaled = image.scaled(static_cast<int>(width), static_cast<int>(height), Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
        auto png = std::make_shared<const KEData>(KEPNGDataOfImage(scaled));
        const std::string pngType(KEContentTypePNG);
        std::optional<std::string> pngName;
        if (fileName) {
            pngName = KEDeletingPathExtension(*fileName) + "." + extensionForContentType(pngType).value_or("png");
        }
        KELog("Converted image from " + type + " to " + pngType + ".");
        callback(true, std::move(png), pngType, std::move(pngName));
    });
}

std::optional<std::string> KEResourceManager::extensionForContentType(std::string_view type) {
    return KEExtensionForContentType(type);
}

std::optional<std::string> KEResourceManager::contentTypeForImageData(const KEData& data) {
    return KEContentTypeForImageData(data);
}

double KEResourceManager::scaleForImageFilename(const std::string& fileName) {
    return KEScaleForImageFilename(fileName);
}

// ======== Videos and sounds

void KEResourceManager::processVideo(const KEProspectiveResourceRef& resource, ProcessCompletion completion) {
    dispatch::globalQueue().async([weak = weak_from_this(), resource, completion = std::move(completion)] {
        std::optional<KEVideoAsset> asset;
        if (KEIsRegularFile(resource->URL())) {
            asset = KELoadVideoAsset(resource->URL());
        }
        const auto self = weak.lock();
        if (!asset || !self) {
            return completion(failure(*resource, "It is not a video that can be played."));
        }
        const std::optional<std::string> cacheName =
            self->copyFileURLToCacheForID(resource->URL(), resource->opaque(), std::nullopt);
        if (!cacheName) {
            return completion(failure(*resource, "Its file could not be copied into the document."));
        }
        KEResourceInfo::URLsForType urls;
        urls[KEResourceURLType::File] = *self->fileURLForID(resource->opaque(), KEPathExtension(*cacheName));
        if (resource->liveResource()) {
            if (!self->writeBookmarkToCacheForID(resource->URL(), resource->opaque())) {
                return completion(failure(*resource, "Its link to the file could not be written."));
            }
            urls[KEResourceURLType::Bookmark] = *self->fileURLForID(resource->opaque(), "bookmark");
        }
        if (!asset->previewPNGData.empty()) {
            if (!self->writeDataToCacheForID(asset->previewPNGData, resource->opaque(), "preview.png")) {
                return completion(failure(*resource, "Its preview could not be written into the document."));
            }
            urls[KEResourceURLType::Preview] = *self->fileURLForID(resource->opaque(), "preview.png");
        }
        const engine::MediaContainer container = engine::mediaContainerForExtension(KEPathExtension(*cacheName));
        if (container == engine::MediaContainerNone) {
            return completion(failure(*resource, "Only MOV and MP4 files can be video resources."));
        }
        KEResourceInfoRef info = KEResourceInfo::newWithOpaque(
            resource->opaque(), KEResourceType::Video, container, KESize{asset->width, asset->height},
            self->deviceScreenScale(), asset->duration, lastPathComponent(resource->URL()), std::nullopt,
            std::move(urls));
        completion(Made{std::move(info), KEValue::valueWithVideoPreviewImage(asset->previewImage, resource->opaque())});
    });
}

void KEResourceManager::processSound(const KEProspectiveResourceRef& resource, ProcessCompletion completion) {
    dispatch::globalQueue().async([weak = weak_from_this(), resource, completion = std::move(completion)] {
        std::optional<KESoundAsset> asset;
        if (KEIsRegularFile(resource->URL())) {
            asset = KELoadSoundAsset(resource->URL());
        }
        const auto self = weak.lock();
        if (!asset || !self) {
            return completion(failure(*resource, "It is not a sound that can be played."));
        }
        const std::optional<std::string> cacheName =
            self->copyFileURLToCacheForID(resource->URL(), resource->opaque(), std::nullopt);
        if (!cacheName) {
            return completion(failure(*resource, "Its file could not be copied into the document."));
        }
        const engine::MediaContainer container = engine::mediaContainerForExtension(KEPathExtension(*cacheName));
        if (container == engine::MediaContainerNone) {
            return completion(failure(*resource, "Only AIFF, MP3, WAV and M4A files can be sound resources."));
        }
        KEResourceInfoRef info = KEResourceInfo::newWithOpaque(
            resource->opaque(), KEResourceType::Sound, container, KESize{}, 0.0, asset->duration,
            lastPathComponent(resource->URL()), std::nullopt,
            {{KEResourceURLType::File, *self->fileURLForID(resource->opaque(), KEPathExtension(*cacheName))}});
        completion(Made{std::move(info), KEValue::valueWithSoundData(nullptr, resource->opaque())});
    });
}

// ======== Models and data files

void KEResourceManager::processModel(const KEProspectiveResourceRef& resource, ProcessCompletion completion) {
    const std::optional<std::string> cacheName =
        copyFileURLToCacheForID(resource->URL(), resource->opaque(), std::nullopt);
    if (!cacheName) {
        return completion(failure(*resource, "Its file could not be copied into the document."));
    }
    KEResourceInfoRef info = KEResourceInfo::newWithOpaque(
        resource->opaque(), KEResourceType::Model, 0, KESize{}, 0.0, 0.0, lastPathComponent(resource->URL()),
        std::nullopt, {{KEResourceURLType::File, *fileURLForID(resource->opaque(), KEPathExtension(*cacheName))}});
    completion(Made{std::move(info), KEValue::valueWithModelData(nullptr, resource->opaque())});
}

void KEResourceManager::processData(const KEProspectiveResourceRef& resource, ProcessCompletion completion) {
    KEDataRef data = resource->data();
    if (resource->source() == KEProspectiveResourceSource::File) {
        KEResult<KEDataRef> read = KEReadRegularFile(resource->URL());
        if (!read) {
            return completion(failure(*resource, read.error().message));
        }
        data = read.value();
    }
    if (!data) {
        return completion(failure(*resource, "It holds no data."));
    }
    if (KEContentTypeForExtension(KEPathExtension(resource->URL())) != KEContentTypeJSON) {
        KELog("Unhandled file type: " + resource->URL());
        return completion(failure(*resource, "Only JSON files can be data files."));
    }
    if (KEResult<void> parsed = KECheckJSON(*data); !parsed) {
        KELog("JSON parse error: " + parsed.error().message);
        return completion(failure(*resource, "It is not valid JSON: " + parsed.error().message));
    }
    const std::optional<std::string> cacheName =
        copyFileURLToCacheForID(resource->URL(), resource->opaque(), std::nullopt);
    if (!cacheName) {
        return completion(failure(*resource, "Its file could not be copied into the document."));
    }
    KEResourceInfo::URLsForType urls;
    urls[KEResourceURLType::File] = *fileURLForID(resource->opaque(), KEPathExtension(*cacheName));
    if (resource->liveResource()) {
        if (!writeBookmarkToCacheForID(resource->URL(), resource->opaque())) {
            return completion(failure(*resource, "Its link to the file could not be written."));
        }
        urls[KEResourceURLType::Bookmark] = *fileURLForID(resource->opaque(), "bookmark");
    }
    KEResourceInfoRef info =
        KEResourceInfo::newWithOpaque(resource->opaque(), KEResourceType::DataFile, 0, KESize{}, 0.0, 0.0,
                                      lastPathComponent(resource->URL()), std::nullopt, std::move(urls));
    completion(Made{std::move(info), KEValue::valueWithUnstructured(engine::Unstructured(
                                         static_cast<unsigned long long>(resource->opaque())))});
}
