#include "Resources/KEResourceManagerDataProvider.h"

#include "Outcome/KELog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

class FileInputStream final : public KDocumentInputStream {
  public:
    explicit FileInputStream(std::string path) : path_(std::move(path)) {}
    ~FileInputStream() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    KEResult<std::size_t> read(std::uint8_t* buffer, std::size_t length) override {
        if (fd_ < 0) {
            fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) {
                return KEPosixError(errno, "Could not open \"" + path_ + "\"");
            }
        }
        for (;;) {
            const ssize_t count = ::read(fd_, buffer, length);
            if (count >= 0) {
                return static_cast<std::size_t>(count);
            }
            if (errno != EINTR) {
                return KEPosixError(errno, "Could not read \"" + path_ + "\"");
            }
        }
    }

  private:
    std::string path_;
    int fd_ = -1;
};

} // namespace

std::unique_ptr<KDocumentInputStream> KEFileInputStream(const std::string& path) {
    return std::make_unique<FileInputStream>(path);
}

std::optional<KEResourceManagerDataProvider::DocumentAndMember>
KEResourceManagerDataProvider::documentURLFromResourcePath(const std::string& path,
                                                           const std::string& expectedExtension) {
    const std::string marker = "." + expectedExtension + "/resources";
    const std::size_t at = path.find(marker);
    // The character after the marker (its separator) is skipped; a path that ends there names no member.
    if (at == std::string::npos || at + marker.size() + 1 >= path.size()) {
        return std::nullopt;
    }
    return DocumentAndMember{path.substr(0, at + expectedExtension.size() + 1),
                             "resources/" + path.substr(at + marker.size() + 1)};
}

std::unique_ptr<KDocumentInputStream> KEResourceManagerDataProvider::inputStreamForFileAtPath(const std::string& path,
                                                                                              const KEResourceInfo& info) {
    if (info.documentType() == std::optional<std::string>(KDocumentTypeZipComposition)) {
        const std::optional<DocumentAndMember> place = documentURLFromResourcePath(path, "lattix");
        if (!place) {
            KELog("Failed to get document path and resource path from " + path);
        } else {
            KEResult<std::unique_ptr<KDocument>> document =
                KDocument::openWithContentsOfURL(place->documentURL, KDocumentTypeZipComposition);
            if (document && document.value()) {
                KEResult<std::unique_ptr<KDocumentInputStream>> stream =
                    document.value()->inputStreamForFilename(place->resourcePath);
                if (stream) {
                    return std::move(stream.value());
                }
            }
            KELog("Failed to get a stream for resource " + place->resourcePath + " in document " +
                  place->documentURL);
        }
    }
    return KEFileInputStream(path);
}
