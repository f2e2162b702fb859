#include "Preferences/service_configuration.h"

#include "Netfetch/service_request.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kelvo::preferences {

namespace {

constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

bool allOf(std::string_view text, bool (*test)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLowerHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

// The string under `key`, or nothing when it is missing or no string.
std::optional<std::string> text(const nlohmann::json& section, const char* key) {
    const auto found = section.find(key);
    if (found == section.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::string withoutTrailingSlash(std::string address) {
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address;
}

std::optional<AnalyticsService> analyticsService(const nlohmann::json& section,
                                                 std::vector<std::string>& problems) {
    AnalyticsService service;
    const std::optional<std::string> track = text(section, "trackAddress");
    const std::optional<std::string> token = text(section, "token");
    if (!track || !kelvo::netfetch::isServiceAddress(*track)) {
        problems.emplace_back("analytics: \"trackAddress\" must be an https address");
        return std::nullopt;
    }
    if (!token || token->size() != 32 || !allOf(*token, isLowerHex)) {
        problems.emplace_back("analytics: \"token\" must be 32 lower-case hexadecimal digits");
        return std::nullopt;
    }
    service.trackAddress = withoutTrailingSlash(*track);
    service.token = *token;
    if (const std::optional<std::string> appId = text(section, "appId"); appId && !appId->empty()) {
        if (!allOf(*appId, isDigit)) {
            problems.emplace_back("analytics: \"appId\" must be decimal digits");
            return std::nullopt;
        }
        service.appId = *appId;
    }
    if (const std::optional<std::string> events = text(section, "appEventsAddress");
        events && !events->empty()) {
        const std::optional<std::string> maker = text(section, "makerAppId");
        if (!kelvo::netfetch::isServiceAddress(*events) || !maker || !allOf(*maker, isDigit)) {
            problems.emplace_back(
                "analytics: \"appEventsAddress\" must be an https address, with \"makerAppId\" "
                "in decimal digits");
            return std::nullopt;
        }
        service.appEventsAddress = withoutTrailingSlash(*events);
        service.makerAppId = *maker;
    }
    if (const std::optional<std::string> test = text(section, "testToken"); test && !test->empty()) {
        if (test->size() != 32 || !allOf(*test, isLowerHex)) {
            problems.emplace_back("analytics: \"testToken\" must be 32 lower-case hexadecimal digits");
            return std::nullopt;
        }
        service.testToken = *test;
    }
    return service;
}

std::optional<CrashReportService> crashReportService(const nlohmann::json& section,
                                                     std::vector<std::string>& problems) {
    const std::optional<std::string> upload = text(section, "uploadAddress");
    if (!upload || !kelvo::netfetch::isServiceAddress(*upload)) {
        problems.emplace_back("crashReports: \"uploadAddress\" must be an https address");
        return std::nullopt;
    }
    CrashReportService service;
    service.uploadAddress = *upload;
    service.appId = text(section, "appId").value_or("");
    const auto compress = section.find("compress");
    service.compress = compress != section.end() && compress->is_boolean() && compress->get<bool>();
    return service;
}

// `address` as a lower-case origin ("scheme://host[:port]"), or nothing when it has more than an origin
// (a single trailing "/" aside) or is no service address.
std::optional<std::string> serviceOrigin(const std::string& address) {
    if (!kelvo::netfetch::isServiceAddress(address)) {
        return std::nullopt;
    }
    std::string origin = address;
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (origin.back() == '/') {
        origin.pop_back();
    }
    const std::size_t authority = origin.find("://") + 3;
    if (origin.find_first_of("/?#;", authority) != std::string::npos) {
        return std::nullopt;
    }
    if (const std::size_t colon = origin.find(':', authority); colon != std::string::npos) {
        const std::string_view port = std::string_view(origin).substr(colon + 1);
        if (port.size() > 5 || !allOf(port, isDigit)) {
            return std::nullopt;
        }
    }
    return origin;
}

std::optional<LoginService> loginService(const nlohmann::json& section, std::vector<std::string>& problems) {
    LoginService service;
    const std::pair<const char*, std::string*> fields[] = {
        {"socialMobileOrigin", &service.socialMobileOrigin},
        {"socialOrigin", &service.socialOrigin},
        {"backlotOrigin", &service.backlotOrigin},
        {"backlotWebOrigin", &service.backlotWebOrigin},
    };
    for (const auto& [key, field] : fields) {
        const std::optional<std::string> value = text(section, key);
        std::optional<std::string> origin = value ? serviceOrigin(*value) : std::nullopt;
        if (!origin) {
            problems.push_back(std::string("login: \"") + key +
                               "\" must be an https origin (scheme and host only)");
            return std::nullopt;
        }
        *field = std::move(*origin);
    }
    return service;
}

// The Backlot origin of the upload, so that requests can tell the origin's own addresses from any other.
std::optional<ImagoraService> imagoraService(const nlohmann::json& section, std::vector<std::string>& problems) {
    const std::optional<std::string> value = text(section, "backlotOrigin");
    std::optional<std::string> origin = value ? serviceOrigin(*value) : std::nullopt;
    if (!origin) {
        problems.emplace_back("imagora: \"backlotOrigin\" must be an https origin (scheme and host only)");
        return std::nullopt;
    }
    return ImagoraService{std::move(*origin)};
}

std::optional<PluginService> pluginService(const nlohmann::json& section, std::vector<std::string>& problems) {
    const std::optional<std::string> address = text(section, "toolchestDownloadAddress");
    if (!address || !kelvo::netfetch::isServiceAddress(*address)) {
        problems.emplace_back("plugins: \"toolchestDownloadAddress\" must be an https address");
        return std::nullopt;
    }
    return PluginService{*address};
}

} // namespace

std::filesystem::path defaultServiceConfigurationPath() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder;
    if (configHome != nullptr && configHome[0] == '/') {
        folder = configHome;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        folder = std::filesystem::path(home) / ".config";
    } else {
        return {};
    }
    return folder / "lattix-loft" / "services.json";
}

ServiceConfiguration readServiceConfiguration(const std::filesystem::path& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        return {};
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileBytes) {
        ServiceConfiguration tooLarge;
        tooLarge.problems.push_back(path.string() + " is larger than 64 KiB");
        return tooLarge;
    }
    std::ifstream in(path, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseServiceConfiguration(contents);
}

ServiceConfiguration parseServiceConfiguration(std::string_view text) {
    ServiceConfiguration configuration;
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object()) {
        configuration.problems.emplace_back("the service configuration is not a JSON object");
        return configuration;
    }
    if (const auto analytics = root.find("analytics"); analytics != root.end()) {
        if (analytics->is_object()) {
            configuration.analytics = analyticsService(*analytics, configuration.problems);
        } else {
            configuration.problems.emplace_back("analytics: not an object");
        }
    }
    if (const auto crash = root.find("crashReports"); crash != root.end()) {
        if (crash->is_object()) {
            configuration.crashReports = crashReportService(*crash, configuration.problems);
        } else {
            configuration.problems.emplace_back("crashReports: not an object");
        }
    }
    if (const auto login = root.find("login"); login != root.end()) {
        if (login->is_object()) {
            configuration.login = loginService(*login, configuration.problems);
        } else {
            configuration.problems.emplace_back("login: not an object");
        }
    }
    if (const auto imagora = root.find("imagora"); imagora != root.end()) {
        if (imagora->is_object()) {
            configuration.imagora = imagoraService(*imagora, configuration.problems);
        } else {
            configuration.problems.emplace_back("imagora: not an object");
        }
    }
    if (const auto plugins = root.find("plugins"); plugins != root.end()) {
        if (plugins->is_object()) {
            configuration.plugins = pluginService(*plugins, configuration.problems);
        } else {
            configuration.problems.emplace_back("plugins: not an object");
        }
    }
    return configuration;
}

bool telemetryForcedOff() {
    return std::getenv("LATTIX_TELEMETRY_OFF") != nullptr;
}

} // namespace kelvo::preferences
