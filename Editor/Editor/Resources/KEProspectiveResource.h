// KEProspectiveResource: a file the user dropped, chose or pasted (or image data in memory) that is going to
// become a resource of the document, with the opaque it is going to have. The resource manager turns it into
// a KEResourceInfo and a value, then uploads it.
//
// KELiveResourceBookmark: what the manager keeps for a live resource: the bookmark that finds the linked
// file and the digest of the contents it last read.

#pragma once

#include "Model/KEImage.h"
#include "Model/KEResourceInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

enum class KEProspectiveResourceSource : std::uint64_t {
    File = 0, // the file at URL()
    Data = 1, // the bytes of data(); URL() holds only the file name
};

class KEProspectiveResource;
using KEProspectiveResourceRef = std::shared_ptr<KEProspectiveResource>;

class KEProspectiveResource final {
    struct Passkey {};

  public:
    // The resource of a file by its kind (image, video, 3-D model, sound, data file, tested in that order by
    // the file name's extension); null when it is of no known kind. `url` must not be empty.
    static KEProspectiveResourceRef resourceWithURL(const std::string& url, bool liveResource);
    // An image held in memory. `data` must not be null. The kind is image whatever the name says.
    static KEProspectiveResourceRef resourceWithData(KEDataRef data, const std::string& fileName,
                                                     double originScale);

    KEProspectiveResource(Passkey, bool liveResource, std::uint64_t opaque, KEResourceType type,
                          KEProspectiveResourceSource source, double originScale, std::string url,
                          KEDataRef data);

    bool liveResource() const { return liveResource_; }
    // The only field that changes: an importer that has built values for the resource sets their opaque.
    std::uint64_t opaque() const { return opaque_.load(); }
    void setOpaque(std::uint64_t opaque) { opaque_.store(opaque); }
    KEResourceType type() const { return type_; }
    KEProspectiveResourceSource source() const { return source_; }
    // The pixel density the image was made for: from the file name (0 when it carries none), or as given.
    double originScale() const { return originScale_; }
    const std::string& URL() const { return url_; }
    const KEDataRef& data() const { return data_; }

  private:
    bool liveResource_;
    std::atomic<std::uint64_t> opaque_;
    KEResourceType type_;
    KEProspectiveResourceSource source_;
    double originScale_;
    std::string url_;
    KEDataRef data_;
};

// The kind of a file by its name's extension (the document containers' lists, any case), tested in the
// order image, video, 3-D model, sound, data file; none for another extension.
std::optional<KEResourceType> KEResourceTypeForFileName(const std::string& fileName);

// The digit of the first "@<digit>x" (any case) in the file name without its extension; 0 when none.
double KEScaleForImageFilename(const std::string& fileName);

struct KELiveResourceBookmark {
    KEData bookmarkData;
    std::array<std::uint8_t, 16> md5sum{}; // of the linked file's contents when last read
};
