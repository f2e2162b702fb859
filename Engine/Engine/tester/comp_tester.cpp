#include "Engine/tester/comp_tester.h"

#include "Engine/engine.h"
#include "Engine/renderer/renderer_bridge.h"

#include "Base/large_buffer.h"
#include "Base/log_sink.h"
#include "Base/patch.h"
#include "Base/unstructured.h"
#include "Wire/codec.h"
#include "Wire/document_limits.h"
#include "Wire/message_channel.h"
#include "Wire/wire_wire.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <locale>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::engine {

namespace {

using ChannelPtr = std::shared_ptr<BasicMessageChannel>;
using Bytes = std::vector<std::uint8_t>;
using ObservedMap = std::unordered_map<std::string, std::uint64_t>;

const std::string kTestPrefix = "#TEST_";

double clockSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One line on the engine's log; numbers in the classic locale whatever the process's is.
template <class... Parts> void writeLine(const Parts&... parts) {
    std::ostringstream line;
    line.imbue(std::locale::classic());
    (line << ... << parts);
    logLine(line.str());
}

// The graph file's bytes, with the editor's checks: a regular file reached without following a link (a
// named pipe would block, a link could read a file outside the composition), no larger than a document's
// graph may be, refused before anything is read; throws the reason when it cannot be read.
Bytes readGraphFile(const std::filesystem::path& file) {
    const auto refuse = [&file](const std::string& reason) {
        return std::runtime_error("The composition's graph \"" + file.string() + "\" " + reason);
    };
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ELOOP) {
            throw refuse("is a symbolic link, which is not followed.");
        }
        throw refuse(std::string("cannot be read: ") + std::strerror(errno) + ".");
    }
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        throw refuse(std::string("cannot be read: ") + std::strerror(errno) + ".");
    }
    if (!S_ISREG(status.st_mode)) {
        throw refuse("is not a regular file.");
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > wire::kMaxGraphBytes) {
        throw refuse("is too large to open (" + std::to_string(size / 1'000'000) + " MB; at most " +
                     std::to_string(wire::kMaxGraphBytes / 1'000'000) + " MB).");
    }
    // One byte more than the file had is asked for: a file that grows while it is read is refused.
    Bytes bytes;
    reserveLarge(bytes, static_cast<std::size_t>(size) + 1);
    bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw refuse(std::string("cannot be read: ") + std::strerror(errno) + ".");
        }
        filled += static_cast<std::size_t>(count);
    }
    if (filled > size) {
        throw refuse("changed while it was read.");
    }
    bytes.resize(filled);
    return bytes;
}

Bytes textBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The document members: "graph" with its text, and "resources/<name>" with the path of every entry of the
// resources folder whose name does not begin with a dot; the reader copies those files into the engine's
// cache folder itself.
std::map<std::string, Bytes> documentFiles(const std::string& path) {
    std::map<std::string, Bytes> files;
    files["graph"] = readGraphFile(path + "/graph");
    std::error_code error;
    const std::filesystem::path folder = path + "/resources/";
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // A link, a named pipe or a folder is passed on too, so that the reader refuses it as what it is
        // instead of missing the resource.
        if (name.empty() || name.front() == '.') {
            continue;
        }
        files["resources/" + name] = textBytes(std::filesystem::absolute(entry->path()).string());
    }
    return files;
}

// Notes the first output of a patch whose name is "#TEST_" followed by at least one byte, under that rest.
// Called depth first, a patch before its subpatches, so a later patch replaces an earlier one of the same
// name.
void notePossibleTestPort(std::string_view name, const std::vector<std::uint64_t>& outputs,
                          ObservedMap& observed) {
    if (name.size() > kTestPrefix.size() && name.substr(0, kTestPrefix.size()) == kTestPrefix &&
        !outputs.empty()) {
        observed[std::string(name.substr(kTestPrefix.size()))] = outputs[0];
    }
}

// Sends the transaction; every message that arrives on the channel from now until the next request
// replaces the handler goes to `receive`. The transaction is dropped once encoded: a document's text is
// then held by the message alone while the engine reads it.
void sendTransaction(const ChannelPtr& channel, WireTransactionRequest transaction,
                     IMessageChannel::ReceiveHandler receive) {
    Bytes bytes;
    kelvo::serialize(transaction, bytes);
    transaction = WireTransactionRequest{};
    channel->setRecieveHandler(std::move(receive));
    channel->send(bytes);
}

