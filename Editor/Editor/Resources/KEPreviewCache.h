// The preview images of a resource manager by opaque: safe from any thread, and bounded: when the images
// held pass the budget, the least recently used go, and a later request decodes them again. It also keeps
// which resources did not decode, so that what asks for their preview on every update does not read and
// decode their files again each time.

#pragma once

#include "Model/KEImage.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

class KEPreviewCache {
  public:
    explicit KEPreviewCache(std::size_t budgetBytes = 256u << 20) : budget_(budgetBytes) {}

    // The preview held for `opaque`: none when nothing is known, a null image when it did not decode.
    std::optional<KEImageRef> get(std::uint64_t opaque);
    // Keeps the preview of `opaque`; a null image remembers that it did not decode.
    void set(std::uint64_t opaque, KEImageRef image);
    void remove(std::uint64_t opaque);
    std::size_t count() const;

  private:
    struct Entry {
        KEImageRef image;
        std::size_t bytes = 0;
        std::list<std::uint64_t>::iterator use;
    };

    void removeLocked(std::unordered_map<std::uint64_t, Entry>::iterator entry);

    mutable std::mutex mutex_;
    std::size_t budget_;
    std::size_t held_ = 0;
    std::list<std::uint64_t> uses_; // most recent first
    std::unordered_map<std::uint64_t, Entry> entries_;
};
