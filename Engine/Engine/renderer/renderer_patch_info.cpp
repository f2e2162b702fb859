#include "Engine/renderer/engine_to_render.h"

#include "Engine/builtins/recorder_patch_state.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"

#include "Base/graph_lookups.h"
#include "Base/log_sink.h"
#include "Base/patch.h"
#include "Base/type_names.h"
#include "Base/unstructured.h"

#include <optional>
#include <span>
#include <string>

namespace kelvo::engine {

namespace {

// The ports of a sound player, camera, microphone or haptic player come from their kinds' records, and
// the reads below take them as given. A document can still carry such a patch without one of them, or
// with another type: rendererInfoPatches leaves such a patch out (declaresItsPorts), and these reads
// contribute nothing for it should one reach them.
class TypedReads {
  public:
    TypedReads(const Evaluator& evaluator, const Patch& patch) : evaluator_(evaluator), patch_(patch) {}

    // The value of the in-port (out-port) with the tag at loop index 0, when it is declared with the type.
    Value input(std::uint64_t tag, Type type) { return read(inPortForTag(patch_, tag), type, true); }
    Value output(std::uint64_t tag, Type type) { return read(outPortForTag(patch_, tag), type, false); }

    // False when a read failed.
    bool ok() const { return ok_; }

  private:
    Value read(const Port* port, Type type, bool input) {
        if (port != nullptr && port->typeInfo.type == type) {
            return input ? evaluator_.valueForInPortSlow(*port, 0) : evaluator_.valueForOutPortSlow(*port, 0);
        }
        ok_ = false;
        return Value();
    }

