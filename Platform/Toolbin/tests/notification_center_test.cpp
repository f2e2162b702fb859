#include "Toolbin/notification_center.h"

#include "Dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using kelvo::dispatch::SerialQueue;
using kelvo::toolbin::Notification;
using kelvo::toolbin::NotificationCenter;
using kelvo::toolbin::NotificationToken;

const int kLibrary = 0;
const int kOtherLibrary = 0;

TEST(NotificationCenter, ObserversGetTheirNameFromTheirSenderInOrder) {
    NotificationCenter center;
    std::vector<std::string> log;
    auto record = [&log](const char* who) {
        return [&log, who](const Notification&) { log.push_back(who); };
    };
    NotificationToken anySender = center.addObserver("updated", nullptr, nullptr, record("any"));
    NotificationToken library = center.addObserver("updated", &kLibrary, nullptr, record("library"));
    NotificationToken other = center.addObserver("updated", &kOtherLibrary, nullptr, record("other"));
    NotificationToken renamed = center.addObserver("removed", nullptr, nullptr, record("removed"));

    struct Post {
        const char* name;
        const void* object;
        std::vector<std::string> expected;
    };
    const Post posts[] = {
        {"updated", &kLibrary, {"any", "library"}},
        {"updated", &kOtherLibrary, {"any", "other"}},
        {"updated", nullptr, {"any"}},
        {"removed", &kLibrary, {"removed"}},
        {"unobserved", &kLibrary, {}},
    };
    for (const Post& post : posts) {
        log.clear();
        center.post(post.name, post.object);
        EXPECT_EQ(log, post.expected) << post.name;
    }
}

TEST(NotificationCenter, DeliveryIsOnThePostingThreadOrTheGivenQueue) {
    NotificationCenter center;
    SerialQueue queue("test.observer");
    std::thread::id postingThread;
    std::thread::id inline_;
    std::promise<bool> onQueue;
    NotificationToken direct = center.addObserver(
        "changed", nullptr, nullptr, [&](const Notification&) { inline_ = std::this_thread::get_id(); });
    NotificationToken queued = center.addObserver("changed", nullptr, &queue, [&](const Notification& note) {
        onQueue.set_value(queue.isCurrent() && note.name == "changed" && note.object == &kLibrary);
    });
    std::thread poster([&] {
        postingThread = std::this_thread::get_id();
        center.post("changed", &kLibrary);
    });
    poster.join();
    EXPECT_EQ(inline_, postingThread);
    EXPECT_TRUE(onQueue.get_future().get());
}

TEST(NotificationCenter, RemovedObserversGetNothingMoreNotEvenWhatWasQueued) {
    NotificationCenter center;
    SerialQueue queue("test.removal");
    int direct = 0;
    int queued = 0; // touched on `queue`
    NotificationToken directToken =
        center.addObserver("changed", nullptr, nullptr, [&](const Notification&) { ++direct; });
    NotificationToken queuedToken =
        center.addObserver("changed", nullptr, &queue, [&](const Notification&) { ++queued; });

    std::promise<void> release;
    queue.async([gate = release.get_future().share()] { gate.wait(); }); // hold the queue
    center.post("changed", nullptr);
    center.removeObserver(queuedToken); // its delivery is still waiting in the queue
    directToken.reset();
    center.post("changed", nullptr);
    release.set_value();
    queue.sync([] {});
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(queued, 0);
    EXPECT_FALSE(directToken);
    EXPECT_FALSE(queuedToken);
}

TEST(NotificationCenter, DestroyingTheTokenRemovesAndAHandlerMayRemoveItself) {
    NotificationCenter center;
    int count = 0;
    {
        NotificationToken scoped =
            center.addObserver("changed", nullptr, nullptr, [&](const Notification&) { ++count; });
        center.post("changed", nullptr);
    }
    center.post("changed", nullptr);
    EXPECT_EQ(count, 1);

    NotificationToken self;
    int selfCount = 0;
    self = center.addObserver("changed", nullptr, nullptr, [&](const Notification&) {
        ++selfCount;
        self.reset(); // the handler goes on to its end
        ++selfCount;
    });
    center.post("changed", nullptr);
    center.post("changed", nullptr);
    EXPECT_EQ(selfCount, 2);
}

TEST(NotificationCenter, RemovalWaitsForAHandlerRunningOnAnotherThread) {
    NotificationCenter center;
    std::promise<void> entered;
    std::atomic<bool> finished{false};
    NotificationToken token = center.addObserver("slow", nullptr, nullptr, [&](const Notification&) {
        entered.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    });
    std::thread poster([&] { center.post("slow", nullptr); });
    entered.get_future().wait();
    token.reset();
    EXPECT_TRUE(finished.load()); // the handler was done before reset() returned
    poster.join();
}

TEST(NotificationCenter, TokensOutliveTheirCentre) {
    NotificationToken token;
    {
        NotificationCenter center;
        token = center.addObserver("changed", nullptr, nullptr, [](const Notification&) {});
    }
    token.reset(); // nothing left to remove from
    EXPECT_FALSE(token);
}

TEST(NotificationCenter, TheDefaultCentreIsOneForTheProcess) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int count = 0;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        "test.default", nullptr, nullptr, [&](const Notification&) { ++count; });
    NotificationCenter::defaultCenter().post("test.default", &kLibrary);
    EXPECT_EQ(count, 1);
}

} // namespace
