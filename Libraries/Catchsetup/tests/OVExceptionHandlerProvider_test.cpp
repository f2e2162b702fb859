#include "Catchsetup/OVExceptionHandlerProvider.h"

#include <gtest/gtest.h>

namespace {

const OVApplicationInfo kApplication = {"com.orvanta.lattix-loft", "1234567890123456", "", "42"};

class AppProvider final : public OVExceptionHandlerProvider {
  public:
    std::optional<std::string> deviceIdentifier() const override {
        return "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    }
};

class RefusedProvider final : public OVExceptionHandlerProvider {
  public:
    std::optional<std::string> deviceIdentifier() const override { return std::nullopt; }
};

TEST(OVExceptionHandlerProvider, GivesTheNineParameters) {
    const std::map<std::string, std::string> parameters =
        OVExceptionHandlerProvider().exceptionParameters(kApplication);
    EXPECT_EQ(parameters.size(), 9u);
    EXPECT_EQ(parameters.at("device_id"), "");
    EXPECT_EQ(parameters.at("Device"), "Linux");
    EXPECT_EQ(parameters.at("app_id"), "1234567890123456");
    EXPECT_EQ(parameters.at("app_version"), "0") << "a missing version is 0";
    EXPECT_EQ(parameters.at("build_number"), "42");
    EXPECT_EQ(parameters.at("ios_version"), OVExceptionHandlerProvider::osVersionString());
    EXPECT_EQ(parameters.at("bundle_id"), "com.orvanta.lattix-loft");
    EXPECT_TRUE(parameters.contains("model"));
    EXPECT_EQ(parameters.at("session_id").size(), 36u);
}

TEST(OVExceptionHandlerProvider, EachHandlerHasItsOwnSession) {
    const OVExceptionHandlerProvider provider;
    EXPECT_NE(provider.exceptionParameters(kApplication).at("session_id"),
              provider.exceptionParameters(kApplication).at("session_id"));
}

TEST(OVExceptionHandlerProvider, TheApplicationGivesTheDeviceIdentifier) {
    EXPECT_EQ(AppProvider().exceptionParameters(kApplication).at("device_id"),
              "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    EXPECT_EQ(RefusedProvider().exceptionParameters(kApplication).at("device_id"), "");
}

TEST(OVExceptionHandlerProvider, SystemVersionIsThreeNumbers) {
    const std::pair<const char*, const char*> cases[] = {
        {"10.12.6", "10.12.6"}, {"6.1.0-13-amd64", "6.1.0"}, {"5.15", "5.15.0"},    {"4", "4.0.0"},
        {"", "0.0.0"},          {"x.1.2", "0.0.0"},          {"07.08.09", "7.8.9"},
    };
    for (const auto& [release, version] : cases) {
        EXPECT_EQ(OVExceptionHandlerProvider::osVersionFromRelease(release), version) << release;
    }
}

} // namespace
