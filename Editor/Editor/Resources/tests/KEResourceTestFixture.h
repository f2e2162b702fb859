// What the resource manager tests share: a temporary folder with a cache folder, a real engine bridge whose
// engine reads that cache folder, a manager on its own serial queue with a recording document, waiting for
// asynchronous work (draining the main queue meanwhile), and questions to the engine about its resources.

#pragma once

#include "Resources/KEResourceDocument.h"
#include "Resources/KEResourceManager.h"

#include "EngineBridge/KEEngineBridge.h"

#include "Dispatch/main_queue.h"
#include "Dispatch/serial_queue.h"
#include "Wire/editor_records.h"
#include "Model/tests/KETemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <thread>

namespace kelvo::testing {

class TemporaryFolder : public KETemporaryFolder {
  public:
    TemporaryFolder() : KETemporaryFolder("kelvo-resources") {}
};

// Waits up to `seconds` for `done`, running the main queue's work meanwhile.
template <class Done> bool waitUntil(Done&& done, double seconds = 10.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        kelvo::dispatch::mainQueue().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class RecordingDocument final : public KEResourceDocument {
  public:
    std::optional<std::string> fileURL() const override {
        std::lock_guard lock(mutex_);
        return url;
    }
    void resourcesDidChange() override {
        std::lock_guard lock(mutex_);
        ++changes;
    }
    void reportResourceError(const KEError& error) override {
        std::lock_guard lock(mutex_);
        errors.push_back(error);
    }
    int changeCount() const {
        std::lock_guard lock(mutex_);
        return changes;
    }
    std::size_t errorCount() const {
        std::lock_guard lock(mutex_);
        return errors.size();
    }
    std::vector<KEError> reportedErrors() const {
        std::lock_guard lock(mutex_);
        return errors;
    }

    std::optional<std::string> url;

  private:
    mutable std::mutex mutex_;
    int changes = 0;
    std::vector<KEError> errors;
};

class DeviceWithScale final : public KEDeviceDescription {
  public:
    explicit DeviceWithScale(double scale) : scale_(scale) {}
    std::string key() const override { return "test-device"; }
    nlohmann::json serialized() const override { return {{"screenScale", scale_}}; }

  private:
    double scale_;
};

class ResourceManagerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        cache = folder / "cache";
        std::filesystem::create_directories(cache);
        bridge = KEEngineBridge::create();
        ASSERT_NE(bridge, nullptr);
        bridge->setResourceCachePath(cache);
        manager = KEResourceManager::create(queue, std::make_shared<DeviceWithScale>(2.0), document);
        manager->setEngineBridge(bridge);
        manager->setCacheDirectoryURL(cache);
    }

    void TearDown() override {
        manager.reset();
        bridge.reset();
    }

    // Runs on the manager's queue and waits for it (from the test's thread, never from the queue).
    void onQueue(const std::function<void()>& work) { queue.sync(work); }

    // What the engine holds under the opaque (its files by name); id 0 when it holds nothing.
    kelvo::engine::WireEditorGetResourceResponse engineResource(std::uint64_t opaque) {
        kelvo::engine::WireEditorRequest request;
        request.type = kelvo::engine::WireEditorRequestType::GetResource;
        request.getResource.id = opaque;
        request.getResource.includeData = false;
        auto answer = std::make_shared<std::promise<kelvo::engine::WireEditorGetResourceResponse>>();
        std::future<kelvo::engine::WireEditorGetResourceResponse> future = answer->get_future();
        bridge->processRequest(request, [answer](KEResult<kelvo::engine::WireEditorResponse> response) {
            answer->set_value(response ? response.value().getResource : kelvo::engine::WireEditorGetResourceResponse{});
        });
        return future.get();
    }

    KEResourceUploadBatch upload(std::vector<KEResourceInfoRef> infos) {
        auto done = std::make_shared<std::promise<KEResourceUploadBatch>>();
        std::future<KEResourceUploadBatch> future = done->get_future();
        manager->uploadResourcesToEngine(std::move(infos), [done](KEResourceUploadBatch batch) { done->set_value(batch); });
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        KEResourceUploadBatch batch = future.get();
        onQueue([] {}); // the registration queued behind the completion
        return batch;
    }

    KEResolvedResources resolve(std::vector<KEProspectiveResourceRef> resources) {
        std::optional<KEResolvedResources> result;
        manager->resolveProspectiveResources(std::move(resources),
                                             [&result](KEResolvedResources resolved) { result = std::move(resolved); });
        EXPECT_TRUE(waitUntil([&result] { return result.has_value(); }, 20.0));
        return result ? std::move(*result) : KEResolvedResources{};
    }

    TemporaryFolder folder;
    std::string cache;
    kelvo::dispatch::SerialQueue queue{"com.orvanta.Kelvo.ModelSync"};
    std::shared_ptr<RecordingDocument> document = std::make_shared<RecordingDocument>();
    KEEngineBridgeRef bridge;
    std::shared_ptr<KEResourceManager> manager;
};

} // namespace kelvo::testing
