#include "Resources/KEProspectiveResource.h"

#include "Resources/KEContentTypes.h"

#include "Model/KEIdentifier.h"

#include "Outcome/KELog.h"

#include "Docstore/KPlatformFileTypes.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

bool listHolds(const std::vector<std::string>& extensions, const std::string& extension) {
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return std::find(extensions.begin(), extensions.end(), lower) != extensions.end();
}

void requireArgument(bool given, const char* name) {
    if (!given) {
        KELog(std::string("Invalid parameter not satisfying: ") + name);
        std::abort();
    }
}

} // namespace

std::optional<KEResourceType> KEResourceTypeForFileName(const std::string& fileName) {
    const std::string extension = KEPathExtension(fileName);
    if (extension.empty()) {
        return std::nullopt;
    }
    if (listHolds(KPlatformFileTypes::imageTypes(), extension)) {
        return KEResourceType::Image;
    }
    if (listHolds(KPlatformFileTypes::videoTypes(), extension)) {
        return KEResourceType::Video;
    }
    if (listHolds(KPlatformFileTypes::modelTypes(), extension)) {
        return KEResourceType::Model;
    }
    if (listHolds(KPlatformFileTypes::audioTypes(), extension)) {
        return KEResourceType::Sound;
    }
    if (listHolds(KPlatformFileTypes::dataTypes(), extension)) {
        return KEResourceType::DataFile;
    }
    return std::nullopt;
}

double KEScaleForImageFilename(const std::string& fileName) {
    const std::string stem = KEDeletingPathExtension(fileName);
    for (std::size_t at = stem.find('@'); at != std::string::npos; at = stem.find('@', at + 1)) {
        if (at + 2 < stem.size() && stem[at + 1] >= '0' && stem[at + 1] <= '9' &&
            (stem[at + 2] == 'x' || stem[at + 2] == 'X')) {
            return stem[at + 1] - '0';
        }
    }
    return 0.0;
}

KEProspectiveResourceRef KEProspectiveResource::resourceWithURL(const std::string& url, bool liveResource) {
    requireArgument(!url.empty(), "URL");
    const std::optional<KEResourceType> type = KEResourceTypeForFileName(url);
    if (!type) {
        return nullptr;
    }
    const std::size_t slash = url.rfind('/');
    const double scale = KEScaleForImageFilename(slash == std::string::npos ? url : url.substr(slash + 1));
    return std::make_shared<KEProspectiveResource>(Passkey{}, liveResource, KEIdentifierCreate(), *type,
                                                   KEProspectiveResourceSource::File, scale, url, nullptr);
}

KEProspectiveResourceRef KEProspectiveResource::resourceWithData(KEDataRef data, const std::string& fileName,
                                                                 double originScale) {
    requireArgument(data != nullptr, "data");
    return std::make_shared<KEProspectiveResource>(Passkey{}, false, KEIdentifierCreate(), KEResourceType::Image,
                                                   KEProspectiveResourceSource::Data, originScale, fileName,
                                                   std::move(data));
}

KEProspectiveResource::KEProspectiveResource(Passkey, bool liveResource, std::uint64_t opaque,
                                             KEResourceType type, KEProspectiveResourceSource source,
                                             double originScale, std::string url, KEDataRef data)
    : liveResource_(liveResource), opaque_(opaque), type_(type), source_(source), originScale_(originScale),
      url_(std::move(url)), data_(std::move(data)) {}
