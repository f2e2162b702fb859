// KRMediaStore: the decoded images and open videos of the resources a renderer shows, by resource id.
//
// A resource is fetched from its source (the engine, through the renderer's bridge) the first time a
// layer shows it and decoded once. Entries that no frame used for kKRMediaKeptFrames frames are dropped,
// so media of layers that went away free their memory, and a resource that could not be had is asked
// for again after that many frames (it may have arrived since).
//
// A store belongs to one thread at a time: the one that draws.

#pragma once

#include "Viewforge/image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kelvo::engine {
struct WireGetResourceResponse;
}

namespace kelvo::viewforge {

class KRVideoDecoder;

inline constexpr std::uint64_t kKRMediaKeptFrames = 120;

// Where resources come from.
class KRResourceSource {
  public:
    virtual ~KRResourceSource();
    // The resource with the bytes of its main file; none when there is no such resource or it cannot be
    // had now.
    virtual std::optional<engine::WireGetResourceResponse> fetchResource(std::uint64_t resourceId) = 0;
};

class KRMediaStore {
  public:
    // The source must outlive the store; null gives a store that has nothing.
    explicit KRMediaStore(KRResourceSource* source);
    ~KRMediaStore();
    KRMediaStore(const KRMediaStore&) = delete;
    KRMediaStore& operator=(const KRMediaStore&) = delete;

    // The picture of an image resource; null when it cannot be had or decoded. Valid until endFrame().
    const KRImage* image(std::uint64_t resourceId);
    // The scale of an image resource (pixels per point), 1 when it does not say.
    double imageScale(std::uint64_t resourceId);
    // The picture of a video resource at `seconds`; null when it cannot be had or decoded. Valid until
    // the next call or endFrame().
    const KRImage* videoFrame(std::uint64_t resourceId, double seconds);

    // Ends a frame: entries unused for kKRMediaKeptFrames frames are dropped.
    void endFrame();

  private:
    struct Entry {
        std::optional<KRImage> image; // for images
        double scale = 1.0;
        std::unique_ptr<KRVideoDecoder> video;
        std::uint64_t lastUsed = 0;
    };
    Entry& entry(std::uint64_t resourceId);

    KRResourceSource* source_;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::uint64_t frame_ = 0;
};

} // namespace kelvo::viewforge
