#include "Imagoralink/OVImagoraClient.h"

#include "Imagoralink/OVImagoraOperations.h"

OVError OVImagoraError(std::string recoverySuggestion) {
    return OVError{kOVImagoraErrorDomain, 0, "Imagora Error", std::move(recoverySuggestion)};
}

std::shared_ptr<OVImagoraClient> OVImagoraClient::create(std::shared_ptr<const OVBacklotConnection> connection,
                                                         std::string clientId) {
    std::shared_ptr<OVImagoraClient> client(new OVImagoraClient(std::move(connection), std::move(clientId)));
    client->graphQLClient_->setProgressHandler(
        [weak = std::weak_ptr<OVImagoraClient>(client)](double fraction, const std::optional<std::string>& message) {
            const auto self = weak.lock();
            if (const auto progress = self ? self->progress() : nullptr) {
                progress->updateProgress(fraction, message);
            }
        });
    return client;
}

OVImagoraClient::OVImagoraClient(std::shared_ptr<const OVBacklotConnection> connection, std::string clientId)
    : clientId_(std::move(clientId)), graphQLClient_(OVBacklotGraphQLClient::create(std::move(connection))) {}

void OVImagoraClient::setProgress(std::shared_ptr<OVImagoraProgress> progress) {
    const std::lock_guard lock(mutex_);
    progress_ = std::move(progress);
}

void OVImagoraClient::setComposerHost(std::shared_ptr<OVImagoraComposerHost> host) {
    const std::lock_guard lock(mutex_);
    composerHost_ = std::move(host);
}

std::shared_ptr<OVImagoraProgress> OVImagoraClient::progress() const {
    const std::lock_guard lock(mutex_);
    return progress_;
}

std::shared_ptr<OVImagoraComposerHost> OVImagoraClient::composerHost() const {
    const std::lock_guard lock(mutex_);
    return composerHost_;
}

void OVImagoraClient::queuePost(nlohmann::json attributes, std::vector<OVImagoraFileToPost> files, bool composer,
                                PostCallback callback) {
    queue_.addOperation(std::make_shared<OVImagoraCreatePostOperation>(
        weak_from_this(), std::move(attributes), composer, std::move(files), std::move(callback)));
}

void OVImagoraClient::composePostWithAttributes(nlohmann::json attributes, std::vector<OVImagoraFileToPost> files,
                                                PostCallback callback) {
    queuePost(std::move(attributes), std::move(files), true, std::move(callback));
}

void OVImagoraClient::publishPostWithAttributes(nlohmann::json attributes, std::vector<OVImagoraFileToPost> files,
                                                PostCallback callback) {
    queuePost(std::move(attributes), std::move(files), false, std::move(callback));
}

void OVImagoraClient::addFile(std::filesystem::path fileURL, std::uint64_t postID, AddFileCallback callback) {
    queue_.addOperation(std::make_shared<OVImagoraAddFileToPostOperation>(weak_from_this(), std::move(fileURL),
                                                                          postID, std::move(callback)));
}

void OVImagoraClient::progressShouldCancel() {
    queue_.cancelAllOperations();
}

std::string OVImagoraClient::postedNotificationSubtitle(const std::string& postURL) {
    const std::size_t separator = postURL.find("://");
    return separator == std::string::npos ? postURL : postURL.substr(separator + 3);
}
