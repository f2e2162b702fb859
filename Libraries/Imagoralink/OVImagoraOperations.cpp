#include "Imagoralink/OVImagoraOperations.h"

#include "Querylink/OVBacklotLogin.h"
#include "Querylink/OVBacklotRequestFormat.h"

#include <QMimeDatabase>
#include <QString>

#include <algorithm>

namespace {

const nlohmann::json* path(const nlohmann::json& root, std::initializer_list<const char*> keys) {
    const nlohmann::json* node = &root;
    for (const char* key : keys) {
        if (!node->is_object()) {
            return nullptr;
        }
        const auto found = node->find(key);
        if (found == node->end()) {
            return nullptr;
        }
        node = &*found;
    }
    return node;
}

std::string textAt(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = path(object, {key});
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// The logged-in user's id as the number the mutations take; 0 when none.
std::uint64_t actorId(OVBacklotLogin& login) {
    return OVImagoraUnsignedValue(login.orvantaUser().value_or(""));
}

} // namespace

std::map<std::string, std::string> OVImagoraGenericEndpointOperation::requestBodyParameters() const {
    return OVBacklotFieldsFromParams(queryParams());
}

std::string OVImagoraMimeTypeForPath(const std::filesystem::path& file) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(file.string()),
                                                           QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name().toStdString() : "application/octet-stream";
}

// Create a post.

OVImagoraCreatePostOperation::OVImagoraCreatePostOperation(std::weak_ptr<OVImagoraClient> client,
                                                           nlohmann::json attributes, bool presentUserInterface,
                                                           std::vector<OVImagoraFileToPost> files,
                                                           OVImagoraClient::PostCallback callback)
    : client_(std::move(client)), presentUserInterface_(presentUserInterface), files_(std::move(files)),
      callback_(std::move(callback)),
      attributes_(attributes.is_object() ? std::move(attributes) : nlohmann::json::object()) {}

nlohmann::json OVImagoraCreatePostOperation::attributes() const {
    const std::lock_guard lock(mutex_);
    return attributes_;
}

void OVImagoraCreatePostOperation::main() {
    const auto client = client_.lock();
    const auto fail = [this](const char* suggestion) {
        {
            const std::lock_guard lock(mutex_);
            error_ = OVImagoraError(suggestion);
        }
        markFinished();
    };
    if (!client) {
        fail("ImagoraCreatePost: Requires reference to an instance of OVImagoraClient.");
        return;
    }
    if (files_.empty()) {
        fail("ImagoraCreatePost: filesAtURLs must contain at least one url.");
        return;
    }
    markExecuting();
    if (!presentUserInterface_) {
        startUploads();
        return;
    }
    const auto host = client->composerHost();
    if (!host) {
        fail("ImagoraCreatePost: Requires a window to show the composer on.");
        return;
    }
    host->presentComposer([weak = weak_from_this()](std::optional<OVImagoraComposerResult> result) {
        if (const auto self = std::static_pointer_cast<OVImagoraCreatePostOperation>(weak.lock())) {
            self->composerEnded(std::move(result));
        }
    });
}

void OVImagoraCreatePostOperation::composerEnded(std::optional<OVImagoraComposerResult> result) {
    if (!result) {
        OVAsyncOperation::cancel();
        markFinished();
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> tags = result->tags;
        if (const auto earlier = attributes_.find("text_tags"); earlier != attributes_.end() && earlier->is_array()) {
            for (const nlohmann::json& tag : *earlier) {
                if (tag.is_string()) {
                    tags.push_back(tag.get<std::string>());
                }
            }
        }
        std::sort(tags.begin(), tags.end());
        tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
        attributes_["description"] = result->description;
        attributes_["text_tags"] = tags;
        attributes_["listed"] = result->showInFeed;
    }
    startUploads();
}

