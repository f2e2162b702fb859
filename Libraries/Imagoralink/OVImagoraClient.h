// OVImagoraClient: the way the editor posts to the media-hosting service Imagora. It creates a post from
// files (after the composer, or without any interface), attaches a file to an existing post, and runs
// these one at a time, in order, on its own queue; their requests run on its Backlot GraphQL client,
// whose progress goes to the progress display.
//
// The public calls are made on the main thread; callbacks come on any thread. Make it with create().

#pragma once

#include "Imagoralink/OVImagoraRecords.h"

#include "Querylink/OVAsyncOperation.h"
#include "Querylink/OVBacklotGraphQLClient.h"
#include "Querylink/OVError.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the user wrote in the composer.
struct OVImagoraComposerResult {
    std::string description;
    std::vector<std::string> tags;
    bool showInFeed = true;
};

// Shows the composer over the editor's window. Called on any thread: the host moves to the main thread.
class OVImagoraComposerHost {
  public:
    virtual ~OVImagoraComposerHost() = default;
    // `done` runs once: with what the user wrote, or with nothing when they cancelled.
    virtual void presentComposer(std::function<void(std::optional<OVImagoraComposerResult>)> done) = 0;
};

// The progress sheet of posts being created. Any thread.
class OVImagoraProgress {
  public:
    virtual ~OVImagoraProgress() = default;
    virtual void setExpectedProgressCount(std::uint64_t count) = 0;
    // No message: one step finished.
    virtual void updateProgress(double fraction, std::optional<std::string> message) = 0;
    virtual void hideProgress() = 0;
};

// One file of a post: "extra_data" and "role" travel with its upload.
struct OVImagoraFileToPost {
    std::filesystem::path fileURL;
    nlohmann::json extraData = nlohmann::json::object();
    std::string role;
};

class OVImagoraClient final : public std::enable_shared_from_this<OVImagoraClient> {
  public:
    // (post id, 0 when none; the post's short URL; error)
    using PostCallback =
        std::function<void(std::uint64_t postID, std::optional<std::string> postURL, std::optional<OVError> error)>;
    // (the post id asked for; the new file's id, 0 when none; error)
    using AddFileCallback =
        std::function<void(std::uint64_t postID, std::uint64_t fileID, std::optional<OVError> error)>;

    // `clientId` names this program in the mutations ("client_id").
    static std::shared_ptr<OVImagoraClient> create(std::shared_ptr<const OVBacklotConnection> connection,
                                                   std::string clientId);

    void setProgress(std::shared_ptr<OVImagoraProgress> progress);
    void setComposerHost(std::shared_ptr<OVImagoraComposerHost> host);
    std::shared_ptr<OVImagoraProgress> progress() const;
    std::shared_ptr<OVImagoraComposerHost> composerHost() const;

    // Attributes (all optional): "description" text, "tags" and "text_tags" lists of texts, "listed"
    // boolean. The composer replaces "description" and "listed" and adds its tags to "text_tags".
    void composePostWithAttributes(nlohmann::json attributes, std::vector<OVImagoraFileToPost> files,
                                   PostCallback callback);
    // The same without the composer: the attributes go unchanged.
    void publishPostWithAttributes(nlohmann::json attributes, std::vector<OVImagoraFileToPost> files,
                                   PostCallback callback);
    void addFile(std::filesystem::path fileURL, std::uint64_t postID, AddFileCallback callback);

    // 0, 1, 2, ... over the life of the client.
    std::uint64_t nextClientMutationID() { return clientMutationID_++; }
    const std::shared_ptr<OVBacklotGraphQLClient>& backlotGraphQLClient() const { return graphQLClient_; }
    const std::string& clientId() const { return clientId_; }

    // The user pressed Cancel on the progress sheet: every queued and running operation is cancelled,
    // and operations queued afterwards start at once.
    void progressShouldCancel();

    // The post link without its scheme and "://", for the announcement of a new post.
    static std::string postedNotificationSubtitle(const std::string& postURL);

  private:
    OVImagoraClient(std::shared_ptr<const OVBacklotConnection> connection, std::string clientId);
    void queuePost(nlohmann::json attributes, std::vector<OVImagoraFileToPost> files, bool composer,
                   PostCallback callback);

    const std::string clientId_;
    std::atomic<std::uint64_t> clientMutationID_{0};
    std::shared_ptr<OVBacklotGraphQLClient> graphQLClient_;
    OVOperationQueue queue_;
    mutable std::mutex mutex_;
    std::shared_ptr<OVImagoraProgress> progress_;
    std::shared_ptr<OVImagoraComposerHost> composerHost_;
};

// The errors of the Imagora operations: "Imagora Error" with the reason as the suggestion.
OVError OVImagoraError(std::string recoverySuggestion);
