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

std::string OVGatepassBacklotLogin::csrfToken() {
    return manager_.csrfToken().value_or(std::string());
}

std::string OVGatepassBacklotLogin::cookieHeader() {
    const std::optional<OVLoginAddresses>& addresses = manager_.addresses();
    return addresses ? manager_.cookies().cookieHeaderForAddress(addresses->backlotCSRFEndpoint()) : std::string();
}
