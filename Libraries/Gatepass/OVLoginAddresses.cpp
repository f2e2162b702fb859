#include "Gatepass/OVLoginAddresses.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lower);
    return result;
}

bool sameOrigin(const OVAddress& a, const OVAddress& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// Domains under which unrelated owners register their sites. A cookie for one of them would go to every
// site below it. Single labels (".com", ".example") are caught by rule; this short list holds the common
// registries of two labels, which is enough for the few hosts a login configures.
constexpr std::string_view kSharedSuffixes[] = {
    "co.uk",        "org.uk",         "ac.uk",
    "gov.uk",       "com.au",         "net.au",
    "org.au",       "co.jp",          "ne.jp",
    "or.jp",        "co.nz",          "co.in",
    "co.za",        "com.br",         "com.cn",
    "com.mx",       "com.tr",         "com.tw",
    "com.hk",       "com.sg",         "github.io",
    "gitlab.io",    "appspot.com",    "herokuapp.com",
    "blogspot.com", "cloudfront.net", "azurewebsites.net",
    "vercel.app",   "netlify.app",    "pages.dev",
};

// True when no cookie may name `parent` as its domain: a public suffix, or an address written in digits
// (a parent "domain" of an IP address is meaningless).
bool isSharedSuffix(std::string_view parent) {
    if (parent.find('.') == std::string_view::npos) {
        return true;
    }
    if (std::all_of(parent.begin(), parent.end(),
                    [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) ||
        parent.find(':') != std::string_view::npos) {
        return true;
    }
    return std::find(std::begin(kSharedSuffixes), std::end(kSharedSuffixes), parent) !=
           std::end(kSharedSuffixes);
}

// The cookie's domain matches `host`: equal, or a parent domain when the cookie names one with a dot and that
// parent is not a public suffix.
bool domainMatches(const std::string& domain, const std::string& host) {
    if (domain.empty()) {
        return false;
    }
    if (domain.front() != '.') {
        return domain == host;
    }
    const std::string_view parent = std::string_view(domain).substr(1);
    if (parent.empty() || isSharedSuffix(parent)) {
        return false;
    }
    return host == parent || (host.size() > domain.size() && host.ends_with(domain));
}

} // namespace

std::optional<OVAddress> OVAddress::parse(std::string_view address) {
    const std::size_t separator = address.find("://");
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    OVAddress parsed;
    parsed.scheme = lowered(address.substr(0, separator));
    if (parsed.scheme != "https" && parsed.scheme != "http") {
        return std::nullopt;
    }
    const std::string_view rest = address.substr(separator + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    if (authority.find('@') != std::string_view::npos ||
        std::any_of(address.begin(), address.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == '\\' || c == 0x7f; })) {
        return std::nullopt;
    }
    const std::size_t colon = authority.rfind(':');
    parsed.host = lowered(authority.substr(0, colon));
    if (parsed.host.empty()) {
        return std::nullopt;
    }
    parsed.port = parsed.scheme == "https" ? 443 : 80;
    if (colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), parsed.port);
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || parsed.port <= 0 ||
            parsed.port > 65535) {
            return std::nullopt;
        }
    }
    const std::string_view tail =
        authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    const std::string_view path = tail.substr(0, tail.find_first_of("?#"));
    parsed.path = path.empty() ? std::string(1, '/') : std::string(path);
    return parsed;
}

OVLoginAddresses::OVLoginAddresses(kelvo::preferences::LoginService service) : service_(std::move(service)) {
    for (const std::string* origin : {&service_.socialMobileOrigin, &service_.socialOrigin,
                                      &service_.backlotOrigin, &service_.backlotWebOrigin}) {
        if (std::optional<OVAddress> parsed = OVAddress::parse(*origin)) {
            origins_.push_back(std::move(*parsed));
        }
    }
}

std::string OVLoginAddresses::orvantaLoginEndpoint() const {
    return service_.socialMobileOrigin + "/login.php";
}

std::string OVLoginAddresses::backlotAccessEndpoint() const {
    return service_.backlotOrigin + "/security/reauth_extern/";
}

std::string OVLoginAddresses::backlotCSRFEndpoint() const {
    return service_.backlotOrigin + "/backlot/api/dtsg";
}

std::string OVLoginAddresses::successEndpoint() const {
    return service_.socialOrigin + "/connect/blank.html";
}

std::string OVLoginAddresses::invalidRequestEndpoint() const {
    return service_.backlotWebOrigin + "/common/invalid_request.php";
}

std::string OVLoginAddresses::deviceLoginEndpoint() const {
    return service_.socialMobileOrigin + "/login/save-device/";
}

std::string OVLoginAddresses::newsfeedEndpoint() const {
    return service_.socialMobileOrigin + "/home.php";
}

bool OVLoginAddresses::mayCarryCredentials(std::string_view address) const {
    const std::optional<OVAddress> parsed = OVAddress::parse(address);
    if (!parsed || (parsed->scheme != "https" && parsed->host != "127.0.0.1")) {
        return false;
    }
    return std::any_of(origins_.begin(), origins_.end(),
                       [&](const OVAddress& origin) { return sameOrigin(origin, *parsed); });
}

bool OVLoginAddresses::isBacklotAddress(std::string_view address) const {
    const std::optional<OVAddress> parsed = OVAddress::parse(address);
    const std::optional<OVAddress> backlot = OVAddress::parse(service_.backlotOrigin);
    return parsed && backlot && sameOrigin(*parsed, *backlot) && mayCarryCredentials(address);
}

bool OVLoginAddresses::isLoginCookie(const OVCookie& cookie) const {
    const std::string domain = lowered(cookie.domain);
    return std::any_of(origins_.begin(), origins_.end(),
                       [&](const OVAddress& origin) { return domainMatches(domain, origin.host); });
}

bool OVLoginAddresses::sendsCookie(const OVCookie& cookie, std::string_view address) const {
    if (!mayCarryCredentials(address)) {
        return false;
    }
    const std::optional<OVAddress> parsed = OVAddress::parse(address);
    if (!domainMatches(lowered(cookie.domain), parsed->host) ||
        (cookie.secure && parsed->scheme != "https")) {
        return false;
    }
    const std::string& path = cookie.path.empty() ? std::string("/") : cookie.path;
    return parsed->path.starts_with(path) &&
           (parsed->path.size() == path.size() || path.back() == '/' || parsed->path[path.size()] == '/');
}

std::string OVPercentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xf];
        }
    }
    return encoded;
}
