#include "Imagoralink/OVImagoraSketchHelper.h"

#include "Gatepass/OVAuthenticationManager.h"
#include "Preferences/service_configuration.h"
#include "Querylink/OVBacklotLogin.h"

OVImagoraSketchHelper& OVImagoraSketchHelper::sharedInstance() {
    static OVImagoraSketchHelper* const shared = [] {
        auto connection = std::make_shared<OVBacklotConnection>();
        const auto configuration =
            kelvo::preferences::readServiceConfiguration(kelvo::preferences::defaultServiceConfigurationPath());
        // Without a configured service the origin stays empty and every publish reports its failed request.
        if (configuration.imagora) {
            connection->origin = configuration.imagora->backlotOrigin;
        }
        connection->login = std::make_shared<OVGatepassBacklotLogin>(OVAuthenticationManager::sharedInstance());
        auto* made = new std::shared_ptr<OVImagoraSketchHelper>(
            create(OVImagoraClient::create(std::move(connection), "com.orvanta.lattix-loft")));
        return made->get();
    }();
    return *shared;
}

std::shared_ptr<OVImagoraSketchHelper> OVImagoraSketchHelper::create(std::shared_ptr<OVImagoraClient> client) {
    return std::shared_ptr<OVImagoraSketchHelper>(new OVImagoraSketchHelper(std::move(client)));
}

void OVImagoraSketchHelper::publishPostWithAttributes(nlohmann::json attributes,
                                                      std::vector<OVImagoraFileToPost> files) {
    client_->publishPostWithAttributes(
        attributes, std::move(files),
        [weak = weak_from_this(), attributes](std::uint64_t, std::optional<std::string> postURL,
                                              std::optional<OVError> error) {
            if (!postURL && !error) {
                return;
            }
            const auto self = weak.lock();
            if (const auto delegate = self ? self->delegate() : nullptr) {
                delegate->imagoraHelperDidFinish(attributes, postURL, error);
            }
        });
}

std::shared_ptr<OVImagoraSketchHelperDelegate> OVImagoraSketchHelper::delegate() const {
    const std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void OVImagoraSketchHelper::setDelegate(std::weak_ptr<OVImagoraSketchHelperDelegate> delegate) {
    const std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}