    const Evaluator& evaluator_;
    const Patch& patch_;
    bool ok_ = true;
};

// The value of the in-port with the tag at loop index 0, whatever its type; nothing without such a port.
std::optional<Value> tolerantInput(const Evaluator& evaluator, const Patch& patch, std::uint64_t tag) {
    const Port* port = inPortForTag(patch, tag);
    if (port == nullptr) {
        return std::nullopt;
    }
    return evaluator.valueForInPortSlow(*port, 0);
}

// A settings entry as a number: a float or an integer tree gives its value, anything else 0.
double settingsNumber(const Unstructured::Map& settings, const char* key) {
    const auto found = settings.find(key);
    return found == settings.end() ? 0.0 : found->second.asFloat();
}

void addSound(const Evaluator& evaluator, const Patch& patch, RendererPatchInfo& info) {
    TypedReads reads(evaluator, patch);
    const Value settingsValue = reads.input(5, TypeUnstructured);
    const Value sound = reads.input(1, TypeSound);
    const Value play = reads.input(2, TypeBoolean);
    const Value reset = reads.input(3, TypeBoolean);
    const Value loop = reads.input(4, TypeBoolean);
    if (!reads.ok()) {
        return;
    }
    SoundSettings settings;
    settings.patchId = patch.identifier;
    settings.volume = 1.0;
    settings.rate = 1.0;
    settings.pitch = 1.0;
    settings.pan = 0.0;
    const Unstructured tree = settingsValue.asUnstructured();
    if (tree.type() != Unstructured::Type::UNDEFINED) {
        // Only a map has entries; a tree of another kind, and a key the map lacks, give 0.
        static const Unstructured::Map kNoEntries;
        const Unstructured::Map* map = tree.mapPtr();
        const Unstructured::Map& entries = map != nullptr ? *map : kNoEntries;
        settings.rate = settingsNumber(entries, "Rate");
        settings.pitch = settingsNumber(entries, "Pitch");
        settings.volume = settingsNumber(entries, "Volume");
        settings.pan = settingsNumber(entries, "Pan");
    }
    settings.soundId = sound.type() == TypeSound ? static_cast<unsigned long long>(sound) : 0;
    settings.play = static_cast<bool>(play);
    settings.reset = static_cast<bool>(reset);
    settings.loop = static_cast<bool>(loop);
    info.playingSounds.push_back(settings);
}

void addCamera(const Evaluator& evaluator, const Patch& patch, RendererPatchInfo& info) {
    TypedReads reads(evaluator, patch);
    const Value enabled = reads.input(1, TypeBoolean);
    const Value camera = reads.input(2, TypeInt);
    if (!reads.ok()) {
        return;
    }
    CaptureSettings capture;
    capture.type = RecorderType::Camera;
    capture.enabled = static_cast<bool>(enabled);
    capture.camera = static_cast<long long>(camera);
    const auto* state =
        dynamic_cast<const CameraPatchState*>(evaluator.stateForPatchSlow(patch.identifier, 0));
    if (state != nullptr) {
        capture.recorderId = state->captureId;
        capture.videoRequest = state->recordingIndex;
        capture.imageRequest = state->captureRequestIndex;
    }
    info.mediaCaptures.push_back(capture);
}

void addMicrophone(const Evaluator& evaluator, const Patch& patch, RendererPatchInfo& info) {
    TypedReads reads(evaluator, patch);
    const Value enabled = reads.input(1, TypeBoolean);
    if (!reads.ok()) {
        return;
    }
    CaptureSettings capture;
    capture.type = RecorderType::Microphone;
    capture.enabled = static_cast<bool>(enabled);
    capture.camera = 0;
    const auto* state =
        dynamic_cast<const MicrophonePatchState*>(evaluator.stateForPatchSlow(patch.identifier, 0));
    if (state != nullptr) {
        capture.recorderId = state->captureId;
        capture.soundRequest = state->recordingIndex;
    }
    info.mediaCaptures.push_back(capture);
}

void addHaptic(const Evaluator& evaluator, const Patch& patch, RendererPatchInfo& info) {
    TypedReads reads(evaluator, patch);
    const Value playFrame = reads.output(1001, TypeInt);
    const Value type = reads.input(1, TypeInt);
    if (!reads.ok()) {
        return;
    }
    HapticSettings haptic;
    haptic.patchId = patch.identifier;
    haptic.triggerFrame = static_cast<long long>(playFrame);
    haptic.type = static_cast<HapticType>(static_cast<std::uint8_t>(static_cast<long long>(type)));
    info.haptics.push_back(haptic);
}

void setBrowserChrome(const Evaluator& evaluator, const Patch& patch, RendererPatchInfo& info) {
    const std::optional<Value> enabled = tolerantInput(evaluator, patch, 100);
    const std::optional<Value> url = tolerantInput(evaluator, patch, 102);
    const std::optional<Value> back = tolerantInput(evaluator, patch, 111);
    const std::optional<Value> forward = tolerantInput(evaluator, patch, 112);
    if (!enabled || !url || !back || !forward) {
        return;
    }
    info.rendererInfo = RendererBrowserInfo{static_cast<bool>(*enabled), static_cast<bool>(*back),
                                            static_cast<bool>(*forward), static_cast<std::string>(*url)};
}

// The layer an enabled interaction or hover patch names: its id node, or the integer reading of any
// other tree.
void addListenedLayer(const Evaluator& evaluator, const Patch& patch, std::set<std::uint64_t>& layers) {
    const std::optional<Value> layer = tolerantInput(evaluator, patch, 100);
    const std::optional<Value> enabled = tolerantInput(evaluator, patch, 1);
    if (!layer || !enabled || !static_cast<bool>(*enabled)) {
        return;
    }
    const Unstructured tree = layer->asUnstructured();
    const std::uint64_t id =
        tree.type() == Unstructured::Type::ID ? tree.asId() : static_cast<std::uint64_t>(tree.asInteger());
    layers.insert(id);
}

// The ports the reads of a sound player, camera, microphone or haptic player take as given.
struct DeclaredPort {
    bool input;
    std::uint64_t tag;
    Type type;
};

std::span<const DeclaredPort> declaredPorts(Builtin builtin) {
    static constexpr DeclaredPort sound[] = {{true, 1, TypeSound},
                                             {true, 2, TypeBoolean},
                                             {true, 3, TypeBoolean},
                                             {true, 4, TypeBoolean},
                                             {true, 5, TypeUnstructured}};
    static constexpr DeclaredPort camera[] = {{true, 1, TypeBoolean}, {true, 2, TypeInt}};
    static constexpr DeclaredPort microphone[] = {{true, 1, TypeBoolean}};
    static constexpr DeclaredPort haptic[] = {{false, 1001, TypeInt}, {true, 1, TypeInt}};
    switch (builtin) {
    case BuiltinSoundPlayer:
        return sound;
    case BuiltinCamera:
        return camera;
    case BuiltinMicrophone:
        return microphone;
    case BuiltinHapticPlayer:
        return haptic;
    default:
        return {};
    }
}

// Whether the patch has every port its kind's reads need; when not, one line says why it is left out.
// Checked when the list of patches is made, so a damaged patch is reported once per graph, not per frame.
bool declaresItsPorts(const Patch& patch) {
    for (const DeclaredPort& declared : declaredPorts(patch.builtin)) {
        const Port* port = declared.input ? inPortForTag(patch, declared.tag) : outPortForTag(patch, declared.tag);
        if (port == nullptr || port->typeInfo.type != declared.type) {
            const char* kind = patch.builtin == BuiltinSoundPlayer ? "Sound player"
                               : patch.builtin == BuiltinCamera    ? "Camera"
                               : patch.builtin == BuiltinMicrophone ? "Microphone"
                                                                    : "Haptic player";
            const std::string line = std::string(kind) + " " + std::to_string(patch.identifier) +
                                     " left out: its " + (declared.input ? "input" : "output") + " port " +
                                     std::to_string(declared.tag) + " is missing or not of type " +
                                     typeToString(declared.type);
            logLine(line);
            return false;
        }
    }
    return true;
}

bool isCollected(Builtin builtin) {
    switch (builtin) {
    case BuiltinSoundPlayer:
    case BuiltinCamera:
    case BuiltinMicrophone:
    case BuiltinFaceDetection:
    case BuiltinHapticPlayer:
    case BuiltinBrowserChrome:
    case BuiltinLayerInteraction:
    case BuiltinLayerHover:
        return true;
    default:
        return false;
    }
}

// Calls `function` on the root and every patch below it in pre-order, subpatches in list order.
template <typename F> void forEachPatchPreOrder(const Patch& root, F&& function) {
    // Without recursion: pending holds the patches still to visit, the next one last.
    std::vector<const Patch*> pending{&root};
    while (!pending.empty()) {
        const Patch* patch = pending.back();
        pending.pop_back();
        function(*patch);
        for (auto it = patch->subpatches.end(); it != patch->subpatches.begin();) {
            --it;
            pending.push_back(&*it);
        }
    }
}

// Keep the cases in step with isCollected.
void visit(const Evaluator& evaluator, const Patch& patch, RendererPatchInfo& info) {
    switch (patch.builtin) {
    case BuiltinSoundPlayer:
        addSound(evaluator, patch, info);
        break;
    case BuiltinCamera:
        addCamera(evaluator, patch, info);
        break;
    case BuiltinMicrophone:
        addMicrophone(evaluator, patch, info);
        break;
    case BuiltinFaceDetection:
        if (const std::optional<Value> enabled = tolerantInput(evaluator, patch, 1)) {
            info.wantsFaceTracking = info.wantsFaceTracking || static_cast<bool>(*enabled);
        }
        break;
    case BuiltinHapticPlayer:
        addHaptic(evaluator, patch, info);
        break;
    case BuiltinBrowserChrome:
        setBrowserChrome(evaluator, patch, info);
        break;
    case BuiltinLayerInteraction:
        addListenedLayer(evaluator, patch, info.interactiveLayers);
        break;
    case BuiltinLayerHover:
        addListenedLayer(evaluator, patch, info.hoverLayers);
        break;
    default:
        break;
    }
}

} // namespace

RendererPatchInfo gatherRendererPatchInfo(const Evaluator& evaluator, const Patch& root) {
    return gatherRendererPatchInfo(evaluator, rendererInfoPatches(root));
}

std::vector<const Patch*> rendererInfoPatches(const Patch& root) {
    std::vector<const Patch*> patches;
    forEachPatchPreOrder(root, [&](const Patch& patch) {
        if (isCollected(patch.builtin) && declaresItsPorts(patch)) {
            patches.push_back(&patch);
        }
    });
    return patches;
}

RendererPatchInfo gatherRendererPatchInfo(const Evaluator& evaluator, std::span<const Patch* const> patches) {
    RendererPatchInfo info;
    for (const Patch* patch : patches) {
        visit(evaluator, *patch, info);
    }
    return info;
}

} // namespace kelvo::engine
