// Uploads of resources to a document's engine. A resource travels by reference: its files already lie in the
// document's cache folder (the engine's "resourceCachePath"), and the request names them inside it. The
// engine builds its own resource from the files and answers with the name it keeps the resource under
// (made unique among its resources unless the upload replaces another resource).
//
// Every upload may be called from any thread and returns at once: the request is built on the bridge's work
// queue and sent through the bridge, and the completion runs on the bridge's callback queue. Uploads issued
// one after another may reach the engine in either order. A completion is always called exactly once: with
// an error at once on the calling thread when the own file is missing, and with an error (on a global queue)
// when the bridge drops the upload (released or invalidated) or the engine does not answer.

#pragma once

#include "Model/KEGeometry.h"
#include "Model/KEResourceInfo.h"

#include "Outcome/KEError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class KEEngineBridge;

// What the engine answered: the opaque given to the upload and the engine's name (none when empty).
struct KEUploadedResource {
    std::uint64_t opaque = 0;
    std::optional<std::string> name;
};
using KEUploadCompletion = std::function<void(KEResult<KEUploadedResource>)>;
using KEResourceInfoUploadCompletion = std::function<void(KEResult<KEResourceInfoRef>)>;

// File names are names inside the cache folder; the type of an image is its data's type identifier, the
// type of a video or sound its file's extension.
struct KEImageUpload {
    std::uint64_t opaque = 0;
    std::optional<std::string> imageCacheFileName;
    std::optional<std::string> bookmarkCacheFileName;
    std::string type;
    KESize size;
    double scale = 0.0;
    std::string name;
    std::uint64_t replacingOpaque = 0;
};

struct KEVideoUpload {
    std::uint64_t opaque = 0;
    std::optional<std::string> videoCacheFileName;
    std::optional<std::string> bookmarkCacheFileName;
    std::optional<std::string> previewImageCacheFileName;
    std::string type;
    KESize size; // travels truncated to whole numbers
    double duration = 0.0;
    std::string name;
    std::uint64_t replacingOpaque = 0;
};

struct KESoundUpload {
    std::uint64_t opaque = 0;
    std::optional<std::string> soundCacheFileName;
    std::optional<std::string> bookmarkCacheFileName;
    std::string type;
    double duration = 0.0;
    std::string name;
    std::uint64_t replacingOpaque = 0;
};

struct KEModelUpload {
    std::uint64_t opaque = 0;
    std::optional<std::string> modelCacheFileName;
    std::string name;
};

class KEResourceUploads {
  public:
    KEResourceUploads() = delete;

    static void uploadImage(const std::shared_ptr<KEEngineBridge>& bridge, KEImageUpload upload,
                            KEUploadCompletion completion);
    static void uploadVideo(const std::shared_ptr<KEEngineBridge>& bridge, KEVideoUpload upload,
                            KEUploadCompletion completion);
    static void uploadSound(const std::shared_ptr<KEEngineBridge>& bridge, KESoundUpload upload,
                            KEUploadCompletion completion);
    // Never replaces a resource and carries no bookmark.
    static void uploadModel(const std::shared_ptr<KEEngineBridge>& bridge, KEModelUpload upload,
                            KEUploadCompletion completion);
    // Any kind, from the info's own, bookmark and preview files; the completion (optional) gets the info
    // under the engine's name.
    static void uploadResourceInfo(const std::shared_ptr<KEEngineBridge>& bridge, const KEResourceInfoRef& info,
                                   std::uint64_t replacingOpaque, KEResourceInfoUploadCompletion completion);
};
