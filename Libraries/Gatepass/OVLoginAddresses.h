// OVLoginAddresses: the web pages of the login and the rule that keeps credentials on them.
//
// Every address comes from the deployment's configuration ("login" section of the service configuration):
// nothing is built in. Cookies and the request token may travel only to one of the four configured origins
// (same scheme, host and port), and only over https, or plain http to 127.0.0.1.
//
// Any thread (the values are immutable).

#pragma once

#include "Preferences/service_configuration.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parts of an absolute address that the rules look at.
struct OVAddress {
    std::string scheme; // lower case
    std::string host;   // lower case
    int port = 0;       // the scheme's default when none is written
    std::string path;   // "/" at least; without query or fragment

    // Nothing for an address that is not absolute http(s) with a host, or that carries a user name.
    static std::optional<OVAddress> parse(std::string_view address);
};

// One cookie as the login keeps it. Its value is a credential: it is never written to a log.
struct OVCookie {
    std::string name;
    std::string value;
    std::string domain; // lower case; a leading "." lets subdomains have it
    std::string path = "/";
    bool secure = false;

    bool operator==(const OVCookie&) const = default;
};

class OVLoginAddresses {
  public:
    explicit OVLoginAddresses(kelvo::preferences::LoginService service);

    // The pages of the login sequence.
    std::string orvantaLoginEndpoint() const;   // social mobile "/login.php"
    std::string backlotAccessEndpoint() const;  // Backlot "/security/reauth_extern/"
    std::string backlotCSRFEndpoint() const;    // Backlot "/backlot/api/dtsg"
    std::string successEndpoint() const;        // social "/connect/blank.html"
    std::string invalidRequestEndpoint() const; // Backlot web "/common/invalid_request.php"
    std::string deviceLoginEndpoint() const;    // social mobile "/login/save-device/"
    std::string newsfeedEndpoint() const;       // social mobile "/home.php"

    // True when `address` may carry cookies or the request token: one of the configured origins, over https,
    // or over http to 127.0.0.1.
    bool mayCarryCredentials(std::string_view address) const;
    // True when `address` lies on the configured Backlot origin (and may carry credentials): the only
    // origin that gets the Backlot request token and the cookies of Backlot requests.
    bool isBacklotAddress(std::string_view address) const;
    // True when `cookie` belongs to one of the configured hosts (its domain is one of them, or a parent
    // domain of one). A domain cookie for a public suffix (a single label such as ".com" or ".example", a
    // registry such as ".co.uk" from a short built-in list) or for an address in digits belongs to none.
    bool isLoginCookie(const OVCookie& cookie) const;
    // True when `cookie` goes with a request to `address`: the address may carry credentials, the cookie's
    // domain and path match it, and a secure cookie only travels over https.
    bool sendsCookie(const OVCookie& cookie, std::string_view address) const;

  private:
    kelvo::preferences::LoginService service_;
    std::vector<OVAddress> origins_;
};

// `text` with every byte other than the unreserved ones percent-encoded, for a query value.
std::string OVPercentEncoded(std::string_view text);
