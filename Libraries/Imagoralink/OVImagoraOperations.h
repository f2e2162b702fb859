// The Imagora operations an OVImagoraClient queues: creating a post (composer, uploads one after the
// other, then the post mutation), attaching a file to a post, and the recent posts of a user.

#pragma once

#include "Imagoralink/OVImagoraClient.h"

#include "Querylink/OVBacklotGraphQLOperation.h"

#include <mutex>

inline constexpr const char* kOVImagoraCreatePostMutation =
    "Mutation ImagoraCreatePostMutation : ImagoraPostCreateResponsePayload {imagora_post_create(<input>) "
    "{client_mutation_id,@F0}} QueryFragment F0 : ImagoraPostCreateResponsePayload {post {id, short_url }}";
inline constexpr const char* kOVImagoraAddPostToFileMutation =
    "Mutation ImagoraCreatePostMutation : ImagoraAttachmentAddFileResponsePayload "
    "{imagora_attachment_add_file(<input>) {client_mutation_id,@F0}} QueryFragment F0 : "
    "ImagoraAttachmentAddFileResponsePayload {file { id, cdn_uri } }";
inline constexpr const char* kOVImagoraRecentPosts =
    "Query Search {imagora_search(<input>) {results.first(10) {nodes {description, id, short_url, listed, "
    "imagora_attachments { imagora_main_file { file_name }}}}}}";

// An upload to the generic endpoint: its parameters go as form fields of their own.
class OVImagoraGenericEndpointOperation final : public OVBacklotGraphQLOperation {
  public:
    using OVBacklotGraphQLOperation::OVBacklotGraphQLOperation;
    std::map<std::string, std::string> requestBodyParameters() const override;
};

// The MIME type of a path's extension; "application/octet-stream" when none is known.
std::string OVImagoraMimeTypeForPath(const std::filesystem::path& path);

class OVImagoraCreatePostOperation final : public OVAsyncOperation {
  public:
    OVImagoraCreatePostOperation(std::weak_ptr<OVImagoraClient> client, nlohmann::json attributes,
                                 bool presentUserInterface, std::vector<OVImagoraFileToPost> files,
                                 OVImagoraClient::PostCallback callback);
    void cancel() override;

    // The attributes after the composer (the ones given until then).
    nlohmann::json attributes() const;

  protected:
    void main() override;
    void didFinish() override;

  private:
    void composerEnded(std::optional<OVImagoraComposerResult> result);
    void startUploads();
    void uploadAnswered(const std::filesystem::path& file, const std::optional<nlohmann::json>& result,
                        const std::optional<OVError>& error);
    void createPost(std::vector<UploadedFile> uploaded);
    void postAnswered(const std::optional<nlohmann::json>& result, const std::optional<OVError>& error);

    const std::weak_ptr<OVImagoraClient> client_;
    const bool presentUserInterface_;
    const std::vector<OVImagoraFileToPost> files_;
    OVImagoraClient::PostCallback callback_;

    mutable std::mutex mutex_;
    nlohmann::json attributes_;
    std::size_t uploadsOutstanding_ = 0;
    std::vector<UploadedFile> uploadedFiles_;
    std::optional<OVError> uploadError_;
    std::uint64_t postID_ = 0;
    std::optional<std::string> postURL_;
    std::optional<OVError> error_;
};

class OVImagoraAddFileToPostOperation final : public OVAsyncOperation {
  public:
    OVImagoraAddFileToPostOperation(std::weak_ptr<OVImagoraClient> client, std::filesystem::path fileURL,
                                    std::uint64_t postID, OVImagoraClient::AddFileCallback callback);
    void cancel() override;

  protected:
    void main() override;
    void didFinish() override;

  private:
    void continueWithOrvantaAuth();
    void finishWithError(const char* suggestion);

    const std::weak_ptr<OVImagoraClient> client_;
    const std::filesystem::path fileURL_;
    const std::uint64_t postID_;
    OVImagoraClient::AddFileCallback callback_;

    mutable std::mutex mutex_;
    std::shared_ptr<OVBacklotGraphQLOperation> operation_;
    std::uint64_t fileID_ = 0;
    std::optional<OVError> error_;
};

class OVImagoraRecentPostsOperation final : public OVAsyncOperation {
  public:
    using Callback = std::function<void(std::vector<OVImagoraPost> posts, std::optional<OVError> error)>;

    OVImagoraRecentPostsOperation(std::shared_ptr<OVImagoraClient> client, std::string userId, Callback callback);
    // "u:<user id>"
    std::string termString() const { return "u:" + userId_; }

    // The posts of one search answer, in answer order.
    static std::vector<OVImagoraPost> postsFromAnswer(const nlohmann::json& result, const std::string& term);

  protected:
    void main() override;
    void didFinish() override;

  private:
    const std::shared_ptr<OVImagoraClient> client_;
    const std::string userId_;
    Callback callback_;

    mutable std::mutex mutex_;
    std::vector<OVImagoraPost> posts_;
    std::optional<OVError> error_;
};
