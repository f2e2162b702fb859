// Test support for the model controller: devices, a resource manager that records what it is asked, an
// observer that records what it hears, small graphs, and a document harness over a real engine.

#pragma once

#include "ModelController/KEModelController.h"

#include "ModelController/KEBasicUndoManager.h"
#include "EngineBridge/KEEngineBridge.h"
#include "EngineBridge/tests/KEEngineBridgeTestSupport.h"
#include "Model/KEPatchModel.h"

#include "Dispatch/main_queue.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kecontrollertest {

using namespace std::chrono_literals;

class TestDevice final : public KEDeviceDescription {
  public:
    explicit TestDevice(std::string key) : key_(std::move(key)) {}
    std::string key() const override { return key_; }
    nlohmann::json serialized() const override { return nlohmann::json{{"key", key_}}; }

  private:
    std::string key_;
};

class FakeResourceManager final : public KEResourceManaging {
  public:
    void setEngineBridge(const std::shared_ptr<KEEngineBridge>& bridge) override {
        std::lock_guard lock(mutex_);
        bridge_ = bridge;
    }
    void addResourcesAlreadyInEngine(const std::vector<KEResourceInfoRef>& infos) override {
        std::lock_guard lock(mutex_);
        added_.push_back(infos.size());
    }
    void setDevice(KEDeviceDescriptionRef device) override {
        std::lock_guard lock(mutex_);
        devices_.push_back(std::move(device));
    }
    KEImageRef previewImageForOpaque(std::uint64_t opaque) const override {
        std::lock_guard lock(mutex_);
        const auto found = previews_.find(opaque);
        return found != previews_.end() ? found->second : nullptr;
    }

    void setPreview(std::uint64_t opaque, KEImageRef image) {
        std::lock_guard lock(mutex_);
        previews_[opaque] = std::move(image);
    }
    std::vector<std::size_t> added() const {
        std::lock_guard lock(mutex_);
        return added_;
    }
    std::vector<KEDeviceDescriptionRef> devices() const {
        std::lock_guard lock(mutex_);
        return devices_;
    }
    std::shared_ptr<KEEngineBridge> bridge() const {
        std::lock_guard lock(mutex_);
        return bridge_.lock();
    }

  private:
    mutable std::mutex mutex_;
    std::weak_ptr<KEEngineBridge> bridge_;
    std::vector<std::size_t> added_;
    std::vector<KEDeviceDescriptionRef> devices_;
    std::map<std::uint64_t, KEImageRef> previews_;
};

// Main thread only, like the notifications.
class RecordingObserver final : public KEGraphObserver {
  public:
    void graphUpdated(const KEPatchModelRef& root) override { roots.push_back(root); }
    void graphObserverExecutionUpdated(KEModelController&) override { ++executionUpdates; }

    std::vector<KEPatchModelRef> roots;
    int executionUpdates = 0;
};

// Wakes a waiting test thread whenever work is posted to the main queue, while it is alive.
class MainQueueWaiter {
  public:
    MainQueueWaiter() {
        kelvo::dispatch::mainQueue().setDrainRequest([this] {
            {
                std::lock_guard lock(mutex_);
                requested_ = true;
            }
            posted_.notify_all();
        });
    }
    ~MainQueueWaiter() { kelvo::dispatch::mainQueue().setDrainRequest(nullptr); }
    MainQueueWaiter(const MainQueueWaiter&) = delete;
    MainQueueWaiter& operator=(const MainQueueWaiter&) = delete;

    // Until work has been posted since the last call.
    void wait() {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [this] { return requested_; });
        requested_ = false;
    }

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    bool requested_ = false;
};

// Runs the main queue until `done` holds, sleeping until work is posted to it in between: no time limit
// that a loaded machine could overrun (CTest's timeout ends a wait that never ends).
template <class Condition> void pumpMainQueueUntil(Condition done) {
    MainQueueWaiter waiter;
    kelvo::dispatch::mainQueue().drain();
    while (!done()) {
        waiter.wait();
        kelvo::dispatch::mainQueue().drain();
    }
}

// An add patch as a YAML list item of a root's subpatches: inputs firstInput to firstInput + 2 holding
// `values`, the sum on `output`.
std::string addPatch(int identifier, int firstInput, int output, const std::array<const char*, 3>& values);

// A graph of one add patch (id 2) whose three inputs (21, 22, 23) hold 1.5, 2 and 3 and whose sum is
// port 29; `extraPatches` follow it in the root's subpatches, written as YAML list items.
std::string addGraph(const std::string& extraPatches = "", const std::string& rootEditorData = "");

// A document harness: an engine bridge, the undo manager and the controller, released in that order's
// reverse with the bridge's pending requests dropped.
struct Document {
    explicit Document(std::chrono::milliseconds requestTimeout = 30s,
                      std::vector<KEDeviceDescriptionRef> knownDevices = {});
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Loads `graph` and waits for the completion.
    KEResult<void> load(const std::string& graph);
    // Whether the last load's completion ran on the bridge's callback queue.
    bool lastLoadOnCallbackQueue = false;
    // The engine's saved composition.
    KESerializedMembers save();
    // The engine's saved composition as read back by a second engine.
    KELoadedComposition engineComposition();

    std::shared_ptr<KEEngineBridge> bridge;
    std::shared_ptr<KEBasicUndoManager> undoManager = std::make_shared<KEBasicUndoManager>();
    std::shared_ptr<FakeResourceManager> resources = std::make_shared<FakeResourceManager>();
    std::shared_ptr<const TestDevice> device = std::make_shared<TestDevice>("phone");
    std::shared_ptr<KEModelController> controller;
};

// The value of `port`, or none.
KEValueRef valueOf(const KEPortValuesRef& values, std::uint64_t port);
// The float the controller holds for `port`; -1 when it holds none.
double heldFloat(KEModelController& controller, std::uint64_t port);

// One frame, with the controller observing, whose result has been merged and posted to the main queue
// (which has not run it yet).
void stepAndPost(Document& document, kebridgetest::TestRenderer& renderer);

// Steps frames and runs the main queue after each until `done` holds (at most 200 frames).
template <class Condition>
bool stepUntil(Document& document, kebridgetest::TestRenderer& renderer, Condition done) {
    for (int i = 0; i < 200 && !done(); ++i) {
        stepAndPost(document, renderer);
        kelvo::dispatch::mainQueue().drain();
    }
    return done();
}

} // namespace kecontrollertest
