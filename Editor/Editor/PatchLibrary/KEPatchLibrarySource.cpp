#include "PatchLibrary/KEPatchLibrarySource.h"

#include <utility>

KEPatchLibrarySourceRef KEPatchLibrarySource::sourceWithName(std::string localizedName,
                                                             std::optional<std::filesystem::path> baseURL,
                                                             KEPatchLibrarySourceType type) {
    return std::make_shared<const KEPatchLibrarySource>(Passkey{}, std::move(localizedName),
                                                        std::move(baseURL), type);
}

KEPatchLibrarySource::KEPatchLibrarySource(Passkey, std::string localizedName,
                                           std::optional<std::filesystem::path> baseURL,
                                           KEPatchLibrarySourceType type)
    : localizedName_(std::move(localizedName)), baseURL_(std::move(baseURL)), type_(type) {}

bool KEPatchLibrarySource::isEqualToSource(const KEPatchLibrarySource& other) const {
    return baseURL_ == other.baseURL_ && type_ == other.type_;
}

std::string KEPatchLibrarySource::description() const {
    return "<KEPatchLibrarySource \"" + localizedName_ + "\" type " +
           std::to_string(static_cast<std::uint64_t>(type_)) + " " +
           (baseURL_ ? baseURL_->string() : std::string("(no folder)")) + ">";
}
