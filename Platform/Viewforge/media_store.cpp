#include "Viewforge/media_store.h"

#include "Viewforge/video_decoder.h"

#include "Wire/renderer_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

namespace kelvo::viewforge {

KRResourceSource::~KRResourceSource() = default;

namespace {

// Images drawn by one of the last this many frames keep their place in the budget: a frame that draws more
// than fits would otherwise drop and decode its images again every frame.
constexpr std::uint64_t kKRMediaRecentFrames = 2;

// What an open video's decoder holds: its picture at the video's own size and as much again, for what it
// keeps beside it (a picture's tables of motion, the picture it decodes next).
std::size_t videoDecoderBytes(const KRVideoDecoder& video) {
    return 2 * video.pictureBytes();
}

} // namespace

KRImageBudget& KRImageBudget::shared() {
    static KRImageBudget budget(kKRImageBudgetBytes);
    return budget;
}

bool KRImageBudget::take(std::size_t bytes) {
    std::size_t held = held_.load();
    do {
        if (bytes > limit_ - held) {
            return false;
        }
    } while (!held_.compare_exchange_weak(held, held + bytes));
    return true;
}

void KRImageBudget::giveBack(std::size_t bytes) {
    held_.fetch_sub(bytes);
}

void KRImageBudget::reportRefusal() {
    if (!reported_.exchange(true)) {
        std::fprintf(
            stderr,
            "Some images or videos are not drawn: together they would take more than %zu MB once decoded.\n",
            limit_ >> 20);
    }
}

KRMediaStore::Charge& KRMediaStore::Charge::operator=(Charge&& other) noexcept {
    if (this != &other) {
        if (budget_ != nullptr) {
            budget_->giveBack(bytes_);
        }
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

KRMediaStore::Charge::~Charge() {
    if (budget_ != nullptr) {
        budget_->giveBack(bytes_);
    }
}

KRMediaStore::KRMediaStore(KRResourceSource* source, KRImageBudget& budget) : source_(source), budget_(budget) {}

KRMediaStore::~KRMediaStore() = default;

KRMediaStore::Entry& KRMediaStore::entry(std::uint64_t resourceId) {
    const auto found = entries_.find(resourceId);
    if (found != entries_.end()) {
        Entry& held = found->second;
        held.lastUsed = frame_;
        // Refused for want of room: tried again once there is some, and fetched only then.
        if (held.refusedBytes != 0 && makeRoom(held.refusedBytes)) {
            budget_.giveBack(held.refusedBytes);
            load(resourceId, held);
        }
        return held;
    }
    Entry& created = entries_[resourceId];
    created.lastUsed = frame_;
    load(resourceId, created);
    return created;
}

void KRMediaStore::load(std::uint64_t resourceId, Entry& entry) {
    entry.refusedBytes = 0;
    if (source_ == nullptr || resourceId == 0) {
        return;
    }
    std::optional<engine::WireGetResourceResponse> resource = source_->fetchResource(resourceId);
    if (!resource || resource->resourceId != resourceId) {
        return;
    }
    switch (resource->type) {
    case engine::WireResourceType::Image: {
        const std::vector<std::uint8_t>& file = resource->image.file.data;
        const std::span<const std::uint8_t> bytes(file.data(), file.size());
        const std::optional<std::int64_t> pixels = KRImageFilePixels(bytes);
        if (!pixels) {
            break;
        }
        // What decoding holds beside the pixels (a progressive file's coefficients) counts while it decodes,
        // or images decoding in turn or at once would take far more than the budget. An image whose decoding
        // alone takes more than the budget decodes holding all of it: one at a time, with nothing else held.
        const std::size_t cost = static_cast<std::size_t>(*pixels) * 4;
        const std::size_t decoding =
            std::min(cost + KRImageDecodeScratchBytes(bytes), std::max(cost, budget_.limit()));
        if (!makeRoom(decoding)) {
            entry.refusedBytes = decoding;
            budget_.reportRefusal();
            break;
        }
        entry.charge = Charge(&budget_, cost);
        {
            const Charge scratch(&budget_, decoding - cost);
            entry.image = KRDecodeImage(bytes);
        }
        if (!entry.image) {
            entry.charge = Charge();
        }
        const double scale = resource->image.scale;
        entry.scale = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
        break;
    }
    case engine::WireResourceType::Video: {
        // Opening reads the stream's header and decodes a picture to learn its format; what an open video
        // holds is known only then.
        std::unique_ptr<KRVideoDecoder> video = KRVideoDecoder::open(std::move(resource->video.file.data));
        if (!video) {
            break;
        }
        const std::size_t cost = videoDecoderBytes(*video);
        if (!makeRoom(cost)) {
            entry.refusedBytes = cost;
            budget_.reportRefusal();
            break;
        }
        entry.charge = Charge(&budget_, cost);
        entry.video = std::move(video);
        break;
    }
    default:
        break;
    }
}

bool KRMediaStore::makeRoom(std::size_t bytes) {
    while (!budget_.take(bytes)) {
        auto oldest = entries_.end();
        for (auto each = entries_.begin(); each != entries_.end(); ++each) {
            const Entry& candidate = each->second;
            if ((candidate.image || candidate.video) && frame_ - candidate.lastUsed >= kKRMediaRecentFrames &&
                (oldest == entries_.end() || candidate.lastUsed < oldest->second.lastUsed)) {
                oldest = each;
            }
        }
        if (oldest == entries_.end()) {
            return false;
        }
        entries_.erase(oldest);
    }
    return true;
}

const KRImage* KRMediaStore::image(std::uint64_t resourceId) {
    Entry& found = entry(resourceId);
    return found.image && !found.image->empty() ? &*found.image : nullptr;
}

double KRMediaStore::imageScale(std::uint64_t resourceId) {
    return entry(resourceId).scale;
}

std::optional<KRSize> KRMediaStore::videoSize(std::uint64_t resourceId) {
    const Entry& found = entry(resourceId);
    if (!found.video) {
        return std::nullopt;
    }
    return KRSize{static_cast<double>(found.video->width()), static_cast<double>(found.video->height())};
}

const KRImage* KRMediaStore::videoFrame(std::uint64_t resourceId, double seconds, int width, int height) {
    Entry& found = entry(resourceId);
    if (!found.video) {
        return nullptr;
    }
    width = std::clamp(width, 1, std::max(found.video->width(), 1));
    height = std::clamp(height, 1, std::max(found.video->height(), 1));
    // The size decoded at stays while it is as large as asked and at most twice that: a layer that grows
    // or shrinks a little does not decode its picture again every frame.
    const bool fits = found.videoWidth >= width && found.videoHeight >= height &&
                      found.videoWidth / 2 <= width && found.videoHeight / 2 <= height;
    if (!fits) {
        found.pictureCharge = Charge();
        const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        if (!makeRoom(bytes)) {
            // Closed, with what it held, until there is room for all of it.
            found.refusedBytes = videoDecoderBytes(*found.video) + bytes;
            found.video.reset();
            found.charge = Charge();
            found.videoWidth = found.videoHeight = 0;
            budget_.reportRefusal();
            return nullptr;
        }
        found.pictureCharge = Charge(&budget_, bytes);
        found.videoWidth = width;
        found.videoHeight = height;
    }
    return found.video->frameAt(seconds, found.videoWidth, found.videoHeight);
}

const KRImage* KRMediaStore::videoFrame(std::uint64_t resourceId, double seconds) {
    return videoFrame(resourceId, seconds, std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
}

void KRMediaStore::endFrame() {
    ++frame_;
    std::erase_if(entries_, [this](const auto& item) { return frame_ - item.second.lastUsed > kKRMediaKeptFrames; });
}

} // namespace kelvo::viewforge
