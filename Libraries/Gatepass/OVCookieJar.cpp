#include "Gatepass/OVCookieJar.h"

#include <algorithm>

namespace {

bool sameSlot(const OVCookie& a, const OVCookie& b) {
    return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

} // namespace

OVCookieJar::OVCookieJar(std::optional<OVLoginAddresses> addresses) : addresses_(std::move(addresses)) {}

bool OVCookieJar::setCookie(const OVCookie& cookie) {
    if (!addresses_ || !addresses_->isLoginCookie(cookie)) {
        return false;
    }
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(cookies_.begin(), cookies_.end(),
                                    [&](const OVCookie& kept) { return sameSlot(kept, cookie); });
    if (found != cookies_.end()) {
        *found = cookie;
    } else {
        cookies_.push_back(cookie);
    }
    return true;
}

void OVCookieJar::removeCookie(const OVCookie& cookie) {
    const std::lock_guard lock(mutex_);
    std::erase_if(cookies_, [&](const OVCookie& kept) { return sameSlot(kept, cookie); });
}

std::optional<OVCookie> OVCookieJar::cookieWithName(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(cookies_.begin(), cookies_.end(),
                                    [&](const OVCookie& kept) { return kept.name == name; });
    return found == cookies_.end() ? std::nullopt : std::optional<OVCookie>(*found);
}

bool OVCookieJar::deleteCookie(std::string_view name) {
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(cookies_.begin(), cookies_.end(),
                                    [&](const OVCookie& kept) { return kept.name == name; });
    if (found == cookies_.end()) {
        return false;
    }
    cookies_.erase(found);
    return true;
}

std::vector<OVCookie> OVCookieJar::allCookies() const {
    const std::lock_guard lock(mutex_);
    return cookies_;
}

std::string OVCookieJar::cookieHeaderForAddress(std::string_view address) const {
    if (!addresses_ || !addresses_->mayCarryCredentials(address)) {
        return {};
    }
    const std::lock_guard lock(mutex_);
    std::string header;
    for (const OVCookie& cookie : cookies_) {
        if (addresses_->sendsCookie(cookie, address)) {
            if (!header.empty()) {
                header += "; ";
            }
            header += cookie.name + "=" + cookie.value;
        }
    }
    return header;
}
