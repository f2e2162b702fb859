#include "Querylink/OVBacklotLogin.h"

#include "Gatepass/OVAuthenticationManager.h"

void OVGatepassBacklotLogin::loginWithBacklotAccess(bool backlotAccess, std::function<void(int result)> callback) {
    manager_.loginWithBacklotAccess(backlotAccess, std::move(callback));
}

std::optional<std::string> OVGatepassBacklotLogin::orvantaUser() {
    return manager_.orvantaUser();
}

void OVGatepassBacklotLogin::invalidateAuthentication() {
    manager_.invalidateAuthentication();
}

std::string OVGatepassBacklotLogin::csrfTokenForAddress(const std::string& address) {
    const std::optional<OVLoginAddresses>& addresses = manager_.addresses();
    if (!addresses || !addresses->isBacklotAddress(address)) {
        return {};
    }
    return manager_.csrfToken().value_or(std::string());
}

std::string OVGatepassBacklotLogin::cookieHeaderForAddress(const std::string& address) {
    const std::optional<OVLoginAddresses>& addresses = manager_.addresses();
    if (!addresses || !addresses->isBacklotAddress(address)) {
        return {};
    }
    return manager_.cookies().cookieHeaderForAddress(address);
}
