// OVSecretStore: where the login keeps its request token and its expiry between runs. The token is a
// credential, so it goes to the user's secret service, never to a settings file; when no secret service
// answers (no session bus, no keyring daemon, as in CI) it is kept in memory for this process only.
//
// Any thread.

#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class OVSecretStore {
  public:
    virtual ~OVSecretStore() = default;
    virtual std::optional<std::string> read(const std::string& key) = 0;
    virtual void write(const std::string& key, const std::string& value) = 0;
    virtual void erase(const std::string& key) = 0;

    // The user's secret service, falling back to memory when it does not answer.
    static std::shared_ptr<OVSecretStore> secretService();
    // Memory only (tests, and the fallback).
    static std::shared_ptr<OVSecretStore> inMemory();
};

class OVMemorySecretStore final : public OVSecretStore {
  public:
    std::optional<std::string> read(const std::string& key) override;
    void write(const std::string& key, const std::string& value) override;
    void erase(const std::string& key) override;

  private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> values_;
};
