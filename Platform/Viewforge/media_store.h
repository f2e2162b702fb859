// KRMediaStore: the decoded images and open videos of the resources a renderer shows, by resource id.
//
// A resource is fetched from its source (the engine, through the renderer's bridge) the first time a
// layer shows it and decoded once. Entries that no frame used for kKRMediaKeptFrames frames are dropped,
// so media of layers that went away free their memory, and a resource that could not be had is asked
// for again after that many frames (it may have arrived since).
//
// Decoded images and videos are held to a budget that every store of the process shares (KRImageBudget):
// a document of many large images or videos cannot take more memory than that, however many it shows. An
// image takes its decoded pixels, and while it decodes what decoding holds beside them (a progressive
// JPEG file's coefficients; one whose decoding alone exceeds the budget takes all of it); an open video what its decoder holds (twice a picture at the video's
// own size) and the one picture kept for drawing, at the size drawn. One that does not fit takes the
// place of media no recent frame drew; when none is left to give way it is not drawn (the first time, the
// process says so once) and is tried again when the budget has room for it.
//
// A store belongs to one thread at a time: the one that draws.

#pragma once

#include "Viewforge/geometry.h"
#include "Viewforge/image.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvo::engine {
struct WireGetResourceResponse;
}

namespace kelvo::viewforge {

class KRVideoDecoder;

inline constexpr std::uint64_t kKRMediaKeptFrames = 120;

// The decoded pixels of the images and videos a process shows at once: two of the largest images allowed.
inline constexpr std::size_t kKRImageBudgetBytes = std::size_t{512} << 20;

// Bytes of decoded images, taken and given back by media stores from any thread.
class KRImageBudget {
  public:
    explicit KRImageBudget(std::size_t bytes) : limit_(bytes) {}
    KRImageBudget(const KRImageBudget&) = delete;
    KRImageBudget& operator=(const KRImageBudget&) = delete;
    // The budget of the process, kKRImageBudgetBytes.
    static KRImageBudget& shared();

    // Takes `bytes` if they fit beside what is held; whether they were taken.
    bool take(std::size_t bytes);
    void giveBack(std::size_t bytes);
    std::size_t held() const { return held_.load(); }
    std::size_t limit() const { return limit_; }
    // Says on standard error, the first time only, that images or videos are left undrawn.
    void reportRefusal();

  private:
    const std::size_t limit_;
    std::atomic<std::size_t> held_{0};
    std::atomic<bool> reported_{false};
};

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
    // The source and the budget must outlive the store; a null source gives a store that has nothing.
    explicit KRMediaStore(KRResourceSource* source, KRImageBudget& budget = KRImageBudget::shared());
    ~KRMediaStore();
    KRMediaStore(const KRMediaStore&) = delete;
    KRMediaStore& operator=(const KRMediaStore&) = delete;

    // The picture of an image resource; null when it cannot be had or decoded. Valid until endFrame().
    const KRImage* image(std::uint64_t resourceId);
    // The scale of an image resource (pixels per point), 1 when it does not say.
    double imageScale(std::uint64_t resourceId);
    // The size of a video resource's own pictures, in pixels; none when it cannot be had or decoded.
    std::optional<KRSize> videoSize(std::uint64_t resourceId);
    // The picture of a video resource at `seconds`, decoded at about `width` by `height` pixels (never
    // more than its own size); null when it cannot be had, decoded or held in the budget. Valid until the
    // next call or endFrame().
    const KRImage* videoFrame(std::uint64_t resourceId, double seconds, int width, int height);
    // The same at the video's own size.
    const KRImage* videoFrame(std::uint64_t resourceId, double seconds);

    // Ends a frame: entries unused for kKRMediaKeptFrames frames are dropped.
    void endFrame();

  private:
    // The bytes an image holds of the budget, given back when it goes.
    class Charge {
      public:
        Charge() = default;
        Charge(KRImageBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
        Charge(Charge&& other) noexcept
            : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
        Charge& operator=(Charge&& other) noexcept;
        ~Charge();

      private:
        KRImageBudget* budget_ = nullptr;
        std::size_t bytes_ = 0;
    };
    struct Entry {
        std::optional<KRImage> image; // for images
        double scale = 1.0;
        Charge charge;
        std::size_t refusedBytes = 0; // an image or video left undecoded for want of budget
        std::unique_ptr<KRVideoDecoder> video;
        // The size a video's pictures are decoded at, and what that picture holds of the budget.
        int videoWidth = 0;
        int videoHeight = 0;
        Charge pictureCharge;
        std::uint64_t lastUsed = 0;
    };
    Entry& entry(std::uint64_t resourceId);
    // Fetches and decodes the resource into `entry`.
    void load(std::uint64_t resourceId, Entry& entry);
    // Takes `bytes` of the budget, dropping media no recent frame drew, least recently used first.
    bool makeRoom(std::size_t bytes);

    KRResourceSource* source_;
    KRImageBudget& budget_;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::uint64_t frame_ = 0;
};

} // namespace kelvo::viewforge