// A handler that decodes every transaction response it gets and hands it to `callback`; a response that
// does not decode is dropped. With a reader, the responses are decoded through it.
IMessageChannel::ReceiveHandler answerHandler(std::function<void(const WireTransactionResponse&)> callback,
                                              const std::function<void(Bytes&)>& filter = {},
                                              ObservationAnswerReader* reader = nullptr) {
    return [callback = std::move(callback), filter, reader](const Bytes& received) {
        WireTransactionResponse own;
        const auto decode = [&own, reader](const Bytes& bytes) -> const WireTransactionResponse& {
            if (reader != nullptr) {
                return reader->read(bytes.size(), bytes.data());
            }
            kelvo::deserialize(own, bytes.size(), bytes.data());
            return own;
        };
        const WireTransactionResponse* response = nullptr;
        try {
            if (filter) {
                Bytes altered = received;
                filter(altered);
                response = &decode(altered);
            } else {
                response = &decode(received);
            }
        } catch (const std::exception& error) {
            writeLine("FAIL: Could not decode an editor reply: ", error.what());
            return;
        }
        callback(*response);
    };
}

// The tester's renderer end for a run: one handler decodes every reply, the answers to Step and GetLayers
// through readers that keep what they decoded while the bytes stay the same, so a frame's requests
// allocate no handler and no record, and a steady hierarchy is not decoded again.
class RendererReplies {
  public:
    explicit RendererReplies(ChannelPtr channel) : channel_(std::move(channel)) {
        channel_->setRecieveHandler([this](const Bytes& received) { receive(received); });
    }
    ~RendererReplies() { channel_->setRecieveHandler(nullptr); }
    RendererReplies(const RendererReplies&) = delete;
    RendererReplies& operator=(const RendererReplies&) = delete;

    // Sends the encoded request of kind `type` and returns its reply (the last one that decoded), or a
    // default response of kind 0 when none of the request's kind arrived; valid until the next send.
    const WireRendererResponse& send(const Bytes& request, WireRendererRequestType type) {
        reader_ = type == WireRendererRequestType::Step        ? &stepAnswers_
                  : type == WireRendererRequestType::GetLayers ? &layersAnswers_
                                                               : nullptr;
        reply_ = &none_;
        channel_->send(request);
        if (static_cast<int>(reply_->type) != static_cast<int>(type)) {
            writeLine("FAIL: No reply from renderer.");
        }
        return *reply_;
    }
    const WireRendererResponse& send(const WireRendererRequest& request) {
        kelvo::serialize(request, request_);
        return send(request_, request.type);
    }

  private:
    void receive(const Bytes& received) {
        try {
            if (reply_ == &none_ && reader_ != nullptr) {
                reply_ = &reader_->read(received.size(), received.data());
                return;
            }
            // A later reply (or one to another kind of request) is decoded into the record the current
            // reply is not in, and replaces it only when it decodes.
            WireRendererResponse& target = reply_ == &decoded_[0] ? decoded_[1] : decoded_[0];
            target = WireRendererResponse{};
            kelvo::deserialize(target, received.size(), received.data());
            reply_ = &target;
        } catch (const std::exception&) {
            // Not a reply.
        }
    }

    ChannelPtr channel_;
    Bytes request_;
    RendererAnswerReader stepAnswers_;
    RendererAnswerReader layersAnswers_;
    RendererAnswerReader* reader_ = nullptr; // for the first reply to the request being sent
    const WireRendererResponse none_{};
    WireRendererResponse decoded_[2];
    const WireRendererResponse* reply_ = &none_;
};

// The Step request, encoded once: each frame writes its time step in place. The encoder writes every double
// in the 9-byte float 64 form, so the bytes are those serialize would write; should the time step ever lie
// elsewhere, the request is encoded whole every frame.
class StepRequest {
  public:
    StepRequest() {
        constexpr std::size_t kStepField = 7;
        constexpr std::uint8_t kFloat64 = 0xcb;
        WireRendererRequest step;
        step.type = WireRendererRequestType::Step;
        kelvo::serialize(step, bytes_);
        wire::Cursor cursor(bytes_.data(), bytes_.size());
        if (cursor.array("a record") > kStepField) {
            cursor.skip(kStepField);
            if (cursor.array("a record") > 0 && bytes_.size() - cursor.position() >= 9 &&
                bytes_[cursor.position()] == kFloat64) {
                timeStepAt_ = cursor.position() + 1;
            }
        }
    }