void OVImagoraCreatePostOperation::startUploads() {
    const auto client = client_.lock();
    if (isCancelled() || !client) {
        markFinished();
        return;
    }
    const auto& graphQL = client->backlotGraphQLClient();
    std::vector<std::shared_ptr<OVBacklotGraphQLOperation>> uploads;
    {
        const std::lock_guard lock(mutex_);
        uploadedFiles_.clear();
        uploadsOutstanding_ = files_.size();
    }
    if (const auto progress = client->progress()) {
        progress->setExpectedProgressCount(files_.size() + 1);
    }
    for (const OVImagoraFileToPost& file : files_) {
        const nlohmann::json params{{"extra_data", file.extraData.is_object() ? file.extraData : nlohmann::json::object()},
                                    {"role", file.role}};
        auto upload = std::make_shared<OVImagoraGenericEndpointOperation>(
            graphQL->connection(), graphQL->connection()->genericUploadEndpoint(), std::string(), params,
            std::vector<std::filesystem::path>{file.fileURL},
            [weak = weak_from_this(), path = file.fileURL](std::optional<nlohmann::json> result,
                                                           std::optional<OVError> error) {
                if (const auto self = std::static_pointer_cast<OVImagoraCreatePostOperation>(weak.lock())) {
                    self->uploadAnswered(path, result, error);
                }
            });
        upload->setClient(graphQL);
        upload->setProgressMessageSending("Uploading to Imagora...");
        upload->setProgressMessageWaiting("Processing...");
        upload->setProgressMessageReceiving("Processing...");
        uploads.push_back(std::move(upload));
    }
    graphQL->runOperations(uploads);
}

void OVImagoraCreatePostOperation::uploadAnswered(const std::filesystem::path& file,
                                                  const std::optional<nlohmann::json>& result,
                                                  const std::optional<OVError>& error) {
    std::vector<UploadedFile> uploaded;
    {
        const std::lock_guard lock(mutex_);
        const nlohmann::json* fileId = result && !error ? path(*result, {"file_id"}) : nullptr;
        if (fileId != nullptr && (fileId->is_string() || fileId->is_number())) {
            uploadedFiles_.push_back(
                UploadedFile{*fileId, file.filename().string(), OVImagoraMimeTypeForPath(file)});
        } else if (result || error) {
            // A failed upload (or one answered without an id) leaves its file out of the post.
            const std::string reason = error ? error->localizedDescription : "The answer names no file.";
            uploadError_ = OVImagoraError("Could not upload file. Error: " + reason);
        }
        if (--uploadsOutstanding_ != 0) {
            return;
        }
        uploaded = uploadedFiles_;
    }
    createPost(std::move(uploaded));
}

void OVImagoraCreatePostOperation::createPost(std::vector<UploadedFile> uploaded) {
    const auto client = client_.lock();
    if (isCancelled() || !client) {
        markFinished();
        return;
    }
    if (uploaded.empty()) {
        // Every upload failed: a post without files would be no post at all.
        {
            const std::lock_guard lock(mutex_);
            error_ = uploadError_;
        }
        markFinished();
        return;
    }
    nlohmann::json ids = nlohmann::json::array();
    nlohmann::json names = nlohmann::json::array();
    nlohmann::json types = nlohmann::json::array();
    for (const UploadedFile& file : uploaded) {
        ids.push_back(file.fileId);
        names.push_back(file.fileName);
        types.push_back(file.fileType);
    }
    const nlohmann::json attributes = this->attributes();
    const auto valueOr = [&](const char* key, nlohmann::json fallback) {
        const auto found = attributes.find(key);
        return found != attributes.end() ? *found : fallback;
    };
    const auto& graphQL = client->backlotGraphQLClient();
    const nlohmann::json input{
        {"files", ids},
        {"file_names", names},
        {"file_types", types},
        {"actor_id", actorId(*graphQL->connection()->login)},
        {"description", valueOr("description", "")},
        {"tags", valueOr("tags", nlohmann::json::array())},
        {"text_tags", valueOr("text_tags", nlohmann::json::array())},
        {"listed", valueOr("listed", true)},
        {"client_id", client->clientId()},
        {"client_mutation_id", client->nextClientMutationID()},
    };
    auto post = graphQL->operationWithQuery(
        kOVImagoraCreatePostMutation, {{"input", input}}, {},
        [weak = weak_from_this()](std::optional<nlohmann::json> result, std::optional<OVError> error) {
            if (const auto self = std::static_pointer_cast<OVImagoraCreatePostOperation>(weak.lock())) {
                self->postAnswered(result, error);
            }
        });
    post->setProgressMessageSending("Creating post on Imagora...");
    post->setProgressMessageWaiting("Processing...");
    post->setProgressMessageReceiving("Processing...");
    graphQL->runOperation(std::move(post));
}

