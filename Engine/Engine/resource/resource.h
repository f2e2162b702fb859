// Resource: one media or data file that a composition uses, stored in the resource store under the
// 64-bit id that image, video, sound and model values carry. A name plus exactly one payload of one of
// five kinds, tagged with the value type it becomes in the graph (7 image, 8 video, 9 sound, 12 model,
// 13 unstructured for a data file).
//
// Resources and payloads never change once built: a change is a new Resource stored in place of the old
// one, so holders share them through shared pointers without locking. A data file's content is parsed
// once, when its payload is built.

#pragma once

#include "Base/unstructured.h"
#include "Base/value.h"
#include "Wire/editor_records.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kelvo::engine {

class IImageResource {
  public:
    virtual ~IImageResource() = default;
    virtual ResourceFile file() const = 0;
    virtual ResourceFile bookmark() const = 0;
    virtual ImageFormat format() const = 0;
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual double scale() const = 0;
};

class IVideoResource {
  public:
    virtual ~IVideoResource() = default;
    virtual MediaContainer container() const = 0;
    virtual double duration() const = 0;
    virtual ResourceFile file() const = 0;
    virtual ResourceFile bookmark() const = 0;
    virtual ResourceFile preview() const = 0;
    virtual std::uint64_t width() const = 0;
    virtual std::uint64_t height() const = 0;
};

class ISoundResource {
  public:
    virtual ~ISoundResource() = default;
    virtual MediaContainer container() const = 0;
    virtual double duration() const = 0;
    virtual ResourceFile file() const = 0;
    virtual ResourceFile bookmark() const = 0;
};

class IModelResource {
  public:
    virtual ~IModelResource() = default;
    virtual ResourceFile file() const = 0;
};

class IDataFileResource {
  public:
    virtual ~IDataFileResource() = default;
    virtual DataFileFormat format() const = 0;
    virtual std::uint64_t size() const = 0;
    // The content parsed when the payload was built; the undefined tree when it was not JSON or had no
    // bytes.
    virtual const Unstructured& parsed() const = 0;
    virtual ResourceFile file() const = 0;
    virtual ResourceFile bookmark() const = 0;
};

class ImageResource final : public IImageResource {
  public:
    ImageResource(ResourceFile file, ImageFormat format, double width, double height, double scale,
                  ResourceFile bookmark);
    ResourceFile file() const override { return file_; }
    ResourceFile bookmark() const override { return bookmark_; }
    ImageFormat format() const override { return format_; }
    double width() const override { return width_; }
    double height() const override { return height_; }
    double scale() const override { return scale_; }

  private:
    ResourceFile file_;
    ResourceFile bookmark_;
    ImageFormat format_;
    double width_;
    double height_;
    double scale_;
};

class VideoResource final : public IVideoResource {
  public:
    VideoResource(ResourceFile file, ResourceFile preview, MediaContainer container, double duration,
                  std::uint64_t width, std::uint64_t height, ResourceFile bookmark);
    MediaContainer container() const override { return container_; }
    double duration() const override { return duration_; }
    ResourceFile file() const override { return file_; }
    ResourceFile bookmark() const override { return bookmark_; }
    ResourceFile preview() const override { return preview_; }
    std::uint64_t width() const override { return width_; }
    std::uint64_t height() const override { return height_; }

  private:
    ResourceFile file_;
    ResourceFile preview_;
    ResourceFile bookmark_;
    MediaContainer container_;
    double duration_;
    std::uint64_t width_;
    std::uint64_t height_;
};

class SoundResource final : public ISoundResource {
  public:
    SoundResource(ResourceFile file, MediaContainer container, double duration, ResourceFile bookmark);
    MediaContainer container() const override { return container_; }
    double duration() const override { return duration_; }
    ResourceFile file() const override { return file_; }
    ResourceFile bookmark() const override { return bookmark_; }

  private:
    ResourceFile file_;
    ResourceFile bookmark_;
    MediaContainer container_;
    double duration_;
};

class ModelResource final : public IModelResource {
  public:
    explicit ModelResource(ResourceFile file);
    ResourceFile file() const override { return file_; }

  private:
    ResourceFile file_;
};

class DataFileResource final : public IDataFileResource {
  public:
    // Parses the file's bytes with parseDataFile.
    DataFileResource(ResourceFile file, ResourceFile bookmark, DataFileFormat format, std::uint64_t size);
    DataFileFormat format() const override { return format_; }
    std::uint64_t size() const override { return size_; }
    const Unstructured& parsed() const override { return parsed_; }
    ResourceFile file() const override { return file_; }
    ResourceFile bookmark() const override { return bookmark_; }

  private:
    ResourceFile file_;
    ResourceFile bookmark_;
    DataFileFormat format_;
    std::uint64_t size_;
    Unstructured parsed_;
};

class Resource {
  public:
    Resource(std::shared_ptr<const IImageResource> image, std::string name);
    Resource(std::shared_ptr<const IVideoResource> video, std::string name);
    Resource(std::shared_ptr<const ISoundResource> sound, std::string name);
    Resource(std::shared_ptr<const IModelResource> model, std::string name);
    Resource(std::shared_ptr<const IDataFileResource> dataFile, std::string name);

    std::string name() const { return name_; }
    Type type() const { return type_; }

    bool isImage() const { return type_ == TypeImage; }
    bool isVideo() const { return type_ == TypeVideo; }
    bool isSound() const { return type_ == TypeSound; }
    bool isModel() const { return type_ == TypeModel; }
    bool isDataFile() const { return type_ == TypeUnstructured; }

    // The payload when the kind matches, else null.
    std::shared_ptr<const IImageResource> asImage() const { return image_; }
    std::shared_ptr<const IVideoResource> asVideo() const { return video_; }
    std::shared_ptr<const ISoundResource> asSound() const { return sound_; }
    std::shared_ptr<const IModelResource> asModel() const { return model_; }
    std::shared_ptr<const IDataFileResource> asDataFile() const { return dataFile_; }

    // A copy of the resource's file of that type (main file, bookmark, preview), or an empty file when the
    // kind has none or the type is none of those three.
    ResourceFile resourceFileOfType(ResourceFileType type) const;

  private:
    std::string name_;
    Type type_;
    std::shared_ptr<const ISoundResource> sound_;
    std::shared_ptr<const IImageResource> image_;
    std::shared_ptr<const IModelResource> model_;
    std::shared_ptr<const IVideoResource> video_;
    std::shared_ptr<const IDataFileResource> dataFile_;
};

// The content of a data file: the tree of JSON bytes for format JSON, else (or without bytes) the
// undefined tree. Never throws; malformed JSON, and JSON past the value budget (parseJSONDataFile), give
// the undefined tree after a log line.
Unstructured parseDataFile(std::span<const std::uint8_t> bytes, DataFileFormat format);

} // namespace kelvo::engine
