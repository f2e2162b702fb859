#include "Engine/renderer/renderer_bridge_impl.h"

#include "Engine/composition.h"
#include "Engine/engine_config.h"
#include "Engine/evaluator/evaluator.h"
#include "Engine/resource/resource.h"
#include "Engine/resource/resource_manager.h"

#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include "Base/log_sink.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::engine {

namespace {

// A file of a captured resource as the renderer described it, or nothing when it cannot be taken.
struct CaptureFile {
    bool usable = true;
    ResourceFile file;
};

bool isShortAlphanumeric(const std::string& text) {
    return !text.empty() && text.size() <= 8 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The extension of the renderer's own name when it is a plain one, else `fallback`.
std::string extensionFor(const ResourceFile& file, const std::string& fallback) {
    if (!fallback.empty()) {
        return fallback;
    }
    const std::size_t dot = file.cacheFileName.rfind('.');
    if (dot != std::string::npos && isShortAlphanumeric(file.cacheFileName.substr(dot + 1))) {
        return file.cacheFileName.substr(dot + 1);
    }
    return "bin";
}

// Takes one file of a capture into the engine's hands. Bytes that travel with the request are put under
// a name of the engine's (`name`), never the renderer's; without bytes the renderer names a file already
// in the cache folder, which must be a plain name. A renderer's full path is never kept.
CaptureFile adoptCaptureFile(const ResourceFile& sent, ResourceFileType type, const std::string& name) {
    CaptureFile adopted;
    if (!sent.data.empty()) {
        const bool whole = sent.offset == 0 && (sent.length == 0 || sent.length == sent.data.size());
        if (!whole) {
            adopted.usable = false;
            return adopted;
        }
        adopted.file.type = type;
        adopted.file.data = sent.data;
        adopted.file.cacheFileName = name;
        adopted.file.length = sent.data.size();
        return adopted;
    }
    if (sent.type == ResourceFileType::None && sent.cacheFileName.empty()) {
        return adopted; // no such file
    }
    if (!isPlainCacheFileName(sent.cacheFileName)) {
        adopted.usable = false;
        return adopted;
    }
    adopted.file.type = type;
    adopted.file.cacheFileName = sent.cacheFileName;
    return adopted;
}

std::string hex(std::uint64_t bits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        *it = kDigits[bits & 15];
        bits >>= 4;
    }
    return text;
}

// The file of a resource as it goes into an answer, cut by the request.
ResourceFile withoutBytes(const ResourceFile& file) {
    ResourceFile named;
    named.type = file.type;
    named.cacheFileName = file.cacheFileName;
    named.path = file.path;
    return named;
}

} // namespace

RendererBridgeImpl::RendererBridgeImpl(Composition* composition, Evaluator* evaluator, EngineConfig* config)
    : composition_(composition), evaluator_(evaluator), config_(config), anchor_(std::make_shared<Anchor>()),
      idGenerator_(std::random_device{}()) {
    anchor_->bridge = this;
}

RendererBridgeImpl::~RendererBridgeImpl() {
    anchor_->bridge = nullptr;
    for (const Attached& attached : channels_) {
        attached.channel->setRecieveHandler({});
        attached.channel->setDisconnectionHandler({});
    }
}

// ---- Channels and the renderer order

bool RendererBridgeImpl::rendererIdInUse(std::uint64_t rendererId) const {
    return std::find(rendererIds_.begin(), rendererIds_.end(), rendererId) != rendererIds_.end() ||
           std::any_of(channels_.begin(), channels_.end(),
                       [&](const Attached& attached) { return attached.rendererId == rendererId; });
}

std::uint64_t RendererBridgeImpl::drawRendererId() {
    for (;;) {
        const std::uint64_t candidate = idGenerator_();
        if (candidate != 0 && !rendererIdInUse(candidate)) {
            return candidate;
        }
    }
}

bool RendererBridgeImpl::removeRendererId(std::uint64_t rendererId) {
    const auto removed = std::remove(rendererIds_.begin(), rendererIds_.end(), rendererId);
    const bool found = removed != rendererIds_.end();
    rendererIds_.erase(removed, rendererIds_.end());
    return found;
}