    const Bytes& bytes(double timeStep) {
        if (timeStepAt_ == 0) {
            WireRendererRequest step;
            step.type = WireRendererRequestType::Step;
            step.step.timeStep = timeStep;
            kelvo::serialize(step, bytes_);
            return bytes_;
        }
        std::uint64_t bits = std::bit_cast<std::uint64_t>(timeStep);
        for (std::size_t i = 8; i-- > 0;) {
            bytes_[timeStepAt_ + i] = static_cast<std::uint8_t>(bits);
            bits >>= 8;
        }
        return bytes_;
    }

  private:
    Bytes bytes_;
    std::size_t timeStepAt_ = 0; // where the time step's 8 bytes begin; 0: nowhere known
};

WireTransactionRequest transactionOf(WireEditorRequest request) {
    WireTransactionRequest transaction;
    transaction.id = 0;
    transaction.requests.push_back(std::move(request));
    return transaction;
}

WireEditorRequest setConfigRequest(std::string key, Unstructured value) {
    WireEditorRequest request;
    request.type = WireEditorRequestType::SetConfig;
    request.setConfig.key = std::move(key);
    request.setConfig.value = std::move(value);
    return request;
}

// The request for the ports' values after the next frame: the same bytes every frame.
Bytes observeRequest(const std::vector<std::uint64_t>& ports) {
    WireEditorRequest request;
    request.type = WireEditorRequestType::ObserveExecution;
    request.observeExecution.visiblePorts = std::set<std::uint64_t>(ports.begin(), ports.end());
    request.observeExecution.loopIndex = 0;
    Bytes bytes;
    kelvo::serialize(transactionOf(std::move(request)), bytes);
    return bytes;
}

// A fresh, private folder for the engine's resource cache, removed with everything in it at the end; in
// `parent`, or in the system's temporary folder when that is empty.
class CacheFolder {
  public:
    explicit CacheFolder(const std::string& parent) {
        std::error_code error;
        const std::filesystem::path base =
            parent.empty() ? std::filesystem::temp_directory_path(error) : std::filesystem::path(parent);
        std::string pattern = ((error ? std::filesystem::path("/tmp") : base) / "kelvo-tester-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("Could not create a resource cache folder in " + pattern + ": " +
                                     std::strerror(errno));
        }
        path_ = pattern;
    }
    ~CacheFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The engine and the four channel ends of one run, with a pair for each attached renderer, released in
