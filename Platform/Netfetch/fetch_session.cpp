#include "Netfetch/fetch_session.h"

#include "Netfetch/curl_library.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace kelvo::netfetch {

using detail::CurlApi;
using detail::CurlLibrary;

namespace {

// Frees a parsed URL and the texts taken from it.
class ParsedUrl {
  public:
    explicit ParsedUrl(const CurlApi& curl) : curl_(curl), handle_(curl.url()) {}
    ~ParsedUrl() { curl_.urlCleanup(handle_); }
    ParsedUrl(const ParsedUrl&) = delete;
    ParsedUrl& operator=(const ParsedUrl&) = delete;

    // False when the text is no URL.
    bool parse(const std::string& text) {
        // A NUL would end the text early for the parser; such text is no URL.
        return handle_ != nullptr && text.find('\0') == std::string::npos &&
               curl_.urlSet(handle_, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    }
    bool has(CURLUPart part) const {
        char* text = nullptr;
        const CURLUcode code = curl_.urlGet(handle_, part, &text, 0);
        curl_.free(text);
        return code == CURLUE_OK;
    }
    std::optional<std::string> get(CURLUPart part) const {
        char* text = nullptr;
        if (curl_.urlGet(handle_, part, &text, 0) != CURLUE_OK || text == nullptr) {
            curl_.free(text);
            return std::nullopt;
        }
        std::string result(text);
        curl_.free(text);
        return result;
    }

  private:
    const CurlApi& curl_;
    CURLU* handle_;
};

// Why the address may not be loaded, or nothing.
std::optional<std::string> refusal(const CurlApi& curl, const std::string& address) {
    ParsedUrl url(curl);
    if (!url.parse(address)) {
        return "The address is not a valid URL.";
    }
    const std::optional<std::string> scheme = url.get(CURLUPART_SCHEME); // the parser writes it in lower case
    if (!scheme || (*scheme != "http" && *scheme != "https")) {
        return "Only http and https addresses can be loaded.";
    }
    if (url.has(CURLUPART_USER) || url.has(CURLUPART_PASSWORD)) {
        return "Addresses with a user name or password are not loaded.";
    }
    return std::nullopt;
}

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

std::optional<std::string> parseAbsoluteUrl(const std::string& text) {
    const CurlApi* curl = CurlLibrary::process().api();
    if (curl == nullptr) {
        return text; // unchecked: the transfer started with it fails, saying why
    }
    ParsedUrl url(*curl);
    if (!url.parse(text)) {
        return std::nullopt;
    }
    return url.get(CURLUPART_URL);
}

namespace detail {

struct Transfer {
    FetchRequest request;
    FetchCompletion completion;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};

    // The worker thread's alone.
    CURL* easy = nullptr;
    int redirects = 0;
    std::chrono::steady_clock::time_point deadline;
    std::vector<std::uint8_t> body;
    bool tooLarge = false;
    std::string refusedAddress; // the first address the policy refused in this request
    curl_slist* headers = nullptr;
    FetchProgress progress; // last reported
    char errorText[CURL_ERROR_SIZE] = {};
    // Where a streamed body has come to: the part, the offset in it (its bytes, then its file's), the
    // part's file while it is read, and why the body could not be read to its end.
    std::size_t streamPart = 0;
    std::uint64_t streamOffset = 0;
    int streamFile = -1;
    std::string streamError;

    bool isPost() const { return request.postBody.has_value() || !request.streamedPostBody.empty(); }
};

class SessionCore {
  public:
    SessionCore(std::size_t maxTransfersAtOnce, CurlLibrary& library)
        : maxRunning_(std::max<std::size_t>(1, maxTransfersAtOnce)), library_(library) {}

    ~SessionCore() {
        stop();
        if (CURLM* multi = multi_.load()) {
            curl_->multiCleanup(multi);
        }
    }

    void submit(std::shared_ptr<Transfer> transfer) {
        inProgress_.fetch_add(1);
        {
            const std::lock_guard lock(mutex_);
            submitted_.push_back(std::move(transfer));
            if (!thread_.joinable() && !stopping_) {
                thread_ = std::thread([this] { run(); });
            }
        }
        wake();
    }

