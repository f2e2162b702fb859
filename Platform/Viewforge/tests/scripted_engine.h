// A scripted engine end for the renderer's tests: it records every renderer request and answers it.

#pragma once

#include "render_test_support.h"

#include "Dispatch/queue.h"
#include "Wire/message_channel.h"
#include "Wire/renderer_records.h"
#include "Wire/wire_wire.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace kelvo::viewforge::testing {

// The engine's end of the link: Step advances its frame number; GetLayers answers with that number, the
// text-input status and as many (default) top-level layers as the frame number, or `scene` when one is
// set; GetResource knows resource 5, or serves `resources` when set; every Step answers `atRest`. With
// `garble` set, every answer is bytes that do not decode.
class ScriptedEngine {
  public:
    ScriptedEngine()
        : engineEnd(std::make_shared<BasicMessageChannel>()), rendererEnd(std::make_shared<BasicMessageChannel>()) {
        engineEnd->connect(rendererEnd);
        rendererEnd->connect(engineEnd);
        engineEnd->setRecieveHandler([this](const std::vector<std::uint8_t>& bytes) { answer(bytes); });
    }
    ~ScriptedEngine() {
        engineEnd->setRecieveHandler(nullptr);
        engineEnd->disconnect();
        rendererEnd->disconnect();
    }

    std::vector<engine::WireRendererRequest> requestsOf(engine::WireRendererRequestType type) const {
        std::vector<engine::WireRendererRequest> found;
        for (const engine::WireRendererRequest& request : requests) {
            if (request.type == type) {
                found.push_back(request);
            }
        }
        return found;
    }

    std::shared_ptr<BasicMessageChannel> engineEnd;
    std::shared_ptr<BasicMessageChannel> rendererEnd;
    std::vector<engine::WireRendererRequest> requests;
    std::vector<bool> onQueue;
    dispatch::Queue* queue = nullptr;
    std::int64_t frame = 0;
    engine::RendererTextInputStatus status;
    std::optional<engine::RenderLayerHierarchy> scene;
    bool garble = false;
    bool atRest = false;
    FakeResources* resources = nullptr;

  private:
    void answer(const std::vector<std::uint8_t>& bytes) {
        engine::WireRendererRequest request;
        kelvo::deserialize(request, bytes.size(), bytes.data());
        requests.push_back(request);
        onQueue.push_back(queue != nullptr && queue->isCurrent());
        engine::WireRendererResponse response;
        response.id = request.id;
        response.type = request.type;
        response.isPrimary = true;
        switch (request.type) {
        case engine::WireRendererRequestType::Step:
            ++frame;
            response.step.atRest = atRest;
            break;
        case engine::WireRendererRequestType::GetLayers:
            response.getLayers.frame = frame;
            response.getLayers.textInputStatus = status;
            if (scene) {
                response.getLayers.hierarchy = *scene;
            } else {
                response.getLayers.hierarchy.sublayers.resize(static_cast<std::size_t>(frame));
            }
            break;
        case engine::WireRendererRequestType::GetResource:
            if (resources != nullptr) {
                if (std::optional<engine::WireGetResourceResponse> found =
                        resources->fetchResource(request.getResource.resourceId)) {
                    response.getResource = std::move(*found);
                }
            } else if (request.getResource.resourceId == 5) {
                response.getResource.resourceId = 5;
                response.getResource.type = engine::WireResourceType::Image;
                response.getResource.image.file.data = {1, 2, 3};
            }
            break;
        default:
            break;
        }
        if (garble) {
            engineEnd->send({0xC1, 0x00});
            return;
        }
        std::size_t length = 0;
        std::uint8_t* encoded = nullptr;
        kelvo::serialize(response, length, encoded);
        engineEnd->send(std::vector<std::uint8_t>(encoded, encoded + length));
        std::free(encoded);
    }
};

} // namespace kelvo::viewforge::testing