// every way the run can end: the engine first (its bridges let go of their ends), then each end forgets
// its peer so that no pair keeps the other alive.
class Session {
  public:
    explicit Session(const std::vector<ChannelPtr>& rendererChannels)
        : engineEditorEnd(std::make_shared<BasicMessageChannel>()),
          runnerEditorEnd(std::make_shared<BasicMessageChannel>()) {
        engine = createLocalEngine(engineEditorEnd.get());
        if (engine == nullptr) {
            throw std::runtime_error("Could not create an engine");
        }
        engineRendererEnd = std::make_shared<BasicMessageChannel>();
        runnerRendererEnd = std::make_shared<BasicMessageChannel>();
        engineRendererEnd->connect(runnerRendererEnd);
        runnerRendererEnd->connect(engineRendererEnd);
        getDefaultRendererBridge(engine)->addChannel(engineRendererEnd);
        for (const ChannelPtr& rendererEnd : rendererChannels) {
            auto engineEnd = std::make_shared<BasicMessageChannel>();
            engineEnd->connect(rendererEnd);
            rendererEnd->connect(engineEnd);
            getDefaultRendererBridge(engine)->addChannel(engineEnd);
            attached.emplace_back(engineEnd, rendererEnd);
        }
        engineEditorEnd->connect(runnerEditorEnd);
        runnerEditorEnd->connect(engineEditorEnd);
    }
    ~Session() {
        deleteLocalEngine(engine);
        for (const ChannelPtr& end :
             {engineEditorEnd, runnerEditorEnd, engineRendererEnd, runnerRendererEnd}) {
            if (end != nullptr) {
                end->setRecieveHandler(nullptr);
                end->disconnect();
            }
        }
        // The attached renderers keep their ends and handlers; the ends only forget each other.
        for (const auto& [engineEnd, rendererEnd] : attached) {
            engineEnd->setRecieveHandler(nullptr);
            engineEnd->disconnect();
            rendererEnd->disconnect();
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ChannelPtr engineEditorEnd;
    ChannelPtr runnerEditorEnd;
    ChannelPtr engineRendererEnd;
    ChannelPtr runnerRendererEnd;
    std::vector<std::pair<ChannelPtr, ChannelPtr>> attached; // engine end, renderer end
    void* engine = nullptr;
};

} // namespace

CompTester::CompTester(Options options) : options_(std::move(options)) {}

double CompTester::run() {
    loadError_.reset();
    loaded_ = false;
    frameValues_.clear();
    frameObserved_ = false;
    frameLayers_ = {};
    replyLayers_ = nullptr;
    frameTimes_.clear();
    totalTime_ = 0.0;
    steppedFrames_ = 0;
    lastFrameTime_ = 0.0;

    // Every observation answer carries the whole execution order; the reader decodes it once per plan. It
    // outlives the session, whose channel keeps the handler that uses it.
    ObservationAnswerReader answerReader;
    // The cache folder outlives the engine that writes into it.
    CacheFolder cache(options_.temporaryFolder);
    Session session(options_.rendererChannels);
    const std::uint64_t runIndex = options_.runIndex;
    const bool verbose = options_.verbose;

    if (verbose) {
        writeLine("Run ", runIndex, ": Will load ", options_.path, " for benchmarking.");
    }
    std::map<std::string, Bytes> files = documentFiles(options_.path);

    // The cache folder and the device come before the document, which reads both.
    {
        WireTransactionRequest settings;
        settings.requests.push_back(setConfigRequest("resourceCachePath", Unstructured(cache.path())));
        const Unstructured::Array screenSize{Unstructured(options_.screenSize.x),
                                             Unstructured(options_.screenSize.y)};
        settings.requests.push_back(setConfigRequest(
            "deviceInfo",
            Unstructured(Unstructured::Map{{"screenSize", Unstructured(screenSize)},
                                           {"screenScale", Unstructured(options_.screenScale)}})));
        sendTransaction(session.runnerEditorEnd, std::move(settings),
                        answerHandler([](const WireTransactionResponse&) {}));
    }

    // The answer carries the whole patch tree; only the test ports are needed of it, so it is read in
    // place rather than decoded into records.
    ObservedMap observed;
    bool answered = false;
    WireEditorRequest load;
    load.type = WireEditorRequestType::Deserialize;
    load.deserialize.files = std::move(files);
    sendTransaction(session.runnerEditorEnd, transactionOf(std::move(load)), [&](const Bytes& received) {
        ObservedMap found;
        DeserializeAnswerOutline outline;
        try {
            if (!readDeserializeAnswerOutline(
                    received.size(), received.data(), outline,
                    [&found](std::string_view name, const std::vector<std::uint64_t>& outputs) {
                        notePossibleTestPort(name, outputs, found);
                    })) {
                return;
            }
        } catch (const std::exception& error) {
            writeLine("FAIL: Could not decode an editor reply: ", error.what());
            return;
        }
        answered = true;
        if (outline.errorCode != static_cast<std::int32_t>(ErrorCode::None)) {
            loadError_ = LoadError{static_cast<ErrorCode>(outline.errorCode), std::move(outline.message)};
            return;
        }
        observed = std::move(found);
    });
    if (!answered && !loadError_) {
        loadError_ = LoadError{ErrorCode::UnreadableGraph, "The engine did not answer the load request"};
    }
    if (loadError_) {
        return 0.0;
    }
    loaded_ = true;
    if (verbose) {
        writeLine("Run ", runIndex, ": Loaded composition.");
    }

    // The test names in byte order with their ports; frameValues_ holds one slot per name, in that order.
    std::vector<std::pair<std::string, std::uint64_t>> observedList(observed.begin(), observed.end());
    std::sort(observedList.begin(), observedList.end());
    std::vector<std::uint64_t> observedPorts;
    for (const auto& [name, port] : observedList) {
        observedPorts.push_back(port);
        frameValues_.emplace_back(name, std::nullopt);
    }
    std::sort(observedPorts.begin(), observedPorts.end());
    observedPorts.erase(std::unique(observedPorts.begin(), observedPorts.end()), observedPorts.end());

    std::uint64_t frame = 0;
    // The frames' observation lines are printed after the timed frames (or, keeping no times, after each
    // frame), so that writing them is not timed.
    const bool keepTimes = options_.keepFrameTimes;
    std::vector<std::size_t> observedCounts;
    std::optional<std::size_t> frameObservedCount;
    if (verbose && keepTimes) {
        observedCounts.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(options_.frameCount, 1u << 20)));
    }
    // Every observation answer goes to one handler for the whole run; the immediate empty reply to each
    // request is ignored. A port the engine reported no value for reads as nothing.
    const auto onObservation = [&](const WireTransactionResponse& response) {
        if (response.responses.empty()) {
            return;
        }
        const auto& values = response.responses.front().observeExecution.values;
        if (verbose && keepTimes) {
            observedCounts.push_back(observedPorts.size());
        } else if (verbose) {
            frameObservedCount = observedPorts.size();
        }
        frameObserved_ = true;
        for (std::size_t i = 0; i < observedList.size(); ++i) {
            const auto found = values.find(observedList[i].second);
            frameValues_[i].second =
                found == values.end() ? std::nullopt : std::optional<Value>(found->second);
        }
    };
    const Bytes observe = observeRequest(observedPorts);
    session.runnerEditorEnd->setRecieveHandler(
        answerHandler(onObservation, options_.observationAnswerFilter, &answerReader));
    // The handler uses this function's locals: it goes with them, however the frames end.
    struct ForgetHandler {
        const ChannelPtr& channel;
        ~ForgetHandler() { channel->setRecieveHandler(nullptr); }
    } forgetHandler{session.runnerEditorEnd};
    RendererReplies renderer(session.runnerRendererEnd);
    // The frames read the last reply's hierarchy where it lies; the run leaves a copy of it.
    struct KeepLayers {
        CompTester& tester;
        ~KeepLayers() {
            if (tester.replyLayers_ != nullptr) {
                tester.frameLayers_ = *tester.replyLayers_;
                tester.replyLayers_ = nullptr;
            }
        }
    } keepLayers{*this};
    StepRequest step;
    WireRendererRequest layersRequest;
    layersRequest.type = WireRendererRequestType::GetLayers;
    Bytes getLayers;
    kelvo::serialize(layersRequest, getLayers);

    // Reserved so that the measured frames do not grow the list; a huge count reserves a bounded amount.
    if (keepTimes) {
        frameTimes_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(options_.frameCount, 1u << 20)));
    }
    const double start = clockSeconds();
    double hookTime = 0.0; // spent in onFrame, which the times leave out
    for (; frame < options_.frameCount; ++frame) {
        const double frameStart = clockSeconds();
        frameObserved_ = false;
        for (auto& [name, value] : frameValues_) {
            value.reset();
        }
        session.runnerEditorEnd->send(observe);

        if (const auto input = options_.inputs.find(frame); input != options_.inputs.end()) {
            WireRendererRequest update;
            update.type = WireRendererRequestType::UpdateInput;
            update.updateInput = input->second;
            renderer.send(update);
        }

        renderer.send(step.bytes(static_cast<double>(frame) / 60.0), WireRendererRequestType::Step);

        const WireRendererResponse& reply = renderer.send(getLayers, WireRendererRequestType::GetLayers);
        if (options_.keepRenderHistory) {
            renderHistory_.push_back(reply.getLayers.hierarchy);
        } else {
            replyLayers_ = &reply.getLayers.hierarchy;
        }

        lastFrameTime_ = clockSeconds() - frameStart;
        ++steppedFrames_;
        if (keepTimes) {
            frameTimes_.push_back(lastFrameTime_);
        } else if (verbose) {
            const double linesStart = clockSeconds();
            if (const std::optional<std::size_t> count = std::exchange(frameObservedCount, std::nullopt)) {
                writeLine("Run ", runIndex, ": Frame ", frame, ": Observed ", *count, " values");
            }
            writeLine("Run ", runIndex, ": Frame ", frame, ": ", lastFrameTime_ * 1000.0, "ms");
            hookTime += clockSeconds() - linesStart;
        }
        // A frame whose observation did not arrive (or did not decode) still gets its element, empty, so
        // that the later frames' values stay on their own frames.
        if (options_.keepValueHistory) {
            for (const auto& [name, value] : frameValues_) {
                valueHistories_[name].push_back(value);
            }
        }
        if (options_.onFrame) {
            const double hookStart = clockSeconds();
            options_.onFrame(frame);
            hookTime += clockSeconds() - hookStart;
        }
    }
    totalTime_ = clockSeconds() - start - hookTime;
    const double totalMilliseconds = totalTime_ * 1000.0;
    const double average =
        options_.frameCount == 0 ? 0.0 : totalMilliseconds / static_cast<double>(options_.frameCount);

    if (verbose) {
        for (std::size_t i = 0; i < observedCounts.size(); ++i) {
            writeLine("Run ", runIndex, ": Frame ", i, ": Observed ", observedCounts[i], " values");
        }
        for (std::size_t i = 0; i < frameTimes_.size(); ++i) {
            writeLine("Run ", runIndex, ": Frame ", i, ": ", frameTimes_[i] * 1000.0, "ms");
        }
        writeLine("Run ", runIndex, ": total=", totalMilliseconds, "ms, average=", average);
    }
    return average;
}

} // namespace kelvo::engine
