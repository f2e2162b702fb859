#include "Analytics/UsagelogKeychain.h"

#include "Outcome/KELog.h"

#include <libsecret/secret.h>
#include <uuid/uuid.h>

#include <cstdlib>

namespace {

const SecretSchema* identifierSchema() {
    static const SecretSchema schema = {"com.orvanta.lattix-loft.Usagelog",
                                        SECRET_SCHEMA_NONE,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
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

constexpr const char* kService = "com.orvanta.lattix-loft";
constexpr const char* kAccount = "uniqueid";

std::string takeError(GError* error) {
    std::string message = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) {
        g_error_free(error);
    }
    return message;
}

class SecretServiceStore final : public UsagelogSecretStore {
  public:
    Lookup lookup() override {
        // Without a session bus, GLib would try to start one (and could wait on it); there is no service.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            return {Lookup::Status::Unavailable, "", "no session bus"};
        }
        GError* error = nullptr;
        gchar* found = secret_password_lookup_sync(identifierSchema(), nullptr, &error, "service", kService,
                                                   "account", kAccount, nullptr);
        if (error != nullptr) {
            return {Lookup::Status::Unavailable, "", takeError(error)};
        }
        if (found == nullptr) {
            return {Lookup::Status::NotFound, "", ""};
        }
        std::string value(found);
        secret_password_free(found);
        return {Lookup::Status::Found, std::move(value), ""};
    }

    std::string store(const std::string& identifier) override {
        GError* error = nullptr;
        const gboolean stored = secret_password_store_sync(
            identifierSchema(), SECRET_COLLECTION_DEFAULT, "Lattix Loft anonymous usage identifier",
            identifier.c_str(), nullptr, &error, "service", kService, "account", kAccount, nullptr);
        if (error != nullptr) {
            return takeError(error);
        }
        return stored ? std::string() : std::string("not stored");
    }
};

} // namespace

std::unique_ptr<UsagelogSecretStore> UsagelogSecretStore::secretService() {
    return std::make_unique<SecretServiceStore>();
}

UsagelogKeychain& UsagelogKeychain::sharedKeychain() {
    static UsagelogKeychain shared(UsagelogSecretStore::secretService());
    return shared;
}

UsagelogKeychain::UsagelogKeychain(std::unique_ptr<UsagelogSecretStore> store) : store_(std::move(store)) {}

std::optional<std::string> UsagelogKeychain::storedUserIdentifier() {
    const std::lock_guard lock(mutex_);
    if (!identifier_.empty()) {
        return identifier_;
    }
    UsagelogSecretStore::Lookup found = store_->lookup();
    std::string problem;
    if (found.status == UsagelogSecretStore::Lookup::Status::Found && !found.value.empty()) {
        identifier_ = std::move(found.value);
        return identifier_;
    }
    if (found.status != UsagelogSecretStore::Lookup::Status::Unavailable) {
        std::string made = newIdentifier();
        problem = store_->store(made);
        if (problem.empty()) {
            identifier_ = std::move(made);
            return identifier_;
        }
        problem = "Error storing analytics id in keychain: " + problem;
    } else {
        problem = "Error retrieving analytics id from keychain: " + found.error;
    }
    // No identifier, so no events; the next event asks the service again.
    KELog("Failed to access keychain: " + problem);
    return std::nullopt;
}

void UsagelogKeychain::useStore(std::unique_ptr<UsagelogSecretStore> store) {
    const std::lock_guard lock(mutex_);
    store_ = std::move(store);
    identifier_.clear();
}

std::string UsagelogKeychain::newIdentifier() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_upper(uuid, text);
    return text;
}

std::string UsagelogUser::userName() {
    return UsagelogKeychain::sharedKeychain().storedUserIdentifier().value_or("");
}

std::string UsagelogUser::hostName() {
    return "";
}

bool UsagelogUser::userIsValidForTrackingAnalytics() {
    return !userName().empty();
}
