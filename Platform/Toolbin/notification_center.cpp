#include "Toolbin/notification_center.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvo::toolbin {

struct NotificationToken::Registration {
    std::string name;
    const void* object;
    dispatch::Queue* queue;
    NotificationCenter::Handler handler;
    // Held while the handler runs; removal takes it to wait for a run on another thread. Recursive, so a
    // handler can remove its own registration.
    std::recursive_mutex running;
    bool removed = false; // guarded by `running`

    void deliver(const Notification& notification) {
        std::lock_guard lock(running);
        if (!removed) {
            handler(notification);
        }
    }
};

struct NotificationToken::Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Registration>> registrations;
};

NotificationToken::NotificationToken(std::shared_ptr<Registration> registration,
                                     std::weak_ptr<Registry> registry)
    : registration_(std::move(registration)), registry_(std::move(registry)) {}

NotificationToken::~NotificationToken() {
    reset();
}

NotificationToken& NotificationToken::operator=(NotificationToken&& other) noexcept {
    if (this != &other) {
        reset();
        registration_ = std::move(other.registration_);
        registry_ = std::move(other.registry_);
    }
    return *this;
}

void NotificationToken::reset() {
    if (!registration_) {
        return;
    }
    if (auto registry = registry_.lock()) {
        std::lock_guard lock(registry->mutex);
        std::erase(registry->registrations, registration_);
    }
    {
        std::lock_guard lock(registration_->running);
        registration_->removed = true;
    }
    registration_.reset();
    registry_.reset();
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<NotificationToken::Registry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: observers may be removed while the process exits.
    static NotificationCenter* const center = new NotificationCenter;
    return *center;
}

NotificationToken NotificationCenter::addObserver(std::string name, const void* object,
                                                  dispatch::Queue* queue, Handler handler) {
    auto registration = std::make_shared<NotificationToken::Registration>();
    registration->name = std::move(name);
    registration->object = object;
    registration->queue = queue;
    registration->handler = std::move(handler);
    {
        std::lock_guard lock(registry_->mutex);
        registry_->registrations.push_back(registration);
    }
    return NotificationToken(std::move(registration), registry_);
}

void NotificationCenter::removeObserver(NotificationToken& token) {
    token.reset();
}

void NotificationCenter::post(std::string_view name, const void* object) const {
    std::vector<std::shared_ptr<NotificationToken::Registration>> matching;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& registration : registry_->registrations) {
            if (registration->name == name &&
                (registration->object == nullptr || registration->object == object)) {
                matching.push_back(registration);
            }
        }
    }
    if (matching.empty()) {
        return;
    }
    const Notification notification{std::string(name), object};
    for (auto& registration : matching) {
        if (registration->queue == nullptr) {
            registration->deliver(notification);
        } else {
            registration->queue->async([registration, notification] { registration->deliver(notification); });
        }
    }
}

} // namespace kelvo::toolbin
