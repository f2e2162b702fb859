// KEViewerController as the owner of an attached device: the device's channel becomes a second renderer
// of the document's engine.

#include "Viewer/KEViewerController.h"

#include "EditorSurface/KEEditorUsageEvents.h"
#include "EngineBridge/KEEngineBridge.h"

#include "Dispatch/main_queue.h"
#include "Engine/engine.h"
#include "Engine/renderer/renderer_bridge.h"
#include "Hopline/peer_talk_channel.h"
#include "Outcome/KELog.h"

#include <nlohmann/json.hpp>

void KEViewerController::didConnectToRemoteDeviceViewer(
    const KERemoteDevice& device, const std::shared_ptr<kelvo::hopline::KNChannel>& channel) {
    if (!KEAssert(kelvo::dispatch::mainQueue().isCurrent(), "Must be on main") || !channel) {
        return;
    }
    // A device that joins a viewer already torn down would render an engine nobody shows.
    if (invalidated_ || !engineBridge_) {
        return;
    }
    removeRemoteRendererChannel();
    remoteRendererChannel_ = kelvo::PeerTalkChannel::make(channel);
    remoteRendererChannel_->setCallbackQueue(&engineBridge_->engineQueue());
    engineBridge_->engineQueue().sync([this] {
        if (kelvo::engine::IRendererBridge* bridge =
                kelvo::engine::getDefaultRendererBridge(engineBridge_->engine())) {
            bridge->addChannel(remoteRendererChannel_);
        }
    });
    KEEditorUsageEvents().track("connectRemoteViewer", analyticsUserInfoForRemoteViewer(device));
}

void KEViewerController::didDisconnectFromRemoteDeviceViewer(const KERemoteDevice& device) {
    removeRemoteRendererChannel();
    KEEditorUsageEvents().track("disconnectedRemoteViewer", analyticsUserInfoForRemoteViewer(device));
}

void KEViewerController::removeRemoteRendererChannel() {
    if (!remoteRendererChannel_) {
        return;
    }
    std::shared_ptr<kelvo::PeerTalkChannel> channel = std::move(remoteRendererChannel_);
    if (engineBridge_) {
        engineBridge_->engineQueue().sync([this, &channel] {
            if (kelvo::engine::IRendererBridge* bridge =
                    kelvo::engine::getDefaultRendererBridge(engineBridge_->engine())) {
                bridge->removeChannel(channel);
            }
        });
    }
}

std::string KEViewerController::viewerOwnerDescription() const {
    return device_ ? "viewer of " + device_->displayName() : std::string("viewer");
}

std::shared_ptr<kelvo::IMessageChannel> KEViewerController::remoteRendererChannel() const {
    return remoteRendererChannel_;
}

nlohmann::json KEViewerController::analyticsUserInfoForRemoteViewer(const KERemoteDevice& device) {
    nlohmann::json size = nlohmann::json::array({0, 0});
    if (device.screenSize) {
        size = nlohmann::json::array({(*device.screenSize)[0], (*device.screenSize)[1]});
    }
    return nlohmann::json{
        {"deviceName", device.name.empty() ? std::string("Unnamed Device") : device.name},
        {"deviceModel", device.model.value_or("Unknown Model")},
        {"deviceSize", size},
        {"deviceDensity", device.screenScale ? nlohmann::json(*device.screenScale) : nlohmann::json(1)}};
}