void RendererBridgeImpl::addChannel(ChannelPtr channel) {
    if (channel == nullptr) {
        logLine("Error: a renderer channel to attach is missing (channelPtr != NULL).");
        return;
    }
    const std::uint64_t rendererId = drawRendererId();
    channels_.push_back(Attached{channel, rendererId});
    rendererIds_.push_back(rendererId);

    // The handlers live in the channel, so they hold it weakly: a strong reference would keep the channel
    // alive through its own handler.
    const std::weak_ptr<Anchor> anchor = anchor_;
    const std::weak_ptr<IMessageChannel> weakChannel = channel;
    channel->setRecieveHandler([anchor, weakChannel, rendererId](const std::vector<std::uint8_t>& bytes) {
        const std::shared_ptr<Anchor> alive = anchor.lock();
        const ChannelPtr sender = weakChannel.lock();
        if (alive && alive->bridge && sender) {
            alive->bridge->receive(bytes, rendererId, sender);
        }
    });
    channel->setDisconnectionHandler([anchor, rendererId]() {
        const std::shared_ptr<Anchor> alive = anchor.lock();
        if (alive && alive->bridge) {
            alive->bridge->disconnected(rendererId);
        }
    });
}

void RendererBridgeImpl::removeChannel(ChannelPtr channel) {
    if (channel == nullptr) {
        logLine("Error: a renderer channel to remove is missing (channelPtr != NULL).");
        return;
    }
    channel->setRecieveHandler({});
    channel->setDisconnectionHandler({});
    // Its renderers leave the order too, so the next one becomes primary and frames go on.
    for (const Attached& attached : channels_) {
        if (attached.channel == channel) {
            removeRendererId(attached.rendererId);
            evaluator_->clearClientState(attached.rendererId);
        }
    }
    std::erase_if(channels_, [&](const Attached& attached) { return attached.channel == channel; });
}

void RendererBridgeImpl::disconnected(std::uint64_t rendererId) {
    evaluator_->clearClientState(rendererId);
    removeRendererId(rendererId);
}

bool RendererBridgeImpl::isPrimaryRenderer(std::uint64_t rendererId) const {
    return !rendererIds_.empty() && rendererIds_.front() == rendererId;
}

void RendererBridgeImpl::processForcePrimaryRequest(std::uint64_t rendererId, const ChannelPtr&) {
    if (removeRendererId(rendererId)) {
        rendererIds_.insert(rendererIds_.begin(), rendererId);
    }
}

// ---- Receiving and answering

void RendererBridgeImpl::receive(const std::vector<std::uint8_t>& bytes, std::uint64_t rendererId,
                                 const ChannelPtr& channel) {
    WireRendererRequest request;
    try {
        deserialize(request, bytes.size(), bytes.data());
    } catch (const DecodeError& error) {
        logLineOf("Dropped a renderer message that does not decode (", bytes.size(),
                  " bytes): ", error.what());
        return;
    }
    processRequest(std::move(request), rendererId, channel);
}

void RendererBridgeImpl::processRequest(WireRendererRequest request, std::uint64_t rendererId,
                                        const ChannelPtr& channel) {
    WireRendererResponse response;
    response.id = request.id;
    response.type = request.type;
    const RenderLayerHierarchy* hierarchy = nullptr;
    // A request that fails halfway is still answered, with default payloads, so the renderer is not left
    // waiting.
    try {
        switch (request.type) {
        case WireRendererRequestType::GetLayers:
            processGetLayersRequest(request.getLayers, channel, response.getLayers);
            hierarchy = &evaluator_->getRenderHierarchy();
            break;
        case WireRendererRequestType::GetSounds:
            processGetSoundsRequest(request.getSounds, channel, response.getSounds);
            break;
        case WireRendererRequestType::GetMediaCaptures:
            processGetMediaCapturesRequest(request.getMediaCaptures, channel, response.getMediaCaptures);
            break;
        case WireRendererRequestType::GetResource:
            processGetResourceRequest(request.getResource, channel, response.getResource);
            break;
        case WireRendererRequestType::GetConfig:
            processGetConfigRequest(request.getConfig, rendererId, channel, response.getConfig);
            break;
        case WireRendererRequestType::PutResource:
            processPutResourceRequest(request.putResource, channel, response.putResource);
            break;
        case WireRendererRequestType::UpdateInput:
            processUpdateInputRequest(request.updateInput, rendererId, channel, response.setTouches);
            break;
        case WireRendererRequestType::Step:
            processStepRequest(request.step, rendererId, channel, response.step);
            break;
        case WireRendererRequestType::ForcePrimary:
            processForcePrimaryRequest(rendererId, channel);
            break;
        default:
            break;
        }
    } catch (const std::exception& error) {
        logLineOf("Could not carry out ", rendererRequestName(request.type), ": ", error.what());
        const WireRendererRequestType type = response.type;
        response = WireRendererResponse{};
        response.id = request.id;
        response.type = type;
        hierarchy = nullptr;
        // A capture that may not have been stored is never answered as stored.
        response.putResource.failed = type == WireRendererRequestType::PutResource;
    }
    response.isPrimary = isPrimaryRenderer(rendererId);
    deliverResponse(response, channel, hierarchy);
}

