#include "Analytics/UsagelogKeychain.h"

#include "UsagelogTestSupport.h"

#include "Outcome/KELog.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Groups 8-4-4-4-12 of upper-case hexadecimal digits.
bool isUpperCaseUuid(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

TEST(UsagelogKeychain, TheFirstReadMakesAndStoresTheIdentifierThatLaterReadsFind) {
    auto state = std::make_shared<FakeSecretStore::State>();
    UsagelogKeychain first(std::make_unique<FakeSecretStore>(state));
    const std::optional<std::string> made = first.storedUserIdentifier();
    ASSERT_TRUE(made);
    EXPECT_TRUE(isUpperCaseUuid(*made)) << *made;
    EXPECT_EQ(state->value, *made);
    EXPECT_EQ(first.storedUserIdentifier(), made);
    EXPECT_EQ(state->lookups, 1) << "then served from memory";
    UsagelogKeychain nextLaunch(std::make_unique<FakeSecretStore>(state));
    EXPECT_EQ(nextLaunch.storedUserIdentifier(), made);
    EXPECT_EQ(state->stores, 1);
}

TEST(UsagelogKeychain, ConcurrentFirstReadsMakeOneIdentifier) {
    auto state = std::make_shared<FakeSecretStore::State>();
    UsagelogKeychain keychain(std::make_unique<FakeSecretStore>(state));
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = keychain.storedUserIdentifier().value_or(""); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(state->stores, 1);
    for (const std::string& identifier : seen) {
        EXPECT_EQ(identifier, seen[0]);
    }
}

struct FailureCase {
    const char* name;
    UsagelogSecretStore::Lookup::Status status;
    const char* storeError;
    const char* logged;
};

TEST(UsagelogKeychain, WithoutAWorkingServiceThereIsNoIdentifierAndEachReadTriesAgain) {
    const FailureCase cases[] = {
        {"lookup refused", UsagelogSecretStore::Lookup::Status::Unavailable, "",
         "Error retrieving analytics id from keychain"},
        {"store refused", UsagelogSecretStore::Lookup::Status::NotFound, "locked",
         "Error storing analytics id in keychain"},
    };
    for (const FailureCase& row : cases) {
        auto state = std::make_shared<FakeSecretStore::State>();
        state->status = row.status;
        state->storeError = row.storeError;
        UsagelogKeychain keychain(std::make_unique<FakeSecretStore>(state));
        KELogCapture log;
        EXPECT_FALSE(keychain.storedUserIdentifier()) << row.name;
        EXPECT_FALSE(keychain.storedUserIdentifier()) << row.name;
        EXPECT_EQ(state->lookups, 2) << row.name;
        EXPECT_EQ(log.count("Failed to access keychain"), 2u) << row.name;
        EXPECT_EQ(log.count(row.logged), 2u) << row.name;
        EXPECT_EQ(state->value, "") << row.name;
        // Once the service works, the identifier is made and kept there.
        state->status = UsagelogSecretStore::Lookup::Status::NotFound;
        state->storeError.clear();
        const std::optional<std::string> identifier = keychain.storedUserIdentifier();
        ASSERT_TRUE(identifier) << row.name;
        EXPECT_TRUE(isUpperCaseUuid(*identifier)) << row.name;
        EXPECT_EQ(state->value, *identifier) << row.name;
    }
}

} // namespace
