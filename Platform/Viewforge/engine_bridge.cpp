#include "Viewforge/engine_bridge.h"

#include "Dispatch/queue.h"
#include "Wire/codec.h"
#include "Wire/message_channel.h"
#include "Wire/wire_wire.h"

#include <cstdlib>
#include <exception>

namespace kelvo::viewforge {

namespace {

using engine::WireRendererRequest;
using engine::WireRendererRequestType;
using engine::WireRendererResponse;

std::vector<engine::Touch> wireTouches(const std::optional<std::vector<KRAbstractTouch>>& touches) {
    std::vector<engine::Touch> result;
    if (touches) {
        result.reserve(touches->size());
        for (const KRAbstractTouch& touch : *touches) {
            result.push_back(touch.wireTouch());
        }
    }
    return result;
}

WireRendererRequest request(WireRendererRequestType type) {
    WireRendererRequest record;
    record.type = type;
    return record;
}

} // namespace

KRRendererEngineBridge::KRRendererEngineBridge(std::shared_ptr<BasicMessageChannel> channel, dispatch::Queue* queue)
    : channel_(std::move(channel)), queue_(queue), layersReader_(std::make_unique<RendererAnswerReader>()) {
    latest_.hierarchy = std::make_shared<const engine::RenderLayerHierarchy>();
    if (channel_ != nullptr) {
        run([this] {
            channel_->setRecieveHandler([this](const std::vector<std::uint8_t>& bytes) { receive(bytes); });
            // An engine in this process hands its layer tree over as it is.
            channel_->setAttachmentReceiveHandler(
                [this](const std::vector<std::uint8_t>& bytes,
                       const IMessageChannel::Attachment& attachment) { receive(bytes, attachment); });
        });
    }
}

KRRendererEngineBridge::~KRRendererEngineBridge() {
    disconnect();
}

void KRRendererEngineBridge::run(const std::function<void()>& work) {
    if (queue_ != nullptr) {
        queue_->sync(work);
    } else {
        work();
    }
}

void KRRendererEngineBridge::disconnect() {
    {
        std::lock_guard lock(mutex_);
        if (!connected_) {
            return;
        }
        connected_ = false;
    }
    if (channel_ != nullptr) {
        run([this] {
            channel_->setRecieveHandler(nullptr);
            channel_->setAttachmentReceiveHandler(nullptr);
        });
    }
}

void KRRendererEngineBridge::setTouches(std::optional<std::vector<KRAbstractTouch>> touches) {
    std::lock_guard lock(mutex_);
    input_.touches = wireTouches(touches);
    inputChanged_ = true;
    inputDidChange();
}

void KRRendererEngineBridge::setTrackpadTouches(std::optional<std::vector<KRAbstractTouch>> touches) {
    std::lock_guard lock(mutex_);
    input_.trackpadTouches = wireTouches(touches);
    inputChanged_ = true;
    inputDidChange();
}

void KRRendererEngineBridge::setMouseHovers(std::optional<std::vector<KRAbstractTouch>> touches) {
    std::lock_guard lock(mutex_);
    input_.mouseHovers = wireTouches(touches);
    inputChanged_ = true;
    inputDidChange();
}

void KRRendererEngineBridge::setMousePosition(std::optional<KRAbstractTouch> touch) {
    std::lock_guard lock(mutex_);
    input_.mousePosition = touch ? std::optional<engine::Touch>(touch->wireTouch()) : std::nullopt;
    inputChanged_ = true;
    inputDidChange();
}

void KRRendererEngineBridge::setKeysDown(std::vector<std::string> keys) {
    std::lock_guard lock(mutex_);
    input_.keysDown = std::move(keys);
    inputChanged_ = true;
    inputDidChange();
}

void KRRendererEngineBridge::sendUpdateText(std::string text, std::uint64_t layerId) {
    std::lock_guard lock(mutex_);
    // Newer than any frame the field has seen, and than every earlier edit.
    textSequence_ = std::max(textSequence_ + 1, lastFrameNumber_ + 1);
    input_.textInput = engine::RendererTextInput{layerId, textSequence_, std::move(text), false};
    textFieldLastChanged_ = lastFrameNumber_;
    inputChanged_ = true;
    inputDidChange();
}

void KRRendererEngineBridge::setTextFieldEnterPressed() {
    std::lock_guard lock(mutex_);
    engine::RendererTextInput edit = input_.textInput.value_or(engine::RendererTextInput{});
    if (edit.layerId == 0) {
        edit.layerId = latest_.textInputStatus.layerId;
        edit.text = latest_.textInputStatus.text;
    }
    textSequence_ = std::max(textSequence_ + 1, lastFrameNumber_ + 1);
    edit.sequence = textSequence_;
    edit.enterPressed = true;
    input_.textInput = std::move(edit);
    textFieldLastChanged_ = lastFrameNumber_;
    inputChanged_ = true;
    inputDidChange();
}

void KRRendererEngineBridge::setBrowserBackButtonClicked() {
    std::lock_guard lock(mutex_);
    engine::ClientButtons buttons = input_.clientButtons.value_or(engine::ClientButtons{});
    buttons.browserBack = true;
    input_.clientButtons = buttons;
    inputChanged_ = true;
    inputDidChange();
}

void KRRendererEngineBridge::setBrowserForwardButtonClicked() {
    std::lock_guard lock(mutex_);
    engine::ClientButtons buttons = input_.clientButtons.value_or(engine::ClientButtons{});
    buttons.browserForward = true;
    input_.clientButtons = buttons;
    inputChanged_ = true;
    inputDidChange();
}

void KRRendererEngineBridge::setInputObserver(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    inputObserver_ = std::move(observer);
}

void KRRendererEngineBridge::inputDidChange() {
    if (inputObserver_) {
        inputObserver_();
    }
}

std::int64_t KRRendererEngineBridge::textFieldLastChanged() const {
    std::lock_guard lock(mutex_);
    return textFieldLastChanged_;
}

std::optional<std::string> KRRendererEngineBridge::lastSentText(std::uint64_t layerId) const {
    std::lock_guard lock(mutex_);
    if (input_.textInput && input_.textInput->layerId == layerId) {
        return input_.textInput->text;
    }
    return std::nullopt;
}

std::uint64_t KRRendererEngineBridge::send(WireRendererRequest record) {
    {
        std::lock_guard lock(mutex_);
        if (!connected_) {
            return 0;
        }
        record.id = nextRequestId_++;
    }
    std::size_t length = 0;
    std::uint8_t* bytes = nullptr;
    kelvo::serialize(record, length, bytes);
    const std::vector<std::uint8_t> message(bytes, bytes + length);
    std::free(bytes);
    channel_->send(message);
    return record.id;
}

namespace {

// Whether the bytes are an answer to GetLayers, by its type field; false for bytes that break before it.
bool isLayersAnswer(const std::vector<std::uint8_t>& bytes) {
    try {
        wire::Cursor cursor(bytes.data(), bytes.size());
        if (cursor.array("a record") < 2) {
            return false;
        }
        cursor.skip(1);
        WireRendererRequestType type{};
        cursor.read(type);
        return type == WireRendererRequestType::GetLayers;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void KRRendererEngineBridge::receive(const std::vector<std::uint8_t>& bytes,
                                     const IMessageChannel::Attachment& attachment) {
    if (attachment != nullptr) {
        // A layers answer whose tree came beside its bytes: they hold the rest, which is small.
        auto& response = attachedAnswer_;
        try {
            response = WireRendererResponse{};
            kelvo::deserialize(response, bytes.size(), bytes.data());
        } catch (const std::exception&) {
            return;
        }
        if (response.type != WireRendererRequestType::GetLayers) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (!connected_) {
            return;
        }
        latest_.handedOver = std::static_pointer_cast<const engine::SharedRenderTree>(attachment);
        latest_.hierarchy = latest_.handedOver->hierarchy != nullptr
                                ? latest_.handedOver->hierarchy
                                : std::make_shared<const engine::RenderLayerHierarchy>();
        latestFromReader_ = false;
        tookLayers(response);
        return;
    }
    if (isLayersAnswer(bytes)) {
        // A still prototype answers the same tree frame after frame: it is decoded once and shared.
        const WireRendererResponse* answer = nullptr;
        try {
            answer = &layersReader_->read(bytes.size(), bytes.data());
        } catch (const std::exception&) {
            return;
        }
        if (answer->type == WireRendererRequestType::GetLayers) {
            const bool kept = layersReader_->keptHierarchy();
            std::lock_guard lock(mutex_);
            if (!connected_) {
                latestFromReader_ = false;
                return;
            }
            if (!kept || !latestFromReader_) {
                latest_.hierarchy =
                    std::make_shared<const engine::RenderLayerHierarchy>(layersReader_->takeHierarchy());
                latestFromReader_ = true;
            }
            latest_.handedOver.reset();
            tookLayers(*answer);
            return;
        }
    }
    auto response = std::make_unique<WireRendererResponse>();
    try {
        kelvo::deserialize(*response, bytes.size(), bytes.data());
    } catch (const std::exception&) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (!connected_) {
        return;
    }
    latest_.isPrimary = response->isPrimary;
    switch (response->type) {
    case WireRendererRequestType::Step:
        latest_.atRest = response->step.atRest;
        break;
    case WireRendererRequestType::GetLayers:
        latest_.hierarchy =
            std::make_shared<const engine::RenderLayerHierarchy>(std::move(response->getLayers.hierarchy));
        latest_.handedOver.reset();
        latestFromReader_ = false;
        tookLayers(*response);
        break;
    case WireRendererRequestType::GetSounds:
        latest_.sounds = std::move(response->getSounds);
        break;
    case WireRendererRequestType::GetMediaCaptures:
        latest_.captures = std::move(response->getMediaCaptures);
        break;
    case WireRendererRequestType::GetResource:
        resourceReply_ = std::move(*response);
        break;
    default:
        break;
    }
}

void KRRendererEngineBridge::tookLayers(const WireRendererResponse& answer) {
    latest_.isPrimary = answer.isPrimary;
    latest_.browserInfo = answer.getLayers.browserInfo;
    latest_.textInputStatus = answer.getLayers.textInputStatus;
    latest_.frameNumber = answer.getLayers.frame;
    latest_.answered = true;
    lastFrameNumber_ = answer.getLayers.frame;
}

KRRendererEngineBridge::Frame KRRendererEngineBridge::stepFrame(double frameRenderTime) {
    if (channel_ == nullptr) {
        return latest_;
    }
    run([&] {
        std::optional<WireRendererRequest> update;
        {
            std::lock_guard lock(mutex_);
            latest_.answered = false;
            latest_.atRest = false;
            if (inputChanged_) {
                update = request(WireRendererRequestType::UpdateInput);
                update->updateInput = input_;
                inputChanged_ = false;
                // A clicked button is let go in the next frame.
                engine::ClientButtons* buttons = input_.clientButtons ? &*input_.clientButtons : nullptr;
                if (buttons != nullptr && (buttons->browserBack || buttons->browserForward)) {
                    buttons->browserBack = false;
                    buttons->browserForward = false;
                    inputChanged_ = true;
                }
            }
        }
        if (update) {
            send(std::move(*update));
        }
        send(request(WireRendererRequestType::Step));
        WireRendererRequest layers = request(WireRendererRequestType::GetLayers);
        layers.getLayers.frameRenderTime = frameRenderTime;
        send(std::move(layers));
        send(request(WireRendererRequestType::GetSounds));
        send(request(WireRendererRequestType::GetMediaCaptures));
    });
    std::lock_guard lock(mutex_);
    return latest_;
}

std::optional<engine::WireGetResourceResponse> KRRendererEngineBridge::fetchResource(std::uint64_t resourceId) {
    if (channel_ == nullptr || resourceId == 0) {
        return std::nullopt;
    }
    std::optional<engine::WireGetResourceResponse> result;
    run([&] {
        {
            std::lock_guard lock(mutex_);
            resourceReply_.reset();
        }
        WireRendererRequest ask = request(WireRendererRequestType::GetResource);
        ask.getResource.resourceId = resourceId;
        ask.getResource.includeData = true;
        const std::uint64_t id = send(std::move(ask));
        std::lock_guard lock(mutex_);
        if (id != 0 && resourceReply_ && resourceReply_->id == id && resourceReply_->getResource.resourceId == resourceId) {
            result = std::move(resourceReply_->getResource);
        }
        resourceReply_.reset();
    });
    return result;
}

} // namespace kelvo::viewforge
