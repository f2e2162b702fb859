#include "Resources/KEResourceUploads.h"

#include "EngineBridge/KEEngineBridge.h"
#include "EngineBridge/KEEngineTypes.h"
#include "Model/KEWireConversions.h"

#include "Outcome/KELog.h"

#include "Base/type_names.h"
#include "Dispatch/concurrent_queue.h"
#include "Wire/editor_records.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace engine = kelvo::engine;
namespace dispatch = kelvo::dispatch;

namespace {

KEError droppedError(std::uint64_t opaque) {
    return KEError{engineErrorDomain, KEEngineBridgeErrorNoReply, "The resource was not uploaded.",
                   "The upload of resource " + std::to_string(opaque) +
                       " was dropped: the document's engine went away before it answered."};
}

// True when the upload has no file in the cache folder: then nothing is sent and its completion is told.
template <class Completion>
bool refusedWithoutFile(const std::optional<std::string>& file, std::uint64_t opaque, const Completion& completion) {
    if (file) {
        return false;
    }
    if (completion) {
        completion(KEError{engineErrorDomain, KEEngineBridgeErrorRequestFailed, "The resource was not uploaded.",
                           "Resource " + std::to_string(opaque) + " has no file in the cache folder."});
    }
    return true;
}

// Calls its completion once: with the engine's answer, or, when it is destroyed uncalled (the bridge dropped
// the upload), with an error on a global queue.
class CompletionOnce {
  public:
    CompletionOnce(std::uint64_t opaque, std::function<void(KEResult<std::optional<std::string>>)> completion)
        : opaque_(opaque), completion_(std::move(completion)) {}
    ~CompletionOnce() {
        if (!called_.exchange(true) && completion_) {
            dispatch::globalQueue().async(
                [completion = std::move(completion_), error = droppedError(opaque_)] { completion(error); });
        }
    }
    CompletionOnce(const CompletionOnce&) = delete;
    CompletionOnce& operator=(const CompletionOnce&) = delete;

    void call(dispatch::Queue& queue, KEResult<std::optional<std::string>> result) {
        if (called_.exchange(true) || !completion_) {
            return;
        }
        queue.async([completion = std::move(completion_), result = std::move(result)] { completion(result); });
    }