void RendererBridgeImpl::deliverResponse(const WireRendererResponse& response, const ChannelPtr& channel,
                                         const RenderLayerHierarchy* hierarchy) {
    // A renderer whose handler asks again from inside the delivery must not have these bytes rewritten
    // under it.
    std::vector<std::uint8_t> nested;
    struct Sending {
        bool& flag;
        bool was;
        ~Sending() { flag = was; }
    };
    if (hierarchy != nullptr && channel->peerTakesAttachments()) {
        // A renderer in this process takes the tree as it is, shared with the universe's other renderers,
        // and the bytes carry the rest of the answer (the record's own tree is the empty default).
        std::vector<std::uint8_t>& bytes = sending_ ? nested : sendBuffer_;
        serialize(response, bytes);
        std::shared_ptr<const SharedRenderTree> tree = evaluator_->sharedRenderHierarchy();
        Sending sending{sending_, sending_};
        sending_ = true;
        channel->sendWithAttachment(bytes, std::move(tree));
        return;
    }
    std::vector<std::uint8_t>& bytes = sending_ ? nested : hierarchy != nullptr ? layersBuffer_ : sendBuffer_;
    if (hierarchy != nullptr && !sending_) {
        // A frame's tree is most often the one sent last: its bytes then stay where they lie. The evaluator
        // tells a tree it kept unchanged without a comparison.
        const std::uint64_t version = evaluator_->renderHierarchyVersion();
        const bool same =
            (versionSent_ && sentVersion_ == version) || (hierarchySent_ && *hierarchy == sentHierarchy_);
        serialize(response, *hierarchy, same, bytes, keptHierarchy_);
        sentVersion_ = version;
        versionSent_ = true;
        // Copying a tree costs part of what encoding it does: one that changes every frame is copied only
        // every so often, so that one that settles is soon sent from its kept bytes.
        constexpr std::size_t kCopyEvery = 16;
        if (same) {
            changedTrees_ = 0;
        } else {
            hierarchySent_ = false;
            if (changedTrees_++ % kCopyEvery == 0) {
                sentHierarchy_ = *hierarchy;
                hierarchySent_ = true;
            }
        }
    } else if (hierarchy != nullptr) {
        serialize(response, *hierarchy, bytes);
    } else {
        serialize(response, bytes);
    }
    Sending sending{sending_, sending_};
    sending_ = true;
    channel->send(bytes);
}

// ---- Frames and their results

void RendererBridgeImpl::processStepRequest(const WireStepRequest&, std::uint64_t rendererId,
                                            const ChannelPtr&, WireStepResponse& response) {
    if (evaluator_->paused() || !isPrimaryRenderer(rendererId)) {
        response.atRest = evaluator_->paused();
        return;
    }
    evaluator_->beginFrame();
    evaluator_->evaluatePatch(rootParent_, composition_->rootEvalPatch());
    evaluator_->endFrame();
    response.atRest = evaluator_->atRest() && evaluator_->asyncInbox()->empty();
    if (evaluator_->type() == EvaluatorType::Default) {
        composition_->notifyDidExecute();
    }
}

void RendererBridgeImpl::processGetLayersRequest(const WireGetLayersRequest& request, const ChannelPtr&,
                                                 WireGetLayersResponse& response) {
    evaluator_->setFrameRenderTime(request.frameRenderTime);
    response.browserInfo = evaluator_->getRendererInfo();
    response.textInputStatus = evaluator_->getTextInput();
    const std::uint64_t frame = evaluator_->info().frameNumber;
    response.frame = frame > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                         ? std::numeric_limits<std::int64_t>::max()
                         : static_cast<std::int64_t>(frame);
}

