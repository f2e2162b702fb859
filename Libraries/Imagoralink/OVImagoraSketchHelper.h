// OVImagoraSketchHelper: publishes a post without any interface, through an Imagora client of its own, and
// tells its delegate how each publish ended.

#pragma once

#include "Imagoralink/OVImagoraClient.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class OVImagoraSketchHelperDelegate {
  public:
    virtual ~OVImagoraSketchHelperDelegate() = default;
    // A publish ended with a post (its short URL) or an error; `attributes` are those it was given. Called
    // on the thread the post ended on.
    virtual void imagoraHelperDidFinish(const nlohmann::json& attributes, const std::optional<std::string>& postURL,
                                        const std::optional<OVError>& error) = 0;
};

class OVImagoraSketchHelper final : public std::enable_shared_from_this<OVImagoraSketchHelper> {
  public:
    // The one helper of the process, posting to the configured Imagora service as the process's login.
    // Never destroyed: its posts may end on their own threads while the process exits.
    static OVImagoraSketchHelper& sharedInstance();

    static std::shared_ptr<OVImagoraSketchHelper> create(std::shared_ptr<OVImagoraClient> client);

    // Hands both to the client unchanged. A publish that ends with neither a post nor an error (cancelled)
    // is not reported; nor is one that ends after this helper is gone.
    void publishPostWithAttributes(nlohmann::json attributes, std::vector<OVImagoraFileToPost> files);

    std::shared_ptr<OVImagoraSketchHelperDelegate> delegate() const;
    // Held weakly: a delegate gone is simply not told.
    void setDelegate(std::weak_ptr<OVImagoraSketchHelperDelegate> delegate);

    const std::shared_ptr<OVImagoraClient>& client() const { return client_; }

  private:
    explicit OVImagoraSketchHelper(std::shared_ptr<OVImagoraClient> client) : client_(std::move(client)) {}

    const std::shared_ptr<OVImagoraClient> client_;
    mutable std::mutex mutex_;
    std::weak_ptr<OVImagoraSketchHelperDelegate> delegate_;
};