void OVImagoraCreatePostOperation::postAnswered(const std::optional<nlohmann::json>& result,
                                                const std::optional<OVError>& error) {
    {
        const std::lock_guard lock(mutex_);
        if (result && !error) {
            const nlohmann::json* post = path(*result, {"imagora_post_create", "post"});
            if (post != nullptr) {
                postID_ = OVImagoraUnsignedValue(post->value("id", nlohmann::json()));
                if (std::string url = textAt(*post, "short_url"); !url.empty()) {
                    postURL_ = std::move(url);
                }
            }
            // The post exists; a file that could not be uploaded is still reported.
            error_ = uploadError_;
        } else if (error) {
            error_ = error;
        }
    }
    markFinished();
}

void OVImagoraCreatePostOperation::cancel() {
    // Marked first: cancelling the uploads answers them at once, and the last answer must find the post
    // cancelled rather than go on to create it.
    OVAsyncOperation::cancel();
    if (const auto client = client_.lock()) {
        client->backlotGraphQLClient()->cancelAllOperations();
    }
}

void OVImagoraCreatePostOperation::didFinish() {
    std::uint64_t postID = 0;
    std::optional<std::string> postURL;
    std::optional<OVError> error;
    if (!isCancelled()) {
        const std::lock_guard lock(mutex_);
        postID = postID_;
        postURL = postURL_;
        error = error_;
    }
    if (error) {
        if (const auto client = client_.lock(); client && client->progress()) {
            client->progress()->hideProgress();
        }
    }
    if (callback_) {
        callback_(postID, std::move(postURL), std::move(error));
    }
}

// Add a file to a post.

OVImagoraAddFileToPostOperation::OVImagoraAddFileToPostOperation(std::weak_ptr<OVImagoraClient> client,
                                                                 std::filesystem::path fileURL, std::uint64_t postID,
                                                                 OVImagoraClient::AddFileCallback callback)
    : client_(std::move(client)), fileURL_(std::move(fileURL)), postID_(postID), callback_(std::move(callback)) {}

void OVImagoraAddFileToPostOperation::finishWithError(const char* suggestion) {
    {
        const std::lock_guard lock(mutex_);
        error_ = OVImagoraError(suggestion);
    }
    markFinished();
}

void OVImagoraAddFileToPostOperation::main() {
    const auto client = client_.lock();
    if (!client) {
        finishWithError("ImagoraAddFileToPost: Requires reference to an instance of OVImagoraClient.");
        return;
    }
    if (fileURL_.empty()) {
        finishWithError("ImagoraAddFileToPost: Must contain a file.");
        return;
    }
    markExecuting();
    client->backlotGraphQLClient()->connection()->login->loginWithBacklotAccess(
        true, [weak = weak_from_this()](int answer) {
            const auto self = std::static_pointer_cast<OVImagoraAddFileToPostOperation>(weak.lock());
            if (!self) {
                return;
            }
            if (self->isCancelled() || answer == OVBacklotLogin::kLoginCancelled) {
                self->markFinished();
            } else if (answer == OVBacklotLogin::kLoginSucceeded) {
                self->continueWithOrvantaAuth();
            } else {
                self->finishWithError("ImagoraAddFileToPost: Unable to get Orvanta authentication.");
            }
        });
}

void OVImagoraAddFileToPostOperation::continueWithOrvantaAuth() {
    const auto client = client_.lock();
    if (isCancelled() || !client) {
        markFinished();
        return;
    }
    const auto& graphQL = client->backlotGraphQLClient();
    const nlohmann::json input{
        {"actor_id", actorId(*graphQL->connection()->login)},
        {"post_id", postID_},
        {"file_name", fileURL_.filename().string()},
        {"type", "lattix_composition"},
        {"client_id", client->clientId()},
        {"client_mutation_id", client->nextClientMutationID()},
    };
    auto operation = graphQL->operationWithQuery(
        kOVImagoraAddPostToFileMutation, {{"input", input}}, {fileURL_},
        [weak = weak_from_this()](std::optional<nlohmann::json> result, std::optional<OVError> error) {
            const auto self = std::static_pointer_cast<OVImagoraAddFileToPostOperation>(weak.lock());
            if (!self) {
                return;
            }
            {
                const std::lock_guard lock(self->mutex_);
                if (result && !error) {
                    const nlohmann::json* id = path(*result, {"imagora_attachment_add_file", "file", "id"});
                    self->fileID_ = id != nullptr ? OVImagoraUnsignedValue(*id) : 0;
                } else if (error) {
                    self->error_ = error;
                }
            }
            self->markFinished();
        });
    operation->setShouldRelayProgressUpdates(false);
    {
        const std::lock_guard lock(mutex_);
        operation_ = operation;
    }
    graphQL->runOperation(std::move(operation));
}

