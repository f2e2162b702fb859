// NotificationCenter: named notifications that one part of the editor posts and others, which it does not
// know, observe (a patch library that changed, a device list that grew).
//
// An observer names the notification and the one sender it wants (null: any sender), and is called either
// during post() on the posting thread, or on a given queue after it. Observers are called in the order they
// were added. Each registration is owned by the token addObserver() returns: removing the token (or
// destroying it) unregisters, and once that returns the handler is not running and never runs again, not
// even for notifications already queued; only a handler that removes its own token goes on to its end.
// Removal waits for a handler running on another thread, so a handler must not wait for the thread that
// removes it.
//
// A queue given to addObserver() must outlive the registration's queued deliveries.

#pragma once

#include "Dispatch/queue.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelvo::toolbin {

struct Notification {
    std::string name;
    // The sender, for identity only: by the time a queued delivery runs it may be gone.
    const void* object = nullptr;
};

class NotificationToken {
  public:
    NotificationToken() = default;
    ~NotificationToken();
    NotificationToken(NotificationToken&& other) noexcept = default;
    NotificationToken& operator=(NotificationToken&& other) noexcept;
    NotificationToken(const NotificationToken&) = delete;
    NotificationToken& operator=(const NotificationToken&) = delete;

    // Unregisters the observer; nothing when the token holds none.
    void reset();
    // True while the token holds a registration.
    explicit operator bool() const { return registration_ != nullptr; }

  private:
    friend class NotificationCenter;
    struct Registration;
    struct Registry;

    NotificationToken(std::shared_ptr<Registration> registration, std::weak_ptr<Registry> registry);

    std::shared_ptr<Registration> registration_;
    std::weak_ptr<Registry> registry_;
};

class NotificationCenter {
  public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process's centre (never destroyed).
    static NotificationCenter& defaultCenter();

    // Calls `handler` for each notification named `name` posted by `object` (null: by any sender), on `queue`
    // (null: on the posting thread, during post()).
    [[nodiscard]] NotificationToken addObserver(std::string name, const void* object, dispatch::Queue* queue,
                                                Handler handler);

    // The same as token.reset().
    void removeObserver(NotificationToken& token);

    void post(std::string_view name, const void* object) const;

  private:
    std::shared_ptr<NotificationToken::Registry> registry_;
};

} // namespace kelvo::toolbin
