#include "Viewforge/media_store.h"

#include "Viewforge/video_decoder.h"

#include "Wire/renderer_records.h"

#include <cmath>
#include <span>

namespace kelvo::viewforge {

KRResourceSource::~KRResourceSource() = default;

KRMediaStore::KRMediaStore(KRResourceSource* source) : source_(source) {}

KRMediaStore::~KRMediaStore() = default;

KRMediaStore::Entry& KRMediaStore::entry(std::uint64_t resourceId) {
    const auto found = entries_.find(resourceId);
    if (found != entries_.end()) {
        found->second.lastUsed = frame_;
        return found->second;
    }
    Entry& created = entries_[resourceId];
    created.lastUsed = frame_;
    if (source_ == nullptr || resourceId == 0) {
        return created;
    }
    std::optional<engine::WireGetResourceResponse> resource = source_->fetchResource(resourceId);
    if (!resource || resource->resourceId != resourceId) {
        return created;
    }
    switch (resource->type) {
    case engine::WireResourceType::Image: {
        const std::vector<std::uint8_t>& bytes = resource->image.file.data;
        created.image = KRDecodeImage(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
        const double scale = resource->image.scale;
        created.scale = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
        break;
    }
    case engine::WireResourceType::Video:
        created.video = KRVideoDecoder::open(std::move(resource->video.file.data));
        break;
    default:
        break;
    }
    return created;
}

const KRImage* KRMediaStore::image(std::uint64_t resourceId) {
    Entry& found = entry(resourceId);
    return found.image && !found.image->empty() ? &*found.image : nullptr;
}

double KRMediaStore::imageScale(std::uint64_t resourceId) {
    return entry(resourceId).scale;
}

const KRImage* KRMediaStore::videoFrame(std::uint64_t resourceId, double seconds) {
    Entry& found = entry(resourceId);
    return found.video ? found.video->frameAt(seconds) : nullptr;
}

void KRMediaStore::endFrame() {
    ++frame_;
    std::erase_if(entries_, [this](const auto& item) { return frame_ - item.second.lastUsed > kKRMediaKeptFrames; });
}

} // namespace kelvo::viewforge
