#include "Engine/builtins/network_request.h"

#include "Engine/builtins/prototype_records.h"
#include "Engine/builtins/slice_states.h"
#include "Engine/builtins/text_patches.h"
#include "Engine/editor_data.h"
#include "Engine/engine_config.h"
#include "Engine/json_import.h"
#include "Engine/resource/resource.h"
#include "Engine/resource/resource_manager.h"

#include "Base/log_sink.h"
#include "Base/unstructured.h"

#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::engine {

template class PatchMultiPrototype<NetworkRequestPatch>;

namespace {

constexpr AsyncPromiseState kSucceeded = 1;
constexpr AsyncPromiseState kFailed = 2;

constexpr char kNotUtf8[] = "Data does not represent valid UTF8 encoding.";

// An image body as the transfer's thread hands it over; the engine's thread names and stores it.
struct FetchedImage {
    std::vector<std::uint8_t> bytes;
    ImageFormat format = ImageFormatNone;
};

// The format whose signature the body starts with, or none.
std::optional<ImageFormat> sniffImage(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) {
        return ImageFormatPNG;
    }
    if (bytes.size() >= sizeof kJpeg && std::memcmp(bytes.data(), kJpeg, sizeof kJpeg) == 0) {
        return ImageFormatJPEG;
    }
    return std::nullopt;
}

// Runs on the session's thread: checks and decodes the body for the prototype's type, then posts the
// outcome. Failures carry a string node with the text for the Error output.
void resolveOutcome(const AsyncResolver& resolver, Type type, netfetch::FetchResponse response) {
    const auto fail = [&](std::string text) { resolver.resolve(kFailed, Unstructured(std::move(text))); };
    if (!response.error.empty()) {
        fail(std::move(response.error));
        return;
    }
    std::vector<std::uint8_t>& body = response.body;
    if (type == TypeImage) {
        const std::optional<ImageFormat> format = sniffImage(body);
        if (!format) {
            fail("The answer is not a PNG or JPEG image.");
            return;
        }
        resolver.resolve(kSucceeded, std::make_shared<FetchedImage>(FetchedImage{std::move(body), *format}));
        return;
    }
    if (type == TypeString) {
        const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
        if (!isValidUtf8(text)) {
            fail(kNotUtf8);
            return;
        }
        // The text ends at its first NUL.
        resolver.resolve(kSucceeded, Value(std::string(text.substr(0, text.find('\0')))));
        return;
    }
    std::string error;
    Unstructured tree = parseJSONToUnstructured(std::span<const std::uint8_t>(body), &error);
    if (tree.type() == Unstructured::Type::UNDEFINED) {
        fail(error.empty() ? "The answer is not JSON." : error);
        return;
    }
    resolver.resolve(kSucceeded, std::move(tree));
}

// The local addresses the engine setting allows; entries that are no address or range are skipped with
// a printed line.
std::vector<netfetch::AddressRange> allowedLocalAddresses(const EngineConfig* config) {
    std::vector<netfetch::AddressRange> ranges;
    if (config == nullptr) {
        return ranges;
    }
    const auto found = config->settings.find(kNetworkAllowedLocalAddressesSetting);
    const Unstructured::Array* entries = found != config->settings.end() ? found->second.arrayPtr() : nullptr;
    if (entries == nullptr) {
        return ranges;
    }
    for (const Unstructured& entry : *entries) {
        const std::string* text = entry.stringPtr();
        if (const auto range = text != nullptr ? netfetch::AddressRange::parse(*text) : std::nullopt) {
            ranges.push_back(*range);
        } else {
            logLineOf("Setting ", kNetworkAllowedLocalAddressesSetting,
                      ": an entry that is not an address or address range is ignored");
        }
    }
    return ranges;
}

// Stores the image under a fresh id, its file named by the id and format and written to the resource
// cache; returns the id, 0 when none could be drawn.
std::uint64_t storeImage(PatchPrototype::State& state, FetchedImage& image) {
    std::uint64_t id = state.generateID();
    for (int attempt = 0; id == 0 && attempt < 8; ++attempt) {
        id = state.generateID(); // the store refuses id 0
    }
    if (id == 0 || state.resourceManager == nullptr) {
        return 0;
    }
    const std::string name = std::to_string(id) + (image.format == ImageFormatPNG ? ".png" : ".jpg");
    ResourceFile file;
    file.type = ResourceFileType::File;
    file.length = image.bytes.size();
    file.data = std::move(image.bytes);
    file.cacheFileName = name;
    ResourceFile bookmark;
    bookmark.type = ResourceFileType::None;
    auto resource = std::make_shared<const Resource>(
        std::make_shared<const ImageResource>(std::move(file), image.format, 0.0, 0.0, 1.0, std::move(bookmark)),
        name);
    state.resourceManager->addResource(id, resource);
    if (state.resourceManager->hasValidCacheDirectory()) {
        state.resourceManager->ensureResourceInCache(resource);
    }
    return id;
}

} // namespace

std::unique_ptr<IPersistent> NetworkRequestState::next() const {
    auto state = std::make_unique<NetworkRequestState>();
    state->imageResourceId = imageResourceId;
    return state;
}