  private:
    std::uint64_t opaque_;
    std::function<void(KEResult<std::optional<std::string>>)> completion_;
    std::atomic<bool> called_{false};
};

engine::ResourceFile resourceFile(engine::ResourceFileType type, const std::optional<std::string>& name) {
    engine::ResourceFile file;
    if (name) {
        file.type = type;
        file.cacheFileName = *name;
    }
    return file;
}

std::uint64_t truncated(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

// Builds the request on the work queue and sends it; `logLine` (optional) is written when the reply
// arrives; the completion gets the engine's name.
void send(const std::shared_ptr<KEEngineBridge>& bridge, std::uint64_t opaque,
          std::function<void(engine::WireUpdateResourceRequest&)> fill, std::string logLine,
          std::function<void(KEResult<std::optional<std::string>>)> completion) {
    auto once = std::make_shared<CompletionOnce>(opaque, std::move(completion));
    if (!bridge) {
        return; // `once` reports the drop
    }
    bridge->workQueue().async([weak = std::weak_ptr<KEEngineBridge>(bridge), opaque, fill = std::move(fill),
                               logLine = std::move(logLine), once]() mutable {
        const std::shared_ptr<KEEngineBridge> self = weak.lock();
        if (!self) {
            return;
        }
        engine::WireEditorRequest request;
        request.type = engine::WireEditorRequestType::UpdateResource;
        request.updateResource.id = opaque;
        fill(request.updateResource);
        dispatch::Queue* callbackQueue = &self->callbackQueue();
        self->processRequest(request, [callbackQueue, logLine = std::move(logLine),
                                       once = std::move(once)](KEResult<engine::WireEditorResponse> response) {
            if (!response) {
                once->call(*callbackQueue, response.error());
                return;
            }
            if (!logLine.empty()) {
                KELog(logLine);
            }
            once->call(*callbackQueue, kelvo::stringFromWireString(response.value().updateResource.name));
        });
    });
}

std::function<void(KEResult<std::optional<std::string>>)> typedCompletion(KEUploadCompletion completion,
                                                                            std::uint64_t opaque) {
    return [completion = std::move(completion), opaque](KEResult<std::optional<std::string>> result) {
        if (!completion) {
            return;
        }
        if (!result) {
            completion(result.error());
            return;
        }
        completion(KEUploadedResource{opaque, std::move(result.value())});
    };
}

std::string idLine(const char* kind, std::uint64_t opaque) {
    return std::string("uploaded ") + kind + " to id: " + std::to_string(opaque);
}

} // namespace

void KEResourceUploads::uploadImage(const std::shared_ptr<KEEngineBridge>& bridge, KEImageUpload upload,
                                    KEUploadCompletion completion) {
    if (refusedWithoutFile(upload.imageCacheFileName, upload.opaque, completion)) {
        return;
    }
    char line[128];
    std::snprintf(line, sizeof line, "uploaded image <%.0lf %.0lf> to id: %llu", upload.size.width,
                  upload.size.height, static_cast<unsigned long long>(upload.opaque));
    const std::uint64_t opaque = upload.opaque;
    send(
        bridge, opaque,
        [upload = std::move(upload)](engine::WireUpdateResourceRequest& request) {
            request.type = engine::WireResourceType::Image;
            request.name = upload.name;
            request.replacingId = upload.replacingOpaque;
            request.image.width = upload.size.width;
            request.image.height = upload.size.height;
            request.image.scale = upload.scale;
            request.image.format = KEEngineBridge::imageFormatForType(upload.type);
            request.image.file = resourceFile(engine::ResourceFileType::File, upload.imageCacheFileName);
            request.image.bookmark = resourceFile(engine::ResourceFileType::Bookmark, upload.bookmarkCacheFileName);
        },
        line, typedCompletion(std::move(completion), opaque));
}

void KEResourceUploads::uploadVideo(const std::shared_ptr<KEEngineBridge>& bridge, KEVideoUpload upload,
                                    KEUploadCompletion completion) {
    if (refusedWithoutFile(upload.videoCacheFileName, upload.opaque, completion)) {
        return;
    }
    const std::uint64_t opaque = upload.opaque;
    send(
        bridge, opaque,
        [upload = std::move(upload)](engine::WireUpdateResourceRequest& request) {
            request.type = engine::WireResourceType::Video;
            request.name = upload.name;
            request.replacingId = upload.replacingOpaque;
            request.video.width = truncated(upload.size.width);
            request.video.height = truncated(upload.size.height);
            request.video.container = engine::mediaContainerForExtension(upload.type);
            request.video.duration = upload.duration;
            request.video.file = resourceFile(engine::ResourceFileType::File, upload.videoCacheFileName);
            request.video.preview = resourceFile(engine::ResourceFileType::Preview, upload.previewImageCacheFileName);
            request.video.bookmark = resourceFile(engine::ResourceFileType::Bookmark, upload.bookmarkCacheFileName);
        },
        idLine("video", opaque), typedCompletion(std::move(completion), opaque));
}

void KEResourceUploads::uploadSound(const std::shared_ptr<KEEngineBridge>& bridge, KESoundUpload upload,
                                    KEUploadCompletion completion) {
    if (refusedWithoutFile(upload.soundCacheFileName, upload.opaque, completion)) {
        return;
    }
    const std::uint64_t opaque = upload.opaque;
    send(
        bridge, opaque,
        [upload = std::move(upload)](engine::WireUpdateResourceRequest& request) {
            request.type = engine::WireResourceType::Sound;
            request.name = upload.name;
            request.replacingId = upload.replacingOpaque;
            request.sound.container = engine::mediaContainerForExtension(upload.type);
            request.sound.duration = upload.duration;
            request.sound.file = resourceFile(engine::ResourceFileType::File, upload.soundCacheFileName);
            request.sound.bookmark = resourceFile(engine::ResourceFileType::Bookmark, upload.bookmarkCacheFileName);
        },
        idLine("sound", opaque), typedCompletion(std::move(completion), opaque));
}

void KEResourceUploads::uploadModel(const std::shared_ptr<KEEngineBridge>& bridge, KEModelUpload upload,
                                    KEUploadCompletion completion) {
    if (refusedWithoutFile(upload.modelCacheFileName, upload.opaque, completion)) {
        return;
    }
    const std::uint64_t opaque = upload.opaque;
    send(
        bridge, opaque,
        [upload = std::move(upload)](engine::WireUpdateResourceRequest& request) {
            request.type = engine::WireResourceType::Model;
            request.name = upload.name;
            request.model.file = resourceFile(engine::ResourceFileType::File, upload.modelCacheFileName);
        },
        idLine("model", opaque), typedCompletion(std::move(completion), opaque));
}

void KEResourceUploads::uploadResourceInfo(const std::shared_ptr<KEEngineBridge>& bridge,
                                           const KEResourceInfoRef& info, std::uint64_t replacingOpaque,
                                           KEResourceInfoUploadCompletion completion) {
    const auto fileName = [&info](KEResourceURLType type) -> std::optional<std::string> {
        const std::optional<std::string> path = info->URLForType(type);
        if (!path) {
            return std::nullopt;
        }
        const std::size_t slash = path->rfind('/');
        return slash == std::string::npos ? *path : path->substr(slash + 1);
    };
    const std::optional<std::string> own = fileName(KEResourceURLType::File);
    const std::optional<std::string> bookmark = fileName(KEResourceURLType::Bookmark);
    const std::optional<std::string> preview = fileName(KEResourceURLType::Preview);
    if (refusedWithoutFile(own, info->opaque(), completion)) {
        return;
    }
    send(
        bridge, info->opaque(),
        [info, own, bookmark, preview, replacingOpaque](engine::WireUpdateResourceRequest& request) {
            request.name = info->name().value_or("");
            request.replacingId = replacingOpaque;
            const auto container = static_cast<std::uint8_t>(std::min<std::uint64_t>(info->containerType(), 255));
            switch (info->type()) {
            case KEResourceType::Image:
                request.type = engine::WireResourceType::Image;
                request.image.format = container;
                request.image.width = info->size().width;
                request.image.height = info->size().height;
                request.image.scale = info->scale();
                request.image.file = resourceFile(engine::ResourceFileType::File, own);
                request.image.bookmark = resourceFile(engine::ResourceFileType::Bookmark, bookmark);
                break;
            case KEResourceType::Model:
                request.type = engine::WireResourceType::Model;
                request.model.file = resourceFile(engine::ResourceFileType::File, own);
                break;
            case KEResourceType::Video:
                request.type = engine::WireResourceType::Video;
                request.video.container = container;
                request.video.width = truncated(info->size().width);
                request.video.height = truncated(info->size().height);
                request.video.duration = info->duration();
                request.video.file = resourceFile(engine::ResourceFileType::File, own);
                request.video.preview = resourceFile(engine::ResourceFileType::Preview, preview);
                request.video.bookmark = resourceFile(engine::ResourceFileType::Bookmark, bookmark);
                break;
            case KEResourceType::Sound:
                request.type = engine::WireResourceType::Sound;
                request.sound.container = container;
                request.sound.duration = info->duration();
                request.sound.file = resourceFile(engine::ResourceFileType::File, own);
                request.sound.bookmark = resourceFile(engine::ResourceFileType::Bookmark, bookmark);
                break;
            case KEResourceType::DataFile:
                request.type = engine::WireResourceType::DataFile;
                request.dataFile.file = resourceFile(engine::ResourceFileType::File, own);
                request.dataFile.bookmark = resourceFile(engine::ResourceFileType::Bookmark, bookmark);
                request.dataFile.format = engine::DataFileFormat::Json;
                break;
            default:
                // A kind the engine builds nothing for: it still answers with the name.
                request.type = static_cast<engine::WireResourceType>(std::min<std::uint64_t>(
                    static_cast<std::uint64_t>(info->type()), 255));
                break;
            }
        },
        std::string(),
        [info, completion = std::move(completion)](KEResult<std::optional<std::string>> result) {
            if (!completion) {
                return;
            }
            if (!result) {
                completion(result.error());
                return;
            }
            completion(info->infoWithName(result.value().value_or("")));
        });
}