void RendererBridgeImpl::processGetSoundsRequest(const WireGetSoundsRequest&, const ChannelPtr&,
                                                 WireGetSoundsResponse& response) {
    response.sounds.sounds = evaluator_->getPlayingSounds();
    response.haptics = evaluator_->getHaptics();
}

void RendererBridgeImpl::processGetMediaCapturesRequest(const WireGetMediaCapturesRequest&, const ChannelPtr&,
                                                        WireGetMediaCapturesResponse& response) {
    response.captures.captures = evaluator_->getMediaCaptures();
    response.wantsFaceTracking = evaluator_->wantsFaceTracking();
}

// ---- Input and configuration

void RendererBridgeImpl::processUpdateInputRequest(const WireRendererUpdateInputRequest& request,
                                                   std::uint64_t rendererId, const ChannelPtr&,
                                                   WireRendererSetTouchesResponse&) {
    ClientState state;
    state.touches = request.touches;
    state.trackpadTouches = request.trackpadTouches;
    state.keysDown = request.keysDown;
    state.clientButtons = request.clientButtons.value_or(ClientButtons{});
    state.mousePosition = request.mousePosition;
    state.mouseHovers = request.mouseHovers;
    state.motion = request.motion;
    state.camera = request.camera;
    state.faces = request.faces;
    state.textInput = request.textInput;
    evaluator_->setClientState(rendererId, std::move(state));
}

void RendererBridgeImpl::processGetConfigRequest(const WireGetConfigRequest&, std::uint64_t,
                                                 const ChannelPtr&, WireGetConfigResponse& response) {
    const auto entry = config_->settings.find("resourceCachePath");
    Unstructured::Map config;
    config.emplace("resourceCachePath",
                   entry == config_->settings.end() ? Unstructured::Undefined() : entry->second);
    response.config = Unstructured(std::move(config));
}

// ---- Resources

void RendererBridgeImpl::processGetResourceRequest(const WireGetResourceRequest& request, const ChannelPtr&,
                                                   WireGetResourceResponse& response) {
    IResourceManager* store = composition_->resourceManager();
    std::shared_ptr<const Resource> resource =
        request.resourceId == 0 ? nullptr : store->findResource(request.resourceId);
    if (resource == nullptr) {
        response.resourceId = 0;
        return;
    }
    const std::uint64_t id = request.resourceId;

    // The main file as it goes into the answer; a failure to get its size or bytes answers id 0.
    ResourceFile file;
    std::uint64_t size = 0;
    if (!request.includeData) {
        const std::optional<std::uint64_t> measured =
            store->tryResourceSize(id, resource, ResourceFileType::File);
        if (!measured) {
            response.resourceId = 0;
            return;
        }
        size = *measured;
        file = withoutBytes(resource->resourceFileOfType(ResourceFileType::File));
    } else if (resource->isDataFile()) {
        // The answer has no place for a data file's bytes, so none are loaded.
    } else if (request.length == 0) {
        const std::shared_ptr<const Resource> loaded =
            store->ensureDataForResourceFile(id, resource, ResourceFileType::File);
        file = loaded->resourceFileOfType(ResourceFileType::File);
        // The store gives back the same resource without bytes only when it could not load them.
        if (loaded == resource && file.data.empty()) {
            response.resourceId = 0;
            return;
        }
        resource = loaded;
    } else {
        std::optional<ResourceFile> range = store->readResourceFileRange(id, resource, ResourceFileType::File,
                                                                         request.offset, request.length);
        if (!range) {
            response.resourceId = 0;
            return;
        }
        file = std::move(*range);
    }

    response.resourceId = id;
    response.size = size;
    if (const auto image = resource->asImage()) {
        response.type = WireResourceType::Image;
        response.image.format = image->format();
        response.image.width = image->width();
        response.image.height = image->height();
        response.image.scale = image->scale();
        response.image.file = std::move(file);
    } else if (const auto video = resource->asVideo()) {
        response.type = WireResourceType::Video;
        response.video.container = video->container();
        response.video.width = video->width();
        response.video.height = video->height();
        response.video.file = std::move(file);
    } else if (const auto sound = resource->asSound()) {
        response.type = WireResourceType::Sound;
        response.sound.container = sound->container();
        response.sound.file = std::move(file);
    } else if (resource->asModel()) {
        response.type = WireResourceType::Model;
        response.model.file = std::move(file);
    } else {
        response.type = WireResourceType::DataFile;
    }
}

