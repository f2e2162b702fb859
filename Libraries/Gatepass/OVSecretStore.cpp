#include "Gatepass/OVSecretStore.h"

#include <libsecret/secret.h>

#include <cstdlib>

namespace {

const SecretSchema* loginSchema() {
    static const SecretSchema schema = {"com.orvanta.lattix-loft.Gatepass",
                                        SECRET_SCHEMA_NONE,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

constexpr const char* kService = "com.orvanta.authentication";

// The secret service while it answers; memory from its first error on. Error texts are dropped unread:
// they could quote what was being stored.
class SecretServiceStore final : public OVSecretStore {
  public:
    std::optional<std::string> read(const std::string& key) override {
        const std::lock_guard lock(mutex_);
        if (usable()) {
            GError* error = nullptr;
            gchar* found = secret_password_lookup_sync(loginSchema(), nullptr, &error, "service", kService,
                                                       "key", key.c_str(), nullptr);
            if (error == nullptr) {
                if (found == nullptr) {
                    return std::nullopt;
                }
                std::string value(found);
                secret_password_free(found);
                return value;
            }
            giveUp(error);
        }
        return memory_.read(key);
    }

    void write(const std::string& key, const std::string& value) override {
        const std::lock_guard lock(mutex_);
        if (usable()) {
            GError* error = nullptr;
            secret_password_store_sync(loginSchema(), SECRET_COLLECTION_DEFAULT, "Lattix Loft web login",
                                       value.c_str(), nullptr, &error, "service", kService, "key",
                                       key.c_str(), nullptr);
            if (error == nullptr) {
                return;
            }
            giveUp(error);
        }
        memory_.write(key, value);
    }

    void erase(const std::string& key) override {
        const std::lock_guard lock(mutex_);
        if (usable()) {
            GError* error = nullptr;
            secret_password_clear_sync(loginSchema(), nullptr, &error, "service", kService, "key",
                                       key.c_str(), nullptr);
            if (error == nullptr) {
                return;
            }
            giveUp(error);
        }
        memory_.erase(key);
    }

  private:
    bool usable() const {
        // Without a session bus, GLib would try to start one (and could wait on it); there is no service.
        return !failed_ && std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
    }

    void giveUp(GError* error) {
        g_error_free(error);
        failed_ = true;
    }

    std::mutex mutex_;
    bool failed_ = false;
    OVMemorySecretStore memory_;
};

} // namespace

std::shared_ptr<OVSecretStore> OVSecretStore::secretService() {
    return std::make_shared<SecretServiceStore>();
}

std::shared_ptr<OVSecretStore> OVSecretStore::inMemory() {
    return std::make_shared<OVMemorySecretStore>();
}

std::optional<std::string> OVMemorySecretStore::read(const std::string& key) {
    const std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    return found == values_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void OVMemorySecretStore::write(const std::string& key, const std::string& value) {
    const std::lock_guard lock(mutex_);
    values_[key] = value;
}

void OVMemorySecretStore::erase(const std::string& key) {
    const std::lock_guard lock(mutex_);
    values_.erase(key);
}
