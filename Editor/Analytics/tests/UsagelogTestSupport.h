// A secret store of the test's own, so that no test reads or writes the user's secret service.

#pragma once

#include "Analytics/UsagelogKeychain.h"

#include <atomic>
#include <memory>
#include <string>

class FakeSecretStore final : public UsagelogSecretStore {
  public:
    struct State {
        std::atomic<int> lookups{0};
        std::atomic<int> stores{0};
        Lookup::Status status = Lookup::Status::NotFound;
        std::string value;
        std::string storeError;
    };

    explicit FakeSecretStore(std::shared_ptr<State> state) : state_(std::move(state)) {}

    Lookup lookup() override {
        ++state_->lookups;
        if (state_->status == Lookup::Status::Unavailable) {
            return {Lookup::Status::Unavailable, "", "the service is locked"};
        }
        return state_->value.empty() ? Lookup{Lookup::Status::NotFound, "", ""}
                                     : Lookup{Lookup::Status::Found, state_->value, ""};
    }
    std::string store(const std::string& identifier) override {
        ++state_->stores;
        if (!state_->storeError.empty()) {
            return state_->storeError;
        }
        state_->value = identifier;
        return {};
    }

  private:
    std::shared_ptr<State> state_;
};

// Gives the shared keychain a fake store holding `identifier` (empty: none yet).
inline std::shared_ptr<FakeSecretStore::State> useFakeKeychain(const std::string& identifier) {
    auto state = std::make_shared<FakeSecretStore::State>();
    state->value = identifier;
    UsagelogKeychain::sharedKeychain().useStore(std::make_unique<FakeSecretStore>(state));
    return state;
}