    // Any thread: the worker looks at its transfers again.
    void wake() {
        wakeup_.notify_all();
        // The worker sets curl_ before multi_.
        if (CURLM* multi = multi_.load()) {
            curl_->multiWakeup(multi);
        }
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    std::size_t inProgress() const { return inProgress_.load(); }

  private:
    void run() {
        // Opened here, on the first transfer and off the thread that started it.
        if (const CurlApi* curl = library_.api()) {
            curl_ = curl;
            multi_.store(curl->multiInit());
        }
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (running_.empty() && waiting_.empty()) {
                    wakeup_.wait(lock, [&] { return stopping_ || !submitted_.empty(); });
                }
                if (stopping_) {
                    break;
                }
                for (std::shared_ptr<Transfer>& transfer : submitted_) {
                    waiting_.push_back(std::move(transfer));
                }
                submitted_.clear();
            }
            dropCancelled();
            while (running_.size() < maxRunning_ && !waiting_.empty()) {
                std::shared_ptr<Transfer> transfer = std::move(waiting_.front());
                waiting_.pop_front();
                begin(std::move(transfer));
            }
            if (!running_.empty()) {
                int active = 0;
                curl_->multiPerform(multi_.load(), &active);
                finishDone();
            }
            if (!running_.empty()) {
                curl_->multiPoll(multi_.load(), nullptr, 0, 1000, nullptr);
            }
        }
        for (const std::shared_ptr<Transfer>& transfer : running_) {
            release(*transfer);
        }
        running_.clear();
        waiting_.clear();
        const std::lock_guard lock(mutex_);
        submitted_.clear();
        inProgress_.store(0);
    }

    void dropCancelled() {
        const auto cancelled = [](const std::shared_ptr<Transfer>& transfer) {
            return transfer->cancelled.load();
        };
        for (const std::shared_ptr<Transfer>& transfer : waiting_) {
            if (cancelled(transfer)) {
                transfer->finished.store(true);
                inProgress_.fetch_sub(1);
            }
        }
        std::erase_if(waiting_, cancelled);
        for (const std::shared_ptr<Transfer>& transfer : running_) {
            if (cancelled(transfer)) {
                release(*transfer);
                transfer->finished.store(true);
                inProgress_.fetch_sub(1);
            }
        }
        std::erase_if(running_, cancelled);
    }

    // Checks the address and sends the first request, or fails at once.
    void begin(std::shared_ptr<Transfer> transfer) {
        if (curl_ == nullptr) {
            complete(*transfer, FetchResponse{library_.error(), 0, {}});
            return;
        }
        if (const std::optional<std::string> refused = refusal(*curl_, transfer->request.url)) {
            complete(*transfer, FetchResponse{*refused, 0, {}});
            return;
        }
        transfer->easy = curl_->easyInit();
        if (transfer->easy == nullptr) {
            complete(*transfer, FetchResponse{"The transfer could not be set up.", 0, {}});
            return;
        }
        transfer->deadline = std::chrono::steady_clock::now() + transfer->request.limits.totalTimeout;
        configure(*transfer);
        Transfer& added = *transfer;
        running_.push_back(std::move(transfer));
        send(added, added.request.url);
    }

