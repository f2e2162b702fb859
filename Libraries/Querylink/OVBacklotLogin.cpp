#include "Querylink/OVBacklotLogin.h"

#include "Gatepass/OVAuthenticationManager.h"

void OVGatepassBacklotLogin::loginWithBacklotAccess(bool backlotAccess, std::function<void(int result)> callback) {
    manager_.loginWithBacklotAccess(backlotAccess, std::move(callback));
}

std::optional<std::string> OVGatepassBacklotLogin::orvantaUser() {
    return manager_.orvantaUser();
}