void RendererBridgeImpl::processPutResourceRequest(const WirePutResourceRequest& request, const ChannelPtr&,
                                                   WirePutResourceResponse& response) {
    response.failed = true;
    const auto refuse = [&](const char* why) {
        logLineOf("Refused a captured resource for id ", request.resourceId, ": ", why, ".");
    };
    IResourceManager* store = composition_->resourceManager();
    if (request.resourceId == 0) {
        return refuse("id 0 names no resource");
    }
    if (store->findResource(request.resourceId) != nullptr) {
        return refuse("the id is taken");
    }
    if (request.captureIndex < 0 || request.captureIndex > std::numeric_limits<std::uint16_t>::max()) {
        return refuse("the capture index is out of range");
    }

    // Files that travel with the request are named by the engine.
    const std::string base = "capture-" + hex(idGenerator_());
    std::string extension;
    std::string label;
    switch (request.type) {
    case WireResourceType::Image:
        extension = extensionFor(request.image.file, extensionForImageFormat(request.image.format));
        label = "Captured Image";
        break;
    case WireResourceType::Video:
        extension = extensionFor(request.video.file, extensionForMediaContainer(request.video.container));
        label = "Recorded Video";
        break;
    case WireResourceType::Sound:
        extension = extensionFor(request.sound.file, extensionForMediaContainer(request.sound.container));
        label = "Recorded Sound";
        break;
    default:
        return refuse("only images, videos and sounds are captured");
    }
    const auto adopt = [&](const ResourceFile& sent, ResourceFileType type, const std::string& name) {
        return adoptCaptureFile(sent, type, name);
    };

    std::shared_ptr<const Resource> resource;
    CaptureFile main;
    bool sideFilesUsable = true;
    if (request.type == WireResourceType::Image) {
        const ImageResourceData& data = request.image;
        main = adopt(data.file, ResourceFileType::File, base + "." + extension);
        const CaptureFile bookmark = adopt(data.bookmark, ResourceFileType::Bookmark, base + "-bookmark.bin");
        sideFilesUsable = bookmark.usable;
        resource = std::make_shared<const Resource>(
            std::make_shared<const ImageResource>(main.file, data.format, data.width, data.height, data.scale,
                                                  bookmark.file),
            label);
    } else if (request.type == WireResourceType::Video) {
        const VideoResourceData& data = request.video;
        main = adopt(data.file, ResourceFileType::File, base + "." + extension);
        const CaptureFile preview = adopt(data.preview, ResourceFileType::Preview,
                                          base + "-preview." + extensionFor(data.preview, ""));
        const CaptureFile bookmark = adopt(data.bookmark, ResourceFileType::Bookmark, base + "-bookmark.bin");
        sideFilesUsable = preview.usable && bookmark.usable;
        resource = std::make_shared<const Resource>(
            std::make_shared<const VideoResource>(main.file, preview.file, data.container, data.duration,
                                                  data.width, data.height, bookmark.file),
            label);
    } else {
        const SoundResourceData& data = request.sound;
        main = adopt(data.file, ResourceFileType::File, base + "." + extension);
        const CaptureFile bookmark = adopt(data.bookmark, ResourceFileType::Bookmark, base + "-bookmark.bin");
        sideFilesUsable = bookmark.usable;
        resource = std::make_shared<const Resource>(
            std::make_shared<const SoundResource>(main.file, data.container, data.duration, bookmark.file),
            label);
    }
    if (!main.usable || !sideFilesUsable || main.file.type == ResourceFileType::None) {
        return refuse("its files are neither whole bytes nor plain names in the resource cache");
    }

    // The bytes are there when they travel with the request or lie, non-empty, in the cache folder. Only
    // the main file is measured, so nothing is written yet.
    if (main.file.data.empty()) {
        const auto probe =
            std::make_shared<const Resource>(std::make_shared<const ModelResource>(main.file), std::string());
        const std::optional<std::uint64_t> size =
            store->tryResourceSize(request.resourceId, probe, ResourceFileType::File);
        if (!size || *size == 0) {
            return refuse("its bytes are neither in the request nor in the resource cache");
        }
    }
    store->addResource(request.resourceId, resource);
    evaluator_->addCapturedResource(request.recorderId, static_cast<std::uint16_t>(request.captureIndex),
                                    request.resourceId);
    response.failed = false;
}

} // namespace kelvo::engine
