#include "Gatepass/OVAuthenticationManager.h"

#include "Dispatch/serial_queue.h"

#include <utility>

OVAuthenticationManager& OVAuthenticationManager::sharedInstance() {
    static OVAuthenticationManager manager;
    return manager;
}

OVAuthenticationManager::OVAuthenticationManager()
    : queue_(std::make_unique<kelvo::dispatch::SerialQueue>("com.orvanta.gatepass.operations")) {}

OVAuthenticationManager::~OVAuthenticationManager() {
    // Drain while the user and the operation are still there.
    queue_.reset();
}

std::optional<std::string> OVAuthenticationManager::orvantaUser() const {
    const std::lock_guard lock(mutex_);
    return user_;
}

void OVAuthenticationManager::loginWithBacklotAccess(bool backlotAccess, LoginCallback callback) {
    queue_->async([this, backlotAccess, callback = std::move(callback)] {
        LoginOperation operation;
        {
            const std::lock_guard lock(mutex_);
            operation = loginOperation_;
        }
        // No login service is configured in this build: the attempt fails without asking anyone.
        const int result = operation ? operation(backlotAccess) : kLoginFailed;
        if (callback) {
            callback(result);
        }
    });
}

void OVAuthenticationManager::logout() {
    const std::lock_guard lock(mutex_);
    user_.reset();
}

kelvo::dispatch::Queue& OVAuthenticationManager::operationQueue() {
    return *queue_;
}

void OVAuthenticationManager::setOrvantaUserForTesting(std::optional<std::string> user) {
    const std::lock_guard lock(mutex_);
    user_ = std::move(user);
}

void OVAuthenticationManager::setLoginOperationForTesting(LoginOperation operation) {
    const std::lock_guard lock(mutex_);
    loginOperation_ = std::move(operation);
}
