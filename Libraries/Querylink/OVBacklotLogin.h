// What requests to the Backlot site need of the web login: a login that also wants Backlot access and a
// request token, a way to forget the credentials held in memory, the token itself and the site's
// cookies. The requests hand these only to the configured Backlot origin.

#pragma once

#include <functional>
#include <optional>
#include <string>

class OVBacklotLogin {
  public:
    static constexpr int kLoginCancelled = -1;
    static constexpr int kLoginFailed = 0;
    static constexpr int kLoginSucceeded = 1;

    virtual ~OVBacklotLogin() = default;

    // `callback` gets one of the results above, on any thread.
    virtual void loginWithBacklotAccess(bool backlotAccess, std::function<void(int result)> callback) = 0;
    // Forgets the credentials in memory; the cookies stay, so the next login can confirm them again.
    virtual void invalidateAuthentication() = 0;
    // The request token of the current login ("ov_dtsg") for a request to `address`: empty when there is
    // none, or when `address` is not on the Backlot origin the login was made for.
    virtual std::string csrfTokenForAddress(const std::string& address) = 0;
    // The value of the "Cookie" header for a request to `address`, built for that address: empty when there
    // are none, or when `address` is not on the Backlot origin the login was made for.
    virtual std::string cookieHeaderForAddress(const std::string& address) = 0;
    // The logged-in user's decimal id, none when logged out.
    virtual std::optional<std::string> orvantaUser() = 0;
};

class OVAuthenticationManager;

// The process's login manager as the requests see it: its request token, and the cookies its jar holds for
// the Backlot site, each only for an address on the login's configured Backlot origin.
class OVGatepassBacklotLogin final : public OVBacklotLogin {
  public:
    // `manager` outlives this.
    explicit OVGatepassBacklotLogin(OVAuthenticationManager& manager) : manager_(manager) {}

    void loginWithBacklotAccess(bool backlotAccess, std::function<void(int result)> callback) override;
    void invalidateAuthentication() override;
    std::string csrfTokenForAddress(const std::string& address) override;
    std::string cookieHeaderForAddress(const std::string& address) override;
    std::optional<std::string> orvantaUser() override;

  private:
    OVAuthenticationManager& manager_;
};
