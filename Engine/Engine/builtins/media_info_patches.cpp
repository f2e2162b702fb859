#include "Engine/builtins/media_info_patches.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/builtins/slice_states.h"
#include "Engine/editor_data.h"
#include "Engine/evaluator/patch_state.h"
#include "Engine/resource/resource.h"

#include "Base/unstructured.h"
#include "Wire/renderer_records.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

constexpr std::uint8_t kMediaInfoSubtypeSize = 2;
constexpr std::uint8_t kMediaInfoSubtypeDuration = 7;

std::uint64_t layerIdOf(const PatchPrototype::State& state) {
    return state.read(kVideoInfoLayerTag).asUnstructured().asId();
}

// The same object (or both none), also after it was released.
bool sameResource(const std::weak_ptr<const Resource>& seen, const std::shared_ptr<const Resource>& found) {
    return !seen.owner_before(found) && !found.owner_before(seen);
}

} // namespace

// ---- Video Info

bool VideoInfoPatch::needsEvaluate(const State& state) {
    return state.isDirty(kVideoInfoLayerTag) || layerIdOf(state) != 0;
}

void VideoInfoPatch::evaluate(State& state) {
    double currentTime = 0.0;
    double duration = 0.0;
    if (const std::uint64_t layerId = layerIdOf(state); layerId != 0) {
        const std::optional<RenderLayer> layer = state.getLayerInfo(layerId);
        if (layer && layer->video) {
            currentTime = layer->video->currentTime;
            duration = layer->video->duration;
        }
    }
    state.write(kVideoInfoDurationTag, Value(duration));
    state.write(kVideoInfoCurrentTimeTag, Value(currentTime));
}

Patch VideoInfoPatch::prototypePatch() {
    std::vector<Port> inputs{prototypePort(kVideoInfoLayerTag, "Layer", TypeUnstructured, SubtypeLayer,
                                           Value(Unstructured(0ULL)))};
    // Duration comes first.
    std::vector<Port> outputs{
        prototypePort(kVideoInfoDurationTag, "Duration", TypeFloat, kMediaInfoSubtypeDuration, Value(0.0)),
        prototypePort(kVideoInfoCurrentTimeTag, "Current Time", TypeFloat, kMediaInfoSubtypeDuration, Value(0.0)),
    };
    return prototypeRecord("Video Info", std::move(inputs), std::move(outputs));
}

// ---- Image Info

std::unique_ptr<IPersistent> ImageInfoPatchState::next() const {
    return std::make_unique<ImageInfoPatchState>();
}

std::unique_ptr<IPersistent> ImageInfoPatch::initialState() {
    return std::make_unique<ImageInfoPatchState>();
}

bool ImageInfoPatch::needsEvaluate(const State& state) {
    if (state.isDirty(kImageInfoImageTag)) {
        return true;
    }
    const auto id = static_cast<unsigned long long>(state.read(kImageInfoImageTag));
    return !sameResource(previousStateOf<ImageInfoPatchState>(state).answeredFrom, state.findResource(id));
}

void ImageInfoPatch::evaluate(State& state) {
    const auto id = static_cast<unsigned long long>(state.read(kImageInfoImageTag));
    const std::shared_ptr<const Resource> resource = state.findResource(id);
    if (ImageInfoPatchState* next = nextStateOf<ImageInfoPatchState>(state)) {
        next->answeredFrom = resource;
    }
    const std::shared_ptr<const IImageResource> image = resource ? resource->asImage() : nullptr;
    if (image == nullptr) {
        state.write(kImageInfoSizeTag, Value(FloatVec2{0.0, 0.0}));
        state.write(kImageInfoScaleTag, Value(1LL));
        state.write(kImageInfoNameTag, Value(std::string()));
        return;
    }
    // A scale that cannot divide a size (0, negative or not a number) counts as 1.
    const double scale = image->scale() > 0.0 ? image->scale() : 1.0;
    state.write(kImageInfoSizeTag, Value(FloatVec2{image->width() / scale, image->height() / scale}));
    state.write(kImageInfoScaleTag, Value(scale));
    state.write(kImageInfoNameTag, Value(resource->name()));
}

Patch ImageInfoPatch::prototypePatch() {
    // The defaults keep the kinds documents store: a tree on the image input, integers on the outputs.
    std::vector<Port> inputs{
        prototypePort(kImageInfoImageTag, "Image", TypeImage, SubtypeNone, Value(Unstructured(0ULL)))};
    std::vector<Port> outputs{
        prototypePort(kImageInfoSizeTag, "Size", TypeVec2, kMediaInfoSubtypeSize, Value(0LL)),
        prototypePort(kImageInfoScaleTag, "Scale", TypeFloat, SubtypeNone, Value(0LL)),
        prototypePort(kImageInfoNameTag, "Name", TypeString, SubtypeNone, Value(std::string())),
    };
    return prototypeRecord("Image Info", std::move(inputs), std::move(outputs),
                           libraryEditorData({}, {}, {kEditorDataLibraryInfoTagImportant}));
}

} // namespace kelvo::engine
