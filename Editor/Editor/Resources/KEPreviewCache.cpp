#include "Resources/KEPreviewCache.h"

#include <utility>

namespace {

std::size_t bytesOf(const KEImage& image) {
    std::size_t bytes = sizeof(KEImage);
    if (image.bitmap()) {
        bytes += image.bitmap()->pixels.size() * sizeof(std::uint32_t);
    }
    if (image.encodedData()) {
        bytes += image.encodedData()->size();
    }
    return bytes;
}

} // namespace

std::optional<KEImageRef> KEPreviewCache::get(std::uint64_t opaque) {
    std::lock_guard lock(mutex_);
    const auto entry = entries_.find(opaque);
    if (entry == entries_.end()) {
        return std::nullopt;
    }
    uses_.splice(uses_.begin(), uses_, entry->second.use);
    return entry->second.image;
}

void KEPreviewCache::set(std::uint64_t opaque, KEImageRef image) {
    std::lock_guard lock(mutex_);
    if (const auto existing = entries_.find(opaque); existing != entries_.end()) {
        removeLocked(existing);
    }
    const std::size_t bytes = image ? bytesOf(*image) : sizeof(Entry);
    uses_.push_front(opaque);
    entries_.emplace(opaque, Entry{std::move(image), bytes, uses_.begin()});
    held_ += bytes;
    // The newest image stays even when it alone passes the budget.
    while (held_ > budget_ && uses_.size() > 1) {
        removeLocked(entries_.find(uses_.back()));
    }
}

void KEPreviewCache::remove(std::uint64_t opaque) {
    std::lock_guard lock(mutex_);
    if (const auto entry = entries_.find(opaque); entry != entries_.end()) {
        removeLocked(entry);
    }
}

std::size_t KEPreviewCache::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void KEPreviewCache::removeLocked(std::unordered_map<std::uint64_t, Entry>::iterator entry) {
    held_ -= entry->second.bytes;
    uses_.erase(entry->second.use);
    entries_.erase(entry);
}