NetworkRequestPatch::NetworkRequestPatch(netfetch::FetchLimits limits, std::size_t maxTransfersAtOnce)
    : limits_(limits), session_(std::make_unique<netfetch::FetchSession>(maxTransfersAtOnce)) {}

// The session cancels what still runs and waits for its thread.
NetworkRequestPatch::~NetworkRequestPatch() = default;

std::unique_ptr<IPersistent> NetworkRequestPatch::initialState() {
    return std::make_unique<NetworkRequestState>();
}

bool NetworkRequestPatch::needsEvaluate(const State& state) {
    const auto& previous = previousStateOf<NetworkRequestState>(state);
    return (previous.promise != nullptr && previous.promise->state() != 0) || state.readRising(kNetworkRequestTag);
}

void NetworkRequestPatch::evaluateSlice(State& state, Type type) {
    const auto& previous = previousStateOf<NetworkRequestState>(state);
    auto* next = nextStateOf<NetworkRequestState>(state);
    if (next == nullptr) {
        return; // nowhere to keep a transfer
    }
    const std::shared_ptr<AsyncPromise>& promise = previous.promise;

    if (promise == nullptr) {
        if (!state.readRising(kNetworkRequestTag)) {
            return;
        }
        // Text that is no URL at all starts nothing; a URL that may not be loaded fails like any transfer.
        const std::optional<std::string> url =
            netfetch::parseAbsoluteUrl(static_cast<std::string>(state.read(kNetworkURLTag)));
        if (!url) {
            return;
        }
        std::shared_ptr<AsyncPromise> started = state.beginAsyncOperation();
        netfetch::FetchRequest request{*url, limits_, allowedLocalAddresses(state.config), {}, {}, {}, {}};
        next->transfer = session_->start(std::move(request),
                                         [resolver = state.resolverFor(started), type](netfetch::FetchResponse response) {
                                             resolveOutcome(resolver, type, std::move(response));
                                         });
        next->promise = std::move(started);
        state.write(kNetworkResultTag, Value(Unstructured()));
        state.write(kNetworkLoadingTag, Value(true));
        state.write(kNetworkErrorTag, Value(false));
        state.write(kNetworkErrorTextTag, Value(Unstructured()));
        return;
    }

    // Result is the undefined tree on failure, whatever the record's type.
    const auto reportFailure = [&state](Unstructured text) {
        state.write(kNetworkLoadingTag, Value(false));
        state.write(kNetworkResultTag, Value(Unstructured()));
        state.write(kNetworkErrorTag, Value(true));
        state.write(kNetworkErrorTextTag, Value(std::move(text)));
    };
    switch (promise->state()) {
    case 0:
        // Still running: a rising Request neither restarts nor cancels it.
        next->promise = promise;
        next->transfer = previous.transfer;
        return;
    case kSucceeded: {
        const boost::any& outcome = promise->resolvedValue();
        Value result;
        if (type == TypeImage) {
            const auto* image = boost::any_cast<std::shared_ptr<FetchedImage>>(&outcome);
            const std::uint64_t id = image != nullptr ? storeImage(state, **image) : 0;
            if (id == 0) {
                reportFailure(Unstructured("The image could not be stored."));
                return;
            }
            if (previous.imageResourceId != 0) {
                state.resourceManager->removeResource(previous.imageResourceId);
            }
            next->imageResourceId = id;
            result = Value::Image(id);
        } else if (const auto* text = boost::any_cast<Value>(&outcome)) {
            result = *text;
        } else if (const auto* tree = boost::any_cast<Unstructured>(&outcome)) {
            result = Value(*tree);
        }
        state.write(kNetworkLoadingTag, Value(false));
        state.write(kNetworkResultTag, std::move(result));
        state.write(kNetworkErrorTag, Value(false));
        state.write(kNetworkErrorTextTag, Value(Unstructured()));
        return;
    }
    default: {
        const auto* text = boost::any_cast<Unstructured>(&promise->resolvedValue());
        reportFailure(text != nullptr ? *text : Unstructured());
        return;
    }
    }
}

Patch NetworkRequestPatch::prototypeForType(Type type) {
    const Value typeDefault = Value::defaultValue(type, SubtypeNone);
    Port typePort = prototypePort(kNetworkTypeTag, "", type, SubtypeNone, typeDefault);
    PortEditorData typeEditorData;
    typeEditorData.hidden = true;
    typeEditorData.hiddenValue = true;
    typeEditorData.isVariant = true;
    typePort.editorData = static_cast<Unstructured::Map>(typeEditorData);
    return prototypeRecord(
        "Network Request",
        {prototypePort(kNetworkURLTag, "URL", TypeString, SubtypeNone, Value(std::string())),
         prototypePort(kNetworkRequestTag, "Request", TypeBoolean, SubtypePulse, Value(false)), std::move(typePort)},
        {prototypePort(kNetworkLoadingTag, "Loading", TypeBoolean, SubtypeNone, Value(false)),
         prototypePort(kNetworkResultTag, "Result", type, SubtypeNone, typeDefault),
         prototypePort(kNetworkErrorTag, "Error", TypeBoolean, SubtypeNone, Value(false)),
         prototypePort(kNetworkErrorTextTag, "Error", TypeUnstructured, SubtypeNone, Value(Unstructured()))});
}

} // namespace kelvo::engine
