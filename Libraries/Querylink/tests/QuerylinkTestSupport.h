// Test helpers: a scripted login, and a connection to a loopback test server.

#pragma once

#include "Querylink/OVBacklotGraphQLOperation.h"
#include "Querylink/OVBacklotLogin.h"


#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <mutex>

namespace querylink_test {

// Answers logins from a script (success once the script is empty), or holds them until answered.
class ScriptedLogin final : public OVBacklotLogin {
  public:
    void loginWithBacklotAccess(bool backlotAccess, std::function<void(int)> callback) override {
        int answer = kLoginSucceeded;
        {
            const std::lock_guard lock(mutex_);
            ++logins_;
            lastBacklotAccess_ = backlotAccess;
            if (hold_) {
                held_.push_back(std::move(callback));
                return;
            }
            if (!script_.empty()) {
                answer = script_.front();
                script_.pop_front();
            }
        }
        callback(answer);
    }
    void invalidateAuthentication() override {
        const std::lock_guard lock(mutex_);
        ++invalidations_;
    }
    std::string csrfTokenForAddress(const std::string&) override { return "token-1"; }
    std::string cookieHeaderForAddress(const std::string&) override { return "c_user=7; xs=secret"; }
    std::optional<std::string> orvantaUser() override { return "1007"; }

    void script(std::deque<int> answers) {
        const std::lock_guard lock(mutex_);
        script_ = std::move(answers);
    }
    void hold() {
        const std::lock_guard lock(mutex_);
        hold_ = true;
    }
    // Answers the oldest held login; later logins are answered at once.
    void answerHeld(int answer) {
        std::function<void(int)> callback;
        {
            const std::lock_guard lock(mutex_);
            callback = std::move(held_.front());
            held_.pop_front();
            hold_ = false;
        }
        callback(answer);
    }
    int logins() const {
        const std::lock_guard lock(mutex_);
        return logins_;
    }
    int invalidations() const {
        const std::lock_guard lock(mutex_);
        return invalidations_;
    }
    bool lastBacklotAccess() const {
        const std::lock_guard lock(mutex_);
        return lastBacklotAccess_;
    }

  private:
    mutable std::mutex mutex_;
    std::deque<int> script_;
    bool hold_ = false;
    std::deque<std::function<void(int)>> held_;
    int logins_ = 0;
    int invalidations_ = 0;
    bool lastBacklotAccess_ = false;
};

inline std::shared_ptr<OVBacklotConnection> connectionTo(std::string origin, std::shared_ptr<ScriptedLogin> login) {
    auto connection = std::make_shared<OVBacklotConnection>();
    connection->origin = std::move(origin);
    connection->login = std::move(login);
    return connection;
}

// The outcome one callback delivers, waited for.
struct Outcome {
    std::optional<nlohmann::json> result;
    std::optional<OVError> error;
};

// One value that a callback delivers on some thread, waited for.
template <typename Value>
class Waiter {
  public:
    Waiter() = default;
    // The test often ends as soon as the value arrives, while set() is still on its way out on the
    // callback's thread: wait until it has let go of the lock before the lock itself goes.
    ~Waiter() { const std::lock_guard lock(mutex_); }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    void set(Value value) {
        const std::lock_guard lock(mutex_);
        if (++calls_ == 1) {
            promise_.set_value(std::move(value));
        }
    }
    // The value; fails the test when none comes in 20 s.
    Value wait() {
        auto future = promise_.get_future();
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "no callback";
            return {};
        }
        return future.get();
    }
    int calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    mutable std::mutex mutex_;
    std::promise<Value> promise_;
    int calls_ = 0;
};

class OutcomeWaiter : public Waiter<Outcome> {
  public:
    OVBacklotGraphQLOperation::Callback callback() {
        return [this](std::optional<nlohmann::json> result, std::optional<OVError> error) {
            set(Outcome{std::move(result), std::move(error)});
        };
    }
};

} // namespace querylink_test
