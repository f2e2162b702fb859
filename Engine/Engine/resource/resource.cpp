#include "Engine/resource/resource.h"

#include "Engine/json_import.h"

#include <cassert>
#include <utility>

namespace kelvo::engine {

ImageResource::ImageResource(ResourceFile file, ImageFormat format, double width, double height, double scale,
                             ResourceFile bookmark)
    : file_(std::move(file)), bookmark_(std::move(bookmark)), format_(format), width_(width), height_(height),
      scale_(scale) {}

VideoResource::VideoResource(ResourceFile file, ResourceFile preview, MediaContainer container,
                             double duration, std::uint64_t width, std::uint64_t height,
                             ResourceFile bookmark)
    : file_(std::move(file)), preview_(std::move(preview)), bookmark_(std::move(bookmark)),
      container_(container), duration_(duration), width_(width), height_(height) {}

SoundResource::SoundResource(ResourceFile file, MediaContainer container, double duration,
                             ResourceFile bookmark)
    : file_(std::move(file)), bookmark_(std::move(bookmark)), container_(container), duration_(duration) {}

ModelResource::ModelResource(ResourceFile file) : file_(std::move(file)) {}

DataFileResource::DataFileResource(ResourceFile file, ResourceFile bookmark, DataFileFormat format,
                                   std::uint64_t size)
    : file_(std::move(file)), bookmark_(std::move(bookmark)), format_(format), size_(size),
      parsed_(parseDataFile(file_.data, format)) {}

Resource::Resource(std::shared_ptr<const IImageResource> image, std::string name)
    : name_(std::move(name)), type_(TypeImage), image_(std::move(image)) {}

Resource::Resource(std::shared_ptr<const IVideoResource> video, std::string name)
    : name_(std::move(name)), type_(TypeVideo), video_(std::move(video)) {}

Resource::Resource(std::shared_ptr<const ISoundResource> sound, std::string name)
    : name_(std::move(name)), type_(TypeSound), sound_(std::move(sound)) {}

Resource::Resource(std::shared_ptr<const IModelResource> model, std::string name)
    : name_(std::move(name)), type_(TypeModel), model_(std::move(model)) {}

Resource::Resource(std::shared_ptr<const IDataFileResource> dataFile, std::string name)
    : name_(std::move(name)), type_(TypeUnstructured), dataFile_(std::move(dataFile)) {}

ResourceFile Resource::resourceFileOfType(ResourceFileType type) const {
    ResourceFile file;
    ResourceFile bookmark;
    ResourceFile preview;
    switch (type_) {
    case TypeImage:
        file = image_->file();
        bookmark = image_->bookmark();
        break;
    case TypeVideo:
        file = video_->file();
        bookmark = video_->bookmark();
        preview = video_->preview();
        break;
    case TypeSound:
        file = sound_->file();
        bookmark = sound_->bookmark();
        break;
    case TypeModel:
        file = model_->file();
        break;
    case TypeUnstructured:
        file = dataFile_->file();
        bookmark = dataFile_->bookmark();
        break;
    default:
        // The constructors give no other tag.
        assert(false &&
               "Resource::resourceFileOfType (Engine/Engine/resource/resource): invalid resource type");
        return ResourceFile{};
    }
    switch (type) {
    case ResourceFileType::File:
        return file;
    case ResourceFileType::Bookmark:
        return bookmark;
    case ResourceFileType::Preview:
        return preview;
    case ResourceFileType::None:
        break;
    }
    return ResourceFile{};
}

Unstructured parseDataFile(std::span<const std::uint8_t> bytes, DataFileFormat format) {
    if (format != DataFileFormat::Json || bytes.empty()) {
        return Unstructured::Undefined();
    }
    return parseJSONDataFile(bytes, nullptr);
}

} // namespace kelvo::engine
