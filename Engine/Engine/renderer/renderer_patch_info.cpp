#include "Engine/renderer/engine_to_render.h"

#include "Engine/builtins/recorder_patch_state.h"
#include "Engine/evaluator/builtin_registry.h"
#include "Engine/evaluator/evaluator.h"

#include "Base/graph_lookups.h"
#include "Base/patch.h"
#include "Base/type_names.h"
#include "Base/unstructured.h"

#include <iostream>
#include <optional>
#include <span>
#include <string>

namespace kelvo::engine {

namespace {

// A port that a gatherer reads with a fixed type.
struct TypedPort {
    bool output;
    std::uint64_t tag;
    Type type;
};

// The typed ports each kind's gatherer reads. The kinds' records give them; a document can still carry
// such a patch without one of them, or with another type. Such a patch is left out of the listing that
// rendererInfoPatches makes, once per graph with one line saying why, so the frames read only patches
// whose ports are there.
std::span<const TypedPort> typedPortsOf(Builtin builtin) {
    static constexpr TypedPort kSound[] = {{false, 5, TypeUnstructured},
                                           {false, 1, TypeSound},
                                           {false, 2, TypeBoolean},
                                           {false, 3, TypeBoolean},
                                           {false, 4, TypeBoolean}};
    static constexpr TypedPort kCamera[] = {{false, 1, TypeBoolean}, {false, 2, TypeInt}};
    static constexpr TypedPort kMicrophone[] = {{false, 1, TypeBoolean}};
    static constexpr TypedPort kHaptic[] = {{true, 1001, TypeInt}, {false, 1, TypeInt}};
    switch (builtin) {
    case BuiltinSoundPlayer:
        return kSound;
    case BuiltinCamera:
        return kCamera;
    case BuiltinMicrophone:
        return kMicrophone;
    case BuiltinHapticPlayer:
        return kHaptic;
    default:
        return {};
    }
}

const char* kindName(Builtin builtin) {
    switch (builtin) {
    case BuiltinSoundPlayer:
        return "Sound player";
    case BuiltinCamera:
        return "Camera";
    case BuiltinMicrophone:
        return "Microphone";
    default:
        return "Haptic player";
    }
}

const Port* portFor(const Patch& patch, const TypedPort& typed) {
    return typed.output ? outPortForTag(patch, typed.tag) : inPortForTag(patch, typed.tag);
}

// False, after a line, when a typed port the patch's gatherer reads is missing or of another type.
bool hasTypedPorts(const Patch& patch) {
    for (const TypedPort& typed : typedPortsOf(patch.builtin)) {
        const Port* port = portFor(patch, typed);
        if (port == nullptr || port->typeInfo.type != typed.type) {
            const std::string line =
                std::string(kindName(patch.builtin)) + " " + std::to_string(patch.identifier) +
                " left out: its " + (typed.output ? "output" : "input") + " port " +
                std::to_string(typed.tag) + " is missing or not of type " + typeToString(typed.type) + "\n";
            std::cout << line << std::flush;
            return false;
        }
    }
    return true;
}

// Reads of ports that hasTypedPorts checked, at loop index 0.
class TypedReads {
  public:
    TypedReads(const Evaluator& evaluator, const Patch& patch) : evaluator_(evaluator), patch_(patch) {}

    Value input(std::uint64_t tag) const {
        const Port* port = inPortForTag(patch_, tag);
        return port != nullptr ? evaluator_.valueForInPortSlow(*port, 0) : Value();
    }
    Value output(std::uint64_t tag) const {
        const Port* port = outPortForTag(patch_, tag);
        return port != nullptr ? evaluator_.valueForOutPortSlow(*port, 0) : Value();
    }

  private:
    const Evaluator& evaluator_;
    const Patch& patch_;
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
    const TypedReads reads(evaluator, patch);
    const Value settingsValue = reads.input(5);
    const Value sound = reads.input(1);
    const Value play = reads.input(2);
    const Value reset = reads.input(3);
    const Value loop = reads.input(4);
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
    const TypedReads reads(evaluator, patch);
    const Value enabled = reads.input(1);
    const Value camera = reads.input(2);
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
    const TypedReads reads(evaluator, patch);
    const Value enabled = reads.input(1);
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
    const TypedReads reads(evaluator, patch);
    const Value playFrame = reads.output(1001);
    const Value type = reads.input(1);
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
        if (isCollected(patch.builtin) && hasTypedPorts(patch)) {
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
