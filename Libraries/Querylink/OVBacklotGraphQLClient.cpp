#include "Querylink/OVBacklotGraphQLClient.h"

std::shared_ptr<OVBacklotGraphQLClient>
OVBacklotGraphQLClient::create(std::shared_ptr<const OVBacklotConnection> connection) {
    return std::shared_ptr<OVBacklotGraphQLClient>(new OVBacklotGraphQLClient(std::move(connection)));
}

void OVBacklotGraphQLClient::setProgressHandler(ProgressHandler handler) {
    const std::lock_guard lock(mutex_);
    progress_ = std::move(handler);
}

std::shared_ptr<OVBacklotGraphQLOperation>
OVBacklotGraphQLClient::operationWithQuery(std::string query, nlohmann::json queryParams,
                                           std::vector<std::filesystem::path> files,
                                           OVBacklotGraphQLOperation::Callback callback) {
    auto operation = std::make_shared<OVBacklotGraphQLOperation>(connection_, connection_->graphQLEndpoint(),
                                                                 std::move(query), std::move(queryParams),
                                                                 std::move(files), std::move(callback));
    operation->setClient(weak_from_this());
    return operation;
}

std::shared_ptr<OVBacklotGraphQLOperation>
OVBacklotGraphQLClient::operationWithURL(std::string url, nlohmann::json queryParams,
                                         std::vector<std::filesystem::path> files,
                                         OVBacklotGraphQLOperation::Callback callback) {
    auto operation = std::make_shared<OVBacklotGraphQLOperation>(connection_, std::move(url), std::string(),
                                                                 std::move(queryParams), std::move(files),
                                                                 std::move(callback));
    operation->setClient(weak_from_this());
    return operation;
}

void OVBacklotGraphQLClient::runOperation(std::shared_ptr<OVBacklotGraphQLOperation> operation) {
    queue_.addOperation(std::move(operation));
}

void OVBacklotGraphQLClient::runOperations(const std::vector<std::shared_ptr<OVBacklotGraphQLOperation>>& operations) {
    for (const auto& operation : operations) {
        queue_.addOperation(operation);
    }
}

void OVBacklotGraphQLClient::cancelAllOperations() {
    queue_.cancelAllOperations();
}

void OVBacklotGraphQLClient::updateProgress(double fraction, std::optional<std::string> message) {
    ProgressHandler handler;
    {
        const std::lock_guard lock(mutex_);
        handler = progress_;
    }
    if (handler) {
        handler(fraction, message);
    }
}
