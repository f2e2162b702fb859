// OVBacklotGraphQLClient: makes request operations for one Backlot connection, runs them one at a time
// in the order they were added, and passes their progress on to its progress handler.
//
// Any thread. Make it with create(): its operations hold it weakly for their progress.

#pragma once

#include "Querylink/OVAsyncOperation.h"
#include "Querylink/OVBacklotGraphQLOperation.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class OVBacklotGraphQLClient final : public std::enable_shared_from_this<OVBacklotGraphQLClient> {
  public:
    using ProgressHandler = std::function<void(double fraction, const std::optional<std::string>& message)>;

    static std::shared_ptr<OVBacklotGraphQLClient> create(std::shared_ptr<const OVBacklotConnection> connection);

    const std::shared_ptr<const OVBacklotConnection>& connection() const { return connection_; }

    // The handler runs on the operations' threads; empty: progress goes nowhere.
    void setProgressHandler(ProgressHandler handler);

    // An operation for the GraphQL endpoint, its client this one; not started.
    std::shared_ptr<OVBacklotGraphQLOperation> operationWithQuery(std::string query, nlohmann::json queryParams,
                                                                  std::vector<std::filesystem::path> files,
                                                                  OVBacklotGraphQLOperation::Callback callback);
    // The same for another Backlot address, with the empty query.
    std::shared_ptr<OVBacklotGraphQLOperation> operationWithURL(std::string url, nlohmann::json queryParams,
                                                                std::vector<std::filesystem::path> files,
                                                                OVBacklotGraphQLOperation::Callback callback);

    void runOperation(std::shared_ptr<OVBacklotGraphQLOperation> operation);
    void runOperations(const std::vector<std::shared_ptr<OVBacklotGraphQLOperation>>& operations);
    // Cancels every operation; those added afterwards start without waiting for the cancelled ones.
    void cancelAllOperations();

    void updateProgress(double fraction, std::optional<std::string> message);

  private:
    explicit OVBacklotGraphQLClient(std::shared_ptr<const OVBacklotConnection> connection)
        : connection_(std::move(connection)) {}

    const std::shared_ptr<const OVBacklotConnection> connection_;
    OVOperationQueue queue_;
    std::mutex mutex_;
    ProgressHandler progress_;
};
