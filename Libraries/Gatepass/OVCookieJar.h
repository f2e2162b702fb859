// OVCookieJar: the cookies of the login, shared by the login window's web engine profile and by the
// requests that use the login. It keeps only cookies of the configured hosts, and hands a cookie only to a
// request that may carry it (OVLoginAddresses). Cookie values are credentials and are never logged.
//
// Any thread: one mutex guards the cookies.

#pragma once

#include "Gatepass/OVLoginAddresses.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVCookieJar {
  public:
    // Without addresses the jar accepts no cookie and sends none.
    explicit OVCookieJar(std::optional<OVLoginAddresses> addresses = std::nullopt);

    // Stores `cookie`, replacing one of the same name, domain and path; false (nothing stored) for a cookie
    // of another host.
    bool setCookie(const OVCookie& cookie);
    // Forgets the cookie of that name, domain and path, when there is one.
    void removeCookie(const OVCookie& cookie);

    // The first cookie (in the order they were stored) with exactly this name, of any domain.
    std::optional<OVCookie> cookieWithName(std::string_view name) const;
    // Deletes that first cookie only; true when there was one.
    bool deleteCookie(std::string_view name);

    // Every cookie, in the order they were stored (to seed a web engine profile).
    std::vector<OVCookie> allCookies() const;
    // The "Cookie" header value for a request to `address`: empty when the address may not carry cookies.
    std::string cookieHeaderForAddress(std::string_view address) const;

  private:
    const std::optional<OVLoginAddresses> addresses_;
    mutable std::mutex mutex_;
    std::vector<OVCookie> cookies_;
};