    // The options every request of a transfer shares.
    void configure(Transfer& transfer) {
        CURL* easy = transfer.easy;
        curl_->easySetopt(easy, CURLOPT_PRIVATE, &transfer);
        curl_->easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_->easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_->easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // Redirects are followed here, each one checked like the first address.
        curl_->easySetopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // A proxy would resolve and reach the host for us, out of the address check's sight.
        curl_->easySetopt(easy, CURLOPT_PROXY, "");
        // Every request opens its own connection, so each connection passes the check of its own request.
        curl_->easySetopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_->easySetopt(easy, CURLOPT_FORBID_REUSE, 1L);
        if (const std::optional<std::string>& body = transfer.request.postBody) {
            curl_->easySetopt(easy, CURLOPT_POST, 1L);
            curl_->easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
            curl_->easySetopt(easy, CURLOPT_POSTFIELDS, body->data());
        } else if (const std::vector<FetchBodyPart>& parts = transfer.request.streamedPostBody;
                   !parts.empty()) {
            std::uint64_t size = 0;
            for (const FetchBodyPart& part : parts) {
                size += part.bytes.size() + (part.file.empty() ? 0 : part.fileBytes);
            }
            curl_->easySetopt(easy, CURLOPT_POST, 1L);
            curl_->easySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
            curl_->easySetopt(easy, CURLOPT_READFUNCTION, &SessionCore::readBody);
            curl_->easySetopt(easy, CURLOPT_READDATA, &transfer);
        } else {
            curl_->easySetopt(easy, CURLOPT_HTTPGET, 1L);
        }
        if (!transfer.request.headers.empty() || transfer.isPost()) {
            // No "Expect: 100-continue" round trip before a body: the server is not asked first.
            transfer.headers = curl_->slistAppend(transfer.headers, "Expect:");
            for (const std::string& header : transfer.request.headers) {
                if (header.find_first_of("\r\n") == std::string::npos) {
                    transfer.headers = curl_->slistAppend(transfer.headers, header.c_str());
                }
            }
            curl_->easySetopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
        }
        curl_->easySetopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_->easySetopt(easy, CURLOPT_USERAGENT, "Lattix Loft");
        curl_->easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(transfer.request.limits.connectTimeout.count()));
        curl_->easySetopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                          static_cast<curl_off_t>(transfer.request.limits.maxBodyBytes));
        curl_->easySetopt(easy, CURLOPT_WRITEFUNCTION, &SessionCore::writeBody);
        curl_->easySetopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_->easySetopt(easy, CURLOPT_OPENSOCKETFUNCTION, &SessionCore::openSocket);
        curl_->easySetopt(easy, CURLOPT_OPENSOCKETDATA, &transfer);
        curl_->easySetopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
        if (transfer.request.progress) {
            curl_->easySetopt(easy, CURLOPT_XFERINFOFUNCTION, &SessionCore::reportProgress);
            curl_->easySetopt(easy, CURLOPT_XFERINFODATA, &transfer);
            curl_->easySetopt(easy, CURLOPT_NOPROGRESS, 0L);
        }
    }

    // Sends one request of the transfer: the first or a redirect's.
    void send(Transfer& transfer, const std::string& url) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            transfer.deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            complete(transfer, FetchResponse{"The request timed out.", 0, {}});
            return;
        }
        transfer.body.clear();
        transfer.tooLarge = false;
        transfer.refusedAddress.clear();
        transfer.progress = {};
        transfer.errorText[0] = '\0';
        closeStreamFile(transfer);
        transfer.streamPart = 0;
        transfer.streamOffset = 0;
        transfer.streamError.clear();
        curl_->easySetopt(transfer.easy, CURLOPT_URL, url.c_str());
        curl_->easySetopt(transfer.easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        if (curl_->multiAddHandle(multi_.load(), transfer.easy) != CURLM_OK) {
            complete(transfer, FetchResponse{"The transfer could not be started.", 0, {}});
        }
    }

    void finishDone() {
        int queued = 0;
        while (CURLMsg* message = curl_->multiInfoRead(multi_.load(), &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            Transfer* transfer = nullptr;
            curl_->easyGetinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            const CURLcode result = message->data.result;
            // `message` is not valid once the handle leaves the multi handle.
            curl_->multiRemoveHandle(multi_.load(), transfer->easy);
            if (transfer->cancelled.load()) {
                continue; // dropCancelled releases it
            }
            answer(*transfer, result);
        }
    }

    // The outcome of one request: a redirect to follow, or the transfer's end.
    void answer(Transfer& transfer, CURLcode result) {
        if (result != CURLE_OK) {
            complete(transfer, FetchResponse{failureText(transfer, result), 0, {}});
            return;
        }
        long status = 0;
        curl_->easyGetinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        if (isRedirect(status)) {
            char* location = nullptr;
            curl_->easyGetinfo(transfer.easy, CURLINFO_REDIRECT_URL, &location);
            if (location == nullptr) {
                complete(transfer, FetchResponse{"HTTP " + std::to_string(status), status, {}});
                return;
            }
            const std::string next(location);
            if (transfer.redirects >= transfer.request.limits.maxRedirects || transfer.isPost()) {
                complete(transfer, FetchResponse{"Too many redirects.", status, {}});
                return;
            }
            if (const std::optional<std::string> refused = refusal(*curl_, next)) {
                complete(transfer, FetchResponse{*refused, status, {}});
                return;
            }
            ++transfer.redirects;
            send(transfer, next);
            return;
        }
        if (status < 200 || status > 299) {
            complete(transfer, FetchResponse{"HTTP " + std::to_string(status), status, {}});
            return;
        }
        complete(transfer, FetchResponse{{}, status, std::move(transfer.body)});
    }

    std::string failureText(const Transfer& transfer, CURLcode result) const {
        if (result == CURLE_OPERATION_TIMEDOUT) {
            return "The request timed out.";
        }
        if ((result == CURLE_WRITE_ERROR && transfer.tooLarge) || result == CURLE_FILESIZE_EXCEEDED) {
            return "The answer is larger than " + std::to_string(transfer.request.limits.maxBodyBytes) +
                   " bytes.";
        }
        if (!transfer.streamError.empty()) {
            return transfer.streamError;
        }
        if (!transfer.refusedAddress.empty()) {
            return "Refused to connect to " + transfer.refusedAddress +
                   ": loopback, private and link-local addresses are not loaded unless the engine "
                   "configuration allows them.";
        }
        return transfer.errorText[0] != '\0' ? std::string(transfer.errorText) : curl_->easyStrerror(result);
    }

    // Ends the transfer and runs its completion, unless it was cancelled meanwhile.
    void complete(Transfer& transfer, FetchResponse response) {
        release(transfer);
        // Keeps the transfer alive while it leaves the running list.
        std::shared_ptr<Transfer> keep;
        for (auto it = running_.begin(); it != running_.end(); ++it) {
            if (it->get() == &transfer) {
                keep = std::move(*it);
                running_.erase(it);
                break;
            }
        }
        if (!transfer.cancelled.load()) {
            try {
                transfer.completion(std::move(response));
            } catch (const std::exception& error) {
                std::fprintf(stderr, "A transfer's completion failed: %s\n", error.what());
            }
        }
        transfer.completion = nullptr;
        transfer.finished.store(true);
        inProgress_.fetch_sub(1);
    }

    void release(Transfer& transfer) {
        closeStreamFile(transfer);
        if (transfer.easy != nullptr) {
            curl_->multiRemoveHandle(multi_.load(), transfer.easy);
            curl_->easyCleanup(transfer.easy);
            transfer.easy = nullptr;
        }
        if (transfer.headers != nullptr) {
            curl_->slistFreeAll(transfer.headers);
            transfer.headers = nullptr;
        }
    }

    static std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        if (transfer.cancelled.load()) {
            return 0; // ends the request at once
        }
        if (length > transfer.request.limits.maxBodyBytes - transfer.body.size()) {
            transfer.tooLarge = true;
            return 0;
        }
        transfer.body.insert(transfer.body.end(), data, data + length);
        return length;
    }

    static void closeStreamFile(Transfer& transfer) {
        if (transfer.streamFile >= 0) {
            ::close(transfer.streamFile);
            transfer.streamFile = -1;
        }
    }

    // The next bytes of a streamed body: the parts' own bytes and their files', in order; 0 at the end.
    static std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        if (transfer.cancelled.load()) {
            return CURL_READFUNC_ABORT;
        }
        const std::size_t capacity = size * count;
        const std::vector<FetchBodyPart>& parts = transfer.request.streamedPostBody;
        std::size_t written = 0;
        while (written < capacity && transfer.streamPart < parts.size()) {
            const FetchBodyPart& part = parts[transfer.streamPart];
            if (transfer.streamOffset < part.bytes.size()) {
                const std::size_t length = static_cast<std::size_t>(
                    std::min<std::uint64_t>(capacity - written, part.bytes.size() - transfer.streamOffset));
                std::memcpy(buffer + written, part.bytes.data() + transfer.streamOffset, length);
                written += length;
                transfer.streamOffset += length;
                continue;
            }
            const std::uint64_t fileOffset = transfer.streamOffset - part.bytes.size();
            if (!part.file.empty() && fileOffset < part.fileBytes) {
                const std::string name = "\"" + part.file.filename().string() + "\"";
                if (transfer.streamFile < 0) {
                    transfer.streamFile = ::open(part.file.c_str(), O_RDONLY | O_CLOEXEC);
                    if (transfer.streamFile < 0) {
                        transfer.streamError = name + " could not be opened to be sent.";
                        return CURL_READFUNC_ABORT;
                    }
                }
                const std::size_t wanted = static_cast<std::size_t>(
                    std::min<std::uint64_t>(capacity - written, part.fileBytes - fileOffset));
                ssize_t read = 0;
                do {
                    read = ::read(transfer.streamFile, buffer + written, wanted);
                } while (read < 0 && errno == EINTR);
                if (read <= 0) {
                    transfer.streamError = name + (read == 0 ? " became shorter while it was sent."
                                                             : " could not be read while it was sent.");
                    return CURL_READFUNC_ABORT;
                }
                written += static_cast<std::size_t>(read);
                transfer.streamOffset += static_cast<std::uint64_t>(read);
                continue;
            }
            closeStreamFile(transfer);
            ++transfer.streamPart;
            transfer.streamOffset = 0;
        }
        return written;
    }

    // libcurl calls this often, mostly with nothing new: the handler hears only of changes.
    static int reportProgress(void* user, curl_off_t toReceive, curl_off_t received, curl_off_t toSend,
                              curl_off_t sent) {
        auto& transfer = *static_cast<Transfer*>(user);
        if (transfer.cancelled.load()) {
            return 1; // ends the request at once
        }
        const auto count = [](curl_off_t value) { return static_cast<std::uint64_t>(std::max<curl_off_t>(value, 0)); };
        const FetchProgress now{count(sent), count(toSend), count(received), count(toReceive)};
        if (now == transfer.progress) {
            return 0;
        }
        transfer.progress = now;
        try {
            transfer.request.progress(now);
        } catch (const std::exception& error) {
            // Must not unwind through libcurl; the transfer goes on without this report.
            std::fprintf(stderr, "A transfer's progress handler failed: %s\n", error.what());
        }
        return 0;
    }

    static curl_socket_t openSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
        auto& transfer = *static_cast<Transfer*>(user);
        if (purpose != CURLSOCKTYPE_IPCXN) {
            return CURL_SOCKET_BAD;
        }
        const std::optional<IpAddress> ip = IpAddress::fromSocketAddress(&address->addr, address->addrlen);
        if (!ip) {
            return CURL_SOCKET_BAD;
        }
        if (isLocalAddress(*ip)) {
            const std::vector<AddressRange>& allowed = transfer.request.allowedLocalAddresses;
            const bool listed = std::any_of(allowed.begin(), allowed.end(),
                                            [&](const AddressRange& range) { return range.contains(*ip); });
            if (!listed) {
                if (transfer.refusedAddress.empty()) {
                    transfer.refusedAddress = ip->text();
                }
                return CURL_SOCKET_BAD;
            }
        }
        return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    const std::size_t maxRunning_;
    CurlLibrary& library_;
    // Set by the worker thread when it starts; both stay null when libcurl cannot be loaded.
    const CurlApi* curl_ = nullptr;
    std::atomic<CURLM*> multi_{nullptr};
    std::atomic<std::size_t> inProgress_{0};

    std::mutex mutex_;
    std::condition_variable wakeup_;
    std::deque<std::shared_ptr<Transfer>> submitted_; // guarded by mutex_
    bool stopping_ = false;                           // guarded by mutex_
    std::thread thread_;                              // started under mutex_

    // The worker thread's alone.
    std::deque<std::shared_ptr<Transfer>> waiting_;
    std::vector<std::shared_ptr<Transfer>> running_;
};

} // namespace detail