void OVImagoraAddFileToPostOperation::cancel() {
    std::shared_ptr<OVBacklotGraphQLOperation> operation;
    {
        const std::lock_guard lock(mutex_);
        operation = operation_;
    }
    if (operation) {
        operation->cancel();
    }
    OVAsyncOperation::cancel();
}

void OVImagoraAddFileToPostOperation::didFinish() {
    std::uint64_t fileID = 0;
    std::optional<OVError> error;
    {
        const std::lock_guard lock(mutex_);
        operation_.reset();
        if (!isCancelled()) {
            fileID = fileID_;
            error = error_;
        }
    }
    if (callback_) {
        callback_(postID_, fileID, std::move(error));
    }
}

// Recent posts.

OVImagoraRecentPostsOperation::OVImagoraRecentPostsOperation(std::shared_ptr<OVImagoraClient> client,
                                                             std::string userId, Callback callback)
    : client_(std::move(client)), userId_(std::move(userId)), callback_(std::move(callback)) {}

std::vector<OVImagoraPost> OVImagoraRecentPostsOperation::postsFromAnswer(const nlohmann::json& result,
                                                                          const std::string& term) {
    std::vector<OVImagoraPost> posts;
    const nlohmann::json* nodes = path(result, {term.c_str(), "results", "nodes"});
    if (nodes == nullptr || !nodes->is_array()) {
        return posts;
    }
    for (const nlohmann::json& node : *nodes) {
        if (!node.is_object()) {
            continue;
        }
        OVImagoraPost post;
        const nlohmann::json* id = path(node, {"id"});
        post.identifier = id == nullptr ? "" : id->is_string() ? id->get<std::string>() : id->dump();
        post.url = textAt(node, "short_url");
        post.desc = textAt(node, "description");
        const nlohmann::json* listed = path(node, {"listed"});
        post.listed = listed != nullptr && (listed->is_boolean() ? listed->get<bool>()
                                                                 : OVImagoraUnsignedValue(*listed) != 0);
        if (const nlohmann::json* attachments = path(node, {"imagora_attachments"});
            attachments != nullptr && attachments->is_array()) {
            for (const nlohmann::json& entry : *attachments) {
                OVImagoraAttachment attachment;
                const nlohmann::json* mainFile = path(entry, {"imagora_main_file"});
                if (mainFile != nullptr && mainFile->is_object()) {
                    attachment.mainFile = OVImagoraFile(textAt(*mainFile, "file_name"));
                }
                post.attachments.push_back(std::move(attachment));
            }
        }
        posts.push_back(std::move(post));
    }
    return posts;
}

void OVImagoraRecentPostsOperation::main() {
    if (!client_) {
        {
            const std::lock_guard lock(mutex_);
            error_ = OVImagoraError("ImagoraRecentPosts: Requires an instance of OVImagoraClient.");
        }
        markFinished();
        return;
    }
    markExecuting();
    const std::string term = termString();
    auto operation = client_->backlotGraphQLClient()->operationWithQuery(
        kOVImagoraRecentPosts, {{"input", {{"terms", term}, {"include_unlisted", true}}}}, {},
        [weak = weak_from_this(), term](std::optional<nlohmann::json> result, std::optional<OVError> error) {
            const auto self = std::static_pointer_cast<OVImagoraRecentPostsOperation>(weak.lock());
            if (!self) {
                return;
            }
            {
                const std::lock_guard lock(self->mutex_);
                self->error_ = error;
                self->posts_ = result ? postsFromAnswer(*result, term) : std::vector<OVImagoraPost>();
            }
            self->markFinished();
        });
    operation->setShouldRelayProgressUpdates(false);
    client_->backlotGraphQLClient()->runOperation(std::move(operation));
}

void OVImagoraRecentPostsOperation::didFinish() {
    std::vector<OVImagoraPost> posts;
    std::optional<OVError> error;
    {
        const std::lock_guard lock(mutex_);
        posts = posts_;
        error = error_;
    }
    if (callback_) {
        callback_(std::move(posts), std::move(error));
    }
}