FetchTask::FetchTask(std::shared_ptr<detail::Transfer> transfer, std::weak_ptr<detail::SessionCore> core)
    : transfer_(std::move(transfer)), core_(std::move(core)) {}

FetchTask::~FetchTask() {
    cancel();
}

void FetchTask::cancel() {
    if (transfer_->finished.load() || transfer_->cancelled.exchange(true)) {
        return;
    }
    if (const std::shared_ptr<detail::SessionCore> core = core_.lock()) {
        core->wake();
    }
}

FetchSession::FetchSession(std::size_t maxTransfersAtOnce)
    : FetchSession(maxTransfersAtOnce, CurlLibrary::process()) {}

FetchSession::FetchSession(std::size_t maxTransfersAtOnce, CurlLibrary& curl)
    : core_(std::make_shared<detail::SessionCore>(maxTransfersAtOnce, curl)) {}

FetchSession::~FetchSession() {
    core_->stop();
}

std::unique_ptr<FetchTask> FetchSession::start(FetchRequest request, FetchCompletion completion) {
    auto transfer = std::make_shared<detail::Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    auto task = std::make_unique<FetchTask>(transfer, core_);
    core_->submit(std::move(transfer));
    return task;
}

std::size_t FetchSession::transfersInProgress() const {
    return core_->inProgress();
}

} // namespace kelvo::netfetch
